// kvl pseudo: a copy of a container whose Unicodes texts are
// pseudo-translated, for trying a translation's way back without a
// translator. The letters are turned (pseudo_text.h says how) and the texts
// may be padded; everything else is copied as it is.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "failure.h"
#include "pseudo_text.h"

namespace kvltool {

// What a copy did to the texts.
struct PseudoReport {
  std::uint64_t texts = 0;  // Unicodes texts turned
  std::uint64_t unitsRead = 0;
  std::uint64_t unitsWritten = 0;
};

// Writes the copy of the container `in` to `out`, which it replaces only
// with a complete copy: a failed copy leaves `out` as it was. An existing
// `out` is refused unless `options.force` is set.
PseudoReport Pseudo(const FileName& in, const FileName& out, const PseudoOptions& options);

// The same copy with each unit of the Unicodes texts rewritten by
// `rewrite`, which appends what stands for it (one unit, several or none):
// a translation of another length, for the tests of the way back. With
// `attrs`, the value of every stored attribute pair (of the book, sets,
// nodes and runs) is handed to it with the pair's name and may be changed,
// as a translator changes formatting. With `runs`, each run of paragraph
// `paragraph` of story `story` takes the index it answers in its paragraph
// of the copy, or is left out for -1, as a translator moves or drops a tag;
// the indices it gives a paragraph must be 0, 1, ... without gaps. It
// replaces an existing `out`.
using UnitRewrite = std::function<void(char16_t unit, std::u16string& out)>;
using AttrRewrite = std::function<void(std::u16string_view name, std::u16string& value)>;
using RunPlacement = std::function<std::int32_t(std::int32_t story, std::int32_t paragraph, std::int32_t run)>;
void RewrittenCopy(const FileName& in, const FileName& out, const UnitRewrite& rewrite,
                   const AttrRewrite& attrs = {}, const RunPlacement& runs = {});

}  // namespace kvltool
