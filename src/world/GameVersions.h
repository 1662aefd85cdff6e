#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One property of a block, as a release has it: its values in the order of the game's states.
struct BlockProperty {
    std::string name;
    std::vector<std::string> values;
    int defaultValue = 0;  // index into values
};

// A block as a release has it.
struct BlockDefinition {
    std::string name;  // without the namespace
    int light = 0;     // the light it gives, 0 to 15
    std::vector<BlockProperty> properties;
    // The property named so, or null.
    const BlockProperty* Property(std::string_view property) const;
};

// The blocks of every release of the game from 1.13 to the newest the program knows, and the
// DataVersion each writes, from the table the program carries. Read once; any thread.
class GameVersions {
public:
    struct Release {
        std::string name;  // "1.20.4"
        int dataVersion = 0;
    };

    // The program's table. @throw std::runtime_error when it cannot be read (a broken build)
    static const GameVersions& Table();
    // Reads a table of the form data/versions.txt holds. @throw std::runtime_error naming the line
    explicit GameVersions(std::string_view text);

    const std::vector<Release>& Releases() const { return releases; }
    int Newest() const { return static_cast<int>(releases.size()) - 1; }
    // The index of the release named so ("1.21.4"), or -1.
    int Find(std::string_view release) const;
    // The release a file of `dataVersion` was written by: the newest one at or before it (the first
    // for an older one). `future` says whether it is newer than every release known.
    int ReleaseOf(int dataVersion, bool* future = nullptr) const;
    // The block named so (without its namespace) in release `release`, or null where it has none.
    const BlockDefinition* Block(int release, std::string_view name) const;
    // What release `to` calls the block release `from` calls `name`, following the renames between
    // them either way; `name` itself where none applies.
    std::string Renamed(std::string_view name, int from, int to) const;

private:
    struct Rename {
        int release = 0;  // the release that renamed it
        std::string from, to;
    };
    std::vector<Release> releases;
    std::vector<std::unique_ptr<BlockDefinition>> definitions;
    // Per release, its blocks sorted by name.
    std::vector<std::vector<const BlockDefinition*>> blocks;
    std::vector<Rename> renames;
};
