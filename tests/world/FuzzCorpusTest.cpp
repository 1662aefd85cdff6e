// Replays every committed fuzz input (seeds and every crash the fuzzer ever found) through the
// same entry point the fuzzer uses, so CI runs them under the sanitizers.
#include <gtest/gtest.h>

#include "ConvertFuzzInput.h"
#include "WorldFuzzInput.h"
#include "WorldTestSupport.h"

TEST(FuzzCorpus, EveryInputLoadsOrIsRejectedCleanly) {
    EXPECT_GT(ReplayCorpus(CUBISCOPE_FUZZ_CORPUS, FuzzWorldInput), 0u)
        << "no corpus in " << CUBISCOPE_FUZZ_CORPUS;
}

// The same inputs written in every format and read back.
TEST(FuzzCorpus, EveryInputThatLoadsIsWrittenInEveryFormatAndReadBackTheSame) {
    EXPECT_GT(ReplayCorpus(CUBISCOPE_FUZZ_CORPUS, FuzzConvertInput), 0u)
        << "no corpus in " << CUBISCOPE_FUZZ_CORPUS;
}
