#include "mesh/TileMerge.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <tuple>
#include <utility>

namespace {

// What faces must share to merge: their plane, colour, light, and the texture coordinates of the
// corner at the low end of both in-plane axes with the steps along each (so the same tile, turned
// the same way).
struct Look {
    uint16_t layer;
    float plane;
    uint8_t color[4];
    uint8_t shade;
    float uv[2], stepU[2], stepV[2];

    auto Tie() const {
        return std::make_tuple(plane, color[0], color[1], color[2], color[3], shade, uv[0], uv[1], stepU[0],
                               stepU[1], stepV[0], stepV[1], layer);
    }
    bool operator<(const Look& o) const { return Tie() < o.Tie(); }
};

// Looks are alike when every field compares equal (so 0 and -0 are one, as for operator<): neither
// orders before the other, field by field.
bool SameLook(const Look& a, const Look& b) {
    const auto same = [](auto x, auto y) { return !(x < y) && !(y < x); };
    return same(a.plane, b.plane) && std::memcmp(a.color, b.color, 4) == 0 && a.shade == b.shade &&
           same(a.uv[0], b.uv[0]) && same(a.uv[1], b.uv[1]) && same(a.stepU[0], b.stepU[0]) &&
           same(a.stepU[1], b.stepU[1]) && same(a.stepV[0], b.stepV[0]) && same(a.stepV[1], b.stepV[1]) &&
           a.layer == b.layer;
}

uint64_t HashOf(const Look& look) {
    // The fields' values, with -0 made 0, so that looks that compare equal hash alike.
    const auto bits = [](float f) {
        f += 0.0f;
        uint32_t b;
        std::memcpy(&b, &f, 4);
        return uint64_t{b};
    };
    uint32_t color;
    std::memcpy(&color, look.color, 4);
    const uint64_t fields[] = {look.layer,          bits(look.plane),    color,
                               look.shade,          bits(look.uv[0]),    bits(look.uv[1]),
                               bits(look.stepU[0]), bits(look.stepU[1]), bits(look.stepV[0]),
                               bits(look.stepV[1])};
    uint64_t hash = 0x9E3779B97F4A7C15ull;
    for (const uint64_t field : fields) {
        hash = (hash ^ field) * 0xFF51AFD7ED558CCDull;
        hash ^= hash >> 32;
    }
    return hash;
}

struct LookEntry {
    uint64_t hash = 0;
    uint32_t look = 0;
    bool used = false;
};

// A face that can merge: its look, its cell in the plane, its tile, and which corner is at the
// high end of each in-plane axis.
struct Candidate {
    Look look;
    int cellU, cellV;
    uint8_t tile[2];
    bool highU[4], highV[4];
};

// Whether `face` is a whole block's face showing one whole tile of `grid` (fixing the grid when it
// is not yet), and if so what it merges by.
bool AsCandidate(const FaceRecord& face, int axis, TileGrid& grid, float mostTile, Candidate& out) {
    constexpr float kBlock = 16;
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
    if (face.unshaded || face.shade[0] != face.shade[1] || face.shade[0] != face.shade[2] ||
        face.shade[0] != face.shade[3]) {
        return false;
    }
    float minU = Along(face.corners[0], u), minV = Along(face.corners[0], v);
    for (const Point3f& p : face.corners) {
        minU = std::min(minU, Along(p, u));
        minV = std::min(minV, Along(p, v));
    }
    // Whole blocks: a sixteenth of each is exact, and whole.
    const float blockU = minU * (1 / kBlock), blockV = minV * (1 / kBlock);
    constexpr float kMostCell = 1 << 24;  // whole in a float; no infinity
    if (blockU != std::floor(blockU) || blockV != std::floor(blockV) || !(std::abs(blockU) < kMostCell) ||
        !(std::abs(blockV) < kMostCell)) {
        return false;
    }
    int low = -1, alongU = -1, alongV = -1, far = -1;
    for (int c = 0; c < 4; ++c) {
        const float du = Along(face.corners[c], u) - minU, dv = Along(face.corners[c], v) - minV;
        if ((du != 0 && du != kBlock) || (dv != 0 && dv != kBlock)) {
            return false;
        }
        out.highU[c] = du != 0;
        out.highV[c] = dv != 0;
        (du == 0 ? (dv == 0 ? low : alongV) : (dv == 0 ? alongU : far)) = c;
    }
    if (low < 0 || alongU < 0 || alongV < 0 || far < 0) {
        return false;  // two corners at one place
    }
    const float* t0 = face.texCoords[low];
    const float stepU[2] = {face.texCoords[alongU][0] - t0[0], face.texCoords[alongU][1] - t0[1]};
    const float stepV[2] = {face.texCoords[alongV][0] - t0[0], face.texCoords[alongV][1] - t0[1]};
    for (int k = 0; k < 2; ++k) {
        if (face.texCoords[far][k] != t0[k] + stepU[k] + stepV[k]) {
            return false;  // not a rectangle of the image
        }
    }
    // One step runs along the image's u, the other along its v.
    const bool straight = stepU[1] == 0 && stepV[0] == 0 && stepU[0] != 0 && stepV[1] != 0;
    const bool turned = stepU[0] == 0 && stepV[1] == 0 && stepU[1] != 0 && stepV[0] != 0;
    if (!straight && !turned) {
        return false;
    }
    const float width = std::abs(straight ? stepU[0] : stepV[0]);
    const float height = std::abs(straight ? stepV[1] : stepU[1]);
    // Small tiles only: a rectangle of kMostBlocks of them stays within what vertices hold.
    if (width > mostTile || height > mostTile) {
        return false;
    }
    if (grid.width == 0) {
        grid = {width, height};
    }
    if (width != grid.width || height != grid.height) {
        return false;
    }
    float tileOrigin[2] = {t0[0], t0[1]};
    for (int c = 0; c < 4; ++c) {
        tileOrigin[0] = std::min(tileOrigin[0], face.texCoords[c][0]);
        tileOrigin[1] = std::min(tileOrigin[1], face.texCoords[c][1]);
    }
    const float column = tileOrigin[0] / width, row = tileOrigin[1] / height;
    if (column != std::floor(column) || row != std::floor(row) || column < 0 || row < 0 ||
        column >= MergedFace::kFar || row >= MergedFace::kFar) {
        return false;
    }
    out.tile[0] = static_cast<uint8_t>(column);
    out.tile[1] = static_cast<uint8_t>(row);
    out.cellU = static_cast<int>(minU / kBlock);
    out.cellV = static_cast<int>(minV / kBlock);
    out.look.layer = face.layer;
    out.look.plane = Along(face.corners[0], axis);
    std::memcpy(out.look.color, &face.color, 4);
    out.look.shade = face.shade[0];
    for (int k = 0; k < 2; ++k) {
        out.look.uv[k] = t0[k];
        out.look.stepU[k] = stepU[k];
        out.look.stepV[k] = stepV[k];
    }
    return true;
}

// The faces of one look, `first` to `last` (indices in their recorded order, each in cell
// (cellU, cellV)), merged: cell by cell (v first: a row runs along u), each rectangle of free
// cells grown from its first cell along u, then row by row along v, up to kMostBlocks a side.
// The first face of a cell takes it; any other there is handed on as it is, and so is every face
// of a look scattered so far apart that a grid would cost too much. `plain(i)` hands face i on as
// it is, `record(i)` is a copy of it, `candidate(i)` how it merges (AsCandidate) with its cell.
template <class CellU, class CellV, class Plain, class Record, class CandidateOf>
void MergeLook(const uint32_t* first, const uint32_t* last, int u, int v, const CellU& cellU,
               const CellV& cellV, const Plain& plain, const Record& record, const CandidateOf& candidate,
               const MergeSink& emit) {
    constexpr float kBlock = 16;
    thread_local std::vector<int> at;      // per cell of the look's bounding box: its face, -1 for none
    thread_local std::vector<char> taken;  // per cell: merged into a rectangle already
    thread_local std::vector<uint32_t> apart;
    const auto byCell = [&](uint32_t a, uint32_t b) {
        return std::make_tuple(cellV(a), cellU(a), a) < std::make_tuple(cellV(b), cellU(b), b);
    };
    int minU = cellU(*first), maxU = minU, minV = cellV(*first), maxV = minV;
    for (const uint32_t* e = first; e != last; ++e) {
        minU = std::min(minU, cellU(*e));
        maxU = std::max(maxU, cellU(*e));
        minV = std::min(minV, cellV(*e));
        maxV = std::max(maxV, cellV(*e));
    }
    const auto count = static_cast<int64_t>(last - first);
    const int64_t width = int64_t{maxU} - minU + 1;
    const int64_t height = int64_t{maxV} - minV + 1;
    if (width * height > 64 * count + 4096) {
        // Faces a script scattered far apart: they stay as they are rather than cost a grid.
        apart.assign(first, last);
        std::sort(apart.begin(), apart.end(), byCell);
        for (const uint32_t e : apart) {
            plain(e);
        }
        return;
    }
    const auto cells = static_cast<size_t>(width * height);
    at.assign(cells, -1);
    taken.assign(cells, 0);
    const auto index = [&](int cu, int cv) {
        return static_cast<size_t>(cv - minV) * static_cast<size_t>(width) + static_cast<size_t>(cu - minU);
    };
    apart.clear();
    for (const uint32_t* e = first; e != last; ++e) {
        int& slot = at[index(cellU(*e), cellV(*e))];
        if (slot >= 0) {
            apart.push_back(*e);
        } else {
            slot = static_cast<int>(*e);
        }
    }
    std::sort(apart.begin(), apart.end(), byCell);
    for (const uint32_t e : apart) {
        plain(e);
    }
    const auto free = [&](int cu, int cv) {
        if (cu > maxU || cv > maxV) {
            return false;
        }
        const size_t i = index(cu, cv);
        return at[i] >= 0 && taken[i] == 0;
    };
    for (size_t cell = 0; cell < cells; ++cell) {
        if (at[cell] < 0 || taken[cell] != 0) {
            continue;
        }
        const auto i = static_cast<uint32_t>(at[cell]);
        const int cu = cellU(i), cv = cellV(i);
        int spanU = 1;
        while (spanU < kMostBlocks && free(cu + spanU, cv)) {
            ++spanU;
        }
        int spanV = 1;
        while (spanV < kMostBlocks) {
            bool rowFree = true;
            for (int du = 0; du < spanU && rowFree; ++du) {
                rowFree = free(cu + du, cv + spanV);
            }
            if (!rowFree) {
                break;
            }
            ++spanV;
        }
        if (spanU == 1 && spanV == 1) {
            taken[cell] = 1;
            plain(i);
            continue;
        }
        for (int dv = 0; dv < spanV; ++dv) {
            for (int du = 0; du < spanU; ++du) {
                taken[index(cu + du, cv + dv)] = 1;
            }
        }
        FaceRecord merged = record(i);
        const Candidate& c = candidate(i);
        uint8_t tile[4][2];
        for (int corner = 0; corner < 4; ++corner) {
            Point3f& p = merged.corners[corner];
            const float stepsU = c.highU[corner] ? static_cast<float>(spanU) : 0;
            const float stepsV = c.highV[corner] ? static_cast<float>(spanV) : 0;
            Along(p, u) = (static_cast<float>(cu) + stepsU) * kBlock;
            Along(p, v) = (static_cast<float>(cv) + stepsV) * kBlock;
            for (int t = 0; t < 2; ++t) {
                merged.texCoords[corner][t] =
                    c.look.uv[t] + stepsU * c.look.stepU[t] + stepsV * c.look.stepV[t];
            }
            tile[corner][0] = static_cast<uint8_t>(c.tile[0] + (c.highU[corner] ? MergedFace::kFar : 0));
            tile[corner][1] = static_cast<uint8_t>(c.tile[1] + (c.highV[corner] ? MergedFace::kFar : 0));
        }
        emit(merged, tile);
    }
}

}  // namespace

