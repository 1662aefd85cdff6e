/*
 * Parses block model JSON into boxes with textured faces, and joins a model with its parents into
 * one that is ready to bake. Parsing is strict about what shapes the geometry and lenient about
 * extras: a bad coordinate refuses the file, while a cull side of the wrong type is passed over.
 * Resolving walks from the child up to the last parent, merges what the files give and replaces
 * texture variables by locations. Parsed files and resolved models are kept in maps under one
 * lock, and a file that failed is remembered with its reason.
 */
#include "looks/BlockModel.h"

#include <cmath>
#include <set>

#include <nlohmann/json.hpp>

#include "looks/PackStack.h"

using json = nlohmann::ordered_json;

namespace {

// The order must match Side, because SideFromName casts the index found here.
constexpr const char* kSideNames[kSides] = {"down", "up", "north", "south", "west", "east"};

// Both bounds are allowed values. On failure `out` may be partly written, so the caller must drop
// it.
bool ReadVector(const json& value, std::array<float, 3>& out, float low, float high) {
    if (!value.is_array() || value.size() != 3) {
        return false;
    }
    for (size_t i = 0; i < 3; ++i) {
        if (!value[i].is_number()) {
            return false;
        }
        const double v = value[i].get<double>();
        if (!std::isfinite(v) || v < low || v > high) {
            return false;
        }
        out[i] = static_cast<float>(v);
    }
    return true;
}

// A texture as a model names it: a location or a reference ("#all"), or, in the newest format, an
// object of those with its "sprite" (and "force_translucent", which this drawing takes from the
// image itself). Empty for neither.
std::string TextureName(const json& value) {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_object() && value.contains("sprite") && value["sprite"].is_string()) {
        return value["sprite"].get<std::string>();
    }
    // An empty name makes ReadFace refuse the face, but Parse merely leaves such a texture entry
    // out.
    return {};
}

// A missing texture or a malformed "uv" or "rotation" fails the face and with it the whole model.
// A "cullface" or "tintindex" of the wrong type just keeps its default of -1.
bool ReadFace(const json& value, ModelFace& face, std::string& error) {
    if (!value.is_object() || !value.contains("texture") || TextureName(value["texture"]).empty()) {
        error = "a face without a texture";
        return false;
    }
    face.texture = TextureName(value["texture"]);
    if (value.contains("uv")) {
        const json& uv = value["uv"];
        if (!uv.is_array() || uv.size() != 4) {
            error = "a face's \"uv\" is not four numbers";
            return false;
        }
        for (size_t i = 0; i < 4; ++i) {
            if (!uv[i].is_number() || !std::isfinite(uv[i].get<double>())) {
                error = "a face's \"uv\" is not four numbers";
                return false;
            }
            // Numbers out of range are held to the bounds and do not fail the model: 100 becomes
            // 80.
            face.uv[i] = std::fmin(std::fmax(static_cast<float>(uv[i].get<double>()), -64.0f), 80.0f);
        }
        face.hasUv = true;
    }
    if (value.contains("rotation")) {
        const json& r = value["rotation"];
        if (!r.is_number_integer() || r.get<int64_t>() % 90 != 0) {
            error = "a face's \"rotation\" is not a multiple of 90";
            return false;
        }
        // The remainder of a negative number is negative in C++, hence the added turn: -90 gives
        // 270, and 450 gives 90.
        face.rotation = static_cast<int>(((r.get<int64_t>() % 360) + 360) % 360);
    }
    if (value.contains("cullface") && value["cullface"].is_string()) {
        Side side;
        // "bottom" is an old spelling of down.
        const std::string name = value["cullface"].get<std::string>();
        if (SideFromName(name == "bottom" ? "down" : name, side)) {
            face.cullface = static_cast<int>(side);
        }
    }
    if (value.contains("tintindex") && value["tintindex"].is_number_integer()) {
        // Clamped while still 64 bits wide, so a huge number cannot wrap when narrowed to int: 300
        // becomes 255 and -5 becomes -1.
        face.tintindex = static_cast<int>(
            std::max<int64_t>(-1, std::min<int64_t>(value["tintindex"].get<int64_t>(), 255)));
    }
    return true;
}

