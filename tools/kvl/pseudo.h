// kvl pseudo: a copy of a container whose Unicodes texts are
// pseudo-translated, for trying a translation's way back without a
// translator. The transformation is ROT13 on the ASCII letters: spaces,
// digits, punctuation and every other unit stay, so lengths are kept and a
// second pass restores the text. Everything else is copied as it is.
#pragma once

#include <string>

#include "failure.h"

namespace kvltool {

// The transformation of one UTF-16 unit.
char16_t PseudoTranslate(char16_t unit);

// Writes the copy of the container `in` to `out`, which it replaces only
// with a complete copy: a failed copy leaves `out` as it was.
void Pseudo(const FileName& in, const FileName& out);

}  // namespace kvltool
