#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>

#include "ViewportFixture.h"
#include "mesh/ChunkMesh.h"
#include "resources/GameLooks.h"
#include "viewport/ChunkMesher.h"

namespace {

// Stone (1) an opaque cube with a different picture on each side, glass (20) a see-through cube,
// leaves (18) see-through but shutting light out through the opaque table, 4 a script that
// draws a small box. Water (8 and 9) and lava (10) liquids of two groups; 11 declared a liquid
// of lava's group by lava's renderer but drawn by another.
const char* const kModule = R"(
class Small : IBlockRenderer {
  void Render(Schematic &s, RendererBase &r, const Block &in b, const Point3i &in p) {
    r.Draw(Box(r.GetTexture("a.png"), Point3i(8, 8, 8), Point3i(4, 4, 4)));
  }
}
class Liquid : IBlockRenderer {
  int group;
  Liquid(int g) { group = g; }
  int GroupOf(int id) { return id == 8 || id == 9 ? 1 : id == 10 || id == 11 ? 2 : 0; }
  void Render(Schematic &s, RendererBase &r, const Block &in b, const Point3i &in p) {
    int height = 14 - 2 * (b.Data & 7);
    if ((b.Data & 8) != 0 || GroupOf(s.GetBlock(p.X, p.Y + 1, p.Z).ID) == group) height = 16;
    if (height < 2) height = 2;
    Point3i pos(0, 16 - height, 0);
    for (int k = North; k <= Top; ++k) {
      Block n = k == North ? s.GetBlock(p.X, p.Y, p.Z - 1) : k == East ? s.GetBlock(p.X + 1, p.Y, p.Z) :
                k == South ? s.GetBlock(p.X, p.Y, p.Z + 1) : k == West ? s.GetBlock(p.X - 1, p.Y, p.Z) :
                k == Bottom ? s.GetBlock(p.X, p.Y - 1, p.Z) : s.GetBlock(p.X, p.Y + 1, p.Z);
      if (GroupOf(n.ID) == group || k != Top && IsOpaqueCube(n)) continue;
      Point2i o(3, 5 + group);
      Point2i at = k == North || k == South ? Point2i(o.X + pos.X, o.Y + pos.Y) :
                   k == East || k == West ? Point2i(o.X + pos.Z, o.Y + pos.Y) : Point2i(o.X + pos.X, o.Y + pos.Z);
      Box box(r.GetTexture("b.png"), Point3i(16, height, 16), pos);
      box.SetIndex(k, at, Colorb(10, 20 * group, 200, 180));
      r.Draw(box, k);
    }
  }
}
void Init(RendererBase &r) {
  ITexture a = r.GetTexture("a.png");
  ITexture b = r.GetTexture("b.png");
  FullCube stone;
  for (int k = North; k <= Top; ++k) stone.SetFace(k, k % 2 == 0 ? a : b, Point2i(k, 0), Colorb(200, 100 + k, 50, 255));
  stone.Opaque = true;
  AddCube(1, 0, 0, stone);
  FullCube glass;
  for (int k = North; k <= Top; ++k) glass.SetFace(k, b, Point2i(0, 0));
  glass.CornerLight = false;
  AddCube(20, 0, 0, glass);
  FullCube leaves;
  for (int k = North; k <= Top; ++k) leaves.SetFace(k, a, Point2i(0, 16));
  leaves.Opaque = true;
  AddCube(18, 0, 0, leaves);
  AddRenderer(4, Small());
  Liquid water(1);
  Liquid lava(2);
  AddRenderer(8, water);
  AddRenderer(9, water);
  AddRenderer(10, lava);
  AddRenderer(11, Small());
  AddLiquid(8, 1, water);
  AddLiquid(9, 1, water);
  AddLiquid(10, 2, lava);
  AddLiquid(11, 2, lava);
  // Water and lava drawn by the mesher from their looks, as their renderers draw them; 11's look
  // is never used (another renderer draws it).
  for (int id = 8; id <= 11; ++id) {
    int group = id < 10 ? 1 : 2;
    FullCube look;
    for (int k = North; k <= Top; ++k) look.SetFace(k, b, Point2i(3, 5 + group), Colorb(10, 20 * group, 200, 180));
    AddLiquidLook(id, 0, 0, look);
  }
}
)";

