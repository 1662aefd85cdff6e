#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Builds one JSON object on one line, keys in the order they are added.
class JsonWriter {
public:
    JsonWriter& Add(std::string_view key, std::string_view text);
    JsonWriter& Add(std::string_view key, int64_t number);
    JsonWriter& Add(std::string_view key, double number);
    std::string Finish() const { return body_.empty() ? "{}" : "{" + body_ + "}"; }

    // A JSON string literal for `text`. Bytes that are not valid UTF-8 are written as U+FFFD so that
    // the line stays valid JSON whatever a file name holds.
    static std::string Quote(std::string_view text);

private:
    std::string body_;
    void Key(std::string_view key);
};
