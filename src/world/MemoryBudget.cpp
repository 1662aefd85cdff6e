/*
 * Decides how much memory loaded data may take, and keeps a process under an address-space limit
 * able to finish when allocations start to fail. The budget is worked out on first use and cached
 * in an atomic, where 0 means not yet known. The second half revolves around one reserved mapping,
 * whose pointer is passed around by atomic exchange so that a single thread at a time owns it.
 * KeepWithinAddressLimits creates it and installs the new-handler; a failed allocation releases it
 * for good, while a LentReserve releases it for a scope and then tries to map it again.
 */
#include "world/MemoryBudget.h"

#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>

namespace {

std::atomic<uint64_t> budget{0};

// The least of the process's own limits on memory, or 0 for none.
uint64_t ProcessLimit() {
    uint64_t least = 0;
    for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit limit{};
        if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
            // 0 stands for no limit so far, so the first one found is taken as it is; a plain
            // minimum would stay at 0.
            least = least == 0 ? limit.rlim_cur : std::min<uint64_t>(least, limit.rlim_cur);
        }
    }
    std::ifstream group("/sys/fs/cgroup/memory.max");
    std::string word;
    // An unlimited control group holds the word "max" here, which the digit test passes over; a
    // missing file fails the read and is passed over too.
    if (group >> word && !word.empty() && std::isdigit(static_cast<unsigned char>(word[0]))) {
        const uint64_t bytes = std::strtoull(word.c_str(), nullptr, 10);
        least = least == 0 ? bytes : std::min(least, bytes);
    }
    return least;
}

uint64_t DefaultBudget() {
    const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
    // Where the system does not tell its page count or page size, 4 GB is assumed.
    uint64_t least = pages > 0 && size > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(size)
                                           : uint64_t{4} << 30;
    if (const uint64_t limit = ProcessLimit(); limit > 0) {
        least = std::min(least, limit);
    }
    // Dividing before multiplying cannot overflow: 16 GB gives 12 GB.
    return least / 4 * 3;
}

}  // namespace

uint64_t MemoryBudget() {
    uint64_t bytes = budget.load(std::memory_order_relaxed);
    // Threads that arrive together may each work out the default; that costs time but needs no
    // lock.
    if (bytes == 0) {
        bytes = DefaultBudget();
        budget.store(bytes, std::memory_order_relaxed);
    }
    return bytes;
}

void SetMemoryBudget(uint64_t bytes) {
    budget.store(bytes, std::memory_order_relaxed);
}

uint64_t ParseMemorySize(const std::string& text) {
    size_t used = 0;
    double number = 0;
    try {
        number = std::stod(text, &used);
    } catch (...) {
        return 0;
    }
    // What stod left unread is the unit: "1.5G" leaves "G" and comes to 1610612736 bytes. A space
    // before the unit makes it unknown, hence 0.
    const std::string unit = text.substr(used);
    double scale = 1;
    if (unit == "K" || unit == "k" || unit == "KB" || unit == "KiB") {
        scale = 1024.0;
    } else if (unit == "M" || unit == "MB" || unit == "MiB") {
        scale = 1024.0 * 1024;
    } else if (unit == "G" || unit == "GB" || unit == "GiB") {
        scale = 1024.0 * 1024 * 1024;
    } else if (unit == "T" || unit == "TB" || unit == "TiB") {
        scale = 1024.0 * 1024 * 1024 * 1024;
    } else if (!unit.empty()) {
        return 0;
    }
    const double bytes = number * scale;
    // The upper bound lies just below 2^64, so the conversion is defined. Negative numbers,
    // infinity and NaN fail the comparisons and give 0.
    return bytes >= 1 && bytes < 1.8e19 ? static_cast<uint64_t>(bytes) : 0;
}

std::string MemoryText(uint64_t bytes) {
    char text[32];
    if (bytes >= (uint64_t{1} << 30)) {
        std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / (1 << 30));
    } else {
        // The shift rounds down, so anything below 1 MB reads "0 MB".
        std::snprintf(text, sizeof text, "%llu MB", static_cast<unsigned long long>(bytes >> 20));
    }
    return text;
}

