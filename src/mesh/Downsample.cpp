#include "mesh/Downsample.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "mesh/CubeTable.h"
#include "mesh/HiddenBlocks.h"
#include "world/Schematic.h"
#include "world/SchematicReaders.h"
#include "world/SideBySide.h"

namespace {

// A cell as one number: its entry of the model's StatePalette; 0 is air (of any kind).
using Key = uint32_t;

// The fluids (water and lava, still and flowing) have volume though no cube is declared for them.
bool IsFluid(int32_t id) {
    return id >= 8 && id <= 11;
}

class Classifier {
public:
    Classifier(const CubeTable* cubes, const StatePalette& states)
        : cubes(cubes != nullptr && !cubes->Empty() ? cubes : nullptr), states(states) {}

    // Whether the block fills its cell.
    bool HasVolume(Key key) const {
        const uint32_t value = states[key].Value();
        const auto id = static_cast<int32_t>(value >> 8);
        if (IsFluid(id)) {
            return true;
        }
        if (cubes == nullptr) {
            return true;  // nothing is known of shapes: every block counts alike
        }
        Block block;
        block.ID = id;
        block.Data = static_cast<uint8_t>(value & 0xff);
        return cubes->Find(block) != nullptr;
    }

private:
    const CubeTable* cubes;
    const StatePalette& states;
};

// Of `count` cells, the most common non-air one that has volume (or, with `volume` false, that has
// none); 0 when there is none.
Key MostCommon(const Key* keys, const bool* volume, int count, bool wanted) {
    Key best = 0;
    int bestCount = 0;
    for (int i = 0; i < count; ++i) {
        if (keys[i] == 0 || volume[i] != wanted) {
            continue;
        }
        // Counting starts at i, so the first occurrence of a key gets its full count and later
        // ones get less. With the strict comparison below, the earliest key wins a tie: for A, B,
        // B, A both reach 2 and A stays.
        int same = 0;
        for (int j = i; j < count; ++j) {
            same += keys[j] == keys[i] ? 1 : 0;
        }
        if (same > bestCount) {
            best = keys[i];
            bestCount = same;
        }
    }
    return best;
}

}  // namespace

