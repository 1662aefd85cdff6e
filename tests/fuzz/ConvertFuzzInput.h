#pragma once

#include <cstddef>
#include <cstdint>

// Feeds one fuzz input (in the form FuzzWorldInput takes) to the loader and, where it loads as a
// small model, writes it in every format and reads each back: a format that names block states
// must give back every cell's state, the block entities and the entities it did not report as
// left out; the classic one every classic id and data value it has room for. Anything else (a
// crash, a sanitizer report, a model that comes back otherwise) is a finding.
void FuzzConvertInput(const uint8_t* data, size_t size);
