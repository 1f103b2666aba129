// One libFuzzer binary per target: HOST_FUZZ_TARGET names the function.
#include "host_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  host_fuzz::HOST_FUZZ_TARGET(data, size);
  return 0;
}