void MergeTiles(const std::vector<const FaceRecord*>& faces, int axis, TileGrid& grid, float mostTile,
                const MergeSink& emit) {
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
    struct Entry {
        Candidate c;
        const FaceRecord* face;
    };
    thread_local std::vector<Entry> entries;
    entries.clear();
    entries.reserve(faces.size());
    for (const FaceRecord* face : faces) {
        Entry& entry = entries.emplace_back();  // made in place: a candidate is not copied again
        entry.face = face;
        if (!AsCandidate(*face, axis, grid, mostTile, entry.c)) {
            entries.pop_back();
            emit(*face, kNoTiles);
        }
    }
    // By look, in the order of Look; within a look, faces keep their recorded order. The looks a
    // batch has (few) are found by their bytes in a small table, ranked once in the order of Look,
    // and the entries counted out by rank.
    thread_local std::vector<uint32_t> lookOf;  // by entry: its look's place in `looks`
    thread_local std::vector<uint32_t> byRank;  // the entries, look by look
    std::vector<uint32_t> rankStart;            // by rank: where its entries start in byRank
    {
        thread_local std::vector<LookEntry> table;
        std::vector<Look> looks;
        const size_t slots = std::bit_ceil(std::max<size_t>(64, 2 * entries.size()));
        table.assign(slots, LookEntry{});
        lookOf.resize(entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            const Look& look = entries[i].c.look;
            if (i > 0 && SameLook(look, entries[i - 1].c.look)) {
                lookOf[i] = lookOf[i - 1];
                continue;
            }
            const uint64_t hash = HashOf(look);
            size_t slot = hash & (slots - 1);
            while (table[slot].used &&
                   !(table[slot].hash == hash && SameLook(looks[table[slot].look], look))) {
                slot = (slot + 1) & (slots - 1);
            }
            if (!table[slot].used) {
                table[slot] = {hash, static_cast<uint32_t>(looks.size()), true};
                looks.push_back(look);
            }
            lookOf[i] = table[slot].look;
        }
        std::vector<uint32_t> order(looks.size()), rankOf(looks.size());
        for (uint32_t k = 0; k < order.size(); ++k) {
            order[k] = k;
        }
        std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return looks[a] < looks[b]; });
        for (uint32_t r = 0; r < order.size(); ++r) {
            rankOf[order[r]] = r;
        }
        rankStart.assign(looks.size() + 1, 0);
        for (size_t i = 0; i < entries.size(); ++i) {
            lookOf[i] = rankOf[lookOf[i]];
            ++rankStart[lookOf[i] + 1];
        }
        for (size_t r = 0; r < looks.size(); ++r) {
            rankStart[r + 1] += rankStart[r];
        }
        byRank.resize(entries.size());
        std::vector<uint32_t> next(rankStart.begin(), rankStart.end() - 1);
        for (size_t i = 0; i < entries.size(); ++i) {
            byRank[next[lookOf[i]]++] = static_cast<uint32_t>(i);
        }
    }
    for (size_t r = 0; r + 1 < rankStart.size(); ++r) {
        MergeLook(
            byRank.data() + rankStart[r], byRank.data() + rankStart[r + 1], u, v,
            [&](uint32_t i) { return entries[i].c.cellU; }, [&](uint32_t i) { return entries[i].c.cellV; },
            [&](uint32_t i) { emit(*entries[i].face, kNoTiles); },
            [&](uint32_t i) { return *entries[i].face; },
            [&](uint32_t i) -> const Candidate& { return entries[i].c; }, emit);
    }
}

