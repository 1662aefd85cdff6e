#include "viewport/ChunkMesher.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "geometry/Box.h"
#include "geometry/Face.h"
#include "geometry/FaceRecord.h"
#include "looks/BlockStateDefinition.h"
#include "mesh/CubeTable.h"
#include "mesh/HiddenBlocks.h"
#include "mesh/IChunkRenderData.h"
#include "mesh/LearnedLooks.h"
#include "mesh/QuadLook.h"
#include "render/IRenderResources.h"
#include "render/RendererBase.h"
#include "world/ReadLog.h"
#include "world/Schematic.h"

namespace {

// Each building thread's learned looks, for the looks of one epoch (IRenderResources::LooksEpoch).
struct ThreadLearned {
    uint64_t epoch = 0;
    LearnedLooks looks;
};
thread_local ThreadLearned threadLearned;

LearnedLooks* LearnedFor(const IRenderResources& hub) {
    const uint64_t epoch = hub.LooksEpoch();
    if (epoch == 0) {
        return nullptr;
    }
    if (threadLearned.epoch != epoch) {
        threadLearned.looks.Clear();
        threadLearned.epoch = epoch;
    }
    return &threadLearned.looks;
}

bool Enclosed(Schematic& schematic, const CubeTable& cubes, const Point3i& p) {
    return cubes.IsOpaque(schematic.GetBlock(p.X, p.Y + 1, p.Z)) &&
           cubes.IsOpaque(schematic.GetBlock(p.X, p.Y - 1, p.Z)) &&
           cubes.IsOpaque(schematic.GetBlock(p.X + 1, p.Y, p.Z)) &&
           cubes.IsOpaque(schematic.GetBlock(p.X - 1, p.Y, p.Z)) &&
           cubes.IsOpaque(schematic.GetBlock(p.X, p.Y, p.Z + 1)) &&
           cubes.IsOpaque(schematic.GetBlock(p.X, p.Y, p.Z - 1));
}

// Across faces North, East, South, West, Bottom, Top.
constexpr int kStep[6][3] = {{0, 0, -1}, {1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 1, 0}};
// Light at a face's corner by the blocks around it that shut light out.
constexpr uint8_t kLight[4] = {255, 205, 165, 128};

// Meshes one 16 x 16 column: the cells of the column and the ring around it are read once into a
// grid of small indices into the column's own palette of block values, with what matters of each
// value in bits beside it. Declared cubes are drawn from those bits alone: which faces their
// neighbours hide, whether they are shut in, how dark each corner is; the faces are made once per
// value and face and placed by adding the cell's offset, exactly as a transform by that offset
// would place them. Everything else goes through its renderer as before, in the same order, so
// the mesh holds the same records either way.
class NativeMesher {
public:
    NativeMesher(Schematic& schematic, IRenderResources& hub, const CubeTable& cubes, const Point3i& origin,
                 int height)
        : schematic(schematic), hub(hub), cubes(cubes), origin(origin), height(height) {}

    uint64_t Fill(RendererBase& renderer) {
        ReadCells();
        IChunkRenderData& mesh = *renderer.Target();
        recorded = mesh.Recorded();
        learned = recorded != nullptr ? LearnedFor(hub) : nullptr;
        uint64_t drawn = 0;
        for (int y = 0; y < height; ++y) {
            if ((y & 15) == 0 && OwnSectionIsAir(y)) {
                y |= 15;  // nothing of the column to draw in these 16 layers
                continue;
            }
            for (int z = 0; z < 16; ++z) {
                // The row's cells that may show: not air, and not shut in by opaque cells on every
                // side (bit x + 1 for cell x, as the rows hold them).
                const uint32_t row = opaqueRows[RowIndex(y, z)];
                const uint32_t below = opaqueRows[RowIndex(y - 1, z)], above = opaqueRows[RowIndex(y + 1, z)];
                const uint32_t north = opaqueRows[RowIndex(y, z - 1)], south = opaqueRows[RowIndex(y, z + 1)];
                const uint32_t shutIn = (row << 1) & (row >> 1) & below & above & north & south;
                uint32_t shown = filledRows[RowIndex(y, z)] & ~shutIn & kColumnBits;
                while (shown != 0) {
                    const int bit = std::countr_zero(shown);
                    shown &= shown - 1;
                    const int x = bit - 1;
                    const int cell = Index(x, y, z);
                    const uint16_t value = values[cell];
                    // Across faces North, East, South, West, Bottom, Top.
                    const int opaqueAround = static_cast<int>(
                        (north >> bit & 1) | (row >> (bit + 1) & 1) << 1 | (south >> bit & 1) << 2 |
                        (row >> (bit - 1) & 1) << 3 | (below >> bit & 1) << 4 | (above >> bit & 1) << 5);
                    const Point3i world{origin.X + x, y, origin.Z + z};
                    Look* look = &palette[value];
                    if (look->snowy != 0 && CubeTable::IsSnow(palette[values[cell + step[kTop]]].id)) {
                        look = &palette[look->snowy];
                    }
                    if (look->cube == nullptr) {
                        if (look->liquid != 0 && ShutInLiquid(cell, look->liquid)) {
                            continue;  // its renderer would draw no face
                        }
                        if (look->liquidLook != nullptr) {
                            DrawLiquid(renderer, *look, cell, world, x, y, z);
                            ++drawn;
                            continue;
                        }
                        const bool dry = (look->quads == nullptr && !look->shaped) ||
                                         !schematic.IsWaterlogged(world.X, world.Y, world.Z);
                        const QuadLook* shapedQuads =
                            look->shaped && dry ? ShapedQuads(*look, world) : nullptr;
                        if (look->quads != nullptr && dry) {
                            DrawQuads(mesh, *look->quads, cell, world, x, y, z);
                        } else if (shapedQuads != nullptr) {
                            DrawQuads(mesh, *shapedQuads, cell, world, x, y, z);
                        } else if (look->learnable && learned != nullptr) {
                            DrawLearning(renderer, mesh, *look, world, x, y, z);
                        } else {
                            DrawByScript(renderer, *look, world, x, y, z);
                        }
                    } else {
                        DrawCube(mesh, *look, cell, world, x, y, z, opaqueAround);
                    }
                    ++drawn;
                }
            }
        }
        return drawn;
    }

private:
    static constexpr uint8_t kOpaque = 1;      // hides the faces that touch it
    static constexpr uint8_t kShutsLight = 2;  // darkens the corners beside it
    static constexpr int kSpan = 18;           // the column and the ring around it
    static constexpr int kTop = 5;             // the face towards +y
    // Ids from here on are not classic: a liquid's renderer never counts them as opaque.
    static constexpr int32_t kFirstModernId = 256;

