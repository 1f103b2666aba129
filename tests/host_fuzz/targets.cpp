/*
 * Feeds raw fuzzer bytes to one reader per target and aborts through Broken whenever a promise
 * fails. A read that fails must leave an error message, and it then ends quietly. A read that
 * succeeds must survive a round trip: a project is written and reread equal, each output style is
 * reread alone and equal, ini text is rewritten byte for byte, and a font subset rereads with the
 * same widths.
 */
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "CDataFile.h"
#include "host_fuzz.h"
#include "model/FontSubset.h"
#include "model/OutputStyles.h"
#include "model/ProjectFile.h"

namespace host_fuzz {
namespace {

// A broken promise of the reader: stop here, so the fuzzer keeps the input.
[[noreturn]] void Broken() { std::abort(); }

}  // namespace

void FuzzProjectFile(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const std::optional<xthost::model::Project> project = xthost::model::ReadProjectText(text, error);
  if (!project) {
    // A refusal without a reason is itself a broken promise.
    if (error.empty()) Broken();
    return;
  }
  if (!project->Check().empty()) Broken();
  const std::optional<std::string> saved = xthost::model::WriteProject(*project, error);
  if (!saved) Broken();
  const std::optional<xthost::model::Project> reopened = xthost::model::ReadProjectText(*saved, error);
  // The error from the first read is reused here; only the reread's equality with the first
  // project matters.
  if (!reopened || !(*reopened == *project)) Broken();
}

void FuzzOutputStyles(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto styles = xthost::model::ReadOutputStyleText(text, error);
  if (!styles) {
    if (error.empty()) Broken();
    return;
  }
  for (const xthost::model::OutputStyle& style : *styles) {
    // The style's own element text is wrapped in a root, so it reads as a one-style file, the way
    // the host adds a single style.
    const auto alone = xthost::model::ReadOutputStyleText("<OutputStyles>" + style.element + "</OutputStyles>", error);
    if (!alone || alone->size() != 1 || !(alone->front() == style)) Broken();
  }
}

void FuzzDataFile(const std::uint8_t* data, std::size_t size) {
  std::istringstream text(std::string(reinterpret_cast<const char*>(data), size));
  CDataFile first;
  first.Read(text);
  std::ostringstream written;
  first.Write(written);
  // What was written reads back to the same keys and values, and writes the
  // same text again.
  std::istringstream again(written.str());
  CDataFile second;
  second.Read(again);
  std::ostringstream rewritten;
  second.Write(rewritten);
  if (rewritten.str() != written.str()) Broken();
  // Every section and key written holds in the second reading what it held
  // in the first.
  std::string section;
  std::string line;
  std::istringstream lines(written.str());
  while (std::getline(lines, line)) {
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      // Drops the first and last characters, the brackets, so the keys on the lines that follow
      // are looked up in this section.
      section = line.substr(1, line.size() - 2);
      if (!first.FindSection(section)) Broken();
      continue;
    }
    const std::size_t split = line.find('=');
    // Every line that Write produces, other than comments and section lines, must hold a key, an
    // '=' and a value.
    if (split == std::string::npos) Broken();
    const std::string key = line.substr(0, split);
    if (first.GetValue(key, section) != second.GetValue(key, section)) Broken();
  }
  // Nothing to write back at destruction: they were read from no file.
  first.Clear();
  second.Clear();
}

void FuzzFontFile(const std::uint8_t* data, std::size_t size) {
  std::string error;
  const auto face = xthost::model::TrueTypeFace::Read(std::string(reinterpret_cast<const char*>(data), size), error);
  if (!face) {
    if (error.empty()) Broken();
    return;
  }
  // Each glyph's data is fetched only to run the reader over every index; the result is discarded.
  for (std::uint32_t glyph = 0; glyph < face->GlyphCount(); ++glyph) {
    (void)face->GlyphData(static_cast<std::uint16_t>(glyph));
  }
  const std::u16string characters = u" Aaxyz0-\u00E9\u043B\u2014\uFFFD";
  const std::string subset = xthost::model::SubsetFace(*face, {characters.begin(), characters.end()});
  const auto again = xthost::model::TrueTypeFace::Read(subset, error);
  if (!again) Broken();
  for (const char16_t c : characters) {
    // Only characters that the original face maps to a glyph (GlyphOf not 0) must keep their width
    // in the subset.
    if (face->GlyphOf(c) != 0 && again->Width(c) != face->Width(c)) Broken();
  }
}

}  // namespace host_fuzz
