/*
 * Shrinks the buffer to the whole 2 MiB pages inside it and advises the kernel on those alone.
 */
#include "world/HugePages.h"

#include <sys/mman.h>

#include <cstdint>

void AdviseHugePages(void* data, size_t bytes) {
    constexpr uintptr_t kHuge = 2 * 1024 * 1024;
    if (bytes < 2 * kHuge) {
        return;
    }
    // The start rounds up and the end down, so a partly covered page at either edge is left out:
    // bytes from 1 to 6 MiB give 2 to 6 MiB.
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kHuge - 1);
    if (end > begin) {
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
}
