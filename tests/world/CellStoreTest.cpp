/*
 * Checks the two stages a model's cells go through, against flat arrays that give the right
 * answer. One path hands whole arrays to a CellStore with Assign; the other interns states, puts
 * rows into a CellSections as a file reader does, and lets the store Adopt them. Both paths must
 * end in stores with the same cells, block count, stored sections and palette size, on one thread
 * and on four. The expected numbers of sections and bytes are part of the checks, because the
 * point of the store is that a section of a single value costs a table entry and no cells.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "world/CellSections.h"
#include "world/CellStore.h"

namespace {

// A model of width x height x length cells whose value at each cell `value` gives.
struct Model {
    int w, h, l;
    std::vector<uint8_t> low, high, data;

    // Calls `value` once a cell and splits the result into the three byte arrays that Assign
    // takes: bits 0 to 7 are the data value, bits 8 to 15 the low byte of the id and bits 16 to 23
    // its high byte. Id 4097 with data 0 is 0x100100, so high is 16, low is 1 and data is 0.
    Model(int w, int h, int l, const std::function<uint32_t(int, int, int)>& value) : w(w), h(h), l(l) {
        const size_t cells = size_t(w) * h * l;
        low.resize(cells);
        high.resize(cells);
        data.resize(cells);
        for (int y = 0; y < h; ++y) {
            for (int z = 0; z < l; ++z) {
                for (int x = 0; x < w; ++x) {
                    // Cells run along x first, then z, then y. In a 40 x 20 x 33 model, the cell x
                    // 2, y 1, z 3 is (1 * 33 + 3) * 40 + 2 = 1442.
                    const size_t i = (size_t(y) * l + z) * w + x;
                    const uint32_t v = value(x, y, z);
                    low[i] = uint8_t(v >> 8);
                    high[i] = uint8_t(v >> 16);
                    data[i] = uint8_t(v);
                }
            }
        }
    }
    uint32_t At(int x, int y, int z) const {
        const size_t i = (size_t(y) * l + z) * w + x;
        return uint32_t(high[i]) << 16 | uint32_t(low[i]) << 8 | data[i];
    }
};

// Every cell, its row reads and the count of blocks against the flat arrays; the same store on one
// thread and on four.
void ExpectSameCells(const Model& m, const CellStore& store) {
    int64_t blocks = 0;
    int wrong = 0;
    for (int y = 0; y < m.h; ++y) {
        for (int z = 0; z < m.l; ++z) {
            for (int x = 0; x < m.w; ++x) {
                // A value of 256 or more has an id other than 0. Air with data 5 has the value 5,
                // so it is a value of its own but not a block.
                blocks += m.At(x, y, z) >= 256 ? 1 : 0;
                wrong += store.ValueAt(x, y, z) != m.At(x, y, z) ? 1 : 0;
            }
            for (int x = 0; x < m.w; x += 16) {
                uint32_t row[16];
                // The last read of a row is cut to the model's width: 20 cells are read as 16 and
                // then 4.
                const int count = std::min(16, m.w - x);
                store.ReadRow(x, y, z, count, row);
                for (int i = 0; i < count; ++i) {
                    wrong += row[i] != m.At(x + i, y, z) ? 1 : 0;
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(store.Blocks(), blocks);
    // Whether a section holds an index, by a pass over its flags and by looking for the index alone.
    const size_t indices = std::min<size_t>(store.Palette().size(), 12);
    for (int y0 = 0; y0 < m.h; y0 += 16) {
        for (int z0 = 0; z0 < m.l; z0 += 16) {
            for (int x0 = 0; x0 < m.w; x0 += 16) {
                // The expected answer is built from IndexAt, one cell at a time, over the part of
                // the section that lies inside the model.
                std::vector<uint8_t> held(store.Palette().size(), 0);
                for (int y = y0; y < std::min(y0 + 16, m.h); ++y) {
                    for (int z = z0; z < std::min(z0 + 16, m.l); ++z) {
                        for (int x = x0; x < std::min(x0 + 16, m.w); ++x) {
                            held[store.IndexAt(x, y, z)] = 1;
                        }
                    }
                }
                for (uint32_t k = 0; k < indices; ++k) {
                    std::vector<uint8_t> flags(store.Palette().size(), 0);
                    flags[k] = 1;
                    // A stored section of a cuboid's edge keeps air beyond it.
                    const bool edge = x0 + 16 > m.w || y0 + 16 > m.h || z0 + 16 > m.l;
                    // Air can't be checked in a section that passes the model's edge: `held`
                    // covers the cells inside, while the section may report the air beyond them.
                    // At width 20 the section from x 16 reaches to 31, past the edge.
                    if (edge && k == 0) {
                        continue;
                    }
                    wrong += store.SectionHolds(x0, y0, z0, flags.data()) != (held[k] != 0) ? 1 : 0;
                    wrong += store.SectionHolds(x0, y0, z0, flags.data(), &k, 1) != (held[k] != 0) ? 1 : 0;
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

// Each case states what the store must cost as well as what it holds. The cases cover sections of
// a single value, models whose size is not a multiple of 16, and indices of one, two and four
// bytes a cell.
TEST(CellStore, KeepsEveryCellAndStoresOnlySectionsOfMoreThanOneValue) {
    constexpr uint32_t kStone = 1 << 8, kGrass = 2 << 8, kAirWithData = 5;
    struct Case {
        const char* name;
        int w, h, l;
        std::function<uint32_t(int, int, int)> value;
        size_t stored;     // sections that keep cells
        size_t cellBytes;  // a cell in them
        size_t palette;
    } cases[] = {
        {"all air", 40, 20, 33, [](int, int, int) { return 0u; }, 0, 1, 1},
        {"stone below, air above: whole sections of one value", 32, 32, 32,
         [](int, int y, int) { return y < 16 ? kStone : 0u; }, 0, 1, 2},
        {"a ground level inside a section", 32, 32, 32,
         [](int, int y, int) { return y < 10    ? kStone
                                      : y == 10 ? kGrass
                                                : 0u; }, 4, 1, 3},
        {"stone reaching past the edges is not one value (air beyond)", 20, 16, 16,
         [](int, int, int) { return kStone; }, 1, 1, 2},
        {"air of another data value, one cell", 16, 16, 16,
         [](int x, int y, int z) { return x == 3 && y == 4 && z == 5 ? kAirWithData : 0u; }, 1, 1, 2},
        {"300 values: two bytes a cell", 32, 16, 32,
         [](int x, int, int z) { return uint32_t((x * 32 + z) % 300 + 1) << 8 | 7; }, 4, 2, 301},
        {"high ids", 16, 17, 16, [](int x, int y, int) { return y == 16 ? uint32_t(4096 + x) << 8 : 0u; }, 1,
         1, 17},
        {"70,000 values: four bytes a cell", 64, 24, 64,
         [](int x, int y, int z) { return uint32_t((y * 64 + z) * 64 + x + 256); }, 32, 4, 98305},
        {"over two million cells: each part marks values in a bitmap", 160, 96, 144,
         [](int x, int y, int z) {
             // Sections from y 0 to 31 are all stone and those from y 48 up are all air. Just the
             // sections from y 32 to 47 mix values, 10 x 9 = 90 of them. The 8 palette entries are
             // air, stone, grass and id 37 with data 0 to 4.
             return y < 40                                 ? kStone
                    : y == 40                              ? kGrass
                    : y == 41 && (x * 7 + z * 3) % 97 == 0 ? uint32_t(37 << 8 | x % 5)
                                                           : 0u;
         },
         90, 1, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Model m(c.w, c.h, c.l, c.value);
        for (int threads : {1, 4}) {
            CellStore store;
            StatePalette states;
            store.Assign(m.w, m.h, m.l, m.low.data(), m.high.data(), m.data.data(), states, threads);
            ExpectSameCells(m, store);
            EXPECT_EQ(store.StoredSections(), c.stored);
            // Cells of the stored sections, plus four bytes for each section in the table. The
            // ground level case has 8 sections of which 4 are stored, so 4 * kSectionCells + 32
            // bytes.
            EXPECT_EQ(store.Bytes(),
                      c.stored * c.cellBytes * CellStore::kSectionCells + store.Sections() * 4);
            // Air has an entry even where no cell holds it, so 300 values make a palette of 301.
            EXPECT_EQ(store.Palette().size(), c.palette);
            EXPECT_EQ(store.Palette()[0], 0u);
            EXPECT_TRUE(std::is_sorted(store.Palette().begin(), store.Palette().end()));
        }
        // The same cells put into sections as a reader puts them, where sections can hold them
        // (air of any data is air there; at most 65,535 blocks), become the same store.
        if (c.palette > CellSections::kMaxValues || std::string(c.name).find("air of another") == 0) {
            continue;
        }
        for (int threads : {1, 4}) {
            CellSections built;
            StatePalette states;
            built.Reset(m.w, m.h, m.l);
            std::vector<CellSections::Index> row(size_t(m.w));
            for (int y = 0; y < m.h; ++y) {
                for (int z = 0; z < m.l; ++z) {
                    for (int x = 0; x < m.w; ++x) {
                        const uint32_t v = m.At(x, y, z);
                        // A value goes through two tables: its id and data become a state, and the
                        // state becomes the index that the sections keep.
                        row[size_t(x)] = built.Intern(states.InternClassic(int32_t(v >> 8), uint8_t(v)));
                    }
                    built.PutRow(0, y, z, row.data(), m.w, false);
                }
            }
            CellStore store;
            store.Adopt(built, states, threads);
            ExpectSameCells(m, store);
            EXPECT_EQ(store.StoredSections(), c.stored);
            EXPECT_EQ(store.Palette().size(), c.palette);
            EXPECT_TRUE(std::is_sorted(store.Palette().begin(), store.Palette().end()));
            EXPECT_EQ(built.Bytes(), built.SectionCount() * CellSections::kTableBytes);  // let go of
        }
    }
}

// Sections are made only where a block is put: air costs a table entry a section, and air put
// with `keepBelow` leaves what an earlier region put.
TEST(CellSections, CostFollowsWhatIsPut) {
    CellSections built;
    StatePalette states;
    // One layer of 256 x 256 sections, large enough that any section made for air would show in
    // Bytes.
    built.Reset(4096, 16, 4096);
    EXPECT_EQ(built.SectionCount(), 256u * 256u);
    const CellSections::Index stone = built.Intern(states.Intern("minecraft:stone")),
                              grass = built.Intern(states.Intern("grass_block"));
    EXPECT_EQ(built.Intern(states.InternClassic(0, 7)), 0);  // air of any data
    EXPECT_EQ(built.Intern(states.Intern("stone")), stone);
    const std::vector<CellSections::Index> air(4096, 0);
    for (int z = 0; z < 16; ++z) {
        // Each row crosses 256 sections and puts nothing but air, so the byte count checked below
        // must still be that of the table alone.
        built.PutRow(0, 3, z, air.data(), 4096, false);
    }
    built.Put(4095, 15, 4095, 0);
    EXPECT_EQ(built.Bytes(), built.SectionCount() * CellSections::kTableBytes);
    built.Put(17, 2, 33, stone);
    EXPECT_EQ(built.Bytes(), built.SectionCount() * CellSections::kTableBytes + CellSections::kSectionBytes);
    // Air between two blocks, put over the stone at x 17. With `keepBelow` the stone stays; the
    // same row put again without it clears the cell, which leaves the two grass blocks counted
    // below.
    const CellSections::Index over[3] = {grass, 0, grass};
    built.PutRow(16, 2, 33, over, 3, true);
    EXPECT_EQ(built.At(16, 2, 33), grass);
    EXPECT_EQ(built.At(17, 2, 33), stone);  // kept below the air
    EXPECT_EQ(built.At(18, 2, 33), grass);
    built.PutRow(16, 2, 33, over, 3, false);
    EXPECT_EQ(built.At(17, 2, 33), 0);

    CellStore store;
    store.Adopt(built, states);
    EXPECT_EQ(store.Blocks(), 2);
    EXPECT_EQ(store.StoredSections(), 1u);
    // The blocks lie at z 33, yet the column asked for at z 32 is not air: the answer is for the
    // whole 16 x 16 column of sections, not for one column of cells.
    EXPECT_FALSE(store.ColumnIsAir(16, 32));
    EXPECT_TRUE(store.ColumnIsAir(0, 0));
    EXPECT_TRUE(store.ColumnIsAir(4080, 4080));
}

TEST(CellStore, AnEmptyCuboidHoldsNothing) {
    CellStore store;
    StatePalette states;
    // With a width of 0 there are no cells to read, so the arrays may be null.
    store.Assign(0, 5, 5, nullptr, nullptr, nullptr, states);
    EXPECT_EQ(store.Sections(), 0u);
    EXPECT_EQ(store.Blocks(), 0);
    EXPECT_EQ(store.Bytes(), 0u);
}

}  // namespace
