#pragma once

#include <cstdint>
#include <string>

// How much memory what a file holds may take: the model's cells, an inflated document. By default
// three quarters of the least of the machine's memory, the process's address-space and data limits
// and its control group's limit; set by --memory-limit (or the viewer's setting). A file past it is
// refused with a message that names the limit, rather than taking the machine. Any thread.
uint64_t MemoryBudget();
// 0 puts the default back.
void SetMemoryBudget(uint64_t bytes);
// "2G", "512M", "1500000K", "3000000000": bytes; 0 for what is not a size.
uint64_t ParseMemorySize(const std::string& text);
// "512 MB", "2.0 GB".
std::string MemoryText(uint64_t bytes);
// Under a limit on the address space, reserves no more of it than work needs: the allocator keeps
// two arenas instead of one per thread (each reserves 64 MB), the software GL driver fewer threads;
// and holds some back, given back the
// first time an allocation fails (which then throws std::bad_alloc), so that what cannot fail
// cleanly has room to finish. Call first thing in main.
void KeepWithinAddressLimits();
// Keeps freed blocks of up to some megabytes with the allocator instead of handing them back to the
// system at once: the software GL driver allocates and frees such blocks for every draw, and
// each page handed back costs a fault when it is taken again (a sixth of a large build's frame).
// What the viewer gathers to hand back it hands back itself (malloc_trim). Call first thing in
// main; a malloc setting of GLIBC_TUNABLES is left as it is.
void KeepFreedBlocksNearby();
// The least of the process's limits on its address space and data, or 0 for none.
uint64_t AddressSpaceLimit();
// How many threads that each reserve about `eachBytes` of address space fit the limit: `wanted`
// without one, else at most one per `eachBytes` of it, at least 1.
int ThreadsWithin(uint64_t eachBytes, int wanted);
// Whether an allocation has failed since (under a limit): work still to start should not.
bool MemoryExhausted();
// For allocators of libraries that cannot survive a failure (the script engine's): gives back what
// KeepWithinAddressLimits held, once, and marks memory exhausted. True when there was some to give.
bool GiveBackReserve();
// Under a limit, lends what KeepWithinAddressLimits holds back for as long as it lives, to code
// that cannot fail cleanly and is about to run (the GL driver compiles shaders on a draw, and
// aborts when it finds no room); holds it back again afterwards where there is room still. Nothing
// without a limit, or once the reserve is given back.
class LentReserve {
public:
    LentReserve();
    ~LentReserve();
    LentReserve(const LentReserve&) = delete;
    LentReserve& operator=(const LentReserve&) = delete;

private:
    bool lent = false;
};
