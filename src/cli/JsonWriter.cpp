/*
 * Collects members in an ordered JSON object and writes them out as one line, with the library
 * escaping each key and value.
 */
#include "cli/JsonWriter.h"

#include <cmath>

namespace {

std::string Dump(const nlohmann::ordered_json& value) {
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

std::string JsonWriter::Quote(std::string_view text) {
    return Dump(nlohmann::ordered_json(std::string(text)));
}

JsonWriter& JsonWriter::Add(std::string_view key, std::string_view text) {
    // Adding a key again replaces its value and keeps its first place.
    members[std::string(key)] = std::string(text);
    return *this;
}

JsonWriter& JsonWriter::Add(std::string_view key, int64_t number) {
    members[std::string(key)] = number;
    return *this;
}

JsonWriter& JsonWriter::Add(std::string_view key, double number) {
    if (std::isfinite(number)) {
        // 1.23456 becomes 1234.56, then 1235, then 1.235.
        members[std::string(key)] = std::round(number * 1000) / 1000;
    } else {
        members[std::string(key)] = nullptr;
    }
    return *this;
}

std::string JsonWriter::Finish() const {
    std::string line = "{";
    for (auto member = members.begin(); member != members.end(); ++member) {
        // Only the opening brace means no member came before, so no comma.
        line += (line.size() > 1 ? ", " : "") + Quote(member.key()) + ": " + Dump(member.value());
    }
    return line + "}";
}
