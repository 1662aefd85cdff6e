// libFuzzer entry point over the writers: a fuzzed file read, written in every format, read back.
#include "ConvertFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzConvertInput(data, size);
    return 0;
}
