/*
 * Reads a block state file and answers which models a state draws. Parse fills either
 * variantChoices or parts and sets isMultipart, which the queries branch on, so until it has run
 * they find nothing. Choices gathers one list of candidates per model drawn, through Match for
 * variants or Condition::Holds for parts, and Select picks one from each list with PickWeighted.
 * Properties are compared as plain strings, so booleans and numbers in conditions become text
 * while parsing.
 */
#include "looks/BlockStateDefinition.h"

#include <cstdint>
#include <functional>

#include <nlohmann/json.hpp>

// Keys keep the file's order: the first variant that matches wins.
using json = nlohmann::ordered_json;

namespace {

// Conditions nest; a file nesting deeper than this is refused rather than walked.
constexpr int kDeepestCondition = 64;

// Keeps empty pieces and returns at least one: "a||b" gives "a", "" and "b", and an empty text
// gives one empty piece. Parse therefore tests for an empty key before splitting it.
std::vector<std::string> SplitOn(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(separator, start);
        pieces.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            return pieces;
        }
        start = end + 1;
    }
}

// A JSON value as the property value it stands for: booleans and numbers as the game writes them.
bool ValueText(const json& value, std::string& text) {
    if (value.is_string()) {
        text = value.get<std::string>();
    } else if (value.is_boolean()) {
        text = value.get<bool>() ? "true" : "false";
    } else if (value.is_number_integer()) {
        text = std::to_string(value.get<int64_t>());
    } else {
        // Fractions, null, lists and objects end here, and readCondition then fails the whole
        // parse.
        return false;
    }
    return true;
}

bool ReadChoice(const json& object, ModelChoice& choice, std::string& error) {
    // The order matters: on a const json, operator[] needs the key to exist, so contains is asked
    // before it.
    if (!object.is_object() || !object.contains("model") || !object["model"].is_string()) {
        error = "a model entry without \"model\"";
        return false;
    }
    choice.model = object["model"].get<std::string>();
    // A missing key counts as success and leaves the field at its default of 0.
    auto turn = [&](const char* key, int& degrees) {
        if (!object.contains(key)) {
            return true;
        }
        const json& value = object[key];
        if (!value.is_number_integer() || value.get<int64_t>() % 90 != 0) {
            error = std::string("\"") + key + "\" is not a multiple of 90";
            return false;
        }
        // Brings the turn into 0 to 270, since % keeps the sign: -90 becomes -90 + 360 = 270, and
        // 450 becomes 90.
        degrees = static_cast<int>(((value.get<int64_t>() % 360) + 360) % 360);
        return true;
    };
    if (!turn("x", choice.x) || !turn("y", choice.y)) {
        return false;
    }
    if (object.contains("uvlock")) {
        // A value that is not a boolean reads as false, where a bad turn or weight is an error.
        choice.uvlock = object["uvlock"].is_boolean() && object["uvlock"].get<bool>();
    }
    if (object.contains("weight")) {
        const json& weight = object["weight"];
        // The lower bound keeps a list's total above zero for PickWeighted; the upper one keeps
        // the cast to int in range.
        if (!weight.is_number_integer() || weight.get<int64_t>() < 1 || weight.get<int64_t>() > 1'000'000) {
            error = "\"weight\" is not a whole number from 1";
            return false;
        }
        choice.weight = static_cast<int>(weight.get<int64_t>());
    }
    return true;
}

// Takes a single model object or a list of them. Success means at least one choice was added,
// which Select relies on when it indexes the list.
bool ReadChoices(const json& value, std::vector<ModelChoice>& choices, std::string& error) {
    if (value.is_array()) {
        for (const json& item : value) {
            ModelChoice choice;
            if (!ReadChoice(item, choice, error)) {
                return false;
            }
            choices.push_back(choice);
        }
        if (choices.empty()) {
            error = "an empty list of models";
            return false;
        }
        return true;
    }
    ModelChoice choice;
    if (!ReadChoice(value, choice, error)) {
        return false;
    }
    choices.push_back(choice);
    return true;
}

}  // namespace

