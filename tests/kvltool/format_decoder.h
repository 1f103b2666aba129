// An exchange container decoded by the test alone, from the format's
// description (and the damage rules the container library adds), without the library's code
// file, folder, field, record or import layers: the compound file is read
// through the structured-storage wrappers and compressed data through zlib.
// It prints the tree as `kvl dump` does, so that the two can be compared on
// any file, damaged or not.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace format_decoder {

// What decoding a container gave: the dump's text, or the damage found.
struct Outcome {
  bool damaged = false;
  int error = 0;     // the library's error number for the damage; 0 when none has one
  std::string what;  // where it lies
  std::string text;  // the dump, when not damaged
};

struct Options {
  // The ^name=value lines of inherited attributes.
  bool inherited = true;
  // Only what the import interface reads: no styles, and instead of the
  // dump the tree as tests/kvltool's ImportDescription gives it.
  bool importOnly = false;
};

// Texts as the dump quotes them: outside printable ASCII a unit as \uXXXX
// and a byte as \xHH; with `equalsToo` an "=" too (in names).
void Unit(std::string& out, char16_t unit, bool equalsToo = false);
void Byte(std::string& out, unsigned char byte);
std::string Escaped(std::u16string_view text, bool equalsToo = false);
std::string EscapedByte(unsigned char byte);

// The id a stored project's stream name gives (its decimal text, as a
// 32-bit number writes it); nullopt for any other name.
std::optional<std::int32_t> ProjectId(const std::u16string& name);

// Decodes the container at a Windows path of the sandbox.
Outcome Decode(const std::string& path, const Options& options = {});

// The pieces of a code file's streams and the place of its tables, for
// mutations aimed at them.
struct Layout {
  std::uint32_t directoryOffset = 0;
  // Byte ranges (offset, length) of each stream's pieces and piece list.
  std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> streams;
};
// The layout of an undamaged "MorvaneCodeFile"; nullopt when damaged.
std::optional<Layout> LayoutOf(const std::string& code);

// Where the bytes of a stream of an undamaged "MorvaneCodeFile" lie: the
// pieces (offset, length), first first, of the stream `name` (index 0) in
// the folder reached from the root by the (name, index) steps given.
using Steps = std::vector<std::pair<std::string, std::int32_t>>;
std::vector<std::pair<std::uint32_t, std::uint32_t>> PiecesOf(const std::string& code, const Steps& folders,
                                                              const std::string& name);

}  // namespace format_decoder
