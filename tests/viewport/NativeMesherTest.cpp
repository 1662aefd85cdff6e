#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "ViewportFixture.h"
#include "viewport/ChunkMesher.h"

namespace {

// Stone (1) an opaque cube with a different picture on each side, glass (20) a see-through cube,
// leaves (18) see-through but shutting light out through the opaque table, 4 a script that
// draws a small box.
const char* const kModule = R"(
class Small : IBlockRenderer {
  void Render(Schematic &s, RendererBase &r, const Block &in b, const Point3i &in p) {
    r.Draw(Box(r.GetTexture("a.png"), Point3i(8, 8, 8), Point3i(4, 4, 4)));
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
}
)";

class NativeMesher : public ResourceTest {
protected:
    void SetUp() override {
        ResourceTest::SetUp();
        WriteZip(DefaultPackFile(), {{"a.png", SolidPng(32, 32, {255, 0, 0, 255})},
                                     {"b.png", SolidPng(16, 16, {0, 0, 255, 255})}});
        WriteModule("cubes", "Cubes", "", {{"cubes.as", kModule}});
        MakeHub();
    }

    // The records one chunk's fill leaves in its batches, by texture.
    std::vector<TextureBatch> Fill(Schematic& schematic, const Point3i& origin, bool native) {
        GLChunkRenderData mesh(renderer.get(), 0, 0);
        const BuildHold hold = HubOf(*renderer)->HoldBuilds();
        renderer->SetTarget(&mesh, {0, 0, 0}, {schematic.Width, schematic.Height, schematic.Length});
        const Point3i size{16, schematic.Height, 16};
        if (native) {
            FillChunk(schematic, origin, size, *renderer);
        } else {
            FillChunkBlockByBlock(schematic, origin, size, *renderer);
        }
        std::vector<TextureBatch> batches;
        for (const auto& batch : mesh.Batches()) {
            batches.push_back(*batch);
        }
        static GLChunkRenderData parked(renderer.get(), 0, 0);
        renderer->SetTarget(&parked, {}, {});
        renderer->SetTarget(nullptr, {}, {});
        return batches;
    }
};

std::unique_ptr<Schematic> Layout(int width, int height, int length,
                                  const std::function<uint8_t(int, int, int)>& at) {
    SchematicLayout layout;
    layout.width = static_cast<int16_t>(width), layout.height = static_cast<int16_t>(height);
    layout.length = static_cast<int16_t>(length);
    for (int y = 0; y < height; ++y) {
        for (int z = 0; z < length; ++z) {
            for (int x = 0; x < width; ++x) {
                layout.blocks.push_back(at(x, y, z));
            }
        }
    }
    layout.data.assign(layout.blocks.size(), 0);
    return LoadSchematicNBT(BuildSchematicNBT(layout));
}

TEST_F(NativeMesher, MakesTheSameFacesAndCornerLightAsDrawingBlockByBlock) {
    std::mt19937 random(11);
    const struct {
        const char* name;
        std::unique_ptr<Schematic> schematic;
        Point3i origin;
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
        {"a chunk the schematic ends within",
         Layout(20, 3, 21, [&](int, int, int) { return random() % 3 == 0 ? 0 : 1; }),
         {16, 0, 16}},
        {"scripts and unknown ids among cubes",
         Layout(16, 4, 16,
                [&](int, int, int) { return std::array<uint8_t, 6>{0, 1, 4, 77, 20, 1}[random() % 6]; }),
         {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<TextureBatch> native = Fill(*c.schematic, c.origin, true);
        const std::vector<TextureBatch> byBlock = Fill(*c.schematic, c.origin, false);
        ASSERT_EQ(native.size(), byBlock.size());
        size_t faces = 0;
        for (size_t b = 0; b < native.size(); ++b) {
            EXPECT_EQ(native[b].texture, byBlock[b].texture);
            ASSERT_EQ(native[b].faces.size(), byBlock[b].faces.size()) << "batch " << b;
            for (size_t f = 0; f < native[b].faces.size(); ++f) {
                const FaceRecord& n = native[b].faces[f];
                const FaceRecord& o = byBlock[b].faces[f];
                SCOPED_TRACE("batch " + std::to_string(b) + " face " + std::to_string(f));
                EXPECT_EQ(std::memcmp(n.corners, o.corners, sizeof n.corners), 0);
                EXPECT_EQ(std::memcmp(n.texCoords, o.texCoords, sizeof n.texCoords), 0);
                EXPECT_EQ(std::memcmp(n.shade, o.shade, sizeof n.shade), 0);
                EXPECT_EQ(std::memcmp(n.blockPosition, o.blockPosition, sizeof n.blockPosition), 0);
                EXPECT_TRUE(n.color == o.color);
                EXPECT_EQ(n.unshaded, o.unshaded);
            }
            faces += native[b].faces.size();
        }
        EXPECT_GT(faces, 0u);
    }
}

}  // namespace
