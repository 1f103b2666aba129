// A TrueType face read from its file: what the line layout measures with
// (advance widths by character, in thousandths of the em as a PDF font's
// widths give them), what the PDF output draws decorations with (underline,
// strike-through, ascent and descent) and the tables a subset of the face is
// made from (model/FontSubset.h). Every offset and length in the file is
// checked before it is read; a file that does not hold a usable face is
// refused with the reason.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xthost::model {

class TrueTypeFace {
 public:
  // Reads a face from the bytes of a TrueType file; nothing (with the
  // reason in `error`) when they hold none: a table missing or out of the
  // file's bounds, no Unicode character map, no glyph metrics.
  static std::optional<TrueTypeFace> Read(std::string bytes, std::string& error);
  static std::optional<TrueTypeFace> ReadFile(const std::string& path, std::string& error);

  // ---- metrics ----
  // The glyph that shows a character of the Basic Multilingual Plane; 0
  // (the missing glyph) for one the face lacks.
  std::uint16_t GlyphOf(char16_t c) const { return glyphs_[c]; }
  // Advance width in thousandths of the em, cut as a PDF font's widths are
  // (so that the layout measures exactly what a reader places).
  std::int32_t Width(char16_t c) const { return GlyphWidth(glyphs_[c]); }
  std::int32_t GlyphWidth(std::uint16_t glyph) const { return glyph < widths_.size() ? widths_[glyph] : widths_[0]; }
  // In thousandths of the em, positive up from the baseline.
  std::int32_t Ascent() const { return ascent_; }
  std::int32_t Descent() const { return descent_; }  // below the baseline: negative
  std::int32_t CapHeight() const { return capHeight_; }
  std::int32_t UnderlinePosition() const { return underlinePosition_; }  // its upper edge
  std::int32_t UnderlineThickness() const { return underlineThickness_; }
  std::int32_t StrikeoutPosition() const { return strikeoutPosition_; }  // its upper edge
  std::int32_t StrikeoutThickness() const { return strikeoutThickness_; }
  // The PostScript name ("DejaVuSans-Bold").
  const std::string& PostScriptName() const { return postScriptName_; }

  // ---- what a subset is made from ----
  std::uint16_t GlyphCount() const { return glyphCount_; }
  // The bytes of a table, empty when the face lacks it.
  std::string_view Table(std::string_view tag) const;
  // The outline bytes of a glyph (empty for one without contours).
  std::string_view GlyphData(std::uint16_t glyph) const;
  std::uint16_t AdvanceUnits(std::uint16_t glyph) const;
  std::int16_t LeftSideBearing(std::uint16_t glyph) const;
  // The name table's strings by name id (1 family, 2 style, 4 full name,
  // 6 PostScript name), as UTF-16; empty when absent.
  std::u16string Name(std::uint16_t id) const;

 private:
  struct TableEntry {
    std::array<char, 4> tag{};
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
  };

  TrueTypeFace() = default;
  bool Parse(std::string& error);
  bool ParseCharacterMap(std::string_view cmap, std::string& error);
  bool ParseMetrics(std::string& error);

  std::string bytes_;
  std::vector<TableEntry> tables_;
  std::uint16_t unitsPerEm_ = 1000;
  std::uint16_t glyphCount_ = 0;
  bool longOffsets_ = false;
  std::vector<std::uint16_t> advances_;  // font units, by glyph
  std::vector<std::int16_t> bearings_;   // font units, by glyph
  std::vector<std::int32_t> widths_;     // thousandths of the em, by glyph
  std::vector<std::uint32_t> outlines_;  // glyph data offsets in 'glyf', glyph count + 1
  std::vector<std::uint16_t> glyphs_;    // by BMP character
  std::int32_t ascent_ = 800;
  std::int32_t descent_ = -200;
  std::int32_t capHeight_ = 700;
  std::int32_t underlinePosition_ = -100;
  std::int32_t underlineThickness_ = 50;
  std::int32_t strikeoutPosition_ = 250;
  std::int32_t strikeoutThickness_ = 50;
  std::string postScriptName_;
};

}  // namespace xthost::model