class NativeMesher : public ResourceTest {
protected:
    void SetUp() override {
        ResourceTest::SetUp();
        // The pack and the module lie on disk before MakeHub runs. The pictures differ in size, 32
        // x 32 and 16 x 16, so faces are compared for two texture sizes.
        WriteZip(DefaultPackFile(), {{"a.png", SolidPng(32, 32, {255, 0, 0, 255})},
                                     {"b.png", SolidPng(16, 16, {0, 0, 255, 255})}});
        WriteModule("cubes", "Cubes", "", {{"cubes.as", kModule}});
        MakeHub();
    }

    // The records one chunk's fill leaves in its batches, by texture.
    std::vector<TextureBatch> Fill(Schematic& schematic, const Point3i& origin, bool native,
                                   uint64_t* drawn = nullptr) {
        // A fresh mesh for each call keeps the records of the native run and of the block-by-block
        // run apart.
        GLChunkRenderData mesh(renderer.get(), 0, 0);
        // Held to the end of the function, so it covers the fill, the copying of the batches and
        // both changes of target.
        const BuildHold hold = HubOf(*renderer)->HoldBuilds();
        renderer->SetTarget(&mesh, {0, 0, 0}, {schematic.Width, schematic.Height, schematic.Length});
        // A whole 16 x 16 column is asked for even where the schematic ends sooner: in the 20 x 3
        // x 21 case with origin 16, 0, 16 only x 16 to 19 and z 16 to 20 hold cells, and both
        // fills must cope with the rest.
        const Point3i size{16, schematic.Height, 16};
        const uint64_t blocks = native ? FillChunk(schematic, origin, size, *renderer)
                                       : FillChunkBlockByBlock(schematic, origin, size, *renderer);
        if (drawn != nullptr) {
            *drawn = blocks;
        }
        std::vector<TextureBatch> batches;
        // The batches are copied by value because the mesh is destroyed on return, while the test
        // needs both results side by side.
        for (const auto& batch : mesh.Batches()) {
            batches.push_back(*batch);
        }
        static GLChunkRenderData parked(renderer.get(), 0, 0);
        // The renderer holds the address of the local mesh until here; it has to be pointed
        // elsewhere before the return destroys that mesh.
        renderer->SetTarget(&parked, {}, {});
        renderer->SetTarget(nullptr, {}, {});
        return batches;
    }
};

std::unique_ptr<Schematic> Layout(int width, int height, int length,
                                  const std::function<uint8_t(int, int, int)>& at,
                                  const std::function<uint8_t(int, int, int)>& dataAt = nullptr) {
    SchematicLayout layout;
    layout.width = static_cast<int16_t>(width), layout.height = static_cast<int16_t>(height);
    layout.length = static_cast<int16_t>(length);
    for (int y = 0; y < height; ++y) {
        for (int z = 0; z < length; ++z) {
            for (int x = 0; x < width; ++x) {
                layout.blocks.push_back(at(x, y, z));
                layout.data.push_back(dataAt ? dataAt(x, y, z) : 0);
            }
        }
    }
    return LoadSchematicNBT(BuildSchematicNBT(layout));
}

// Every record of a batch: its faces, then those its cube faces stand for.
std::vector<FaceRecord> AllRecords(const TextureBatch& batch) {
    std::vector<FaceRecord> records = batch.faces;
    for (const TextureBatch::CubeFace& cube : batch.cubeFaces) {
        records.push_back(batch.CubeRecord(cube));
    }
    return records;
}

// Whether the native fill left the records of drawing block by block, batch by batch: the same
// records, and those it keeps as records (not as cube faces) in the same order. Their number.
size_t ExpectSameRecords(const std::vector<TextureBatch>& native, const std::vector<TextureBatch>& byBlock) {
    const auto bytes = [](const FaceRecord& a, const FaceRecord& b) {
        return std::memcmp(&a, &b, sizeof(FaceRecord)) < 0;
    };
    EXPECT_EQ(native.size(), byBlock.size());
    size_t faces = 0;
    for (size_t b = 0; b < std::min(native.size(), byBlock.size()); ++b) {
        SCOPED_TRACE("batch " + std::to_string(b));
        EXPECT_EQ(native[b].texture, byBlock[b].texture);
        EXPECT_TRUE(byBlock[b].cubeFaces.empty()) << "drawn block by block, every face is a record";
        std::vector<FaceRecord> all = AllRecords(native[b]), expected = byBlock[b].faces;
        EXPECT_EQ(all.size(), expected.size());
        // The records in their order within what drawing block by block recorded.
        size_t next = 0;
        for (const FaceRecord& face : native[b].faces) {
            while (next < expected.size() && std::memcmp(&expected[next], &face, sizeof face) != 0) {
                ++next;
            }
            EXPECT_LT(next, expected.size()) << "a record out of order, or not drawn block by block";
            ++next;
        }
        std::sort(all.begin(), all.end(), bytes);
        std::sort(expected.begin(), expected.end(), bytes);
        EXPECT_TRUE(all.size() == expected.size() &&
                    std::memcmp(all.data(), expected.data(), all.size() * sizeof(FaceRecord)) == 0)
            << "the same records";
        faces += all.size();
    }
    return faces;
}