    struct Look {
        int32_t id = 0;
        uint8_t data = 0;
        uint8_t bits = 0;
        const CubeShape* cube = nullptr;
        uint16_t snowy = 0;  // the palette index of its look under snow, 0 when it has none
        int liquid = 0;      // its liquid group (IRendererRegistry::AddLiquid), 0 for none
        const CubeShape* liquidLook = nullptr;  // a liquid drawn here (AddLiquidLook)
        int declaredLiquid = 0;                 // the group its id is declared a liquid of
        bool learnable = false;                 // see IRenderResources::NativeLook
        const QuadLook* quads = nullptr;        // drawn from these (see NativeLook)
        bool shaped = false;                    // see NativeLook
        bool ownState = false;                  // looked up by its state (see ValueOf)
        uint8_t covers = 0;                     // the sides it covers whole, bit per Box face
        bool made = false;                      // faces made
        std::array<FaceRecord, 6> faces{};
        std::array<ITexture*, 6> textures{};
        // Per face, the mesh's look of it for the faces lit alike at every corner, made on first use.
        std::array<IChunkRenderData::CubeLookHandle, 6> cubeLooks{};
        std::array<bool, 6> cubeLooksMade{};
        // Per face and corner, the three cells (beside, beside, diagonal) that may shut its light
        // out, as steps in the grid.
        std::array<std::array<std::array<int, 3>, 4>, 6> shutters{};
    };

    Schematic& schematic;
    IRenderResources& hub;
    const CubeTable& cubes;
    Point3i origin;
    int height;
    std::vector<uint16_t> values;  // per grid cell, its value's index in the palette; 0 air
    std::vector<uint8_t> bits;     // per grid cell, kOpaque and kShutsLight
    // Per row of the grid (along x, at each y and z of the grid), bit x + 1 for the cell at x: the
    // cells that hold something, and those that are opaque.
    std::vector<uint32_t> filledRows, opaqueRows;
    static constexpr uint32_t kColumnBits = 0xFFFFu << 1;  // the column's own 16 cells of a row
    std::vector<Look> palette;
    // By id << 8 | data, or, for a state whose classic view another of the model's states shares,
    // by kByState | its entry in the model's palette.
    std::unordered_map<uint64_t, uint16_t> indexOf;
    static constexpr uint64_t kByState = uint64_t{1} << 40;
    int step[6] = {};
    // This fill among every fill of this thread: the quads' looks in the mesh are this fill's.
    const uint64_t fill = NextFill();
    static uint64_t NextFill() {
        thread_local uint64_t fills = 0;
        return ++fills;
    }
    std::shared_ptr<ChunkMesh> recorded;  // the mesh's faces, where the drawings are learned from
    LearnedLooks* learned = nullptr;      // this thread's, for the hub's looks; null: none are

    // Whether a coordinate in a block's own cell moves to any other cell exactly: a multiple of
    // 1/256 not far outside the cell (a float holds it plus any cell's offset to the last bit).
    static bool OnGrid(float coordinate) {
        const float scaled = coordinate * 256.0f;
        return std::abs(coordinate) <= 2048.0f && scaled == std::nearbyint(scaled);
    }

    static void Offset(const int (&cell)[3], int height, float (&offset)[3]) {
        offset[0] = static_cast<float>(16 * cell[0]);
        offset[1] = static_cast<float>(16 * (height - cell[1]));
        offset[2] = static_cast<float>(16 * cell[2]);
    }

    void DrawByScript(RendererBase& renderer, const Look& look, const Point3i& world, int x, int y, int z) {
        renderer.PushState();
        renderer.SetBlockPosition(world);
        renderer.Translate(static_cast<float>(16 * x), static_cast<float>(16 * (height - y)),
                           static_cast<float>(16 * z));
        renderer.ExecuteRenderer(schematic, InternedBlock(look.id, look.data), world);
        renderer.PopState();
    }

