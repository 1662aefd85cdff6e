#pragma once

#include <cstddef>

// Asks the system to back a large buffer that is about to be written front to back with huge
// pages. On this platform that saves one page fault per 4 KiB, which is most of the cost of filling
// a fresh buffer of tens of megabytes. Advice only: nothing changes for buffers under 4 MiB, and
// nothing breaks where the system ignores it.
void AdviseHugePages(void* data, size_t bytes);