TEST_F(NativeMesher, MakesTheSameFacesAndCornerLightAsDrawingBlockByBlock) {
    std::mt19937 random(11);
    const struct {
        const char* name;
        std::unique_ptr<Schematic> schematic;
        Point3i origin;
        uint64_t shutInLiquids = 0;  // liquids skipped rather than drawn
    } cases[] = {
        {"solid stone", Layout(16, 8, 16, [](int, int, int) { return 1; }), {0, 0, 0}},
        {"a checkerboard",
         Layout(16, 6, 16, [](int x, int y, int z) { return (x + y + z) % 2 ? 1 : 0; }),
         {0, 0, 0}},
        {"glass beside glass and stone",
         Layout(16, 4, 16, [](int x, int, int z) { return x < 8   ? 20
                                                          : z % 3 ? 1
                                                                  : 0; }),
         {0, 0, 0}},
        {"steps in the corners' light",
         Layout(16, 12, 16,
                [](int x, int y, int z) { return y < (x * 3 + z * 5) % 11 ? 1
                                                 : y % 4 == 0             ? 18
                                                                          : 0; }),
         {0, 0, 0}},
        {"the middle chunk, with neighbours all round",
         Layout(48, 5, 48,
                [&](int, int, int) {
                    return std::array<uint8_t, 5>{0, 1, 20, 18, 4}[random() % 5];
                }),
         {16, 0, 16}},
        // 40 high: the middle column's second section is air, but the blocks of its first
        // section's top layer touch blocks in the second sections of the columns beside it (along
        // x, along z and across the corner), which shade their tops' corners; a block tops the
        // column at y 39.
        {"air sections beside a neighbour's blocks",
         Layout(48, 40, 48,
                [](int x, int y, int z) -> uint8_t {
                    const std::array<std::array<int, 3>, 7> blocks{{{16, 15, 20},
                                                                    {15, 16, 20},
                                                                    {20, 15, 31},
                                                                    {20, 16, 32},
                                                                    {31, 15, 31},
                                                                    {32, 16, 32},
                                                                    {20, 39, 20}}};
                    for (const auto& b : blocks) {
                        if (b[0] == x && b[1] == y && b[2] == z)
                            return 1;
                    }
                    return y < 3 ? 1 : 0;
                }),
         {16, 0, 16}},
        {"a chunk the schematic ends within",
         Layout(20, 3, 21, [&](int, int, int) { return random() % 3 == 0 ? 0 : 1; }),
         {16, 0, 16}},
        {"scripts and unknown ids among cubes",
         Layout(16, 4, 16,
                [&](int, int, int) { return std::array<uint8_t, 6>{0, 1, 4, 77, 20, 1}[random() % 6]; }),
         {0, 0, 0}},
        // Stone below and around (the ring of x or z 0 and 15), water of both ids from y 2 to 5
        // with a 3 x 3 x 3 pocket of lava, stone above one corner, glass on the water in another,
        // and 11 (drawn by another renderer) amid the lava. Shut in: the water of y 2 to 4 but
        // the lava, the 12 cells a layer beside it and the cell under the glass; no lava (each
        // touches water or the 11).
        {"liquids among their own, stone, glass and another liquid",
         Layout(16, 7, 16,
                [](int x, int y, int z) -> uint8_t {
                    const bool ring = x == 0 || z == 0 || x == 15 || z == 15;
                    if (y < 2 || (ring && y < 6))
                        return 1;
                    if (y >= 6)
                        return x < 4 && z < 4 ? 1 : 0;
                    if (x >= 6 && x <= 8 && z >= 6 && z <= 8 && y <= 4)
                        return x == 7 && z == 7 && y == 3 ? 11 : 10;
                    if (x == 14 && z == 14 && y == 5)
                        return 20;
                    return (x + z) % 2 ? 8 : 9;
                }),
         {0, 0, 0},
         14 * 14 * 3 - 27 - 12 * 3 - 1},
        // Levels: water of every data value, falling and not, some under water, some under air,
        // lava beside it at its own levels; 35 cells of y 1 and 2 are shut in by their group and
        // the stone.
        {"liquids of every level",
         Layout(
             16, 4, 16,
             [](int x, int y, int z) -> uint8_t {
                 if (y == 0)
                     return 1;
                 if ((x * 7 + z * 3 + y) % 5 == 0)
                     return 0;
                 return x < 11 ? (z % 2 ? 8 : 9) : 10;
             },
             [](int x, int y, int z) { return static_cast<uint8_t>((x + 3 * z + 5 * y) % 16); }),
         {0, 0, 0},
         35},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t nativeDrawn = 0, byBlockDrawn = 0;
        const std::vector<TextureBatch> native = Fill(*c.schematic, c.origin, true, &nativeDrawn);
        const std::vector<TextureBatch> byBlock = Fill(*c.schematic, c.origin, false, &byBlockDrawn);
        EXPECT_EQ(byBlockDrawn - nativeDrawn, c.shutInLiquids) << "blocks not handed to a renderer";
        const size_t faces = ExpectSameRecords(native, byBlock);
        size_t cubeFaces = 0;
        for (const TextureBatch& batch : native) {
            cubeFaces += batch.cubeFaces.size();
        }
        EXPECT_GT(cubeFaces, 0u) << "the cubes' faces lit alike are kept as cube faces";
        EXPECT_GT(faces, 0u);
    }
}

