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
// two arenas instead of one per thread (each reserves 64 MB). Call first thing in main.
void KeepWithinAddressLimits();
