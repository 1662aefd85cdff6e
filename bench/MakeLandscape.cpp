// Writes the generated benchmark landscape as a schematic: make-landscape WIDTH HEIGHT LENGTH OUT
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "Landscape.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: make-landscape WIDTH HEIGHT LENGTH OUT.schematic\n");
        return 2;
    }
    const int w = std::atoi(argv[1]), h = std::atoi(argv[2]), l = std::atoi(argv[3]);
    // atoi gives 0 for text that is not a number, so the lower bound rejects that too. The upper
    // bounds also keep each size within the layout's int16_t fields.
    if (w < 1 || h < 1 || l < 1 || w > 4096 || h > 256 || l > 4096) {
        std::fprintf(stderr, "make-landscape: sizes from 1 to 4096 (height to 256)\n");
        return 2;
    }
    // A failure while generating, compressing or writing exits with 1, apart from the 2 for bad
    // arguments.
    try {
        WriteFile(argv[4], Compress(BuildSchematicNBT(Landscape(w, h, l)), Compression::Gzip));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make-landscape: %s\n", error.what());
        return 1;
    }
    return 0;
}
