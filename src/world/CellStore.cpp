#include "world/CellStore.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "world/CellSections.h"
#include "world/SideBySide.h"

namespace {

// Values are id << 8 | data with ids below 65,536.
constexpr size_t kValueBits = 24;

uint32_t CellValue(const uint8_t* low, const uint8_t* high, const uint8_t* data, size_t i) {
    const uint32_t id = low[i] | (high != nullptr ? uint32_t{high[i]} << 8 : 0u);
    return id << 8 | data[i];
}

// Whether the 16 bytes from `p` on are all `byte`.
bool AllBytes(const uint8_t* p, uint8_t byte) {
    uint8_t run[16];
    std::memset(run, byte, sizeof run);
    return std::memcmp(p, run, sizeof run) == 0;
}

// The values a part of the model holds: a bit for every possible value where the model is large
// enough to pay for 2 MB of them, else a list kept short by sorting out repeats now and then.
class SeenValues {
public:
    explicit SeenValues(bool dense) : dense(dense) {
        if (dense) {
            bits.assign((size_t{1} << kValueBits) / 64, 0);
        }
    }
    void Mark(uint32_t value) {
        if (dense) {
            bits[value >> 6] |= uint64_t{1} << (value & 63);
            return;
        }
        list.push_back(value);
        if (list.size() >= limit) {
            Compact();
            limit = std::max(limit, 2 * list.size());
        }
    }
    // Adds the values to `into` and lets go of them.
    void MoveInto(std::vector<uint32_t>& into) {
        for (size_t w = 0; w < bits.size(); ++w) {
            for (uint64_t word = bits[w]; word != 0; word &= word - 1) {
                into.push_back(static_cast<uint32_t>(w * 64 + static_cast<size_t>(__builtin_ctzll(word))));
            }
        }
        Compact();
        into.insert(into.end(), list.begin(), list.end());
        std::vector<uint64_t>().swap(bits);
        std::vector<uint32_t>().swap(list);
    }

    // Models of fewer cells keep a list.
    static constexpr int64_t kDenseCells = int64_t{1} << 21;

private:
    void Compact() {
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
    }

    bool dense;
    std::vector<uint64_t> bits;
    std::vector<uint32_t> list;
    size_t limit = 1024;
};

}  // namespace

