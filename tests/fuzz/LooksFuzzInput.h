#pragma once

#include <cstddef>
#include <cstdint>

// Feeds one fuzz input to the readers of today's packs. The first byte picks what the rest is:
// 0, a block state file, parsed and asked for models of a few states; 1, a model, read from a pack
// folder beside a parent and baked turned every way; 2, a pack archive, opened, every file read
// with a limit, and every block state in it looked up through its models to baked quads. Bad
// input must end in an error the reader reports; anything else (a crash, a sanitizer report, an
// exception, a hang) is a finding.
void FuzzLooksInput(const uint8_t* data, size_t size);
