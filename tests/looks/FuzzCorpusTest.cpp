// Replays every committed input of the packs' fuzzer (seeds and every finding) through the entry
// point the fuzzer uses, so that CI runs them under the sanitizers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "LooksFuzzInput.h"

TEST(LooksFuzzCorpus, EveryInputIsReadOrRefusedCleanly) {
    namespace fs = std::filesystem;
    size_t replayed = 0;
    for (const auto& entry : fs::directory_iterator(CUBISCOPE_LOOKS_FUZZ_CORPUS)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
        SCOPED_TRACE(entry.path().filename().string());
        FuzzLooksInput(bytes.data(), bytes.size());
        ++replayed;
    }
    EXPECT_GT(replayed, 0u) << "no corpus in " << CUBISCOPE_LOOKS_FUZZ_CORPUS;
}