    // A block a bundled script draws: the faces learned for what its reads answer here, moved to
    // its cell; else the script's run, learned from the second block of its kind on.
    void DrawLearning(RendererBase& renderer, IChunkRenderData& mesh, const Look& look, const Point3i& world,
                      int x, int y, int z) {
        float offset[3];
        Offset({x, y, z}, height, offset);
        const uint64_t key = BlockKey(InternedBlock(look.id, look.data));
        auto answer = [&](const ReadLog::Read& read) -> uint64_t {
            const int ax = world.X + read.dx, ay = world.Y + read.dy, az = world.Z + read.dz;
            switch (read.kind) {
                case ReadLog::BlockRead:
                    return BlockKey(schematic.GetBlock(ax, ay, az));
                case ReadLog::OpaqueRead:
                    return cubes.IsOpaque(schematic.GetBlock(ax, ay, az)) ? 1 : 0;
                case ReadLog::StateRead:
                    return StateKey(schematic.BlockStateName(ax, ay, az));
            }
            return ~uint64_t{0};
        };
        bool learnable = true;
        if (const std::vector<DrawnFace>* faces = learned->Find(key, answer, learnable)) {
            for (const DrawnFace& drawn : *faces) {
                FaceRecord record = drawn.face;
                for (Point3f& corner : record.corners) {
                    corner = {corner.X + offset[0], corner.Y + offset[1], corner.Z + offset[2]};
                }
                record.blockPosition[0] = world.X;
                record.blockPosition[1] = world.Y;
                record.blockPosition[2] = world.Z;
                mesh.AddFace(drawn.texture, record);
            }
            return;
        }
        if (!learnable || learned->Full() || !learned->SeenBefore(key)) {
            DrawByScript(renderer, look, world, x, y, z);
            return;
        }
        std::vector<DrawnFace> faces;
        ReadLog log(world.X, world.Y, world.Z);
        {
            ReadLog::Scope logging(log);
            struct Capture {
                ChunkMesh& mesh;
                ~Capture() { mesh.CaptureInto(nullptr); }
            } capture{*recorded};
            recorded->CaptureInto(&faces);
            DrawByScript(renderer, look, world, x, y, z);
        }
        if (!log.Repeatable()) {
            return;
        }
        for (DrawnFace& drawn : faces) {
            FaceRecord& record = drawn.face;
            if (record.blockPosition[0] != world.X || record.blockPosition[1] != world.Y ||
                record.blockPosition[2] != world.Z) {
                return;  // drawn for another block
            }
            for (Point3f& corner : record.corners) {
                corner = {corner.X - offset[0], corner.Y - offset[1], corner.Z - offset[2]};
                if (!OnGrid(corner.X) || !OnGrid(corner.Y) || !OnGrid(corner.Z)) {
                    return;  // moved, it might round otherwise than the script's own would
                }
            }
            record.blockPosition[0] = record.blockPosition[1] = record.blockPosition[2] = 0;
        }
        learned->Learn(key, log.Reads(), std::move(faces));
    }

    // Grid cell of column cell (x, y, z); the ring adds one on every side.
    int Index(int x, int y, int z) const { return ((y + 1) * kSpan + (z + 1)) * kSpan + (x + 1); }
    // The grid row of column cells (., y, z).
    static int RowIndex(int y, int z) { return (y + 1) * kSpan + (z + 1); }

    // The grid's value of a cell holding `id` and `data` at `at`; `entry`, its entry in the model's
    // palette where that entry's view is shared (its looks may be its own), else -1.
    uint16_t ValueOf(int32_t id, uint8_t data, const Point3i& at, int64_t entry) {
        // So many looks in one column that no more fit the grid: those of shared views by their view.
        if (entry >= 0 && palette.size() >= 0xfff0) {
            entry = -1;
        }
        const uint64_t key =
            entry >= 0 ? kByState | static_cast<uint64_t>(entry) : static_cast<uint64_t>(id) << 8 | data;
        const auto found = indexOf.find(key);
        if (found != indexOf.end()) {
            return found->second;
        }
        Look look;
        look.id = id;
        look.data = data;
        const Block& block = InternedBlock(id, data);
        const IRenderResources::NativeLook native = hub.LookOf(schematic, block, at, entry >= 0);
        look.cube = native.cube;
        look.liquid = native.liquidGroup;
        look.liquidLook = native.liquidGroup != 0 ? native.liquidLook : nullptr;
        look.declaredLiquid = native.declaredLiquid;
        look.learnable = native.learnable;
        look.quads = native.quads;
        look.shaped = native.shaped;
        look.ownState = entry >= 0;
        look.covers = native.covers;
        look.bits = static_cast<uint8_t>((cubes.IsOpaque(block) ? kOpaque : 0) |
                                         (native.shutsLight ? kShutsLight : 0));
        palette.push_back(look);
        const auto index = static_cast<uint16_t>(palette.size() - 1);
        indexOf.emplace(key, index);
        if (look.cube != nullptr && cubes.HasSnowy()) {
            const CubeShape& snowy = cubes.ShapeUnder(block, *look.cube, InternedBlock(80, 0));
            if (&snowy != look.cube) {
                look.cube = &snowy;
                palette.push_back(look);
                palette[index].snowy = static_cast<uint16_t>(palette.size() - 1);
            }
        }
        return index;
    }

    // Whether a liquid of `group` at grid cell `cell` has each face against a liquid of its group
    // or, below and beside it, against an opaque classic cube: its renderer then draws nothing.
    bool ShutInLiquid(int cell, int group) const {
        for (int k = 0; k < 6; ++k) {
            const int next = cell + step[k];
            const Look& neighbour = palette[values[next]];
            const bool hidden = neighbour.liquid == group ||
                                (k != kTop && (bits[next] & kOpaque) != 0 && neighbour.id < kFirstModernId);
            if (!hidden) {
                return false;
            }
        }
        return true;
    }

