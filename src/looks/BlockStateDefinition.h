#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

// A block state's properties by name ("facing" -> "east").
using StateProperties = std::map<std::string, std::string>;

// One model a block state draws: the model, turned `x` then `y` degrees (multiples of 90) about
// the block's centre, its textures kept in world orientation when `uvlock`; `weight` among the
// choices of a weighted list.
struct ModelChoice {
    std::string model;
    int x = 0;
    int y = 0;
    bool uvlock = false;
    int weight = 1;
};

// A block state file ("blockstates/<name>.json"): variants or multipart, which pick the models
// drawn for each state of the block.
class BlockStateDefinition {
public:
    // Reads the file's JSON. False, with `error`, when it does not parse or is neither form.
    bool Parse(std::string_view json, std::string& error);

    // Whether the file says anything for `state`: a variant matches it, or a part applies.
    bool Covers(const StateProperties& state) const;
    // The models drawn for `state` at block (x, y, z): the matching variant's model (one of a
    // weighted list, picked by a hash of the position, the same every time), or every part whose
    // condition holds. Empty when the file does not cover the state.
    std::vector<ModelChoice> Select(const StateProperties& state, int x, int y, int z) const;

    // The choices behind Select: for the matching variant, or for each part whose condition
    // holds, its models (one of which a position picks).
    std::vector<std::vector<ModelChoice>> Choices(const StateProperties& state) const;

    // Which of `weights` a position picks: a hash of the position spread over their sum.
    static size_t PickWeighted(const std::vector<int>& weights, int x, int y, int z);

private:
    // A condition of a multipart "when": property values (each a set of alternatives), or OR /
    // AND of conditions.
    struct Condition {
        enum class Kind { Values, Or, And } kind = Kind::Values;
        std::vector<std::pair<std::string, std::vector<std::string>>> values;
        std::vector<Condition> children;
        bool Holds(const StateProperties& state) const;
    };
    struct Variant {
        std::vector<std::pair<std::string, std::string>> key;  // properties the key lists
        std::vector<ModelChoice> choices;
    };
    struct Part {
        bool always = true;
        Condition when;
        std::vector<ModelChoice> choices;
    };

    bool isMultipart = false;
    std::vector<Variant> variantChoices;
    std::vector<Part> parts;

    const Variant* Match(const StateProperties& state) const;
};
