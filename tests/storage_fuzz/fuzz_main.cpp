// One libFuzzer binary per target: STORAGE_FUZZ_TARGET names the function.
#include "storage_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  storage_fuzz::STORAGE_FUZZ_TARGET(data, size);
  return 0;
}
