#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// Builds one JSON object on one line, keys in the order they are added, members apart by ", " and
// keys from values by ": " (the lines stay easy to read and to grep). The values are written by the
// JSON library.
class JsonWriter {
public:
    JsonWriter& Add(std::string_view key, std::string_view text);
    JsonWriter& Add(std::string_view key, int64_t number);
    // Rounded to thousandths; null when not finite.
    JsonWriter& Add(std::string_view key, double number);
    std::string Finish() const;

    // A JSON string literal for `text`. Bytes that are not valid UTF-8 are written as U+FFFD so that
    // the line stays valid JSON whatever a file name holds.
    static std::string Quote(std::string_view text);

private:
    nlohmann::ordered_json members = nlohmann::ordered_json::object();
};
