// libFuzzer entry point over the NBT reader and the schematic loader.
#include "WorldFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzWorldInput(data, size);
    return 0;
}
