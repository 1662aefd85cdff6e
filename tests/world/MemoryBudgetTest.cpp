/*
 * Tests how the memory budget behaves under an address-space limit and how sizes given as text are
 * read. The limit would bind the whole test program, so that test runs in a child process through
 * EXPECT_EXIT: it fills the space under the limit, tries a mapping before, during and after the
 * loan, and reports through its exit code and a line on stderr.
 */
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "world/MemoryBudget.h"

namespace {

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
constexpr size_t kPiece = size_t{16} << 20;

bool CanMap(size_t bytes) {
    void* p =
        mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) {
        return false;
    }
    munmap(p, bytes);
    return true;
}

// Under a limit of the address space in use and 1 GiB, with all of it taken but the reserve: the
// reserve makes room while lent and is held back again afterwards. Exits 0 when it does.
void LendTheReserveWhenFull() {
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1) {
            pages = 0;
        }
        std::fclose(statm);
    }
    const rlim_t bytes =
        static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGE_SIZE)) + (rlim_t{1} << 30);
    const rlimit limit{bytes, bytes};
    // Exit code 2 marks a failed setup, apart from 1 for a wrong result.
    if (pages <= 0 || setrlimit(RLIMIT_AS, &limit) != 0) {
        std::exit(2);
    }
    KeepWithinAddressLimits();
    std::vector<void*> taken;
    // PROT_NONE mappings use up address space, which RLIMIT_AS counts, without using memory. The
    // loop ends when one more piece no longer fits, so a mapping of two pieces (32 MiB) needs the
    // reserve to give way.
    while (void* p = mmap(nullptr, kPiece, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0)) {
        if (p == MAP_FAILED) {
            break;
        }
        taken.push_back(p);
    }
    const bool fullBefore = !CanMap(2 * kPiece);
    bool roomWhileLent = false;
    {
        const LentReserve lent;
        roomWhileLent = CanMap(2 * kPiece);
    }
    const bool fullAfter = !CanMap(2 * kPiece);
    std::fprintf(stderr, "full %d, room while lent %d, full after %d\n", fullBefore, roomWhileLent,
                 fullAfter);
    std::exit(fullBefore && roomWhileLent && fullAfter ? 0 : 1);
}

TEST(MemoryBudgetDeathTest, TheReserveMakesRoomWhileLentAndIsHeldBackAfter) {
    EXPECT_EXIT(LendTheReserveWhenFull(), testing::ExitedWithCode(0),
                "full 1, room while lent 1, full after 1");
}
#endif

// Units are powers of 1024: 1.5GiB is 3 x 2^29 bytes. Text that is no valid size gives 0, the same
// as "0".
TEST(MemoryBudget, SizesAreReadWithTheirUnits) {
    const struct {
        const char* text;
        uint64_t bytes;
    } cases[] = {
        {"512M", uint64_t{512} << 20},
        {"2G", uint64_t{2} << 30},
        {"1.5GiB", uint64_t{3} << 29},
        {"1500K", 1500 * 1024},
        {"3000000000", 3000000000},
        {"", 0},
        {"2X", 0},
        {"-1G", 0},
        {"0", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseMemorySize(c.text), c.bytes) << c.text;
    }
}

}  // namespace
