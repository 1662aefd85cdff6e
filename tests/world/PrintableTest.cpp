/*
 * Checks that text is escaped and cut to fit on one line, and that the processor count follows the
 * CPU set of the process, which a child process narrows before it reports through its exit code.
 */
#include <gtest/gtest.h>

#include <sched.h>

#include <cstdlib>
#include <string>

#include "world/Printable.h"
#include "world/SideBySide.h"

namespace {

TEST(Printable, EscapesWhatWouldBreakALineAndCutsWhatIsLong) {
    const struct {
        const char* name;
        std::string text;
        size_t most;
        std::string shown;
    } cases[] = {
        {"plain", "castle.schematic", 200, "castle.schematic"},
        {"a newline in a name", "two\nlines.schem", 200, "two\\nlines.schem"},
        {"tab, return, escape and delete", "a\tb\rc\x1b[2Jd\x7f", 200, "a\\tb\\rc\\x1b[2Jd\\x7f"},
        {"UTF-8 kept", "h\xc3\xa4user \xe2\x9c\x93 \xf0\x9f\x8f\xb0", 200,
         "h\xc3\xa4user \xe2\x9c\x93 \xf0\x9f\x8f\xb0"},
        {"bytes that are not UTF-8", "a\xff\xc3(b\xed\xa0\x80", 200, "a\\xff\\xc3(b\\xed\\xa0\\x80"},
        {"a long value cut", std::string(3900000, 'x'), 5, "xxxxx... (3900000 bytes in all)"},
        {"exactly as long as allowed", "12345", 5, "12345"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Printable(c.text, c.most), c.shown) << c.name;
    }
}

// The processors a process may use are its CPU set's, not the machine's.
void CountOnOneProcessor() {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) {
        std::exit(2);
    }
    // Exit code 2 means the CPU set could not be narrowed, 1 that a count is wrong, 0 that both
    // are 1.
    std::exit(UsableCpus() == 1 && PartsFor(int64_t{1} << 30, 4) == 1 ? 0 : 1);
}

// EXPECT_EXIT runs the function in a child process, so the narrowed CPU set does not carry over to
// later tests.
TEST(UsableCpusDeathTest, FollowTheProcessorsTheProcessMayUse) {
    EXPECT_EXIT(CountOnOneProcessor(), testing::ExitedWithCode(0), "");
}

}  // namespace