void CellStore::Assign(int32_t newWidth, int32_t newHeight, int32_t newLength, const uint8_t* low,
                       const uint8_t* high, const uint8_t* data, StatePalette& states, int threads) {
    *this = CellStore();
    if (newWidth <= 0 || newHeight <= 0 || newLength <= 0) {
        return;
    }
    width = newWidth;
    height = newHeight;
    length = newLength;
    sectionsX = (width + kSide - 1) / kSide;
    sectionsY = (height + kSide - 1) / kSide;
    sectionsZ = (length + kSide - 1) / kSide;
    const size_t rows = static_cast<size_t>(sectionsY) * static_cast<size_t>(sectionsZ);
    const size_t count = rows * static_cast<size_t>(sectionsX);
    sections = ZeroTable<uint32_t>(count);
    const int64_t volume = int64_t{width} * height * length;
    const int64_t parts = threads > 0 ? std::min<int64_t>(threads, static_cast<int64_t>(rows))
                                      : PartsFor(volume, static_cast<int64_t>(rows));

    auto flatIndex = [&](int x, int y, int z) {
        return (static_cast<size_t>(y) * static_cast<size_t>(length) + static_cast<size_t>(z)) *
                   static_cast<size_t>(width) +
               static_cast<size_t>(x);
    };
    // Rows of sections (a y and z of sections, every x) are shared out among the parts; each row
    // is read line by line of the flat arrays.
    auto rowsOf = [&](int64_t part, size_t& from, size_t& to) {
        from = rows * static_cast<size_t>(part) / static_cast<size_t>(parts);
        to = rows * static_cast<size_t>(part + 1) / static_cast<size_t>(parts);
    };
    // A row's first cell on y and z, and how many of its 16 levels and lines lie in the cuboid.
    struct RowSpan {
        int y0, z0, ny, nz;
    };
    auto spanOf = [&](size_t row) {
        const int y0 = static_cast<int>(row / static_cast<size_t>(sectionsZ)) * kSide;
        const int z0 = static_cast<int>(row % static_cast<size_t>(sectionsZ)) * kSide;
        return RowSpan{y0, z0, std::min(kSide, height - y0), std::min(kSide, length - z0)};
    };

    // First pass: the values each part sees, which sections are one value (kept as the value for
    // now), and the blocks.
    std::vector<SeenValues> seen;
    seen.reserve(static_cast<size_t>(parts));
    for (int64_t part = 0; part < parts; ++part) {
        seen.emplace_back(volume >= SeenValues::kDenseCells);
    }
    std::vector<int64_t> blocksOf(static_cast<size_t>(parts), 0);
    std::vector<uint32_t> uniformValue(count, 0);
    std::vector<uint32_t> uniform(count, 0);
    SideBySide(parts, [&](int64_t part) {
        SeenValues& seenHere = seen[static_cast<size_t>(part)];
        const uint8_t* const lowCells = low;
        const uint8_t* const highCells = high;
        const uint8_t* const dataCells = data;
        int64_t found = 0;
        size_t from = 0, to = 0;
        rowsOf(part, from, to);
        for (size_t row = from; row < to; ++row) {
            const auto [y0, z0, ny, nz] = spanOf(row);
            uint32_t* firsts = uniformValue.data() + row * static_cast<size_t>(sectionsX);
            uint32_t* same = uniform.data() + row * static_cast<size_t>(sectionsX);
            for (int sx = 0; sx < sectionsX; ++sx) {
                firsts[sx] = CellValue(low, high, data, flatIndex(sx * kSide, y0, z0));
                seenHere.Mark(firsts[sx]);
                same[sx] = 1;
            }
            uint32_t last = ~0u;
            for (int y = y0; y < y0 + ny; ++y) {
                for (int z = z0; z < z0 + nz; ++z) {
                    const size_t line = flatIndex(0, y, z);
                    for (int sx = 0; sx < sectionsX; ++sx) {
                        const int x0 = sx * kSide;
                        const int nx = std::min(kSide, width - x0);
                        const size_t at = line + static_cast<size_t>(x0);
                        // Mostly a run of one value: 16 bytes of each array at once.
                        const uint32_t first = firsts[sx];
                        const uint32_t start = CellValue(lowCells, highCells, dataCells, at);
                        if (nx == kSide && AllBytes(lowCells + at, static_cast<uint8_t>(start >> 8)) &&
                            AllBytes(dataCells + at, static_cast<uint8_t>(start)) &&
                            (highCells == nullptr ||
                             AllBytes(highCells + at, static_cast<uint8_t>(start >> 16)))) {
                            found += start >= 256 ? kSide : 0;
                            if (start != last) {
                                last = start;
                                seenHere.Mark(start);
                            }
                            same[sx] &= start == first ? 1 : 0;
                            continue;
                        }
                        uint32_t sameHere = same[sx];
                        for (int x = 0; x < nx; ++x) {
                            const uint32_t value =
                                CellValue(lowCells, highCells, dataCells, at + static_cast<size_t>(x));
                            found += value >= 256 ? 1 : 0;
                            if (value != last) {
                                last = value;
                                seenHere.Mark(value);
                            }
                            sameHere &= value == first ? 1 : 0;
                        }
                        same[sx] = sameHere;
                    }
                }
            }
            // A section reaching past the cuboid has air there.
            for (int sx = 0; sx < sectionsX; ++sx) {
                const bool whole = ny == kSide && nz == kSide && (sx + 1) * kSide <= width;
                same[sx] = same[sx] != 0 && (whole || firsts[sx] == 0) ? 1 : 0;
            }
        }
        blocksOf[static_cast<size_t>(part)] = found;
    });

    // The palette, ascending, with air first whether or not a cell holds it.
    palette.assign(1, 0);
    for (SeenValues& part : seen) {
        part.MoveInto(palette);
    }
    std::sort(palette.begin(), palette.end());
    palette.erase(std::unique(palette.begin(), palette.end()), palette.end());
    // A cell's palette index: from a table of every value up to the largest where that takes no
    // more than four bytes a cell, else by a search of the palette (a small model of high ids).
    const uint32_t* const sorted = palette.data();
    const size_t distinct = palette.size();
    auto search = [sorted, distinct](uint32_t value) {
        return static_cast<uint32_t>(std::lower_bound(sorted, sorted + distinct, value) - sorted);
    };
    std::vector<uint32_t> indexOf;
    if (static_cast<int64_t>(palette.back()) < volume) {
        indexOf.assign(static_cast<size_t>(palette.back()) + 1, 0);
        for (size_t i = 0; i < distinct; ++i) {
            indexOf[palette[i]] = static_cast<uint32_t>(i);
        }
    }
    cellBytes = palette.size() <= 256 ? 1 : palette.size() <= 65536 ? 2 : 4;
    for (int64_t found : blocksOf) {
        blocks += found;
    }

    // The sections' table, then the cells of those that keep them.
    uint32_t stored = 0;
    for (size_t section = 0; section < count; ++section) {
        sections[section] = uniform[section] != 0 ? search(uniformValue[section]) : kStored | stored++;
    }
    std::vector<uint32_t>().swap(uniformValue);
    cells.assign(static_cast<size_t>(stored) * kSectionCells * static_cast<size_t>(cellBytes), 0);
    // Each kind of cell in a loop of its own, with what it reads in locals (stores of bytes may
    // alias anything, so members and captures would be read again at every cell).
    auto fill = [&](auto cellType, auto indexOfValue, int64_t part) {
        using Cell = decltype(cellType);
        const uint8_t* const lowCells = low;
        const uint8_t* const highCells = high;
        const uint8_t* const dataCells = data;
        const uint32_t* const table = sections.Data();
        const uint32_t* const kept = uniform.data();
        uint8_t* const out = cells.data();
        const int across = sectionsX, w = width;
        size_t from = 0, to = 0;
        rowsOf(part, from, to);
        for (size_t row = from; row < to; ++row) {
            const auto [y0, z0, ny, nz] = spanOf(row);
            for (int y = 0; y < ny; ++y) {
                for (int z = 0; z < nz; ++z) {
                    const size_t line = flatIndex(0, y0 + y, z0 + z);
                    for (int sx = 0; sx < across; ++sx) {
                        const size_t section = row * static_cast<size_t>(across) + static_cast<size_t>(sx);
                        if (kept[section] != 0) {
                            continue;
                        }
                        const size_t first = static_cast<size_t>(table[section] & ~kStored) * kSectionCells +
                                             static_cast<size_t>((y << 8) | (z << 4));
                        const int nx = std::min(kSide, w - sx * kSide);
                        const size_t at = line + static_cast<size_t>(sx * kSide);
                        Cell row16[kSide];
                        for (int x = 0; x < nx; ++x) {
                            const size_t i = at + static_cast<size_t>(x);
                            const uint32_t id =
                                lowCells[i] | (highCells != nullptr ? uint32_t{highCells[i]} << 8 : 0u);
                            row16[x] = static_cast<Cell>(indexOfValue(id << 8 | dataCells[i]));
                        }
                        std::memcpy(out + first * sizeof(Cell), row16,
                                    static_cast<size_t>(nx) * sizeof(Cell));
                    }
                }
            }
        }
    };
    auto fillWith = [&](auto indexOfValue, int64_t part) {
        if (cellBytes == 1) {
            fill(uint8_t{}, indexOfValue, part);
        } else if (cellBytes == 2) {
            fill(uint16_t{}, indexOfValue, part);
        } else {
            fill(uint32_t{}, indexOfValue, part);
        }
    };
    SideBySide(parts, [&](int64_t part) {
        if (indexOf.empty()) {
            fillWith(search, part);
        } else {
            fillWith([table = indexOf.data()](uint32_t value) { return table[value]; }, part);
        }
    });
    // The classic values become the model's states; each keeps its value as its view.
    values = palette;
    for (uint32_t& value : palette) {
        value = states.InternClassic(static_cast<int32_t>(value >> 8), static_cast<uint8_t>(value & 0xff));
    }
}