// A coarse chunk's liquids close its side edges where the same liquid goes on beyond, as high as
// they are drawn, tagged with the edge, so that only a finer neighbour gets them; the opaque caps
// stay untagged, and full detail (no liquids asked) gets none.
TEST_F(NativeMesher, ACoarseChunksLiquidsCloseItsEdgesForAFinerNeighbourOnly) {
    // 32 x 3 x 16: stone, then still water, then air.
    auto schematic = Layout(32, 3, 16, [](int, int y, int) -> uint8_t {
        return y == 0 ? 1 : y == 1 ? 9 : 0;
    });
    const BuildHold hold = HubOf(*renderer)->HoldBuilds();
    const Point3i origin{0, 0, 0}, size{16, 3, 16}, low{0, 0, 0}, high{16, 3, 16};
    for (const bool liquids : {false, true}) {
        SCOPED_TRACE(liquids ? "coarse" : "full detail");
        const std::vector<CapFace> caps =
            CutCap(*schematic, *HubOf(*renderer), origin, size, low, high, liquids);
        int stone = 0, water = 0;
        for (const CapFace& cap : caps) {
            // Only the +x side lies inside the schematic.
            for (const Point3f& corner : cap.face.corners) {
                EXPECT_EQ(corner.X, 256.0f);
            }
            EXPECT_EQ(cap.face.blockPosition[0], 15);
            if (cap.edge < 0) {
                EXPECT_EQ(cap.face.blockPosition[1], 0);
                ++stone;
                continue;
            }
            EXPECT_EQ(cap.edge, 1) << "the +x edge";
            EXPECT_EQ(cap.face.blockPosition[1], 1);
            EXPECT_LT(cap.face.color.A, 255) << "the liquid's own see-through side";
            float top = 1e9f, bottom = -1e9f;  // y runs down from the chunk's top
            for (const Point3f& corner : cap.face.corners) {
                top = std::min(top, corner.Y);
                bottom = std::max(bottom, corner.Y);
            }
            EXPECT_EQ(bottom - top, 14.0f) << "as high as still water is drawn";
            ++water;
        }
        EXPECT_EQ(stone, 16);
        EXPECT_EQ(water, liquids ? 16 : 0);

        // Compiled, the tagged faces are runs of their own at the end of the see-through ones.
        ChunkMesh mesh(0, 0);
        mesh.SetCap(low, high, caps);
        size_t tagged = 0;
        for (const CompiledBatch& batch : mesh.Compile(low, high)) {
            for (size_t r = 0; r < batch.runs.size(); ++r) {
                if (batch.runs[r].edge >= 0) {
                    EXPECT_EQ(batch.runs[r].edge, 1);
                    EXPECT_GE(static_cast<int>(r), batch.firstTranslucentRun);
                    EXPECT_EQ(r + 1, batch.runs.size()) << "last";
                    tagged += static_cast<size_t>(batch.runs[r].count) / 4;
                }
            }
        }
        EXPECT_EQ(tagged, liquids ? 16u : 0u);
    }
}