    // A liquid with a declared look, as IRendererRegistry::AddLiquidLook says its renderer draws
    // it: a box as high as its level, each face not hidden by its group or an opaque classic cube
    // drawn as a Box face placed by the renderer's transform, so the records are the renderer's.
    void DrawLiquid(RendererBase& renderer, const Look& look, int cell, const Point3i& world, int x, int y,
                    int z) {
        int level = 14 - 2 * (look.data & 7);
        if ((look.data & 8) != 0 || palette[values[cell + step[kTop]]].declaredLiquid == look.liquid) {
            level = 16;
        }
        level = std::max(level, 2);
        const Point3i position{0, 16 - level, 0}, size{16, level, 16};
        renderer.PushState();
        renderer.SetBlockPosition(world);
        renderer.Translate(static_cast<float>(16 * x), static_cast<float>(16 * (height - y)),
                           static_cast<float>(16 * z));
        for (int k = 0; k < 6; ++k) {
            const int next = cell + step[k];
            const Look& neighbour = palette[values[next]];
            const CubeFace& face = look.liquidLook->Faces[static_cast<size_t>(k)];
            if (!face.Present || neighbour.declaredLiquid == look.liquid ||
                (k != kTop && (bits[next] & kOpaque) != 0 && neighbour.id < kFirstModernId)) {
                continue;
            }
            // Where the face's picture starts: the box's corner on the face's own axes.
            const Point2i origin =
                k == Box::North || k == Box::South ? Point2i{face.UV.X + position.X, face.UV.Y + position.Y}
                : k == Box::East || k == Box::West ? Point2i{face.UV.X + position.Z, face.UV.Y + position.Y}
                                                   : Point2i{face.UV.X + position.X, face.UV.Y + position.Z};
            Box box(face.Texture, size, position);
            box.SetIndex(k, origin, face.Color);
            renderer.DrawBoxFace(box, k);
        }
        renderer.PopState();
    }

    void ReadCells() {
        const size_t cells = static_cast<size_t>(kSpan) * kSpan * static_cast<size_t>(height + 2);
        values.assign(cells, 0);
        bits.assign(cells, 0);
        filledRows.assign(cells / kSpan, 0);
        opaqueRows.assign(cells / kSpan, 0);
        palette.assign(1, Look{});  // air
        for (int k = 0; k < 6; ++k) {
            step[k] = (kStep[k][1] * kSpan + kStep[k][2]) * kSpan + kStep[k][0];
        }
        const int64_t width = schematic.Width, length = schematic.Length;
        const CellStore& store = schematic.Cells();
        // The model's states whose classic view another state shares: two states of a mod's block
        // (each of its names is one view), a block's states the view keeps nothing of. Those are
        // looked up as themselves, so that each is drawn in its own looks.
        const StatePalette& states = schematic.States();
        const std::vector<bool>& shared = SharedViews(schematic);
        // Each index of the cells' palette is worked out once a chunk: this thread's tables, told
        // apart from another chunk's by a stamp.
        const std::vector<uint32_t>& cellEntries = store.Palette();
        thread_local std::vector<uint32_t> seenIn;
        thread_local std::vector<uint16_t> valueOfIndex;
        thread_local uint32_t lastStamp = 0;
        if (++lastStamp == 0 || seenIn.size() < cellEntries.size()) {
            seenIn.assign(std::max(seenIn.size(), cellEntries.size()), 0);
            valueOfIndex.resize(seenIn.size());
            lastStamp = 1;
        }
        const uint32_t seenStamp = lastStamp;
        for (int y = 0; y < height; ++y) {
            if ((y & 15) == 0 && AirAround(y)) {
                y |= 15;  // the sections of the column and those beside it are air to their top
                continue;
            }
            for (int z = -1; z <= 16; ++z) {
                const int64_t worldZ = origin.Z + z;
                if (worldZ < 0 || worldZ >= length) {
                    continue;
                }
                // The row: the cell before the column, its 16 (one section), the cell after, as
                // indices of the cells' palette.
                uint32_t row[kSpan] = {};
                const int64_t rowFrom = std::max<int64_t>(origin.X - 1, 0);
                const int64_t rowTo = std::min<int64_t>(origin.X + 17, width);
                for (int64_t worldX = rowFrom; worldX < rowTo;) {
                    const int64_t sectionEnd = std::min<int64_t>((worldX | 15) + 1, rowTo);
                    store.ReadIndices(static_cast<int>(worldX), y, static_cast<int>(worldZ),
                                      static_cast<int>(sectionEnd - worldX), row + (worldX - origin.X + 1));
                    worldX = sectionEnd;
                }
                // Runs of one index are the rule: each is looked up once.
                uint32_t runIndex = ~uint32_t{0};
                uint16_t value = 0;
                uint8_t cellBits = 0;
                uint32_t filled = 0, opaque = 0;
                int cell = Index(-1, y, z);
                for (int x = -1; x <= 16; ++x, ++cell) {
                    const uint32_t index = row[x + 1];
                    if (index != runIndex) {
                        runIndex = index;
                        if (seenIn[index] != seenStamp) {
                            seenIn[index] = seenStamp;
                            valueOfIndex[index] =
                                ValueOfEntry(cellEntries[index], states, shared,
                                             {static_cast<int>(origin.X + x), y, static_cast<int>(worldZ)});
                        }
                        value = valueOfIndex[index];
                        cellBits = palette[value].bits;
                    }
                    if (value == 0) {
                        continue;  // air, or a block the game draws nothing for
                    }
                    values[cell] = value;
                    bits[cell] = cellBits;
                    filled |= 1u << (x + 1);
                    opaque |= (cellBits & kOpaque) != 0 ? 1u << (x + 1) : 0;
                }
                filledRows[RowIndex(y, z)] = filled;
                opaqueRows[RowIndex(y, z)] = opaque;
            }
        }
    }