void CellStore::Adopt(CellSections& built, const StatePalette& states, int threads) {
    *this = CellStore();
    if (!built.Sized() || built.Width() <= 0 || built.Height() <= 0 || built.Length() <= 0) {
        return;
    }
    width = built.Width();
    height = built.Height();
    length = built.Length();
    sectionsX = built.SectionsX();
    sectionsY = built.SectionsY();
    sectionsZ = built.SectionsZ();
    const size_t count = built.SectionCount();
    const std::vector<uint32_t>& entries = built.Values();
    const size_t distinct = entries.size();
    // Per builder index, whether its cells hold a block (air of any kind holds none).
    std::vector<uint8_t> solid(distinct, 0);
    for (size_t i = 0; i < distinct; ++i) {
        solid[i] = states[entries[i]].id != 0 ? 1 : 0;
    }

    // First pass, over the sections made: the indices each part sees, and which sections are one
    // index throughout (kept as the builder's index for now, kStored for the others).
    std::vector<uint32_t> made;
    for (size_t i = 0; i < count; ++i) {
        if (built.Section(i) != nullptr) {
            made.push_back(static_cast<uint32_t>(i));
        }
    }
    sections = ZeroTable<uint32_t>(count);
    const int64_t parts =
        threads > 0 ? std::max<int64_t>(1, std::min<int64_t>(threads, static_cast<int64_t>(made.size())))
                    : PartsFor(static_cast<int64_t>(made.size() * kSectionCells),
                               static_cast<int64_t>(std::max<size_t>(made.size(), 1)));
    auto partOf = [&](int64_t part, size_t& from, size_t& to) {
        from = made.size() * static_cast<size_t>(part) / static_cast<size_t>(parts);
        to = made.size() * static_cast<size_t>(part + 1) / static_cast<size_t>(parts);
    };
    std::vector<std::vector<uint8_t>> seen(static_cast<size_t>(parts));
    std::vector<int64_t> blocksOf(static_cast<size_t>(parts), 0);
    SideBySide(parts, [&](int64_t part) {
        std::vector<uint8_t>& used = seen[static_cast<size_t>(part)];
        used.assign(distinct, 0);
        int64_t found = 0;
        size_t from = 0, to = 0;
        partOf(part, from, to);
        for (size_t m = from; m < to; ++m) {
            const CellSections::Index* cells = built.Section(made[m]);
            const CellSections::Index first = cells[0];
            bool same = true;
            CellSections::Index last = first;
            used[first] = 1;
            for (size_t c = 0; c < kSectionCells; ++c) {
                const CellSections::Index index = cells[c];
                found += solid[index];
                if (index != last) {
                    last = index;
                    used[index] = 1;
                    same = false;
                }
            }
            sections[made[m]] = same ? first : kStored;  // the builder's index, for now
        }
        blocksOf[static_cast<size_t>(part)] = found;
    });
    for (int64_t found : blocksOf) {
        blocks += found;
    }

    // The palette, ascending, with air first; each builder index's place in it.
    std::vector<uint8_t> used(distinct, 0);
    used[0] = 1;
    for (const std::vector<uint8_t>& part : seen) {
        for (size_t i = 0; i < distinct; ++i) {
            used[i] |= part[i];
        }
    }
    std::vector<std::pair<uint32_t, uint32_t>> byValue;  // value, builder index
    for (size_t i = 0; i < distinct; ++i) {
        if (used[i] != 0) {
            byValue.emplace_back(entries[i], static_cast<uint32_t>(i));
        }
    }
    std::sort(byValue.begin(), byValue.end());
    palette.clear();
    values.clear();
    std::vector<uint32_t> place(distinct, 0);
    for (const auto& [entry, index] : byValue) {
        place[index] = static_cast<uint32_t>(palette.size());
        palette.push_back(entry);
        values.push_back(states[entry].Value());
    }
    cellBytes = palette.size() <= 256 ? 1 : 2;

    uint32_t stored = 0;
    std::vector<uint32_t> keeping;  // the made sections that keep their cells, in order
    for (const uint32_t m : made) {
        if ((sections[m] & kStored) == 0) {
            sections[m] = place[sections[m]];
            built.Release(m);
        } else {
            sections[m] = kStored | stored++;
            keeping.push_back(m);
        }
    }
    cells.assign(static_cast<size_t>(stored) * kSectionCells * static_cast<size_t>(cellBytes), 0);
    const uint32_t* const places = place.data();
    const int64_t fillParts =
        std::max<int64_t>(1, std::min<int64_t>(parts, static_cast<int64_t>(keeping.size())));
    SideBySide(fillParts, [&](int64_t part) {
        const size_t from = keeping.size() * static_cast<size_t>(part) / static_cast<size_t>(fillParts);
        const size_t to = keeping.size() * static_cast<size_t>(part + 1) / static_cast<size_t>(fillParts);
        for (size_t k = from; k < to; ++k) {
            const CellSections::Index* in = built.Section(keeping[k]);
            uint8_t* out = cells.data() + static_cast<size_t>(sections[keeping[k]] & ~kStored) *
                                              kSectionCells * static_cast<size_t>(cellBytes);
            if (cellBytes == 1) {
                for (size_t c = 0; c < kSectionCells; ++c) {
                    out[c] = static_cast<uint8_t>(places[in[c]]);
                }
            } else {
                for (size_t c = 0; c < kSectionCells; ++c) {
                    const auto index = static_cast<uint16_t>(places[in[c]]);
                    std::memcpy(out + 2 * c, &index, 2);
                }
            }
            built.Release(keeping[k]);
        }
    });
}
