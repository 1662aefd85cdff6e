#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// A block state's properties as a file gives them: name and value, in the file's order.
using BlockProperties = std::vector<std::pair<std::string, std::string>>;

// The game's block states and the (id, data) pairs the block renderers draw for them. A state that
// has a classic id and data value maps to it; a block added to the game since has an id of its own
// from kFirstLaterId, its data value counting through the properties that change its look; a name
// the table does not know (a mod's block, a newer game's) gets an id from kFirstUnknownId, the same
// for the process's life. Any thread.
class BlockStates {
public:
    static constexpr int32_t kFirstLaterId = 4096;
    static constexpr int32_t kFirstUnknownId = 0xF000;
    static constexpr int32_t kLastId = 0xFFFF;  // every unknown name past the last free id

    struct Lookup {
        int32_t id = 0;
        uint8_t data = 0;
        bool known = false;
    };

    // The table the program carries (data/blockstates.txt).
    static BlockStates& Game();
    // Reads a table in the form of data/blockstates.txt. @throw std::runtime_error on a bad line.
    explicit BlockStates(std::string_view table);

    // Splits "minecraft:oak_stairs[facing=east,half=bottom]" into its name and properties. False
    // for an empty name, an unclosed bracket or a property without "=".
    static bool ParseState(std::string_view text, std::string& name, BlockProperties& properties);
    // The pair for a block name ("minecraft:" may be left out) and its properties. Properties the
    // table does not use are ignored; one left out takes the block's default; a value it does not
    // know counts as the first.
    Lookup Find(std::string_view name, const BlockProperties& properties);
    Lookup Find(std::string_view state);
    // The full state of a pair, "minecraft:oak_stairs[facing=east,half=bottom,shape=straight]" (no
    // brackets for a block without properties); empty when the table has nothing for the id.
    std::string StateOf(int32_t id, uint8_t data) const;
    // `state` with the block's default value of every property it leaves out appended, in the
    // "minecraft:" namespace; a block of another namespace or that the table does not know, as it is.
    std::string WithDefaults(std::string_view state) const;

private:
    struct ClassicRow {
        int32_t id;
        uint8_t data;
        BlockProperties properties;
    };
    struct Property {
        std::string name;
        std::vector<std::string> values;
    };
    struct LaterBlock {
        std::string name;
        int32_t id;
        std::vector<Property> properties;  // the data value counts through these, the first fastest
    };

    std::unordered_map<std::string, std::vector<ClassicRow>> classicByName;
    std::unordered_map<uint32_t, std::pair<std::string, const ClassicRow*>> classicById;  // id << 8 | data
    std::vector<LaterBlock> later;  // by id - kFirstLaterId
    std::unordered_map<std::string, size_t> laterByName;
    std::unordered_map<std::string, BlockProperties> defaults;  // by short name

    const BlockProperties* DefaultsOf(const std::string& shortName) const;

    mutable std::mutex unknownLock;
    std::vector<std::string> unknownNames;  // by id - kFirstUnknownId
    std::unordered_map<std::string, int32_t> unknownIds;
};
