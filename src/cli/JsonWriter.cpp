/*
 * Assembles a JSON object as text while its members are added. Each Add first calls Key, which
 * writes the separating comma and the quoted key, and then appends the value; the braces are put
 * on only by Finish. Keys are not checked for duplicates, so the caller must keep them distinct.
 */
#include "cli/JsonWriter.h"

#include <cmath>
#include <cstdio>

namespace {

// Length of the valid UTF-8 sequence at the start of `text`, or 0 if it is not valid.
size_t Utf8Length(std::string_view text) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    // Reads the first byte unchecked, so `text` must not be empty; Quote calls this only while
    // bytes are left.
    const unsigned char lead = byte(0);
    size_t length = 0;
    uint32_t min = 0;
    if (lead < 0x80) {
        return 1;
    } else if ((lead & 0xe0) == 0xc0) {
        length = 2, min = 0x80;
    } else if ((lead & 0xf0) == 0xe0) {
        length = 3, min = 0x800;
    } else if ((lead & 0xf8) == 0xf0) {
        length = 4, min = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length) {
        return 0;
    }
    // The shift leaves just the payload bits of the lead byte: 0x1f for two bytes. For C3 A9 that
    // gives 3, and the loop makes it 3 * 64 + 0x29 = 0xe9.
    uint32_t code = lead & (0x7f >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xc0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (byte(i) & 0x3f);
    }
    const bool surrogate = code >= 0xd800 && code <= 0xdfff;
    // A code below `min` was written with more bytes than it needs, as C0 80 for 0, and is not
    // valid UTF-8. Neither are surrogates or codes above 0x10ffff.
    return code < min || code > 0x10ffff || surrogate ? 0 : length;
}

}  // namespace

std::string JsonWriter::Quote(std::string_view text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
            ++i;
        } else {
            const size_t length = Utf8Length(text.substr(i));
            if (length == 0) {
                // Only the one bad byte is replaced, by the UTF-8 form of U+FFFD, and reading
                // resumes at the next, so valid text right after it is kept.
                out += "\xef\xbf\xbd";
                ++i;
            } else {
                out.append(text.substr(i, length));
                i += length;
            }
        }
    }
    return out + "\"";
}

void JsonWriter::Key(std::string_view key) {
    if (!body_.empty()) {
        body_ += ", ";
    }
    body_ += Quote(key) + ": ";
}

JsonWriter& JsonWriter::Add(std::string_view key, std::string_view text) {
    Key(key);
    body_ += Quote(text);
    return *this;
}

JsonWriter& JsonWriter::Add(std::string_view key, int64_t number) {
    Key(key);
    body_ += std::to_string(number);
    return *this;
}

JsonWriter& JsonWriter::Add(std::string_view key, double number) {
    Key(key);
    // JSON has no way to write infinity or NaN as a number.
    if (!std::isfinite(number)) {
        body_ += "null";
        return *this;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", number);
    body_ += text;
    return *this;
}
