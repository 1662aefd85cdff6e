#include <gtest/gtest.h>

#include <map>

#include "geometry/Box.h"
#include "geometry/Face.h"
#include "mesh/CubeTable.h"
#include "resources/GameLooks.h"
#include "viewport/ChunkMesher.h"

#include "ResourceFixture.h"

namespace {

// Stone (1) is an opaque cube with a colour per face, glass (20) a see-through one; dirt (3) is
// declared a cube but a script has the last word; 4 asks about its neighbours, 5 draws one face
// of a box, 6 counts nothing but is drawn by a script.
const char* const kCubes = R"(
class Scripted : IBlockRenderer {
  void Render(Schematic &s, RendererBase &r, const Block &in b, const Point3i &in p) {
    r.Draw(Face(Point3f(0, 0, 0), Point3f(1, 0, 0), Point3f(1, 1, 0), Point3f(0, 1, 0), Colorb(7, 7, 7, 255), ITexture(), Point2i(0, 0), 1, 1));
  }
}
class Asker : IBlockRenderer {
  void Render(Schematic &s, RendererBase &r, const Block &in b, const Point3i &in p) {
    uint8 east = s.IsOpaqueCube(p.X + 1, p.Y, p.Z) ? 1 : 0;
    uint8 west = s.IsOpaqueCube(p.X - 1, p.Y, p.Z) ? 1 : 0;
    uint8 glass = IsOpaqueCube(Block(20, 0)) ? 1 : 0;
    uint8 stone = IsOpaqueCube(Block(1, 9)) ? 1 : 0;
    r.Draw(Face(Point3f(0, 0, 0), Point3f(1, 0, 0), Point3f(1, 1, 0), Point3f(0, 1, 0), Colorb(east, west, glass, stone), ITexture(), Point2i(0, 0), 1, 1));
  }
}
class OneFace : IBlockRenderer {
  void Render(Schematic &s, RendererBase &r, const Block &in b, const Point3i &in p) {
    Box box(r.GetTexture("cube.png"), Point3i(8, 4, 2), Point3i(1, 2, 3));
    box.SetTop(Point2i(3, 5), Colorb(1, 2, 3, 4));
    r.Draw(box, Top);
    r.Draw(box, 6);  // no such face: nothing
  }
}
void Init(RendererBase &r) {
  ITexture t = r.GetTexture("cube.png");
  FullCube stone;
  for (int k = North; k <= Top; ++k) stone.SetFace(k, t, Point2i(k, 0), Colorb(uint8(10 * k), 0, 0, 255));
  stone.Opaque = true;
  AddCube(1, 0, 0, stone);
  FullCube glass;
  for (int k = 0; k < 6; ++k) glass.SetFace(k, t, Point2i(0, 0));
  AddCube(20, 0, 0, glass);
  AddCube(1, 5, 15, glass);  // id 1 is declared already
  AddCube(3, 0, 0, stone);
  AddRenderer(3, Scripted());
  AddRenderer(4, Asker());
  AddRenderer(5, OneFace());
  AddRenderer(6, Scripted());
}
)";

class CubeTest : public ResourceTest {
protected:
    void SetUp() override {
        ResourceTest::SetUp();
        WriteZip(DefaultPackFile(), {{"cube.png", SolidPng(16, 16, {255, 0, 0, 255})}});
        WriteModule("cubes", "Cubes", "", {{"cubes.as", kCubes}});
    }

    // A row of blocks along x; the first is drawn.
    std::vector<FaceRecord> DrawFirstOf(ResourceHub& hub, const std::vector<uint8_t>& ids) {
        SchematicLayout layout;
        layout.width = int16_t(ids.size()), layout.height = 1, layout.length = 1;
        layout.blocks = ids;
        layout.data.assign(ids.size(), 0);
        auto schematic = LoadSchematicNBT(BuildSchematicNBT(layout));
        return DrawBlock(hub, *renderer, *schematic, Block{ids[0], 0});
    }
};

TEST_F(CubeTest, ADeclaredCubeIsDrawnNativelyFaceByFaceAsABoxDrawsIt) {
    DebugCapture capture;
    ResourceHub& hub = MakeHub();
    ASSERT_NE(hub.Cubes(), nullptr) << capture.All();
    EXPECT_FALSE(hub.HasRenderer(1));
    const auto faces = DrawFirstOf(hub, {1});
    ASSERT_EQ(faces.size(), 6u) << capture.All();
    ITexture* texture = hub.GetTexture("cube.png");
    for (int k = 0; k < 6; ++k) {
        Box box(texture);
        box.SetIndex(k, {k, 0}, {uint8_t(10 * k), 0, 0, 255});
        const Face expected = box.MakeFace(k);
        SCOPED_TRACE(k);
        EXPECT_EQ(faces[k].color, expected.Color);
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(faces[k].corners[c], expected.Corners[c]);
            EXPECT_EQ(faces[k].texCoords[c][0], expected.TexCoords[c][0]);
            EXPECT_EQ(faces[k].texCoords[c][1], expected.TexCoords[c][1]);
        }
    }
    EXPECT_TRUE(hub.Cubes()->IsOpaque({1, 5}));  // the first declaration stays
    EXPECT_EQ(capture.lines.size(), 0u) << capture.All();
}

