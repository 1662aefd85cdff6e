/*
 * Makes arbitrary bytes fit to show on one line, with a limit on length. Printable ASCII and the
 * multibyte sequences accepted by SequenceAt are copied, and each other byte becomes an escape.
 */
#include "world/Printable.h"

#include <cstdint>
#include <cstdio>

namespace {

// The length of the UTF-8 sequence at `at` (2 to 4), or 0 when it is not one.
size_t SequenceAt(std::string_view text, size_t at) {
    const auto lead = static_cast<uint8_t>(text[at]);
    const size_t length = lead >= 0xf0 && lead <= 0xf4  ? 4
                          : lead >= 0xe0                ? 3
                          : lead >= 0xc2 && lead < 0xe0 ? 2
                                                        : 0;
    // Checked before the following bytes are read, so a sequence cut off by the end of the text is
    // refused.
    if (length == 0 || at + length > text.size()) {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((static_cast<uint8_t>(text[at + i]) & 0xc0) != 0x80) {
            return 0;
        }
    }
    const auto second = static_cast<uint8_t>(text[at + 1]);
    if ((lead == 0xe0 && second < 0xa0) || (lead == 0xed && second >= 0xa0) ||
        (lead == 0xf0 && second < 0x90) || (lead == 0xf4 && second >= 0x90)) {
        return 0;  // overlong, a surrogate, or past U+10FFFF
    }
    return length;
}

}  // namespace

std::string Printable(std::string_view text, size_t most) {
    std::string out;
    size_t at = 0;
    // The limit is tested between pieces, so a sequence or escape is never split. With `most` 10
    // and 9 bytes written, a four-byte escape still goes in and makes 13.
    while (at < text.size() && out.size() < most) {
        const auto c = static_cast<uint8_t>(text[at]);
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
            ++at;
            continue;
        }
        if (c >= 0x80) {
            if (const size_t length = SequenceAt(text, at)) {
                out.append(text.substr(at, length));
                at += length;
                continue;
            }
        }
        switch (c) {
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default: {
                // Backslash, x, two hex digits and the closing zero.
                char escaped[5];
                std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
                out += escaped;
            }
        }
        ++at;
    }
    // Input is left over only when the limit stopped the loop; the number given is the input's
    // size, not the output's.
    if (at < text.size()) {
        out += "... (" + std::to_string(text.size()) + " bytes in all)";
    }
    return out;
}