// Expects the two fills' batches to hold the same records, byte for byte; returns how many.
// Drawings a bundled script makes by what it reads around the block: the east block's id, whether
// the one north is opaque, its own state where its data value is 1. Drawn from what was learned
// wherever the reads answer as before, they are the faces the script itself would draw there.
const char* const kReading = R"(
class Reading : IBlockRenderer {
  void Render(Schematic &s, RendererBase &r, const Block &in b, const Point3i &in p) {
    ITexture a = r.GetTexture("a.png");
    int east = s.GetBlock(p.X + 1, p.Y, p.Z).ID;
    r.Draw(Box(a, Point3i(4, 4 + east % 8, 4), Point3i(2, 2, 2)).SetAll(Point2i(east, 1)), Top);
    if (s.IsOpaqueCube(p.X, p.Y, p.Z - 1)) {
      r.Draw(Box(a, Point3i(16, 2, 16), Point3i(0, 14, 0)), North);
      if (s.GetBlock(p.X, p.Y + 1, p.Z).ID == 0) r.Draw(Box(r.GetTexture("b.png")), Top);
    }
    if (b.Data == 1 && s.GetBlockState(p).length() > 12) {
      r.Rotate(45, 0, 1, 0);
      r.Draw(Face(Point3f(0, 0, 8), Point3f(16, 0, 8), Point3f(16, 16, 8), Point3f(0, 16, 8),
                  Colorb(1, 2, 3, 255), a, Point2i(0, 0), 16, 16), true);
    }
  }
}
void Init(RendererBase &r) { AddRenderer(5, Reading()); }
)";

TEST_F(NativeMesher, ABundledScriptsLearnedDrawingsAreItsOwnWhereverItsReadsAnswerAlike) {
    WriteModule("reading", "Reading", "Cubes", {{"reading.as", kReading}});
    MakeHub();
    std::mt19937 random(5);
    auto schematic = Layout(
        48, 6, 48, [&](int, int, int) { return std::array<uint8_t, 6>{0, 1, 5, 5, 20, 4}[random() % 6]; },
        [&](int, int, int) { return static_cast<uint8_t>(random() % 3); });
    for (int pass = 0; pass < 2; ++pass) {  // learning, then learned already
        SCOPED_TRACE(pass);
        for (const Point3i origin : {Point3i{16, 0, 16}, Point3i{0, 0, 32}}) {
            ExpectSameRecords(Fill(*schematic, origin, true), Fill(*schematic, origin, false));
        }
    }
}

// A drawing that reads its east neighbour's state: learned in one build, it is drawn again in
// another only where that state is the same one, whatever place it has in each build's palette.
const char* const kStating = R"(
class Stating : IBlockRenderer {
  void Render(Schematic &s, RendererBase &r, const Block &in b, const Point3i &in p) {
    ITexture a = r.GetTexture("a.png");
    if (s.GetBlockState(Point3i(p.X + 1, p.Y, p.Z)).findFirst("dirt") >= 0) {
      r.Draw(Box(a, Point3i(0, 0, 0), Point3i(16, 4, 16)), Top);
    } else {
      r.Draw(Box(a, Point3i(0, 0, 0), Point3i(16, 12, 16)), Top);
    }
  }
}
void Init(RendererBase &r) { AddRenderer(5, Stating()); }
)";

TEST_F(NativeMesher, ALearnedDrawingOfOneBuildIsNotTakenForAnotherWhosePaletteOrdersItsStatesOtherwise) {
    WriteModule("stating", "Stating", "Cubes", {{"stating.as", kStating}});
    MakeHub();
    // Rows of stone, dirt, the drawn block, dirt; in the second build granite for the dirt.
    auto first = Layout(4, 1, 16, [](int x, int, int) { return std::array<uint8_t, 4>{1, 3, 5, 3}[x]; });
    auto second = Layout(
        4, 1, 16,
        [](int x, int, int) {
            return std::array<uint8_t, 4>{1, 1, 5, 1}[x];
        },
        [](int x, int, int) { return static_cast<uint8_t>(x == 1 || x == 3 ? 1 : 0); });
    // The east neighbour's place in each palette is the same one, for another state.
    ASSERT_EQ(first->StateIndexAt(3, 0, 0), second->StateIndexAt(3, 0, 0));
    ASSERT_NE(first->BlockStateName(3, 0, 0), second->BlockStateName(3, 0, 0));
    Fill(*first, {0, 0, 0}, true);  // learnt here
    ExpectSameRecords(Fill(*second, {0, 0, 0}, true), Fill(*second, {0, 0, 0}, false));
}