TEST_F(CubeTest, FacesAgainstOpaqueCubesAndBetweenSeeThroughCubesOfOneKindAreHidden) {
    ResourceHub& hub = MakeHub();
    struct Case {
        std::vector<uint8_t> row;
        size_t faces;
    } const cases[] = {
        {{1, 1}, 5},    // stone against stone
        {{1, 20}, 6},   // stone shows its face to glass
        {{20, 1}, 5},   // glass against stone
        {{20, 20}, 5},  // glass against glass
        {{1, 3}, 5},    // dirt is an opaque cube, though a script draws it
        {{1, 4}, 6},    // a script block hides nothing
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DrawFirstOf(hub, c.row).size(), c.faces) << int(c.row[0]) << " then " << int(c.row[1]);
    }
}

TEST_F(CubeTest, CornersAreDarkenedByTheOpaqueCubesAroundThemInTheLayerTheFaceLooksInto) {
    ResourceHub& hub = MakeHub();
    // Stone at (0, 0, 0), one block up and east (1, 1, 0) and up, east and south (1, 1, 1); glass,
    // which casts no shadow, up and south (0, 1, 1).
    SchematicLayout layout;
    layout.width = 2, layout.height = 2, layout.length = 2;
    layout.blocks = {1, 0, 0, 0, 0, 1, 20, 1};  // index (y * length + z) * width + x
    layout.data.assign(8, 0);
    auto schematic = LoadSchematicNBT(BuildSchematicNBT(layout));
    const auto faces = DrawBlock(hub, *renderer, *schematic, Block{1, 0});
    // The light of each corner, by the face's plane (box y runs downwards: the top is y 0) and the
    // corner's position.
    std::map<std::string, std::map<std::array<float, 3>, int>> light;
    for (const FaceRecord& face : faces) {
        const Point3f& a = face.corners[0];
        const Point3f& b = face.corners[2];
        const std::string plane = a.Y == 0 && b.Y == 0     ? "top"
                                  : a.X == 16 && b.X == 16 ? "east"
                                  : a.Z == 16 && b.Z == 16 ? "south"
                                                           : "other";
        for (int c = 0; c < 4; ++c) {
            light[plane][{face.corners[c].X, face.corners[c].Y, face.corners[c].Z}] = face.shade[c];
        }
    }
    using Corners = std::map<std::array<float, 3>, int>;
    // Up: the stone beside a corner, beside and diagonal to one; the glass counts for nothing.
    EXPECT_EQ(light["top"],
              (Corners{{{0, 0, 0}, 255}, {{16, 0, 0}, 205}, {{0, 0, 16}, 255}, {{16, 0, 16}, 165}}));
    // The east face's upper corners have the block above its side beside them, one the diagonal too.
    EXPECT_EQ(light["east"],
              (Corners{{{16, 0, 0}, 205}, {{16, 0, 16}, 165}, {{16, 16, 0}, 255}, {{16, 16, 16}, 255}}));
    // The south face looks at glass above its side: only the stone diagonal to a corner darkens it.
    EXPECT_EQ(light["south"],
              (Corners{{{0, 0, 16}, 255}, {{16, 0, 16}, 205}, {{0, 16, 16}, 255}, {{16, 16, 16}, 255}}));
    for (const auto& [corner, value] : light["other"]) {
        EXPECT_EQ(value, 255) << "faces looking into empty layers are not darkened";
    }
}