bool BlockStateDefinition::Parse(std::string_view text, std::string& error) {
    variantChoices.clear();
    parts.clear();
    // The false turns exceptions off, so malformed text comes back as a discarded value, tested
    // next.
    const json root = json::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        error = "not a JSON object";
        return false;
    }
    // A std::function, so that the lambda can call itself. Depth starts at 0 for the "when" itself
    // and grows by one per OR or AND list.
    std::function<bool(const json&, Condition&, int)> readCondition = [&](const json& value,
                                                                          Condition& condition, int depth) {
        if (!value.is_object() || depth > kDeepestCondition) {
            error = depth > kDeepestCondition ? "conditions nested too deep" : "a \"when\" that is no object";
            return false;
        }
        for (const char* logic : {"OR", "AND"}) {
            // OR and AND count as logic only when they are the object's sole key. Beside other
            // keys they are read as property names below, where a list is refused as a value.
            if (value.size() == 1 && value.contains(logic)) {
                condition.kind = logic[0] == 'O' ? Condition::Kind::Or : Condition::Kind::And;
                if (!value[logic].is_array()) {
                    error = std::string("\"") + logic + "\" is not a list";
                    return false;
                }
                for (const json& child : value[logic]) {
                    // Built in place and filled through the reference; the recursion grows only
                    // the child's own list, so the reference holds.
                    condition.children.emplace_back();
                    if (!readCondition(child, condition.children.back(), depth + 1)) {
                        return false;
                    }
                }
                return true;
            }
        }
        for (const auto& [name, allowed] : value.items()) {
            std::string text;
            if (!ValueText(allowed, text)) {
                error = "the condition on \"" + name + "\" is no value";
                return false;
            }
            // "north|south" is stored as two alternatives, either of which satisfies the property.
            condition.values.emplace_back(name, SplitOn(text, '|'));
        }
        return true;
    };
    // When a file has both forms, "variants" is taken and "multipart" is not looked at.
    if (root.contains("variants") && root["variants"].is_object()) {
        isMultipart = false;
        for (const auto& [key, value] : root["variants"].items()) {
            Variant variant;
            // An empty key leaves the variant without pairs, so it matches every state.
            if (!key.empty()) {
                for (const std::string& pair : SplitOn(key, ',')) {
                    const size_t equals = pair.find('=');
                    if (equals == std::string::npos) {
                        error = "the variant \"" + key + "\" is not a list of property=value";
                        return false;
                    }
                    variant.key.emplace_back(pair.substr(0, equals), pair.substr(equals + 1));
                }
            }
            if (!ReadChoices(value, variant.choices, error)) {
                error = "variant \"" + key + "\": " + error;
                return false;
            }
            variantChoices.push_back(std::move(variant));
        }
        return true;
    }
    if (root.contains("multipart") && root["multipart"].is_array()) {
        isMultipart = true;
        for (const json& item : root["multipart"]) {
            Part part;
            if (!item.is_object() || !item.contains("apply") ||
                !ReadChoices(item["apply"], part.choices, error)) {
                // ReadChoices gives a reason to append; a part that is no object or has no "apply"
                // adds none.
                error = "a part without models" + (error.empty() ? std::string() : ": " + error);
                return false;
            }
            if (item.contains("when")) {
                part.always = false;
                if (!readCondition(item["when"], part.when, 0)) {
                    return false;
                }
            }
            parts.push_back(std::move(part));
        }
        return true;
    }
    error = "neither \"variants\" nor \"multipart\"";
    return false;
}

