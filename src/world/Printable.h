#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// `text` as it may stand in a message or a line of output: control characters and bytes that are
// not UTF-8 escaped (\n, \t, \x1b, ...), so that a name can neither break a line nor steer a
// terminal, and no more than `most` bytes of it, the rest said by its length ("... (3900000 bytes
// in all)"), so that a value from a file is never echoed whole. Any thread.
std::string Printable(std::string_view text, size_t most = 200);
