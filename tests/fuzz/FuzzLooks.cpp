// libFuzzer entry point over the readers of today's packs: block states, models and archives.
#include "LooksFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzLooksInput(data, size);
    return 0;
}
