#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <tiny_gltf.h>
#include <nlohmann/json.hpp>

#include "NBTBuilder.h"
#include "RunCli.h"
#include "WorldTestSupport.h"
#include "cli/RenderCommand.h"

namespace {

// A stone slab of 3 x 1 x 3 with glass on its corner (0, 1, 0) and a water source on the other
// corner (2, 1, 2): whole faces, cut-outs and see-through ones.
std::string WriteSlab(const TempDir& folder) {
    SchematicLayout layout;
    layout.width = 3;
    layout.height = 2;
    layout.length = 3;
    layout.blocks.assign(18, 0);
    layout.data.assign(18, 0);
    for (int i = 0; i < 9; ++i) {
        layout.blocks[static_cast<size_t>(i)] = 1;
    }
    layout.blocks[9 + 0] = 20;         // glass at (0, 1, 0)
    layout.blocks[9 + 2 * 3 + 2] = 9;  // water at (2, 1, 2)
    const std::string path = folder.File("slab.schematic");
    WriteFile(path, Compress(BuildSchematicNBT(layout), Compression::Gzip));
    return path;
}

// The faces of `bench` with the same options, at full detail.
int64_t BenchFaces(const std::vector<std::string>& args) {
    std::vector<std::string> all = args;
    all.insert(all.end(), {"--detail", "0", "--size", "64x64"});
    std::string said;
    EXPECT_TRUE(RunCli("bench", all, &said, true)) << said;
    const size_t line = said.rfind("{\"loadMs\"");
    return line == std::string::npos ? -1
                                     : nlohmann::json::parse(said.substr(line)).at("faces").get<int64_t>();
}

tinygltf::Model Load(const std::string& path) {
    tinygltf::TinyGLTF loader;
    tinygltf::Model model;
    std::string error, warning;
    const bool binary = std::filesystem::path(path).extension() == ".glb";
    const bool ok = binary ? loader.LoadBinaryFromFile(&model, &error, &warning, path)
                           : loader.LoadASCIIFromFile(&model, &error, &warning, path);
    EXPECT_TRUE(ok) << error << warning;
    return model;
}

// The corners of a primitive's faces, four a face, as the index list makes its triangles.
struct Faces {
    std::vector<std::array<float, 3>> corners;
    std::vector<std::array<float, 2>> texCoords;
};

template <typename T>
const T* Elements(const tinygltf::Model& model, int accessor) {
    const tinygltf::Accessor& a = model.accessors[static_cast<size_t>(accessor)];
    const tinygltf::BufferView& view = model.bufferViews[static_cast<size_t>(a.bufferView)];
    return reinterpret_cast<const T*>(
        &model.buffers[static_cast<size_t>(view.buffer)].data[view.byteOffset + a.byteOffset]);
}

Faces FacesOf(const tinygltf::Model& model, const tinygltf::Primitive& primitive) {
    Faces faces;
    const size_t count = model.accessors[static_cast<size_t>(primitive.indices)].count;
    const uint32_t* indices = Elements<uint32_t>(model, primitive.indices);
    const float* positions = Elements<float>(model, primitive.attributes.at("POSITION"));
    const float* uv = primitive.attributes.count("TEXCOORD_0") != 0
                          ? Elements<float>(model, primitive.attributes.at("TEXCOORD_0"))
                          : nullptr;
    for (size_t i = 0; i + 6 <= count; i += 6) {
        // Triangles (0, 1, 2) and (0, 2, 3) of a face.
        EXPECT_EQ(indices[i], indices[i + 3]);
        EXPECT_EQ(indices[i + 2], indices[i + 4]);
        for (uint32_t corner : {indices[i], indices[i + 1], indices[i + 2], indices[i + 5]}) {
            faces.corners.push_back(
                {positions[3 * corner], positions[3 * corner + 1], positions[3 * corner + 2]});
            faces.texCoords.push_back(uv != nullptr ? std::array<float, 2>{uv[2 * corner], uv[2 * corner + 1]}
                                                    : std::array<float, 2>{0, 0});
        }
    }
    return faces;
}

struct Box {
    std::array<float, 3> low{1e9f, 1e9f, 1e9f}, high{-1e9f, -1e9f, -1e9f};
};

Box BoxOf(const Faces& faces) {
    Box box;
    for (const auto& c : faces.corners) {
        for (int a = 0; a < 3; ++a) {
            box.low[a] = std::min(box.low[a], c[a]);
            box.high[a] = std::max(box.high[a], c[a]);
        }
    }
    return box;
}

// Per alpha mode, the faces of the primitives with it.
std::map<std::string, Faces> FacesByAlpha(const tinygltf::Model& model) {
    std::map<std::string, Faces> by;
    for (const tinygltf::Primitive& primitive : model.meshes.at(0).primitives) {
        const Faces faces = FacesOf(model, primitive);
        Faces& into = by[model.materials.at(static_cast<size_t>(primitive.material)).alphaMode];
        into.corners.insert(into.corners.end(), faces.corners.begin(), faces.corners.end());
        into.texCoords.insert(into.texCoords.end(), faces.texCoords.begin(), faces.texCoords.end());
    }
    return by;
}

size_t Triangles(const tinygltf::Model& model) {
    size_t triangles = 0;
    for (const tinygltf::Mesh& mesh : model.meshes) {
        for (const tinygltf::Primitive& primitive : mesh.primitives) {
            EXPECT_EQ(primitive.mode, TINYGLTF_MODE_TRIANGLES);
            triangles += model.accessors[static_cast<size_t>(primitive.indices)].count / 3;
        }
    }
    return triangles;
}

}  // namespace