std::unique_ptr<Schematic> Downsample(const Schematic& fine, const CubeTable* cubes,
                                      const std::atomic<bool>* cancel) {
    const int64_t width = fine.Width, height = fine.Height, length = fine.Length;
    ModelCells cells;
    cells.format = fine.Format();
    if (width <= 0 || height <= 0 || length <= 0) {
        return std::make_unique<Schematic>(std::move(cells));
    }
    cells.width = static_cast<int32_t>((width + 1) / 2);
    cells.height = static_cast<int32_t>((height + 1) / 2);
    cells.length = static_cast<int32_t>((length + 1) / 2);
    const CellStore& store = fine.Cells();
    const StatePalette& states = fine.States();
    cells.states = fine.SharedStates();
    // Each index of the cells' palette as the key of its entry: air of every kind is 0.
    const std::vector<uint32_t>& entries = store.Palette();
    std::vector<Key> keyOf(entries.size());
    for (size_t i = 0; i < keyOf.size(); ++i) {
        const uint32_t e = entries[i];
        keyOf[i] = e >= states.Size() || MeshedAsAir(states[e].id) ? 0 : static_cast<Key>(e);
    }
    CellSections& out = cells.sections;
    out.Reset(cells.width, cells.height, cells.length);
    // A value's index, made when it is first put (by one part at a time). A model of more distinct
    // blocks than a model can hold (only a hostile classic file has them) shows the last one that
    // had room instead.
    std::mutex internLock;
    CellSections::Index lastMade = 0;
    auto indexOfValue = [&](Key key) {
        std::lock_guard<std::mutex> hold(internLock);
        try {
            lastMade = out.Intern(key);
        } catch (const std::length_error&) {
        }
        return lastMade;
    };
    const Classifier classify(cubes, states);
    constexpr int kSide = CellStore::kSide, kHalf = kSide / 2;
    // The layers of fine sections from `fromY` to `toY`; false when `cancel` became true. Each part
    // puts cells of its own (CellSections lets them).
    auto downsampleLayers = [&](int64_t fromY, int64_t toY) {
        // The last block classified, which neighbours mostly repeat.
        Key lastKey = 0;
        bool lastVolume = false;
        auto hasVolume = [&](Key key) {
            if (key != lastKey) {
                lastKey = key;
                lastVolume = classify.HasVolume(key);
            }
            return lastVolume;
        };
        Key lastPut = 0;
        CellSections::Index lastIndex = 0;
        auto put = [&](int64_t x, int64_t y, int64_t z, Key chosen) {
            if (chosen != lastPut) {
                lastPut = chosen;
                lastIndex = indexOfValue(chosen);
            }
            out.Put(x, y, z, lastIndex);
        };
        // A fine section of 16 cells a side becomes 8 coarse ones a side: one of a single block
        // throughout is that block, others are read and chosen from cell by cell.
        Key fineCells[kSide][kSide][kSide];  // y, z, x
        for (int64_t sy = fromY; sy < toY; ++sy) {
            for (int64_t sz = 0; sz * kSide < length; ++sz) {
                if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) {
                    return false;
                }
                for (int64_t sx = 0; sx * kSide < width; ++sx) {
                    const int x0 = static_cast<int>(sx * kSide), y0 = static_cast<int>(sy * kSide),
                              z0 = static_cast<int>(sz * kSide);
                    const int64_t nx = std::min<int64_t>(kHalf, cells.width - sx * kHalf),
                                  ny = std::min<int64_t>(kHalf, cells.height - sy * kHalf),
                                  nz = std::min<int64_t>(kHalf, cells.length - sz * kHalf);
                    auto putAt = [&](int64_t x, int64_t y, int64_t z, Key chosen) {
                        put(sx * kHalf + x, sy * kHalf + y, sz * kHalf + z, chosen);
                    };
                    uint32_t sameValue = 0, same = 0;
                    if (store.UniformAt(x0, y0, z0, sameValue, &same)) {
                        if (!MeshedAsAir(static_cast<int32_t>(sameValue >> 8))) {
                            for (int64_t y = 0; y < ny; ++y) {
                                for (int64_t z = 0; z < nz; ++z) {
                                    for (int64_t x = 0; x < nx; ++x) {
                                        putAt(x, y, z, same);
                                    }
                                }
                            }
                        }
                        continue;
                    }
                    const int fx = static_cast<int>(std::min<int64_t>(kSide, width - x0));
                    for (int y = 0; y < kSide; ++y) {
                        for (int z = 0; z < kSide; ++z) {
                            Key* row = fineCells[y][z];
                            std::fill(row, row + kSide, 0);
                            if (y0 + y < height && z0 + z < length) {
                                store.ReadIndices(x0, y0 + y, z0 + z, fx, row);
                                for (int x = 0; x < fx; ++x) {
                                    row[x] = keyOf[row[x]];
                                }
                            }
                        }
                    }
                    for (int64_t y = 0; y < ny; ++y) {
                        for (int64_t z = 0; z < nz; ++z) {
                            for (int64_t x = 0; x < nx; ++x) {
                                // Upper four, then lower four, each in x, then z order.
                                Key keys[8];
                                int filled = 0;
                                for (int layer = 0; layer < 2; ++layer) {
                                    for (int dz = 0; dz < 2; ++dz) {
                                        for (int dx = 0; dx < 2; ++dx) {
                                            const Key key =
                                                fineCells[2 * y + 1 - layer][2 * z + dz][2 * x + dx];
                                            keys[4 * layer + 2 * dz + dx] = key;
                                            filled += key != 0 ? 1 : 0;
                                        }
                                    }
                                }
                                if (filled == 0) {
                                    continue;
                                }
                                if (filled == 8 &&
                                    std::all_of(keys + 1, keys + 8, [&](Key k) { return k == keys[0]; })) {
                                    putAt(x, y, z, keys[0]);  // eight of one block: it, however it is shaped
                                    continue;
                                }
                                bool volume[8];
                                for (int k = 0; k < 8; ++k) {
                                    volume[k] = keys[k] != 0 && hasVolume(keys[k]);
                                }
                                Key chosen = MostCommon(keys, volume, 4, true);
                                if (chosen == 0) {
                                    chosen = MostCommon(keys + 4, volume + 4, 4, true);
                                }
                                if (chosen == 0) {
                                    chosen = MostCommon(keys, volume, 4, false);
                                }
                                if (chosen == 0) {
                                    chosen = MostCommon(keys + 4, volume + 4, 4, false);
                                }
                                putAt(x, y, z, chosen);
                            }
                        }
                    }
                }
            }
        }
        return true;
    };
    // Side by side in layers of sections, as the model was loaded.
    const int64_t layers = (height + kSide - 1) / kSide;
    const int64_t parts = PartsFor(width * height * length, layers);
    std::vector<std::exception_ptr> failures(static_cast<size_t>(parts));
    std::atomic<bool> cancelled{false};
    SideBySide(parts, [&](int64_t part) {
        try {
            if (!downsampleLayers(layers * part / parts, layers * (part + 1) / parts)) {
                cancelled = true;
            }
        } catch (...) {
            failures[static_cast<size_t>(part)] = std::current_exception();
        }
    });
    for (const std::exception_ptr& failure : failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
    if (cancelled) {
        return nullptr;
    }
    return std::make_unique<Schematic>(std::move(cells));
}
