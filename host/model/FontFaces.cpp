/*
 * Reads each DejaVu face at most once per process and picks a face for a family and style. OwnFace
 * guards each of the twelve slots with its own once_flag, so threads asking for different faces do
 * not wait on each other. FaceFor tries the requested face first, then its family's regular face,
 * then Sans regular.
 */
#include "model/FontFaces.h"

#include <array>
#include <cctype>
#include <mutex>
#include <optional>

namespace xthost::model {
namespace {

// The faces read so far, each once: layouts run on any thread that holds a
// project, and every one of them measures with the same faces.
struct LoadedFaces {
  std::array<std::once_flag, kFaceCount> once;
  std::array<std::optional<TrueTypeFace>, kFaceCount> faces;
};

LoadedFaces& Loaded() {
  static LoadedFaces loaded;
  return loaded;
}

const TrueTypeFace* OwnFace(FaceKey key) {
  LoadedFaces& loaded = Loaded();
  const std::size_t index = key.Index();
  // A file that fails to read is also tried only once: the slot stays empty, and later calls
  // return nullptr without reading again.
  std::call_once(loaded.once[index], [&] {
    std::string error;
    loaded.faces[index] = TrueTypeFace::ReadFile(FontFolder() + "/" + FaceFileName(key), error);
  });
  return loaded.faces[index] ? &*loaded.faces[index] : nullptr;
}

}  // namespace

FontFamily FamilyOfFontName(std::u16string_view fontName) {
  std::string name;
  // Characters outside ASCII become '?', so only the ASCII parts of a name can match.
  for (const char16_t c : fontName) name += c < 128 ? static_cast<char>(std::tolower(static_cast<int>(c))) : '?';
  const auto has = [&name](const char* part) { return name.find(part) != std::string::npos; };
  // The order of the checks settles mixed names: "Courier Sans" is Mono, and "Sans Serif Text"
  // contains "sans" and is Sans.
  if (has("mono") || has("courier") || has("consol")) return FontFamily::Mono;
  if (has("sans") || has("helvet") || has("arial")) return FontFamily::Sans;
  if (has("serif") || has("times") || has("roman") || has("georgia") || has("garamond")) return FontFamily::Serif;
  return FontFamily::Sans;
}

std::string FaceFileName(FaceKey key) {
  static constexpr const char* kFamilies[] = {"DejaVuSans", "DejaVuSerif", "DejaVuSansMono"};
  // Serif slants are true italics, the others obliques.
  const char* const slant = key.family == FontFamily::Serif ? "Italic" : "Oblique";
  // The family's enum value indexes this array; {Sans, italic} gives "DejaVuSans-Oblique.ttf".
  std::string name = kFamilies[static_cast<int>(key.family)];
  if (key.bold || key.italic) name += "-";
  if (key.bold) name += "Bold";
  if (key.italic) name += slant;
  return name + ".ttf";
}

const std::string& FontFolder() {
  static const std::string folder = "/usr/share/fonts/truetype/dejavu";
  return folder;
}

const TrueTypeFace* FaceFor(FaceKey key) {
  if (const TrueTypeFace* face = OwnFace(key)) return face;
  if (const TrueTypeFace* face = OwnFace({key.family, false, false})) return face;
  return OwnFace({});
}

}  // namespace xthost::model
