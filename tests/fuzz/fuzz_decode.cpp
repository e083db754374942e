// libFuzzer entry for the protocol decoder (build with clang, see tests/fuzz/run.sh).
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzDecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gb::FuzzDecodeOne(data, size);
  return 0;
}