    // The grid's value of a cell holding the model's palette entry `entry` at `at`: 0 for air and
    // for a block the game draws nothing for.
    uint16_t ValueOfEntry(uint32_t entry, const StatePalette& states, const std::vector<bool>& shared,
                          const Point3i& at) {
        const uint32_t view = entry < states.Size() ? states[entry].Value() : 0;
        const auto id = static_cast<int32_t>(view >> 8);
        if (id == 0 || MeshedAsAir(id)) {
            return 0;
        }
        return ValueOf(id, static_cast<uint8_t>(view & 0xff), at,
                       shared[entry] ? static_cast<int64_t>(entry) : -1);
    }

    // Whether the section holding cell (x, y, z) is air throughout, or outside the model.
    bool AirSectionAt(int64_t x, int y, int64_t z) const {
        return x < 0 || z < 0 || x >= schematic.Width || z >= schematic.Length || y >= schematic.Height ||
               schematic.Cells().SectionIsAir(static_cast<int>(x), y, static_cast<int>(z));
    }
    // Whether the column lies on sections' edges, as the section checks below take it.
    bool Aligned() const { return (origin.X & 15) == 0 && (origin.Z & 15) == 0; }

    // Whether the column's own section at the height of cell layer `y` (a multiple of 16) is air
    // throughout (or outside the model).
    bool OwnSectionIsAir(int y) const { return Aligned() && AirSectionAt(origin.X, y, origin.Z); }

    // Whether the sections at the height of cell layer `y` (a multiple of 16) of the column and of
    // the columns around it are air throughout (or outside the model): no cell of those 16 layers
    // of the grid holds anything.
    bool AirAround(int y) const {
        if (!Aligned()) {
            return false;  // the ring would lie in other sections than these
        }
        for (int64_t z = origin.Z - 16; z <= origin.Z + 16; z += 16) {
            for (int64_t x = origin.X - 16; x <= origin.X + 16; x += 16) {
                if (!AirSectionAt(x, y, z)) {
                    return false;
                }
            }
        }
        return true;
    }

