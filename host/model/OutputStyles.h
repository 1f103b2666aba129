// The host's output styles: named settings of an output medium (PDF), one of
// them the medium's default. Styles come from the host itself or from
// output-style files, XML texts whose root OutputStyles holds OutputStyle
// elements; a style keeps its element's text for the output that uses it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xthost::model {

struct OutputStyle {
  std::u16string name;
  std::uint32_t medium = 0;  // four-character code, first letter in the high byte ('XPDF')
  bool isDefault = false;
  bool deletable = true;
  bool editable = true;
  std::string element;  // the OutputStyle element as the file held it (UTF-8)
  bool operator==(const OutputStyle&) const = default;
};

// Styles are never removed, so a style's reference (its 1-based place) stays.
class OutputStyles {
 public:
  // The host's own styles: the default PDF style and one more.
  OutputStyles();

  // 0 when there is none.
  std::uint32_t DefaultOf(std::uint32_t medium) const;
  std::uint32_t Find(std::u16string_view name) const;
  const OutputStyle* At(std::uint32_t ref) const;
  // Adds the style; 0 when one of that name exists. An added style is never
  // the default: the host's own default stays.
  std::uint32_t Add(OutputStyle style);
  const std::vector<OutputStyle>& All() const { return styles_; }

 private:
  std::vector<OutputStyle> styles_;
};

// The largest output-style file the host reads.
inline constexpr std::size_t kMaxOutputStyleFile = 1 << 20;

// The OutputStyle elements of an output-style file, in file order; nothing
// (with the reason) for text that is no well-formed output-style file.
std::optional<std::vector<OutputStyle>> ReadOutputStyleText(std::string_view text, std::string& error);

}  // namespace xthost::model