std::vector<MergedFace> MergeTiles(const std::vector<const FaceRecord*>& faces, int axis, TileGrid& grid,
                                   float mostTile) {
    std::vector<MergedFace> out;
    out.reserve(faces.size());
    MergeTiles(faces, axis, grid, mostTile, [&](const FaceRecord& face, const uint8_t(&tile)[4][2]) {
        MergedFace& merged = out.emplace_back();
        merged.face = face;
        std::memcpy(merged.tile, tile, sizeof tile);
    });
    return out;
}

void MergeCubeFaces(const std::vector<CubeFaceRef>& faces, int axis, TileGrid& grid, float mostTile,
                    const MergeSink& emit) {
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
    // The faces by look, light and plane, the groups in the order of their first faces.
    struct Slot {
        const TextureBatch* batch = nullptr;
        uint32_t look = 0;
        uint32_t shadeAndPlane = 0;
        uint32_t group = 0;
    };
    thread_local std::vector<Slot> table;
    thread_local std::vector<uint32_t> groupOf;
    const size_t slots = std::bit_ceil(std::max<size_t>(64, 2 * faces.size()));
    table.assign(slots, Slot{});
    groupOf.resize(faces.size());
    std::vector<uint32_t> groupStart{0};
    for (size_t i = 0; i < faces.size(); ++i) {
        const CubeFaceRef& ref = faces[i];
        const uint32_t shadeAndPlane =
            uint32_t{ref.face->shade} << 16 | static_cast<uint16_t>(ref.face->offset[axis]);
        if (i > 0 && ref.batch == faces[i - 1].batch && ref.face->look == faces[i - 1].face->look &&
            ref.face->shade == faces[i - 1].face->shade &&
            ref.face->offset[axis] == faces[i - 1].face->offset[axis]) {
            groupOf[i] = groupOf[i - 1];
            ++groupStart[groupOf[i] + 1];
            continue;
        }
        const uint64_t hash = (reinterpret_cast<uintptr_t>(ref.batch) * 0x9E3779B97F4A7C15ull) ^
                              (uint64_t{ref.face->look} << 32 | shadeAndPlane) * 0xFF51AFD7ED558CCDull;
        size_t slot = (hash ^ hash >> 29) & (slots - 1);
        while (table[slot].batch != nullptr &&
               !(table[slot].batch == ref.batch && table[slot].look == ref.face->look &&
                 table[slot].shadeAndPlane == shadeAndPlane)) {
            slot = (slot + 1) & (slots - 1);
        }
        if (table[slot].batch == nullptr) {
            table[slot] = {ref.batch, ref.face->look, shadeAndPlane,
                           static_cast<uint32_t>(groupStart.size() - 1)};
            groupStart.push_back(0);
        }
        groupOf[i] = table[slot].group;
        ++groupStart[groupOf[i] + 1];
    }
    for (size_t g = 1; g < groupStart.size(); ++g) {
        groupStart[g] += groupStart[g - 1];
    }
    thread_local std::vector<uint32_t> byGroup;
    byGroup.resize(faces.size());
    {
        std::vector<uint32_t> next(groupStart.begin(), groupStart.end() - 1);
        for (size_t i = 0; i < faces.size(); ++i) {
            byGroup[next[groupOf[i]]++] = static_cast<uint32_t>(i);
        }
    }
    const auto record = [&](uint32_t i) { return faces[i].batch->CubeRecord(*faces[i].face); };
    for (size_t g = 0; g + 1 < groupStart.size(); ++g) {
        const uint32_t* const first = byGroup.data() + groupStart[g];
        const uint32_t* const last = byGroup.data() + groupStart[g + 1];
        Candidate c0;
        if (!AsCandidate(record(*first), axis, grid, mostTile, c0)) {
            for (const uint32_t* e = first; e != last; ++e) {
                emit(record(*e), kNoTiles);
            }
            continue;
        }
        // Every face of the group is its first moved by whole blocks: its cell moves alike, and
        // it merges as its first does.
        const int16_t* offset0 = faces[*first].face->offset;
        MergeLook(
            first, last, u, v, [&](uint32_t i) { return c0.cellU + (faces[i].face->offset[u] - offset0[u]); },
            [&](uint32_t i) { return c0.cellV + (faces[i].face->offset[v] - offset0[v]); },
            [&](uint32_t i) { emit(record(i), kNoTiles); }, record,
            [&](uint32_t) -> const Candidate& { return c0; }, emit);
    }
}