// A renderer that counts its runs in the red of the face it draws, so that a face tells which run
// drew it.
const char* const kCounting = R"(
class Counting : IBlockRenderer {
  int runs = 0;
  void Render(Schematic &s, RendererBase &r, const Block &in b, const Point3i &in p) {
    ++runs;
    r.Draw(Box(r.GetTexture("a.png")).SetAll(Point2i(0, 0), Colorb(runs % 256, 0, 0, 255)), Top);
  }
}
void Init(RendererBase &r) { AddRenderer(6, Counting()); }
)";

// A bundled module's drawing of a block is learned from a run; a module of the user's
// own folder runs for every block it draws, as it may draw each one its own way.
TEST_F(NativeMesher, OnlyTheBundledModulesDrawingsAreLearned) {
    const std::string data = dir.File("data");
    ScopedEnv env("XDG_DATA_HOME", data.c_str());
    for (const bool user : {false, true}) {
        SCOPED_TRACE(user ? "the user's module" : "a bundled module");
        const std::string folder = user ? data + "/cubiscope/renderers/counting" : "renderers/counting";
        std::filesystem::remove_all("renderers/counting");
        std::filesystem::remove_all(data + "/cubiscope/renderers/counting");
        WriteText(folder + "/ModuleInfo.as",
                  "ModuleInfo GetInfo() { return ModuleInfo(\"C\", \"Counting\", \"A\", \"1\", \"\"); }\n");
        WriteText(folder + "/counting.as", kCounting);
        MakeHub();
        auto schematic = Layout(16, 2, 16, [](int, int, int) { return 6; });
        std::set<int> reds;
        size_t faces = 0;
        for (const TextureBatch& batch : Fill(*schematic, {0, 0, 0}, true)) {
            for (const FaceRecord& face : batch.faces) {
                reds.insert(face.color.R);
                ++faces;
            }
        }
        EXPECT_EQ(faces, 512u);
        // Bundled: the first block's run, then the second's, learned and drawn for the rest.
        EXPECT_EQ(reds.size(), user ? 256u : 2u) << "runs told apart";
    }
}

