/*
 * Looks files up across the stacked sources and turns resource locations into file names. Lookups
 * walk sourceStack from the front, so the order of adding decides which source wins; the static
 * helpers all rest on SplitLocation.
 */
#include "looks/PackStack.h"

// The stack keeps ownership of the source returned.
const AssetSource* PackStack::Top(const std::string& name) const {
    for (const auto& source : sourceStack) {
        if (source->Has(name)) {
            return source.get();
        }
    }
    return nullptr;
}

bool PackStack::ReadTop(const std::string& name, std::string& bytes, size_t limit, std::string& error) const {
    const AssetSource* source = Top(name);
    if (source == nullptr) {
        error = name + ": in no pack";
        return false;
    }
    return source->Read(name, bytes, limit, error);
}

std::vector<const AssetSource*> PackStack::AllWith(const std::string& name) const {
    std::vector<const AssetSource*> found;
    for (const auto& source : sourceStack) {
        if (source->Has(name)) {
            found.push_back(source.get());
        }
    }
    return found;
}

void PackStack::SplitLocation(const std::string& location, std::string& space, std::string& path) {
    // Only the first colon splits. A location starting with a colon gets an empty namespace, not
    // the default.
    const size_t colon = location.find(':');
    if (colon == std::string::npos) {
        space = "minecraft";
        path = location;
    } else {
        space = location.substr(0, colon);
        path = location.substr(colon + 1);
    }
}

std::string PackStack::FileOf(const std::string& location, const std::string& kind,
                              const std::string& extension) {
    std::string space, path;
    SplitLocation(location, space, path);
    // "mymod:block/pipe" with "models" and ".json" gives "assets/mymod/models/block/pipe.json";
    // the extension brings its own dot.
    return "assets/" + space + "/" + kind + "/" + path + extension;
}

std::string PackStack::Qualified(const std::string& location) {
    std::string space, path;
    SplitLocation(location, space, path);
    return space + ":" + path;
}
