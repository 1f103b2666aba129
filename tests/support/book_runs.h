// What a container story holds, as one line of text for tests: its
// paragraphs and their runs as the import interface reads them back.
#pragma once

#include <string>

#include "kvl/dn_kvl.h"

namespace testing_support {

// "U"text"@codepage" for UTF-16 runs, "W"..."@codepage" for wide multibyte
// runs, "S[name=value;...]" for special characters, "R[id type]" for
// reference points and "P[id]" for place holders, runs apart by " ",
// paragraphs by " / ". Printable ASCII stands as it is, other units as \xHH
// or \uHHHH.
std::string DescribeRuns(DN_KVL::Import::IStory& story);
// A container text of ASCII as a narrow string ("" for null).
std::string Narrow(const char16_t* text);

}  // namespace testing_support