// A pack's looks: stone in two turns its position picks between, glass see-through, a bottom
// slab (its top and sides are no cull faces of a whole side), grass tinted on top and a torch
// standing in the middle of its cell (no face on a side, so unlit).
void WriteLooksPack(const std::string& pack) {
    auto text = [&](const std::string& file, const std::string& json) {
        WriteText(pack + "/assets/minecraft/" + file, json);
    };
    const std::string all = R"("faces": {"down": {"texture": "#t", "cullface": "down"},
        "up": {"texture": "#t", "cullface": "up"}, "north": {"texture": "#t", "cullface": "north"},
        "south": {"texture": "#t", "cullface": "south"}, "west": {"texture": "#t", "cullface": "west"},
        "east": {"texture": "#t", "cullface": "east"}})";
    text("models/block/cube.json", R"({"elements": [{"from": [0, 0, 0], "to": [16, 16, 16], )" + all + "}]}");
    text("models/block/stone.json", R"({"parent": "block/cube", "textures": {"t": "block/s"}})");
    text("models/block/glass.json", R"({"parent": "block/cube", "textures": {"t": "block/g"}})");
    text("models/block/slab.json", R"({"textures": {"t": "block/s"}, "elements": [{"from": [0, 0, 0],
        "to": [16, 8, 16], "faces": {"down": {"texture": "#t", "cullface": "down"}, "up": {"texture": "#t"},
        "north": {"texture": "#t", "cullface": "north"}, "east": {"texture": "#t", "cullface": "east"},
        "south": {"texture": "#t", "cullface": "south"}, "west": {"texture": "#t", "cullface": "west"}}}]})");
    text("models/block/grass.json", R"({"textures": {"t": "block/s"}, "elements": [{"from": [0, 0, 0],
        "to": [16, 16, 16], "faces": {"up": {"texture": "#t", "cullface": "up", "tintindex": 0},
        "north": {"texture": "#t", "cullface": "north"}, "down": {"texture": "#t", "cullface": "down"}}}]})");
    text("models/block/torch.json", R"({"ambientocclusion": false, "textures": {"t": "block/g"},
        "elements": [{"from": [7, 0, 7], "to": [9, 10, 9], "faces": {"up": {"texture": "#t"},
        "north": {"texture": "#t"}, "west": {"texture": "#t"}}}]})");
    text("blockstates/stone.json", R"({"variants": {"": [{"model": "block/stone"},
        {"model": "block/stone", "y": 90}, {"model": "block/stone", "x": 90, "weight": 3}]}})");
    text("blockstates/glass.json", R"({"variants": {"": {"model": "block/glass"}}})");
    text("blockstates/stone_slab.json", R"({"variants": {"type=bottom": {"model": "block/slab"}}})");
    text("blockstates/grass_block.json", R"({"variants": {"": {"model": "block/grass"}}})");
    text("blockstates/torch.json", R"({"variants": {"": {"model": "block/torch"}}})");
    // A fence: its post, and a bar towards each side it joins (the joins worked out from the
    // neighbours).
    text("models/block/post.json", R"({"textures": {"t": "block/s"}, "elements": [{"from": [6, 0, 6],
        "to": [10, 16, 10], "faces": {"down": {"texture": "#t", "cullface": "down"},
        "up": {"texture": "#t", "cullface": "up"}, "north": {"texture": "#t"}, "south": {"texture": "#t"},
        "west": {"texture": "#t"}, "east": {"texture": "#t"}}}]})");
    text("models/block/bar.json", R"({"textures": {"t": "block/s"}, "elements": [{"from": [7, 12, 0],
        "to": [9, 15, 6], "faces": {"north": {"texture": "#t", "cullface": "north"}, "up": {"texture": "#t"},
        "down": {"texture": "#t"}, "west": {"texture": "#t"}, "east": {"texture": "#t"}}}]})");
    text("blockstates/oak_fence.json", R"({"multipart": [{"apply": {"model": "block/post"}},
        {"when": {"north": "true"}, "apply": {"model": "block/bar"}},
        {"when": {"east": "true"}, "apply": {"model": "block/bar", "y": 90}},
        {"when": {"south": "true"}, "apply": {"model": "block/bar", "y": 180}},
        {"when": {"west": "true"}, "apply": {"model": "block/bar", "y": 270}}]})");
    // A pack may give a block the game draws nothing for a whole cube: it is air all the same.
    text("blockstates/barrier.json", R"({"variants": {"": {"model": "block/stone"}}})");
    const auto solid = SolidPng(16, 16, {90, 90, 90, 255});
    const auto clear = SolidPng(16, 16, {200, 220, 255, 120});
    text("textures/block/s.png", std::string(solid.begin(), solid.end()));
    text("textures/block/g.png", std::string(clear.begin(), clear.end()));
}

// Blocks the packs draw are drawn from their quads, resolved once per state (a fence once per
// neighbourhood): the same faces, corner light and variants as their drawing block by block,
// beside the bundled cubes and scripts; a hidden block neither covers its neighbours' faces nor
// darkens their corners.
TEST_F(NativeMesher, DrawsThePacksLooksFromTheirQuadsAsBlockByBlock) {
    const std::string pack = dir.File("looks");
    WriteLooksPack(pack);
    std::vector<std::string> errors;
    HubOf(*renderer)->SetLooks(StackLooks({pack}, {}, "", errors));
    ASSERT_TRUE(errors.empty());
    std::mt19937 random(3);
    // Stone, glass, slabs, grass, torches, fences (the packs'), 18 and 4 (the module's), air and
    // barriers.
    const uint8_t ids[] = {0, 0, 1, 1, 20, 44, 2, 50, 85, 85, 18, 4, 166};
    auto schematic = Layout(
        48, 7, 48, [&](int, int, int) { return ids[random() % std::size(ids)]; },
        [](int, int, int) -> uint8_t { return 0; });
    for (const Point3i origin : {Point3i{16, 0, 16}, Point3i{32, 0, 0}}) {
        EXPECT_GT(ExpectSameRecords(Fill(*schematic, origin, true), Fill(*schematic, origin, false)), 1000u);
    }
}

}  // namespace