// Empty lists follow from the loops: an OR without children is false, an AND without children is
// true, and so is a condition without values.
bool BlockStateDefinition::Condition::Holds(const StateProperties& state) const {
    switch (kind) {
        case Kind::Or:
            for (const Condition& child : children) {
                if (child.Holds(state)) {
                    return true;
                }
            }
            return false;
        case Kind::And:
            for (const Condition& child : children) {
                if (!child.Holds(state)) {
                    return false;
                }
            }
            return true;
        case Kind::Values:
            break;
    }
    for (const auto& [name, allowed] : values) {
        const auto found = state.find(name);
        // A property the state lacks fails the condition; there is no lenient second look as in
        // Match.
        if (found == state.end()) {
            return false;
        }
        bool any = false;
        for (const std::string& value : allowed) {
            any = any || value == found->second;
        }
        if (!any) {
            return false;
        }
    }
    return true;
}

// The pointer leads into variantChoices, so it lasts only until the next Parse.
const BlockStateDefinition::Variant* BlockStateDefinition::Match(const StateProperties& state) const {
    // The first variant whose listed properties all hold. A property the state does not have
    // (the block table knows fewer than the pack) decides nothing in a second look.
    for (const bool strict : {true, false}) {
        for (const Variant& variant : variantChoices) {
            bool matches = true;
            for (const auto& [name, value] : variant.key) {
                const auto found = state.find(name);
                // With a state of only facing=east, the key "facing=east,lit=true" fails the
                // strict pass and matches the second. A known property with another value fails
                // both.
                matches = matches && (found == state.end() ? !strict : found->second == value);
            }
            if (matches) {
                return &variant;
            }
        }
    }
    return nullptr;
}

bool BlockStateDefinition::Covers(const StateProperties& state) const {
    if (!isMultipart) {
        return Match(state) != nullptr;
    }
    for (const Part& part : parts) {
        if (part.always || part.when.Holds(state)) {
            return true;
        }
    }
    return false;
}

size_t BlockStateDefinition::PickWeighted(const std::vector<int>& weights, int x, int y, int z) {
    int64_t total = 0;
    for (const int w : weights) {
        total += w;
    }
    // Leaves before the modulo below, which would divide by zero. Index 0 is returned even for no
    // weights, so a caller must have an entry before using it.
    if (weights.size() <= 1 || total <= 0) {
        return 0;
    }
    // A well-mixed hash of the position, so that neighbours do not pick in stripes.
    uint64_t h = static_cast<uint32_t>(x) * 0x9E3779B97F4A7C15ull ^
                 static_cast<uint32_t>(y) * 0xC2B2AE3D27D4EB4Full ^
                 static_cast<uint32_t>(z) * 0x165667B19E3779F9ull;
    // The shifts carry high bits into the low ones, on which the remainder depends most for small
    // totals.
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    int64_t at = static_cast<int64_t>(h % static_cast<uint64_t>(total));
    // Walks the weights until the remainder is used up. For weights 1 and 3 the total is 4: at = 0
    // picks index 0, while at = 2 goes to 1, then to -2, and picks index 1.
    for (size_t i = 0; i < weights.size(); ++i) {
        at -= weights[i];
        if (at < 0) {
            return i;
        }
    }
    return weights.size() - 1;
}

// A variant gives at most one list, multipart one for each part that applies, in file order.
std::vector<std::vector<ModelChoice>> BlockStateDefinition::Choices(const StateProperties& state) const {
    std::vector<std::vector<ModelChoice>> chosen;
    if (!isMultipart) {
        if (const Variant* variant = Match(state)) {
            chosen.push_back(variant->choices);
        }
        return chosen;
    }
    for (const Part& part : parts) {
        if (part.always || part.when.Holds(state)) {
            chosen.push_back(part.choices);
        }
    }
    return chosen;
}

std::vector<ModelChoice> BlockStateDefinition::Select(const StateProperties& state, int x, int y,
                                                      int z) const {
    std::vector<ModelChoice> chosen;
    for (const std::vector<ModelChoice>& choices : Choices(state)) {
        std::vector<int> weights;
        for (const ModelChoice& c : choices) {
            weights.push_back(c.weight);
        }
        // Every list is picked with the same position, so parts with equal weights pick the same
        // index there.
        chosen.push_back(choices[PickWeighted(weights, x, y, z)]);
    }
    return chosen;
}