    // The quads of the state its neighbours make of a block shaped by them (NativeLook::shaped),
    // null when it is to be drawn by its renderer: found by the states of the cell and the 26
    // around it, once a thread for each such neighbourhood while the looks and the model's
    // palette stay the same.
    const QuadLook* ShapedQuads(const Look& look, const Point3i& world) {
        std::array<uint32_t, 27> key;
        size_t k = 0;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dz = -1; dz <= 1; ++dz) {
                for (int dx = -1; dx <= 1; ++dx) {
                    key[k++] = schematic.StateIndexAt(world.X + dx, world.Y + dy, world.Z + dz);
                }
            }
        }
        ShapedKnown& known = ShapedFor();
        if (const auto found = known.quads.find(key); found != known.quads.end()) {
            return found->second;
        }
        const QuadLook* quads =
            hub.ShapedQuadsAt(schematic, InternedBlock(look.id, look.data), world, look.ownState);
        if (known.epoch != 0) {
            if (known.quads.size() >= kMostShaped) {
                known.quads.clear();
            }
            known.quads.emplace(key, quads);
        }
        return quads;
    }

    struct KeyHash {
        size_t operator()(const std::array<uint32_t, 27>& key) const {
            uint64_t hash = 0x9E3779B97F4A7C15ull;
            for (const uint32_t v : key) {
                hash = (hash ^ v) * 0xFF51AFD7ED558CCDull;
                hash ^= hash >> 29;
            }
            return static_cast<size_t>(hash);
        }
    };
    struct ShapedKnown {
        std::weak_ptr<StatePalette> palette;
        size_t size = 0;
        uint64_t epoch = 0;  // 0: nothing kept
        bool hiddenShown = false;
        std::unordered_map<std::array<uint32_t, 27>, const QuadLook*, KeyHash> quads;
    };
    static constexpr size_t kMostShaped = 1 << 16;
    // This thread's neighbourhoods, for this model's palette and these looks.
    ShapedKnown& ShapedFor() {
        thread_local ShapedKnown known;
        const std::shared_ptr<StatePalette>& palette = schematic.SharedStates();
        const uint64_t epoch = hub.LooksEpoch();
        if (known.epoch != epoch || known.hiddenShown != HiddenBlocksShown() ||
            known.size != palette->Size() || known.palette.lock() != palette) {
            known.palette = palette;
            known.size = palette->Size();
            known.epoch = epoch;
            known.hiddenShown = HiddenBlocksShown();
            known.quads.clear();
        }
        return known;
    }

    // By entry of the model's palette: whether another entry has its classic view. Worked out once
    // a thread for each palette (held weakly: a palette made later at the same place is another).
    static const std::vector<bool>& SharedViews(const Schematic& schematic) {
        struct Known {
            std::weak_ptr<StatePalette> palette;
            size_t size = 0;
            std::vector<bool> shared;
        };
        thread_local Known known;
        const std::shared_ptr<StatePalette>& palette = schematic.SharedStates();
        if (known.palette.lock() == palette && known.size == palette->Size()) {
            return known.shared;
        }
        known = {palette, palette->Size(), std::vector<bool>(palette->Size(), false)};
        std::unordered_map<uint32_t, uint32_t> firstOf;
        for (uint32_t e = 0; e < palette->Size(); ++e) {
            const auto [at, made] = firstOf.try_emplace((*palette)[e].Value(), e);
            if (!made) {
                known.shared[e] = true;
                known.shared[at->second] = true;
            }
        }
        return known.shared;
    }

    // For the corner `corner` (box space) of a face across Box face k: the cells beside it and
    // diagonal to it in the layer the face looks into, as steps in the grid.
    static std::array<int, 3> Shutters(int k, const Point3f& corner) {
        // The corner's side of the block on each axis across the face (box y runs downwards).
        const int side[3] = {corner.X > 8 ? 1 : -1, corner.Y < 8 ? 1 : -1, corner.Z > 8 ? 1 : -1};
        int across[2];
        int n = 0;
        for (int axis = 0; axis < 3 && n < 2; ++axis) {
            if (kStep[k][axis] == 0) {
                across[n++] = axis;
            }
        }
        int first[3] = {kStep[k][0], kStep[k][1], kStep[k][2]};
        int second[3] = {kStep[k][0], kStep[k][1], kStep[k][2]};
        int diagonal[3] = {kStep[k][0], kStep[k][1], kStep[k][2]};
        first[across[0]] += side[across[0]];
        diagonal[across[0]] += side[across[0]];
        second[across[1]] += side[across[1]];
        diagonal[across[1]] += side[across[1]];
        auto gridStep = [](const int(&d)[3]) { return (d[1] * kSpan + d[2]) * kSpan + d[0]; };
        return {gridStep(first), gridStep(second), gridStep(diagonal)};
    }

    // Light at a corner from the cells that may shut it out (Shutters): both beside it shut it in.
    uint8_t CornerShade(int cell, const std::array<int, 3>& around) const {
        const bool a = (bits[cell + around[0]] & kShutsLight) != 0;
        const bool b = (bits[cell + around[1]] & kShutsLight) != 0;
        const int shut = a && b ? 3 : int(a) + int(b) + int((bits[cell + around[2]] & kShutsLight) != 0);
        return kLight[shut];
    }

    static int Opposite(int k) { return k < 4 ? (k + 2) % 4 : k ^ 1; }

    // A block drawn from its quads: those its position picks, each left out where the neighbour
    // across its cull side covers that side whole, its corners lit by the cells around them.
    void DrawQuads(IChunkRenderData& mesh, const QuadLook& quads, int cell, const Point3i& world, int x,
                   int y, int z) {
        float offset[3];
        Offset({x, y, z}, height, offset);
        for (const QuadPart& part : quads.parts) {
            if (part.alternatives.empty()) {
                continue;
            }
            const size_t pick = BlockStateDefinition::PickWeighted(part.weights, world.X, world.Y, world.Z);
            for (const LookQuad& quad : part.alternatives[pick]) {
                if (quad.cullSide >= 0 &&
                    (palette[values[cell + step[quad.cullSide]]].covers >> Opposite(quad.cullSide) & 1) !=
                        0) {
                    continue;
                }
                uint8_t shade[4];
                if (quad.lightSide >= 0) {
                    if (!quad.shuttersMade) {  // the same steps of the grid for every cell
                        quad.shuttersMade = true;
                        for (size_t c = 0; c < 4; ++c) {
                            quad.shutters[c] = Shutters(quad.lightSide, quad.face.corners[c]);
                        }
                    }
                    for (size_t c = 0; c < 4; ++c) {
                        shade[c] = CornerShade(cell, quad.shutters[c]);
                    }
                } else {
                    std::memcpy(shade, quad.face.shade, 4);
                }
                // Lit alike at every corner, it is kept as its look moved to the cell, as a cube's.
                if (shade[0] == shade[1] && shade[0] == shade[2] && shade[0] == shade[3]) {
                    if (quad.meshFill != fill) {
                        quad.meshFill = fill;
                        quad.meshLook = mesh.CubeLook(quad.texture, quad.face);
                    }
                    if (quad.meshLook) {
                        const int16_t at[3] = {static_cast<int16_t>(x), static_cast<int16_t>(height - y),
                                               static_cast<int16_t>(z)};
                        mesh.AddCubeFace(quad.meshLook, at, world, shade[0]);
                        continue;
                    }
                }
                FaceRecord record = quad.face;
                std::memcpy(record.shade, shade, 4);
                for (size_t c = 0; c < 4; ++c) {
                    const Point3f corner = record.corners[c];
                    record.corners[c] = {offset[0] + corner.X, offset[1] + corner.Y, offset[2] + corner.Z};
                }
                record.blockPosition[0] = world.X;
                record.blockPosition[1] = world.Y;
                record.blockPosition[2] = world.Z;
                mesh.AddFace(quad.texture, record);
            }
        }
    }

    void MakeFaces(Look& look) {
        look.made = true;
        for (int k = 0; k < 6; ++k) {
            const CubeFace& face = look.cube->Faces[k];
            if (!face.Present) {
                continue;
            }
            Box box(face.Texture);
            box.SetIndex(k, face.UV, face.Color);
            const Face made = box.MakeFace(k);
            FaceRecord& record = look.faces[k];
            for (size_t c = 0; c < 4; ++c) {
                record.corners[c] = made.Corners[c];
                record.texCoords[c][0] = made.TexCoords[c][0];
                record.texCoords[c][1] = made.TexCoords[c][1];
                record.shade[c] = made.Shade[c];
                look.shutters[k][c] = Shutters(k, made.Corners[c]);
            }
            record.color = made.Color;
            record.unshaded = made.Unshaded;
            look.textures[k] = made.Texture;
        }
    }

    void DrawCube(IChunkRenderData& mesh, Look& look, int cell, const Point3i& world, int x, int y, int z,
                  int opaqueAround) {
        if (!look.made) {
            MakeFaces(look);
        }
        const CubeShape& shape = *look.cube;
        float offset[3];
        Offset({x, y, z}, height, offset);
        for (int k = 0; k < 6; ++k) {
            if (!shape.Faces[k].Present) {
                continue;
            }
            // Hidden by an opaque cube, or by one of its own kind when it lets light through.
            if ((opaqueAround >> k & 1) != 0 ||
                (!shape.Opaque && palette[values[cell + step[k]]].id == look.id &&
                 values[cell + step[k]] != 0)) {
                continue;
            }
            // Lit alike at every corner, it is kept as its look moved to the cell (the most of
            // a build's faces: they merge without being looked at one by one).
            uint8_t shade[4];
            for (size_t c = 0; c < 4; ++c) {
                shade[c] =
                    shape.CornerLight ? CornerShade(cell, look.shutters[k][c]) : look.faces[k].shade[c];
            }
            if (shade[0] == shade[1] && shade[0] == shade[2] && shade[0] == shade[3]) {
                if (!look.cubeLooksMade[k]) {
                    look.cubeLooksMade[k] = true;
                    look.cubeLooks[k] = mesh.CubeLook(look.textures[k], look.faces[k]);
                }
                if (look.cubeLooks[k]) {
                    const int16_t at[3] = {static_cast<int16_t>(x), static_cast<int16_t>(height - y),
                                           static_cast<int16_t>(z)};
                    mesh.AddCubeFace(look.cubeLooks[k], at, world, shade[0]);
                    continue;
                }
            }
            FaceRecord record = look.faces[k];
            for (size_t c = 0; c < 4; ++c) {
                record.corners[c] = {offset[0] + record.corners[c].X, offset[1] + record.corners[c].Y,
                                     offset[2] + record.corners[c].Z};
                record.shade[c] = shade[c];
            }
            record.blockPosition[0] = world.X;
            record.blockPosition[1] = world.Y;
            record.blockPosition[2] = world.Z;
            mesh.AddFace(look.textures[k], record);
        }
    }
};

}  // namespace

