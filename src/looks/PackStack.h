#pragma once

#include <memory>
#include <string>
#include <vector>

#include "looks/AssetSource.h"

// The sources of looks stacked one over another: resource packs top down, then mods, then the
// game's jar at the bottom. A model or texture file comes from the top-most source that has it;
// block state files are read from every source that has one (the caller lets the top-most win
// per state). Any thread, once the sources are added.
class PackStack {
public:
    // Files larger than these are refused (see AssetSource::Read).
    static constexpr size_t kMostJsonBytes = 4u << 20;
    static constexpr size_t kMostImageBytes = 64u << 20;

    // Adds a source below those added before.
    void AddBelow(std::unique_ptr<AssetSource> source) { sourceStack.push_back(std::move(source)); }
    const std::vector<std::unique_ptr<AssetSource>>& Sources() const { return sourceStack; }
    bool Empty() const { return sourceStack.empty(); }

    // The top-most source holding `name`, or null.
    const AssetSource* Top(const std::string& name) const;
    // Reads `name` from the top-most source holding it. False, with `error`, when none has it or
    // it cannot be read (a damaged file does not fall through to the sources below: it is the
    // one the stack shows).
    bool ReadTop(const std::string& name, std::string& bytes, size_t limit, std::string& error) const;
    // The sources holding `name`, top-most first.
    std::vector<const AssetSource*> AllWith(const std::string& name) const;

    // "ns:path" with "minecraft" for a location without a namespace, split in two.
    static void SplitLocation(const std::string& location, std::string& space, std::string& path);
    // "assets/<ns>/<kind>/<path><extension>" for a resource location ("block/stone",
    // "mymod:block/pipe"), kind "models", "textures" or "blockstates".
    static std::string FileOf(const std::string& location, const std::string& kind,
                              const std::string& extension);
    // "minecraft:block/stone" for "block/stone" or "minecraft:block/stone".
    static std::string Qualified(const std::string& location);

private:
    std::vector<std::unique_ptr<AssetSource>> sourceStack;  // top-most first
};
