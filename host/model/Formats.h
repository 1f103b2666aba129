// Character and paragraph formats. A story's style runs and paragraphs refer
// to formats by their index in the project's format tables; each table holds
// every format once, so equal formatting always has the same index (the
// "style value" the host reports for a run).
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "model/Fixed.h"

namespace xthost::model {

// Style bits of a character format.
enum StyleBit : std::uint16_t {
  kBold = 0x0001,
  kItalic = 0x0002,
  kUnderline = 0x0004,
  kOutline = 0x0008,
  kShadow = 0x0010,
  kSuperscript = 0x0020,
  kSubscript = 0x0040,
  kNoBreak = 0x0080,
  kSuperior = 0x0100,
  kStrikeThrough = 0x0200,
  kAllCaps = 0x0400,
  kSmallCaps = 0x0800,
  kWordUnderline = 0x1000,
};

struct CharFormat {
  std::int16_t font = 0;
  std::uint16_t style = 0;
  Fixed size = FixedFromInt(12);
  std::int16_t colour = 0;
  std::int16_t shade = 100;                   // percent
  Fixed horizontalScale = FixedFromInt(100);  // percent
  Fixed kerning = 0;
  Fixed tracking = 0;
  Fixed baselineShift = 0;
  // An explicit script and region (0, 0: those of the font).
  std::uint8_t script = 0;
  std::uint8_t region = 0;

  auto operator<=>(const CharFormat&) const = default;
};

enum class Alignment : std::uint8_t { Left, Centre, Right, Justified, Forced };

struct TabStop {
  Fixed position = 0;
  Alignment alignment = Alignment::Left;
  char16_t fill = u' ';

  auto operator<=>(const TabStop&) const = default;
};

struct ParaFormat {
  std::int16_t styleSheet = 0;  // the id of the paragraph style sheet, 0 for none
  Alignment alignment = Alignment::Left;
  Fixed leftIndent = 0;
  Fixed firstIndent = 0;
  Fixed rightIndent = 0;
  Fixed leading = 0;  // 0: automatic
  Fixed spaceBefore = 0;
  Fixed spaceAfter = 0;
  std::vector<TabStop> tabs;

  auto operator<=>(const ParaFormat&) const = default;
};

// Formats by index, each held once. Style values are 16-bit, so a table
// holds at most 65535 formats (0xFFFF stands for "mixed" in host records).
template <typename Format>
class FormatTable {
 public:
  static constexpr std::size_t kMaxFormats = 0xFFFF;

  // The format's index, adding it when it is new; nothing when the table is full.
  std::optional<std::uint16_t> Intern(const Format& format) {
    if (const auto found = index_.find(format); found != index_.end()) return found->second;
    if (values_.size() >= kMaxFormats) return std::nullopt;
    const auto index = static_cast<std::uint16_t>(values_.size());
    values_.push_back(format);
    index_.emplace(format, index);
    return index;
  }
  // Adds a format that must be new (a project file lists each once).
  bool Add(const Format& format) {
    if (index_.count(format) || values_.size() >= kMaxFormats) return false;
    Intern(format);
    return true;
  }
  std::optional<std::uint16_t> Find(const Format& format) const {
    const auto found = index_.find(format);
    return found == index_.end() ? std::nullopt : std::optional<std::uint16_t>(found->second);
  }
  const Format& At(std::uint16_t index) const { return values_.at(index); }
  bool Has(std::size_t index) const { return index < values_.size(); }
  std::size_t Size() const { return values_.size(); }
  const std::vector<Format>& Values() const { return values_; }

  bool operator==(const FormatTable& other) const { return values_ == other.values_; }

 private:
  std::vector<Format> values_;
  std::map<Format, std::uint16_t> index_;
};

}  // namespace xthost::model