bool ReadElement(const json& value, ModelElement& element, std::string& error) {
    // Keys are tested with contains before they are read, since operator[] on a const json object
    // must not be given a missing key. The range lets a box reach one block beyond its own on
    // either side.
    if (!value.is_object() || !value.contains("from") || !value.contains("to") ||
        !ReadVector(value["from"], element.from, -16, 32) || !ReadVector(value["to"], element.to, -16, 32)) {
        error = "an element whose \"from\" or \"to\" is not three numbers from -16 to 32";
        return false;
    }
    if (value.contains("rotation")) {
        const json& r = value["rotation"];
        if (!r.is_object() || !r.contains("origin") || !r.contains("axis") || !r["axis"].is_string() ||
            !r.contains("angle") || !r["angle"].is_number()) {
            error = "an element's \"rotation\" lacks its origin, axis or angle";
            return false;
        }
        // The game takes an origin anywhere; a bound keeps the arithmetic in floats' reach.
        if (!ReadVector(r["origin"], element.origin, -65536, 65536)) {
            error = "an element's rotation \"origin\" is not three numbers";
            return false;
        }
        const std::string axis = r["axis"].get<std::string>();
        // An unknown axis becomes -1, which the next check refuses together with a bad angle.
        element.axis = axis == "x" ? 0 : axis == "y" ? 1 : axis == "z" ? 2 : -1;
        const double angle = r["angle"].get<double>();
        if (element.axis < 0 || !std::isfinite(angle) || std::abs(angle) > 45) {
            error = "an element's \"rotation\" has no axis x, y or z or turns past 45 degrees";
            return false;
        }
        element.angle = static_cast<float>(angle);
        element.rescale = r.contains("rescale") && r["rescale"].is_boolean() && r["rescale"].get<bool>();
        // A turn by 0 degrees counts as no turn, though its origin and axis are still stored.
        element.rotated = element.angle != 0;
    }
    if (value.contains("shade") && value["shade"].is_boolean()) {
        element.shade = value["shade"].get<bool>();
    }
    if (value.contains("faces")) {
        if (!value["faces"].is_object()) {
            error = "an element's \"faces\" is no object";
            return false;
        }
        for (const auto& [name, face] : value["faces"].items()) {
            Side side;
            // Tested before the face is read, so a malformed face under an unknown name does not
            // fail the model.
            if (!SideFromName(name == "bottom" ? "down" : name, side)) {
                continue;  // not a side: nothing to draw
            }
            ModelFace read;
            if (!ReadFace(face, read, error)) {
                return false;
            }
            // If a file lists both "bottom" and "down", the later one wins, as ordered_json keeps
            // the file's order.
            element.faces[static_cast<size_t>(side)] = read;
        }
    }
    return true;
}

}  // namespace

// The match is exact, and `side` is left alone when nothing matches. Callers that accept "bottom"
// translate it first.
bool SideFromName(std::string_view name, Side& side) {
    for (int i = 0; i < kSides; ++i) {
        if (name == kSideNames[i]) {
            side = static_cast<Side>(i);
            return true;
        }
    }
    return false;
}

// Meant for a fresh ModelFile, since elements are added to those already there. After a failure
// the object may be half filled and should be dropped.
bool ModelFile::Parse(std::string_view text, std::string& error) {
    // The last argument turns exceptions off, so broken text gives a discarded value that the next
    // line tests.
    const json root = json::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        error = "not a JSON object";
        return false;
    }
    if (root.contains("parent")) {
        if (!root["parent"].is_string()) {
            error = "\"parent\" is not a name";
            return false;
        }
        parent = root["parent"].get<std::string>();
    }
    if (root.contains("textures") && root["textures"].is_object()) {
        for (const auto& [name, value] : root["textures"].items()) {
            // An entry without a usable name is left out, so it does not hide a parent's texture
            // of the same name when Resolve merges them.
            if (std::string texture = TextureName(value); !texture.empty()) {
                textures[name] = std::move(texture);
            }
        }
    }
    // Left unset when the file does not say, so that Resolve goes on to ask the parent.
    if (root.contains("ambientocclusion") && root["ambientocclusion"].is_boolean()) {
        ambientOcclusion = root["ambientocclusion"].get<bool>();
    }
    if (root.contains("elements")) {
        if (!root["elements"].is_array()) {
            error = "\"elements\" is not a list";
            return false;
        }
        // The game's own models have at most a few hundred; a model of many thousands is a bomb
        // (each element is baked into every state and turn that uses it).
        constexpr size_t kMostElements = 1024;
        // Checked before any element is read: 1024 pass, 1025 are refused.
        if (root["elements"].size() > kMostElements) {
            error = "\"elements\" holds " + std::to_string(root["elements"].size()) +
                    " elements, more than the " + std::to_string(kMostElements) + " a block model may have";
            return false;
        }
        // Set even for an empty list, which therefore replaces the parent's elements with none.
        hasElements = true;
        for (const json& value : root["elements"]) {
            ModelElement element;
            if (!ReadElement(value, element, error)) {
                return false;
            }
            elements.push_back(std::move(element));
        }
    }
    return true;
}

