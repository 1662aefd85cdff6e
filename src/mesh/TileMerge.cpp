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

}  // namespace

std::vector<MergedFace> MergeTiles(const std::vector<const FaceRecord*>& faces, int axis, TileGrid& grid,
                                   float mostTile) {
    constexpr float kBlock = 16;
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
    std::vector<MergedFace> out;
    out.reserve(faces.size());
    struct Entry {
        Candidate c;
        const FaceRecord* face;
    };
    std::vector<Entry> entries;
    entries.reserve(faces.size());
    for (const FaceRecord* face : faces) {
        Entry& entry = entries.emplace_back();  // made in place: a candidate is not copied again
        entry.face = face;
        if (!AsCandidate(*face, axis, grid, mostTile, entry.c)) {
            entries.pop_back();
            out.push_back({*face});
        }
    }
    // By look, then by cell (v first: a row runs along u); faces in one cell keep their order.
    // The looks a batch has (few) are found by their bytes in a small table, ranked once in the
    // order of Look, and the entries sorted by one key of rank and cell.
    // By entry: its look's place in `looks`, then (once sorted) its look's rank.
    thread_local std::vector<uint32_t> lookOf;
    std::vector<uint32_t> sortedOrder;  // entries by rank of look, then cell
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
        // Cells lie within a chunk's reach of its corner (a script draws at most a block or two
        // beyond its cell): 21 bits each with room to spare, the rank above them.
        struct Key {
            uint64_t key;
            uint32_t index;
        };
        std::vector<Key> keys(entries.size());
        constexpr int64_t kBias = int64_t{1} << 20;
        bool packed = looks.size() < (size_t{1} << 22);
        for (size_t i = 0; i < entries.size(); ++i) {
            const int64_t v = entries[i].c.cellV + kBias, u = entries[i].c.cellU + kBias;
            packed = packed && v >= 0 && v < 2 * kBias && u >= 0 && u < 2 * kBias;
            keys[i] = {(uint64_t{rankOf[lookOf[i]]} << 42) | (static_cast<uint64_t>(v) << 21) |
                           static_cast<uint64_t>(u),
                       static_cast<uint32_t>(i)};
        }
        if (packed) {
            std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
                return a.key != b.key ? a.key < b.key : a.index < b.index;
            });
        } else {
            std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
                const Entry& x = entries[a.index];
                const Entry& y = entries[b.index];
                return std::make_tuple(rankOf[lookOf[a.index]], x.c.cellV, x.c.cellU, a.index) <
                       std::make_tuple(rankOf[lookOf[b.index]], y.c.cellV, y.c.cellU, b.index);
            });
        }
        order.resize(keys.size());
        std::vector<uint32_t> sortedLooks(keys.size());
        for (size_t i = 0; i < keys.size(); ++i) {
            order[i] = keys[i].index;
            sortedLooks[i] = rankOf[lookOf[keys[i].index]];
        }
        lookOf.swap(sortedLooks);
        sortedOrder.swap(order);
    }
    // The entries in sorted order, read in place.
    const auto entry = [&](size_t k) -> const Entry& { return entries[sortedOrder[k]]; };
    std::vector<int> at;      // per cell of a look's bounding box: its entry, -1 for none
    std::vector<char> taken;  // per cell: merged into a rectangle already
    for (size_t begin = 0; begin < sortedOrder.size();) {
        size_t end = begin + 1;
        while (end < sortedOrder.size() && lookOf[end] == lookOf[begin]) {
            ++end;
        }
        int minU = entry(begin).c.cellU, maxU = minU;
        const int minV = entry(begin).c.cellV, maxV = entry(end - 1).c.cellV;
        for (size_t k = begin; k < end; ++k) {
            minU = std::min(minU, entry(k).c.cellU);
            maxU = std::max(maxU, entry(k).c.cellU);
        }
        const int width = maxU - minU + 1;
        const size_t cells = static_cast<size_t>(width) * static_cast<size_t>(maxV - minV + 1);
        if (cells > 64 * (end - begin) + 4096) {
            // Faces a script scattered far apart: they stay as they are rather than cost a grid.
            for (size_t k = begin; k < end; ++k) {
                out.push_back({*entry(k).face});
            }
            begin = end;
            continue;
        }
        at.assign(cells, -1);
        taken.assign(cells, 0);
        const auto index = [&](int cellU, int cellV) {
            return static_cast<size_t>(cellV - minV) * static_cast<size_t>(width) +
                   static_cast<size_t>(cellU - minU);
        };
        for (size_t k = begin; k < end; ++k) {
            int& slot = at[index(entry(k).c.cellU, entry(k).c.cellV)];
            if (slot >= 0) {
                out.push_back({*entry(k).face});  // a second face in a cell already taken
            } else {
                slot = static_cast<int>(k);
            }
        }
        const auto free = [&](int cellU, int cellV) {
            if (cellU > maxU || cellV > maxV) {
                return false;
            }
            const size_t i = index(cellU, cellV);
            return at[i] >= 0 && taken[i] == 0;
        };
        for (size_t k = begin; k < end; ++k) {
            const Candidate& c = entry(k).c;
            const size_t first = index(c.cellU, c.cellV);
            if (at[first] != static_cast<int>(k) || taken[first] != 0) {
                continue;
            }
            int spanU = 1;
            while (spanU < kMostBlocks && free(c.cellU + spanU, c.cellV)) {
                ++spanU;
            }
            int spanV = 1;
            while (spanV < kMostBlocks) {
                bool rowFree = true;
                for (int du = 0; du < spanU && rowFree; ++du) {
                    rowFree = free(c.cellU + du, c.cellV + spanV);
                }
                if (!rowFree) {
                    break;
                }
                ++spanV;
            }
            for (int dv = 0; dv < spanV; ++dv) {
                for (int du = 0; du < spanU; ++du) {
                    taken[index(c.cellU + du, c.cellV + dv)] = 1;
                }
            }
            MergedFace merged{*entry(k).face};
            if (spanU > 1 || spanV > 1) {
                const Look& look = c.look;
                for (int corner = 0; corner < 4; ++corner) {
                    Point3f& p = merged.face.corners[corner];
                    const float stepsU = c.highU[corner] ? static_cast<float>(spanU) : 0;
                    const float stepsV = c.highV[corner] ? static_cast<float>(spanV) : 0;
                    Along(p, u) = (static_cast<float>(c.cellU) + stepsU) * kBlock;
                    Along(p, v) = (static_cast<float>(c.cellV) + stepsV) * kBlock;
                    for (int t = 0; t < 2; ++t) {
                        merged.face.texCoords[corner][t] =
                            look.uv[t] + stepsU * look.stepU[t] + stepsV * look.stepV[t];
                    }
                    merged.tile[corner][0] =
                        static_cast<uint8_t>(c.tile[0] + (c.highU[corner] ? MergedFace::kFar : 0));
                    merged.tile[corner][1] =
                        static_cast<uint8_t>(c.tile[1] + (c.highV[corner] ? MergedFace::kFar : 0));
                }
            }
            out.push_back(merged);
        }
        begin = end;
    }
    return out;
}