// The slab read back: every face the view draws as two triangles, stone whole, glass masked, water
// blended, each where its block is (one block a unit, y up), the front of each stone face
// outwards, and the slab's top one face that repeats the stone's own image three times each way.
TEST(ExportCommand, TheModelIsTheViewsFacesWithTheirImagesAndAlphaModes) {
    TempDir folder;
    const std::string slab = WriteSlab(folder);
    const std::string glb = folder.File("slab.glb");
    std::string said;
    ASSERT_TRUE(RunCli("export", {slab, "-o", glb, "--no-game"}, &said)) << said;
    const tinygltf::Model model = Load(glb);
    EXPECT_EQ(Triangles(model), static_cast<size_t>(2 * BenchFaces({slab, "--no-game"})));

    std::map<std::string, Faces> by = FacesByAlpha(model);
    ASSERT_EQ(by.count("OPAQUE"), 1u);
    ASSERT_EQ(by.count("MASK"), 1u);
    ASSERT_EQ(by.count("BLEND"), 1u);
    const Box stone = BoxOf(by["OPAQUE"]), glass = BoxOf(by["MASK"]), water = BoxOf(by["BLEND"]);
    EXPECT_EQ(stone.low, (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(stone.high, (std::array<float, 3>{3, 1, 3}));
    EXPECT_EQ(glass.low, (std::array<float, 3>{0, 1, 0}));
    EXPECT_EQ(glass.high, (std::array<float, 3>{1, 2, 1}));
    EXPECT_GE(water.low[0], 2.0f);
    EXPECT_GE(water.low[1], 1.0f);
    EXPECT_LE(water.high[1], 2.0f);
    EXPECT_GE(water.low[2], 2.0f);

    const Faces& faces = by["OPAQUE"];
    bool mergedTop = false;
    for (size_t f = 0; f < faces.corners.size(); f += 4) {
        const auto& c = faces.corners;
        std::array<float, 3> u{}, v{}, centre{};
        for (int a = 0; a < 3; ++a) {
            u[a] = c[f + 1][a] - c[f][a];
            v[a] = c[f + 2][a] - c[f][a];
            centre[a] = (c[f][a] + c[f + 2][a]) / 2;
        }
        const std::array<float, 3> normal{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                                          u[0] * v[1] - u[1] * v[0]};
        const float out =
            normal[0] * (centre[0] - 1.5f) + normal[1] * (centre[1] - 0.5f) + normal[2] * (centre[2] - 1.5f);
        EXPECT_GT(out, 0.0f) << "face " << f / 4 << " of the stone turns inwards";
        if (centre[1] == 1.0f && std::abs(c[f + 2][0] - c[f][0]) == 3.0f) {
            mergedTop = true;
            float spanU = 0;
            for (int k = 1; k < 4; ++k) {
                spanU = std::max(spanU, std::abs(faces.texCoords[f + k][0] - faces.texCoords[f][0]));
            }
            EXPECT_NEAR(spanU, 3.0f, 0.01f);  // the view insets a tile's edge by a small part of a texel
        }
    }
    EXPECT_TRUE(mergedTop) << "the slab's top is not one face";

    // Every image is its own, repeated; the masked one has holes where the view's alpha test makes them.
    ASSERT_FALSE(model.images.empty());
    for (const tinygltf::Image& image : model.images) {
        EXPECT_GT(image.width, 0);
        EXPECT_EQ(image.width, image.height);  // one block tile, not a sheet of them
    }
    for (const tinygltf::Sampler& sampler : model.samplers) {
        EXPECT_EQ(sampler.wrapS, TINYGLTF_TEXTURE_WRAP_REPEAT);
        EXPECT_EQ(sampler.wrapT, TINYGLTF_TEXTURE_WRAP_REPEAT);
    }
    for (const tinygltf::Material& material : model.materials) {
        if (material.alphaMode == "MASK") {
            EXPECT_NEAR(material.alphaCutoff, 26.5 / 255, 1e-6);
        }
        EXPECT_EQ(material.extensions.count("KHR_materials_unlit"), 1u);
    }
}

// The layers of render apply: cut at layer 1 only the stone is left. A .gltf keeps its data in a
// .bin beside it; an .obj has its .mtl and images beside it, one face a line.
TEST(ExportCommand, LayersApplyAndEachFormatIsWritten) {
    TempDir folder;
    const std::string slab = WriteSlab(folder);
    std::string said;
    ASSERT_TRUE(
        RunCli("export", {slab, "-o", folder.File("cut.gltf"), "--no-game", "--clip-top", "1"}, &said))
        << said;
    EXPECT_TRUE(std::filesystem::exists(folder.File("cut.bin")));
    const tinygltf::Model cut = Load(folder.File("cut.gltf"));
    EXPECT_EQ(Triangles(cut), static_cast<size_t>(2 * BenchFaces({slab, "--no-game", "--clip-top", "1"})));
    std::map<std::string, Faces> by = FacesByAlpha(cut);
    EXPECT_EQ(by.size(), 1u);
    EXPECT_EQ(BoxOf(by["OPAQUE"]).high[1], 1.0f);

    ASSERT_TRUE(RunCli("export", {slab, "-o", folder.File("slab.obj"), "--no-game"}, &said)) << said;
    std::ifstream obj(folder.File("slab.obj"));
    size_t faces = 0, vertices = 0;
    for (std::string line; std::getline(obj, line);) {
        faces += line.rfind("f ", 0) == 0 ? 1 : 0;
        vertices += line.rfind("v ", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(faces, static_cast<size_t>(BenchFaces({slab, "--no-game"})));
    EXPECT_EQ(vertices, 4 * faces);
    std::ifstream mtl(folder.File("slab.mtl"));
    ASSERT_TRUE(mtl.good());
    size_t images = 0, masks = 0;
    for (std::string line; std::getline(mtl, line);) {
        if (line.rfind("map_Kd ", 0) == 0) {
            ++images;
            EXPECT_TRUE(std::filesystem::exists(folder.File(line.substr(7)))) << line;
        }
        masks += line.rfind("map_d ", 0) == 0 ? 1 : 0;
    }
    EXPECT_GE(images, 3u);
    EXPECT_EQ(masks, 2u);  // the glass and the water
}

// A build of air is a model of nothing, still a whole glTF file: a scene, no mesh.
TEST(ExportCommand, AnEmptyBuildIsAnEmptyModel) {
    TempDir folder;
    SchematicLayout layout;
    layout.width = layout.height = layout.length = 2;
    layout.blocks.assign(8, 0);
    layout.data.assign(8, 0);
    const std::string air = folder.File("air.schematic");
    WriteFile(air, Compress(BuildSchematicNBT(layout), Compression::Gzip));
    std::string said;
    ASSERT_TRUE(RunCli("export", {air, "-o", folder.File("air.glb"), "--no-game"}, &said)) << said;
    const tinygltf::Model model = Load(folder.File("air.glb"));
    EXPECT_EQ(Triangles(model), 0u);
    ASSERT_EQ(model.scenes.size(), 1u);
    EXPECT_TRUE(model.scenes[0].nodes.empty());
    EXPECT_TRUE(model.samplers.empty());
}

TEST(ExportCommand, BadArgumentsAndFilesSayWhatIsWrong) {
    TempDir folder;
    const std::string slab = WriteSlab(folder);
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {{slab, "-o", folder.File("x.png")}, 2, "name the output file *.glb, *.gltf or *.obj"},
        {{slab}, 2, "no output file given"},
        {{slab, slab, "-o", folder.File("x.glb")}, 2, "one schematic at a time"},
        {{slab, "-o", folder.File("x.glb"), "--clip-top", "5"}, 2, "above the top"},
        {{"/nonexistent/a.schematic", "-o", folder.File("x.glb")}, 1, "a.schematic"},
    };
    for (const Case& c : cases) {
        std::ostringstream out, err;
        EXPECT_EQ(RunExportCommand(c.args, out, err), c.code) << c.args.back();
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
    }
    // Found only once the model is made.
    std::string said;
    EXPECT_FALSE(RunCli("export", {slab, "-o", "/nonexistent/folder/x.glb", "--no-game"}, &said));
    EXPECT_NE(said.find("x.glb: cannot be written"), std::string::npos) << said;
}

// Under a limit on file sizes (as on a full disk), each kind of model fails with the system's
// reason and leaves no file of its own behind, nor a piece of one.
TEST(ExportCommand, AWriteThatFailsLeavesNothingAndSaysWhy) {
    TempDir folder;
    const std::string slab = WriteSlab(folder);
    for (const char* name : {"x.glb", "x.gltf", "x.obj"}) {
        const std::string line = "ulimit -f 1; '" + std::string(CUBISCOPE_CLI) + "' export '" + slab +
                                 "' -o '" + folder.File(name) + "' --no-game 2>&1";
        FILE* pipe = popen(line.c_str(), "r");
        std::string said;
        char buffer[4096];
        for (size_t got; pipe != nullptr && (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            said.append(buffer, got);
        }
        EXPECT_NE(pipe != nullptr ? pclose(pipe) : 0, 0) << name;
        EXPECT_NE(said.find(std::string(name) + ": cannot be written: File too large"), std::string::npos)
            << said;
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
            if (entry.path().filename() != std::filesystem::path(slab).filename()) {
                left.push_back(entry.path().filename().string());
            }
        }
        EXPECT_EQ(left, std::vector<std::string>{}) << name;
    }
}

// The file passes the glTF validator, where one is installed.
TEST(ExportCommand, TheValidatorFindsNoErrors) {
    if (std::system("command -v gltf_validator > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no gltf_validator on the PATH";
    }
    TempDir folder;
    const std::string glb = folder.File("slab.glb");
    std::string said;
    ASSERT_TRUE(RunCli("export", {WriteSlab(folder), "-o", glb, "--no-game"}, &said)) << said;
    const std::string report = folder.File("report.json");
    ASSERT_EQ(std::system(("gltf_validator -o '" + glb + "' > '" + report + "'").c_str()), 0);
    std::ifstream in(report);
    const nlohmann::json json = nlohmann::json::parse(in);
    EXPECT_EQ(json.at("issues").at("numErrors").get<int>(), 0) << json.dump(2);
}
