// One libFuzzer binary per target: SERVER_FUZZ_TARGET names the function.
#include "server_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  server_fuzz::SERVER_FUZZ_TARGET(data, size);
  return 0;
}