// Called by Resolve with the lock held. A null entry marks a file that failed before; its reason
// is given again without reading the file.
std::shared_ptr<const ModelFile> ModelLibrary::File(const std::string& location, std::string& error) {
    const std::string key = PackStack::Qualified(location);
    if (const auto found = modelFiles.find(key); found != modelFiles.end()) {
        if (!found->second) {
            error = fileErrors[key];
        }
        return found->second;
    }
    std::string bytes;
    auto file = std::make_shared<ModelFile>();
    const std::string name = PackStack::FileOf(key, "models", ".json");
    if (!packStack.ReadTop(name, bytes, PackStack::kMostJsonBytes, error) || !file->Parse(bytes, error)) {
        // The file's name is put in front only when the message does not already hold it.
        if (error.find(name) == std::string::npos) {
            error = name + ": " + error;
        }
        fileErrors[key] = error;
        modelFiles[key] = nullptr;
        return nullptr;
    }
    modelFiles[key] = file;
    return file;
}

// The lock is held throughout, file reads included, so two threads do not read the same file
// twice. Only successes enter resolvedModels; a failed chain is walked again on the next call, but
// over files already kept.
std::shared_ptr<const ResolvedModel> ModelLibrary::Resolve(const std::string& location, std::string& error) {
    std::lock_guard<std::mutex> hold(lock);
    const std::string key = PackStack::Qualified(location);
    if (const auto found = resolvedModels.find(key); found != resolvedModels.end()) {
        return found->second;
    }
    // The chain, child first.
    std::vector<std::shared_ptr<const ModelFile>> chain;
    std::set<std::string> seen;
    auto model = std::make_shared<ResolvedModel>();
    std::string at = key;
    while (true) {
        // Tested before File, so no pack needs to hold these two names. The files gathered so far
        // still give their textures and elements.
        if (at == "minecraft:builtin/generated" || at == "minecraft:builtin/entity") {
            model->builtin = true;
            break;
        }
        // With a naming b and b naming a, the second visit to a stops here. A chain may hold 64
        // files; one that needs a 65th is refused.
        if (!seen.insert(at).second || chain.size() >= kLongestChain) {
            error = key + ": its parents loop or run too deep (at " + at + ")";
            return nullptr;
        }
        std::shared_ptr<const ModelFile> file = File(at, error);
        if (!file) {
            if (at != key) {
                error = key + ": parent " + at + ": " + error;
            }
            return nullptr;
        }
        chain.push_back(file);
        if (file->parent.empty()) {
            break;
        }
        at = PackStack::Qualified(file->parent);
    }
    std::map<std::string, std::string> textures;
    // Runs from the last parent to the child so that the child overwrites: "all" as stone in the
    // parent and dirt in the child ends as dirt.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        for (const auto& [name, value] : (*it)->textures) {
            textures[name] = value;
        }
    }
    bool haveElements = false, haveOcclusion = false;
    for (const auto& file : chain) {
        // The nearest file with elements supplies the whole list; lists are not merged. Ambient
        // occlusion is sought separately and may come from another file.
        if (!haveElements && file->hasElements) {
            // This must be a copy: the faces are rewritten below, while other children of the same
            // file still need its "#variable" names.
            model->elements = file->elements;
            haveElements = true;
        }
        if (!haveOcclusion && file->ambientOcclusion) {
            model->ambientOcclusion = *file->ambientOcclusion;
            haveOcclusion = true;
        }
    }
    // Every face's "#variable" followed to a location; a variable that names no location (or
    // loops) leaves the face without a texture, which the baker leaves out.
    auto follow = [&](std::string reference) {
        // "#side" may lead to "#all" and that to "block/stone", which ends the walk. If x is "#y"
        // and y is "#x", the step limit ends it, and the name still starting with "#" becomes
        // empty.
        for (int step = 0; step < kLongestChain && !reference.empty() && reference[0] == '#'; ++step) {
            const auto found = textures.find(reference.substr(1));
            reference = found == textures.end() ? std::string() : found->second;
        }
        return !reference.empty() && reference[0] == '#' ? std::string() : reference;
    };
    for (ModelElement& element : model->elements) {
        for (auto& face : element.faces) {
            if (face) {
                const std::string texture = follow(face->texture);
                // An empty name stays empty, because BlockLooks tests for that to refuse the
                // model.
                face->texture = texture.empty() ? std::string() : PackStack::Qualified(texture);
            }
        }
    }
    resolvedModels[key] = model;
    return model;
}