namespace {

// Address space held back under a limit, given back the first time an allocation of ours fails:
// the libraries that cannot survive a failed allocation of their own (the script engine, the GL
// driver's compiler) then have room to finish while ours fails cleanly.
void* ballast = nullptr;
// Written before the reserve is first published and not changed by a release, so whoever takes the
// pointer can unmap it with this size.
size_t ballastBytes = 0;
// Once set it stays set: nothing here clears it.
std::atomic<bool> exhausted{false};

// Operator new would try again if this returned. Throwing makes the current allocation fail even
// though room was just freed, which leaves that room to others.
void OnAllocationFailure() {
    GiveBackReserve();
    throw std::bad_alloc();
}

}  // namespace

bool GiveBackReserve() {
    // Set before the exchange: a LentReserve that puts its mapping back later then sees the flag
    // and unmaps it again.
    exhausted.store(true, std::memory_order_relaxed);
    if (void* held = __atomic_exchange_n(&ballast, nullptr, __ATOMIC_ACQ_REL)) {
        munmap(held, ballastBytes);
        return true;
    }
    return false;
}

bool MemoryExhausted() {
    return exhausted.load(std::memory_order_relaxed);
}

// Unlike GiveBackReserve this leaves the exhausted flag alone, because a loan is no failure. A
// second one alive at the same time finds no pointer and lends nothing.
LentReserve::LentReserve() {
    if (void* held = __atomic_exchange_n(&ballast, nullptr, __ATOMIC_ACQ_REL)) {
        munmap(held, ballastBytes);
        lent = true;
    }
}

LentReserve::~LentReserve() {
    if (!lent || MemoryExhausted()) {
        return;
    }
    void* held = mmap(nullptr, ballastBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (held == MAP_FAILED) {
        // When the room is no longer there the reserve stays gone, and later loans do nothing.
        return;
    }
    void* none = nullptr;
    if (!__atomic_compare_exchange_n(&ballast, &none, held, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE) ||
        MemoryExhausted()) {
        // Given back meanwhile (an allocation failed): what it was held for has come.
        if (void* again = __atomic_exchange_n(&ballast, nullptr, __ATOMIC_ACQ_REL)) {
            munmap(again, ballastBytes);
        }
    }
}

uint64_t AddressSpaceLimit() {
    rlimit limit{};
    uint64_t least = 0;
    for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
            least = least == 0 ? limit.rlim_cur : std::min<uint64_t>(least, limit.rlim_cur);
        }
    }
    return least;
}

int ThreadsWithin(uint64_t eachBytes, int wanted) {
    const uint64_t limit = AddressSpaceLimit();
    if (limit == 0) {
        return wanted;
    }
    // The upper bound is raised to at least 1 because clamp needs it no lower than the lower one.
    // With a 1 GB limit and 256 MB each, 8 wanted threads become 4. `eachBytes` must not be 0.
    return static_cast<int>(
        std::clamp<uint64_t>(limit / eachBytes, 1, static_cast<uint64_t>(std::max(wanted, 1))));
}

void KeepFreedBlocksNearby() {
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    if (tunables != nullptr && std::strstr(tunables, "glibc.malloc.") != nullptr) {
        return;
    }
    // Setting either turns off the allocator's own adjustment of both.
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

void KeepWithinAddressLimits() {
    const uint64_t least = AddressSpaceLimit();
    if (least == 0) {
        return;
    }
    mallopt(M_ARENA_MAX, 2);
    // The software GL driver starts a rasteriser thread a core (each with its stack) unless told.
    if (std::getenv("LP_NUM_THREADS") == nullptr) {
        const long cores = sysconf(_SC_NPROCESSORS_ONLN);
        // Changing the environment is not thread-safe, which is one reason to run this before
        // other threads start.
        setenv(
            "LP_NUM_THREADS",
            std::to_string(ThreadsWithin(uint64_t{256} << 20, static_cast<int>(std::max(cores, 1L)))).c_str(),
            1);
    }
    // An eighth of the limit, at most 128 MB: a 512 MB limit holds back 64 MB. The mapping is
    // inaccessible, so it takes address space but no memory.
    ballastBytes = static_cast<size_t>(std::min<uint64_t>(least / 8, uint64_t{128} << 20));
    void* held = mmap(nullptr, ballastBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ballast = held == MAP_FAILED ? nullptr : held;
    std::set_new_handler(OnAllocationFailure);
}
