// The faces the host lays text out in and the PDF output draws it with: the
// DejaVu families (Sans, Serif, Sans Mono) in their four styles, from
// Debian's fonts-dejavu-core and fonts-dejavu-extra. A project's font maps
// to a family by its name; bold and italic pick the face. Each face is read
// once per process, when first asked for; a face whose file is missing
// falls back to its family's regular face, then to DejaVu Sans, and without
// any DejaVu file text is measured (and drawn) as monospace Courier.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/TrueTypeFace.h"

namespace xthost::model {

enum class FontFamily : std::uint8_t { Sans, Serif, Mono };

struct FaceKey {
  FontFamily family = FontFamily::Sans;
  bool bold = false;
  bool italic = false;

  std::size_t Index() const { return static_cast<std::size_t>(family) * 4 + (bold ? 2 : 0) + (italic ? 1 : 0); }
  bool operator==(const FaceKey&) const = default;
};
inline constexpr std::size_t kFaceCount = 12;

// The advance of every character, in thousandths of the em, when no DejaVu
// face can be read: Courier's.
inline constexpr std::int32_t kFallbackWidth = 600;

// The family a font name stands for: names with "mono", "courier" or
// "consol" are monospace, serif names ("times", "roman", "serif", ...) serif,
// everything else sans-serif.
FontFamily FamilyOfFontName(std::u16string_view name);

// The file name of a face ("DejaVuSerif-BoldItalic.ttf").
std::string FaceFileName(FaceKey key);
// The folder the faces are read from.
const std::string& FontFolder();

// The face for a key, read on first use; the fallback face when its own file
// cannot be read; nullptr when no DejaVu face can be.
const TrueTypeFace* FaceFor(FaceKey key);

}  // namespace xthost::model
