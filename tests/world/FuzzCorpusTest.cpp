// Replays every committed fuzz input (seeds and every crash the fuzzer ever found) through the
// same entry point the fuzzer uses, so CI runs them under the sanitizers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "WorldFuzzInput.h"

TEST(FuzzCorpus, EveryInputLoadsOrIsRejectedCleanly) {
    namespace fs = std::filesystem;
    size_t replayed = 0;
    for (const auto& entry : fs::directory_iterator(CUBISCOPE_FUZZ_CORPUS)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
        SCOPED_TRACE(entry.path().filename().string());
        FuzzWorldInput(bytes.data(), bytes.size());
        ++replayed;
    }
    EXPECT_GT(replayed, 0u) << "no corpus in " << CUBISCOPE_FUZZ_CORPUS;
}