// A block the packs draw as a whole cube shades its neighbours' corners like an opaque cube, though
// the bundled looks do not know it (grass, 2, is no cube of theirs here).
TEST_F(CubeTest, ABlockThePacksDrawWholeDarkensCornersAsAnOpaqueCube) {
    const std::string pack = dir.File("pack");
    WriteText(pack + "/assets/minecraft/blockstates/grass_block.json",
              R"({"variants": {"": {"model": "block/cube"}}})");
    std::string faces;
    for (const char* side : {"down", "up", "north", "south", "west", "east"}) {
        faces += std::string(faces.empty() ? "" : ", ") + "\"" + side + "\": {\"texture\": \"#all\"}";
    }
    WriteText(
        pack + "/assets/minecraft/models/block/cube.json",
        R"({"textures": {"all": "block/a"}, "elements": [{"from": [0, 0, 0], "to": [16, 16, 16], "faces": {)" +
            faces + "}}]}");
    const auto png = SolidPng(16, 16, {0, 200, 0, 255});
    WriteText(pack + "/assets/minecraft/textures/block/a.png", std::string(png.begin(), png.end()));
    // Stone at (0, 0, 0), grass up and east of it at (1, 1, 0).
    SchematicLayout layout;
    layout.width = 2, layout.height = 2, layout.length = 1;
    layout.blocks = {1, 0, 0, 2};
    layout.data.assign(4, 0);
    auto schematic = LoadSchematicNBT(BuildSchematicNBT(layout));
    ResourceHub& hub = MakeHub();
    auto eastTopCorner = [&] {
        for (const FaceRecord& face : DrawBlock(hub, *renderer, *schematic, Block{1, 0})) {
            for (int c = 0; c < 4; ++c) {
                if (face.corners[0].Y == 0 && face.corners[2].Y == 0 && face.corners[c].X == 16 &&
                    face.corners[c].Z == 0) {
                    return int(face.shade[c]);
                }
            }
        }
        return -1;
    };
    EXPECT_EQ(eastTopCorner(), 255) << "without the pack grass casts no shadow";
    std::vector<std::string> errors;
    hub.SetLooks(StackLooks({pack}, {}, "", errors));
    ASSERT_TRUE(errors.empty());
    EXPECT_EQ(eastTopCorner(), 205);
}

TEST_F(CubeTest, AScriptRendererForADeclaredIdHasTheLastWord) {
    ResourceHub& hub = MakeHub();
    const auto faces = DrawFirstOf(hub, {3});
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(faces[0].color, (Colorb{7, 7, 7, 255}));
}

TEST_F(CubeTest, ScriptsAskWhetherABlockIsAnOpaqueCube) {
    ResourceHub& hub = MakeHub();
    SchematicLayout layout;
    layout.width = 3, layout.height = 1, layout.length = 1;
    layout.blocks = {1, 4, 20};
    layout.data = {0, 0, 0};
    auto schematic = LoadSchematicNBT(BuildSchematicNBT(layout));
    GLChunkRenderData mesh(renderer.get(), 0, 0);
    renderer->SetTarget(&mesh, {}, {});
    hub.ExecuteRenderer(*schematic, *renderer, Block{4, 0}, {1, 0, 0});
    ASSERT_EQ(mesh.Batches().size(), 1u);
    ASSERT_EQ(mesh.Batches()[0]->faces.size(), 1u);
    // East is glass (not opaque), west stone; glass is not opaque, stone with any data is.
    EXPECT_EQ(mesh.Batches()[0]->faces[0].color, (Colorb{0, 1, 0, 1}));
    renderer->SetTarget(nullptr, {0, 0, 0}, {1, 1, 1});
}

TEST_F(CubeTest, ScriptsDrawOneFaceOfABox) {
    ResourceHub& hub = MakeHub();
    const auto faces = DrawFirstOf(hub, {5});
    ASSERT_EQ(faces.size(), 1u);
    Box box(hub.GetTexture("cube.png"), {8, 4, 2}, {1, 2, 3});
    box.SetTop({3, 5}, {1, 2, 3, 4});
    const Face top = box.MakeFace(Box::Top);
    EXPECT_EQ(faces[0].color, (Colorb{1, 2, 3, 4}));
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(faces[0].corners[c],
                  (Point3f{top.Corners[c].X + 1, top.Corners[c].Y + 2, top.Corners[c].Z + 3}));
        EXPECT_EQ(faces[0].texCoords[c][0], top.TexCoords[c][0]);
    }
}

TEST_F(CubeTest, BlocksEnclosedByOpaqueCubesAreSkippedBeforeAnyRendererRuns) {
    MakeHub();  // the renderer's hub, which FillChunk reaches through the renderer
    // A 3 x 3 x 3 of stone around a scripted centre; then the same with one side opened by glass.
    for (const uint8_t side : {uint8_t(1), uint8_t(20)}) {
        SchematicLayout layout;
        layout.width = layout.height = layout.length = 3;
        layout.blocks.assign(27, 1);
        layout.data.assign(27, 0);
        layout.blocks[13] = 6;     // the centre
        layout.blocks[14] = side;  // east of it
        auto schematic = LoadSchematicNBT(BuildSchematicNBT(layout));
        GLChunkRenderData mesh(renderer.get(), 0, 0);
        renderer->SetTarget(&mesh, {0, 0, 0}, {3, 3, 3});
        const uint64_t drawn = FillChunk(*schematic, {0, 0, 0}, {16, 3, 16}, *renderer);
        size_t scripted = 0;
        for (const auto& batch : mesh.Batches()) {
            for (const FaceRecord& face : batch->faces) {
                scripted += face.color == Colorb{7, 7, 7, 255} ? 1 : 0;
            }
        }
        renderer->SetTarget(nullptr, {0, 0, 0}, {3, 3, 3});
        EXPECT_EQ(drawn, side == 1 ? 26u : 27u) << int(side);
        EXPECT_EQ(scripted, side == 1 ? 0u : 1u) << int(side);
    }
}

}  // namespace
