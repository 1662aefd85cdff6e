#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class Schematic;

// The formats a model is written in.
enum class WriteFormat { Classic, Sponge2, Sponge3, Litematic, Litematic6, Structure };

// "classic", "sponge-2", "sponge-3", "litematic", "litematic-6", "structure": false for another.
bool ParseWriteFormat(std::string_view name, WriteFormat& format);
std::string WriteFormatName(WriteFormat format);
// The format a file name's extension stands for (".schematic" classic, ".schem" Sponge 3,
// ".litematic", ".nbt" structure); false for another.
bool WriteFormatOf(const std::string& path, WriteFormat& format);

// What a written file could not keep of the model.
struct WriteReport {
    // Blocks the format or the release written for has no place for, by state name without
    // properties: the cells written as another block (air where nothing is near) instead.
    struct Replacement {
        int64_t cells = 0;
        std::string became = "minecraft:air";
    };
    std::map<std::string, Replacement> replaced;
    // Properties the release written for does not have for a block (or not with the value
    // stored), by the block's name as stored and the property: the cells written without them.
    std::map<std::pair<std::string, std::string>, int64_t> propertiesDropped;
    int64_t blockEntitiesDropped = 0;
    int64_t entitiesDropped = 0;
    // What the file says of the build that the format has no field for: "name", "author",
    // "description", "created", "modified", "requiredMods".
    std::vector<std::string> metadataDropped;
    // Whether biomes the model keeps are not all written (only Sponge schematics keep biomes; a
    // version 2 file keeps one a column).
    bool biomesDropped = false;
};

// What a report says, in lines: "everything kept" alone, or a summary and a line a loss below it
// ("minecraft:cherry_stairs: 12 cells, now minecraft:oak_stairs").
std::vector<std::string> ReportLines(const WriteReport& report, WriteFormat format);

// The DataVersion written for a model that does not say which release it is of: that of the
// release the block table names its states for.
constexpr int32_t kTableDataVersion = 4189;  // 1.21.4

// How a model is written.
struct WriteOptions {
    // The release of the game to write for, as an index of GameVersions::Table()'s releases; -1
    // keeps the model's. The blocks take the names, properties and values that release has.
    int release = -1;
};

// The gzip-compressed document of `model` in `format`, with its block entities in that format's
// layout and its DataVersion. @throw std::runtime_error when the format cannot hold the model's
// size ("a classic schematic holds at most 32767 cells along each side").
std::vector<uint8_t> WriteSchematic(const Schematic& model, WriteFormat format, WriteReport& report,
                                    const WriteOptions& options = {});