namespace {

uint64_t FillBlockByBlock(Schematic& schematic, const Point3i& origin, const Point3i& size,
                          RendererBase& renderer, const CubeTable* cubes) {
    uint64_t drawn = 0;
    // Columns cover 16 x 16 footprints; a chunk is one column when it is aligned, as the
    // controller's are, and otherwise the blocks are fetched one by one.
    const bool aligned = origin.X % 16 == 0 && origin.Z % 16 == 0 && size.X <= 16 && size.Z <= 16 &&
                         origin.X >= 0 && origin.Z >= 0;
    const BlockColumn* column = nullptr;
    if (aligned && origin.X < schematic.Width && origin.Z < schematic.Length) {
        column = &schematic.GetBlockColumn(
            {static_cast<uint16_t>(origin.X / 16), static_cast<uint16_t>(origin.Z / 16)});
    }
    for (int y = 0; y < size.Y; ++y) {
        for (int z = 0; z < size.Z; ++z) {
            for (int x = 0; x < size.X; ++x) {
                const Point3i world{origin.X + x, origin.Y + y, origin.Z + z};
                const bool inside = world.X >= 0 && world.Y >= 0 && world.Z >= 0 &&
                                    world.X < schematic.Width && world.Y < schematic.Height &&
                                    world.Z < schematic.Length;
                if (!inside) {
                    continue;
                }
                const Block& block = column != nullptr ? column->At(x, world.Y, z)
                                                       : schematic.GetBlock(world.X, world.Y, world.Z);
                if (MeshedAsAir(block.ID)) {
                    continue;
                }
                if (cubes != nullptr && Enclosed(schematic, *cubes, world)) {
                    continue;  // nothing of it can be seen
                }
                renderer.PushState();
                renderer.SetBlockPosition(world);
                renderer.Translate(static_cast<float>(16 * x), static_cast<float>(16 * (size.Y - y)),
                                   static_cast<float>(16 * z));
                renderer.ExecuteRenderer(schematic, block, world);
                renderer.PopState();
                ++drawn;
            }
        }
    }
    return drawn;
}

}  // namespace

uint64_t FillChunk(Schematic& schematic, const Point3i& origin, const Point3i& size, RendererBase& renderer) {
    const CubeTable* cubes = renderer.Hub() != nullptr ? renderer.Hub()->Cubes() : nullptr;
    if (cubes != nullptr && cubes->Empty()) {
        cubes = nullptr;
    }
    // Aligned columns of schematics up to 256 high (whose cells the columns hold one for one) are
    // meshed natively, declared cubes and all.
    if (cubes != nullptr && renderer.Target() != nullptr && origin.X % 16 == 0 && origin.Z % 16 == 0 &&
        origin.X >= 0 && origin.Z >= 0 && origin.Y == 0 && size.X == 16 && size.Z == 16 &&
        size.Y == schematic.Height && schematic.Height <= 256) {
        NativeMesher mesher(schematic, *renderer.Hub(), *cubes, origin, size.Y);
        return mesher.Fill(renderer);
    }
    return FillBlockByBlock(schematic, origin, size, renderer, cubes);
}

uint64_t FillChunkBlockByBlock(Schematic& schematic, const Point3i& origin, const Point3i& size,
                               RendererBase& renderer) {
    const CubeTable* cubes = renderer.Hub() != nullptr ? renderer.Hub()->Cubes() : nullptr;
    return FillBlockByBlock(schematic, origin, size, renderer,
                            cubes != nullptr && !cubes->Empty() ? cubes : nullptr);
}

