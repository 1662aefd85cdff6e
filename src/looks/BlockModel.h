#pragma once

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class PackStack;

// The six sides of a block in the order of the model files' face names: down, up, north (-z),
// south (+z), west (-x), east (+x).
enum class Side { Down, Up, North, South, West, East };
constexpr int kSides = 6;
// "down" ... "east" to a side; false for another word.
bool SideFromName(std::string_view name, Side& side);

// One face of a model element, as the file gives it.
struct ModelFace {
    std::string texture;  // "#variable" or a resource location
    bool hasUv = false;
    std::array<float, 4> uv{0, 0, 16, 16};  // u1, v1, u2, v2 in 1/16 of the texture
    int rotation = 0;                       // 0, 90, 180 or 270: the texture turned clockwise
    int cullface = -1;                      // a Side, or -1
    int tintindex = -1;
};

// One box of a model, in 1/16 of a block, with its optional turn about an axis.
struct ModelElement {
    std::array<float, 3> from{0, 0, 0};
    std::array<float, 3> to{16, 16, 16};
    bool rotated = false;
    std::array<float, 3> origin{8, 8, 8};
    int axis = 1;  // 0 x, 1 y, 2 z
    float angle = 0;
    bool rescale = false;
    bool shade = true;
    std::array<std::optional<ModelFace>, kSides> faces;
};

// A model file as it stands (before its parents are applied).
struct ModelFile {
    std::string parent;  // empty when none
    std::map<std::string, std::string> textures;
    bool hasElements = false;
    std::vector<ModelElement> elements;
    std::optional<bool> ambientOcclusion;

    // Reads a model's JSON. False, with `error`, when it does not parse or a part is malformed.
    bool Parse(std::string_view json, std::string& error);
};

// A model with its parent chain applied: the elements of the nearest model that has them, the
// textures merged (the child's win) and every face's texture followed to a resource location.
struct ResolvedModel {
    std::vector<ModelElement> elements;  // face textures are resource locations, "" where unresolved
    bool ambientOcclusion = true;
    bool builtin = false;  // the chain ends at builtin/generated or builtin/entity: no block geometry
};

// Reads models from a pack stack, each file once, and resolves their parent chains. A model whose
// chain names a missing or broken model, or loops, does not resolve; the reasons are kept, one per
// file. Any thread.
class ModelLibrary {
public:
    explicit ModelLibrary(const PackStack& packs) : packStack(packs) {}

    // The model at resource location `location` ("block/stone", "mymod:block/pipe"), resolved;
    // null, with `error`, when it cannot be.
    std::shared_ptr<const ResolvedModel> Resolve(const std::string& location, std::string& error);

private:
    static constexpr int kLongestChain = 64;

    const PackStack& packStack;
    std::mutex lock;
    std::map<std::string, std::shared_ptr<const ModelFile>>
        modelFiles;  // by qualified location; null: unreadable
    std::map<std::string, std::string> fileErrors;
    std::map<std::string, std::shared_ptr<const ResolvedModel>> resolvedModels;

    std::shared_ptr<const ModelFile> File(const std::string& location, std::string& error);
};
