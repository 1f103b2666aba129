// SHA-256 of a byte string, as hexadecimal text: a fingerprint that tests
// and benchmarks compare to tell whether a file's bytes changed.
#pragma once

#include <string>
#include <string_view>

namespace testing_support {

std::string Sha256Hex(std::string_view bytes);

}  // namespace testing_support
