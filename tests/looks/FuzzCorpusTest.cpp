// Replays every committed input of the packs' fuzzer (seeds and every finding) through the entry
// point the fuzzer uses, so that CI runs them under the sanitizers.
#include <gtest/gtest.h>

#include "LooksFuzzInput.h"
#include "WorldTestSupport.h"

TEST(LooksFuzzCorpus, EveryInputIsReadOrRefusedCleanly) {
    EXPECT_GT(ReplayCorpus(CUBISCOPE_LOOKS_FUZZ_CORPUS, FuzzLooksInput), 0u)
        << "no corpus in " << CUBISCOPE_LOOKS_FUZZ_CORPUS;
}