std::vector<CapFace> CutCap(Schematic& schematic, IRenderResources& resources, const Point3i& origin,
                            const Point3i& size, const Point3i& clipMin, const Point3i& clipMax,
                            bool liquids) {
    std::vector<CapFace> caps;
    const CubeTable* cubes = resources.Cubes();
    if (cubes == nullptr || cubes->Empty()) {
        return caps;
    }
    const int model[3] = {schematic.Width, schematic.Height, schematic.Length};
    const int low[3] = {clipMin.X, clipMin.Y, clipMin.Z};
    const int high[3] = {clipMax.X, clipMax.Y, clipMax.Z};
    // The chunk's cells within the clip box.
    const int from[3] = {std::max(origin.X, low[0]), std::max(origin.Y, low[1]), std::max(origin.Z, low[2])};
    const int to[3] = {std::min({origin.X + size.X, high[0], model[0]}),
                       std::min({origin.Y + size.Y, high[1], model[1]}),
                       std::min({origin.Z + size.Z, high[2], model[2]})};
    // Box faces by axis and side: x West / East, y Bottom / Top, z North / South.
    static constexpr int kFace[3][2] = {
        {Box::West, Box::East}, {Box::Bottom, Box::Top}, {Box::North, Box::South}};
    for (int axis = 0; axis < 3; ++axis) {
        for (int side = 0; side < 2; ++side) {
            // The layer just inside this side of the box, when the cut lies inside the schematic.
            const int layer = side == 0 ? low[axis] : high[axis] - 1;
            const int beyond = side == 0 ? low[axis] - 1 : high[axis];
            if (beyond < 0 || beyond >= model[axis] || layer < from[axis] || layer >= to[axis]) {
                continue;
            }
            const int k = kFace[axis][side];
            // The chunk's own edge (-x, +x, -z, +z), where its liquids close it for a finer neighbour.
            const int chunkSide = side == 0 ? (axis == 0 ? origin.X : origin.Z)
                                            : (axis == 0 ? origin.X + size.X : origin.Z + size.Z) - 1;
            const int8_t edge =
                liquids && axis != 1 && layer == chunkSide ? static_cast<int8_t>(2 * (axis / 2) + side) : -1;
            int first[3] = {from[0], from[1], from[2]}, last[3] = {to[0], to[1], to[2]};
            first[axis] = layer;
            last[axis] = layer + 1;
            int a[3];
            for (a[0] = first[0]; a[0] < last[0]; ++a[0]) {
                for (a[1] = first[1]; a[1] < last[1]; ++a[1]) {
                    for (a[2] = first[2]; a[2] < last[2]; ++a[2]) {
                        const Block& block = schematic.GetBlock(a[0], a[1], a[2]);
                        const CubeShape* native = block.ID != 0 ? resources.NativeCube(block) : nullptr;
                        int b[3] = {a[0], a[1], a[2]};
                        b[axis] = beyond;
                        const CubeShape* shape = nullptr;
                        int8_t capEdge = -1;
                        int height = 16;  // of the face: a liquid's surface lies lower
                        if (native != nullptr) {
                            shape =
                                &cubes->ShapeUnder(block, *native, schematic.GetBlock(a[0], a[1] + 1, a[2]));
                            if (!shape->Faces[k].Present ||
                                !CubeFaceHidden(*cubes, block, *shape,
                                                schematic.GetBlock(b[0], b[1], b[2]))) {
                                continue;  // none, or drawn in the build already
                            }
                        } else if (edge >= 0 && block.ID != 0) {
                            const IRenderResources::NativeLook liquid =
                                resources.LookOf(schematic, block, {a[0], a[1], a[2]});
                            if (liquid.liquidLook == nullptr || !liquid.liquidLook->Faces[k].Present ||
                                resources
                                        .LookOf(schematic, schematic.GetBlock(b[0], b[1], b[2]),
                                                {b[0], b[1], b[2]})
                                        .declaredLiquid != liquid.liquidGroup) {
                                continue;  // not a liquid, or its side is drawn already
                            }
                            shape = liquid.liquidLook;
                            capEdge = edge;
                            // As high as the mesher draws it: full under the same liquid or falling.
                            height = std::max(14 - 2 * (block.Data & 7), 2);
                            const Block& above = schematic.GetBlock(a[0], a[1] + 1, a[2]);
                            if ((block.Data & 8) != 0 ||
                                (above.ID != 0 &&
                                 resources.LookOf(schematic, above, {a[0], a[1] + 1, a[2]}).declaredLiquid ==
                                     liquid.liquidGroup)) {
                                height = 16;
                            }
                        } else {
                            continue;
                        }
                        const CubeFace& look = shape->Faces[k];
                        // A box as high as the face, standing on the cell's floor; its picture
                        // starts where the whole cube's would at that height.
                        Box box(look.Texture, {16, height, 16}, {0, 16 - height, 0});
                        box.SetIndex(k, {look.UV.X, look.UV.Y + 16 - height}, look.Color);
                        const Face face = box.MakeFace(k);
                        // Where the build put the block: its cell, y running down from the chunk's top.
                        const float cell[3] = {16.0f * (a[0] - origin.X),
                                               16.0f * (size.Y - (a[1] - origin.Y)),
                                               16.0f * (a[2] - origin.Z)};
                        CapFace cap;
                        cap.texture = look.Texture;
                        cap.edge = capEdge;
                        for (size_t c = 0; c < 4; ++c) {
                            cap.face.corners[c] = {face.Corners[c].X + cell[0], face.Corners[c].Y + cell[1],
                                                   face.Corners[c].Z + cell[2]};
                            cap.face.texCoords[c][0] = face.TexCoords[c][0];
                            cap.face.texCoords[c][1] = face.TexCoords[c][1];
                            cap.face.shade[c] = 255;
                        }
                        cap.face.color = face.Color;
                        cap.face.blockPosition[0] = a[0];
                        cap.face.blockPosition[1] = a[1];
                        cap.face.blockPosition[2] = a[2];
                        caps.push_back(cap);
                    }
                }
            }
        }
    }
    return caps;
}
