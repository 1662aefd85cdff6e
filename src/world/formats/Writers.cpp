/*
 * Turns a model into the bytes of a schematic in one of several formats and gzips them. The modern
 * formats first go through a common palette step, which maps each block in the model's store to a
 * state of the file, changes states for another release or shapes classic blocks by their
 * neighbours, and notes what is lost. Each writer then streams tags in file order into an
 * NBTWriter, so list lengths have to be known, or patched in, before their elements are complete.
 * The classic writer skips the palette and works from the stored numeric values. What a format
 * cannot hold is collected in the WriteReport, which ReportLines turns into text.
 */
#include "world/formats/Writers.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <set>
#include <stdexcept>
#include <unordered_map>

#include "world/GameVersions.h"
#include "world/Inflate.h"
#include "world/NBTTag.h"
#include "world/NBTWriter.h"
#include "world/NeighbourShapes.h"
#include "world/Printable.h"
#include "world/ReleaseChange.h"
#include "world/Schematic.h"

namespace {

// PaletteOf writes a state as air when its name starts with this and the block table does not know
// it.
constexpr std::string_view kClassicUnknown = "cubiscope:classic_";

struct Names {
    const char* name;
    WriteFormat format;
};
// Serves both directions, name to format and format to name, so a name and a format should each
// stand here once.
constexpr Names kNames[] = {
    {"classic", WriteFormat::Classic},        {"sponge-2", WriteFormat::Sponge2},
    {"sponge-3", WriteFormat::Sponge3},       {"litematic", WriteFormat::Litematic},
    {"litematic-6", WriteFormat::Litematic6}, {"structure", WriteFormat::Structure},
};

// The cells of a box of the model, in runs along x within a section (y, then z, then x), as
// their indices into the store's palette, with whether the run is one index throughout (a section
// of one block).
template <typename Visit>
void ForEachRunIn(const Schematic& model, int x0, int y0, int z0, int width, int height, int length,
                  Visit visit) {
    const CellStore& store = model.Cells();
    // One buffer serves all runs: a visitor may read it during the call but must not keep the
    // pointer.
    uint32_t run[16];
    for (int y = y0; y < y0 + height; ++y) {
        for (int z = z0; z < z0 + length; ++z) {
            for (int x = x0; x < x0 + width;) {
                // A run ends at the next multiple of 16 or at the box's edge, whichever comes
                // first. With x0 = 5 and width = 30 the runs are 11 cells (5 to 15), 16 cells (16
                // to 31) and 3 cells (32 to 34).
                const int count = std::min(16 - (x & 15), x0 + width - x);
                // The visitors read run[i] of uniform runs too, so the buffer has to be filled
                // whatever the flag says.
                const bool uniform = store.ReadIndices(x, y, z, count, run);
                visit(x, y, z, run, count, uniform);
                x += count;
            }
        }
    }
}

// The same a cell at a time.
template <typename Visit>
void ForEachCellIn(const Schematic& model, int x0, int y0, int z0, int width, int height, int length,
                   Visit visit) {
    // The uniform flag is dropped here; a visitor that could handle a whole run at once should use
    // ForEachRunIn.
    ForEachRunIn(model, x0, y0, z0, width, height, length,
                 [&](int x, int y, int z, const uint32_t* run, int count, bool) {
                     for (int i = 0; i < count; ++i) {
                         visit(x + i, y, z, run[i]);
                     }
                 });
}

// Visits cells in the order of their cell index: x fastest, then z, then y. WriteClassic relies on
// this when it counts its array position up by one per cell.
template <typename Visit>
void ForEachCell(const Schematic& model, Visit visit) {
    ForEachCellIn(model, 0, 0, 0, model.Width, model.Height, model.Length, visit);
}

// The states a modern format lists, air first: per index of the store's palette, the index of
// its state in `states`. A state that names no block of the game (a classic id the block table
// has nothing for) is written as air and reported; written for another release, a state is
// written as that release has it.
struct FormatPalette {
    // These point into the model's own palette or into `changed`, so the model must outlive this
    // object. The first one is air, which is why index 0 means air throughout the writers.
    std::vector<const PaletteState*> states;
    std::vector<uint32_t> indexOf;  // by store palette index
    // A deque, because push_back leaves the addresses of its elements as they were, and states
    // points at them. A vector would move them when it grows. For the same reason a copy of a
    // FormatPalette would still point into the original's deque.
    std::deque<PaletteState>
        changed;  // the states another release has for the model's, or the neighbours make
    // Classic cells of blocks shaped by their neighbours (fences, stairs, doors, ...) take the
    // state the game's upgrade gives them there: by store palette index, whether it is one, and by
    // cell index, the state where it differs from indexOf's.
    std::vector<uint8_t> shaped;
    // Keyed by the model's cell index. It holds just the cells that differ, so a missing cell
    // means the plain state, not an error.
    std::unordered_map<int64_t, uint32_t> shapedCells;

    // The index in `states` of the cell at (x, y, z) holding store palette index `index`.
    uint32_t At(const Schematic& model, int x, int y, int z, uint32_t index) const {
        // An empty `shaped` means that no cell differs from its plain state; otherwise it has one
        // flag per store palette index.
        if (shaped.empty() || shaped[index] == 0) {
            return indexOf[index];
        }
        return ShapedAt(model, x, y, z, indexOf[index]);
    }
    // The same for a cell of a shaped block whose state is `plain` where nothing changed it.
    uint32_t ShapedAt(const Schematic& model, int x, int y, int z, uint32_t plain) const {
        // The map is keyed by cell, so this costs a hash look-up; callers test the shaped flag or
        // kShapedBit first to spare the other cells.
        const auto found = shapedCells.find(model.CellIndex(x, y, z));
        return found != shapedCells.end() ? found->second : plain;
    }
    // indexOf with kShapedBit set for the shaped blocks' indices: one load a cell in the writers'
    // loops.
    static constexpr uint32_t kShapedBit = 0x80000000u;
    // `values` needs one element per store palette index, as indexOf has. The mark takes the top
    // bit, so the values themselves have to stay below 2^31, and a reader of the result must clear
    // the bit before using the number.
    std::vector<uint32_t> Marked(const std::vector<uint32_t>& values) const {
        std::vector<uint32_t> marked(values);
        for (size_t i = 0; i < shaped.size(); ++i) {
            marked[i] |= shaped[i] != 0 ? kShapedBit : 0;
        }
        return marked;
    }
};

// Whether a block is solid on every side, as fences, panes and walls join it: a full cube (by
// name: the shapes that are not).
bool SolidBlock(const PaletteState& state) {
    // Air, a state without a name and a block the table does not know count as not solid, so
    // nothing joins to them.
    if (state.name.empty() || state.name == "minecraft:air" || !state.known) {
        return false;
    }
    static const char* const kNotFull[] = {
        "fence",    "pane",       "wall",        "stairs",      "slab",        "door",      "torch",
        "wire",     "carpet",     "sign",        "button",      "lever",       "rail",      "flower",
        "sapling",  "bars",       "ladder",      "chest",       "bed",         "water",     "lava",
        "snow",     "plate",      "repeater",    "comparator",  "cactus",      "cake",      "vine",
        "fern",     "sugar_cane", "wheat",       "carrots",     "potatoes",    "beetroots", "head",
        "skull",    "banner",     "pot",         "lantern",     "chain",       "candle",    "coral",
        "kelp",     "seagrass",   "lily",        "bush",        "roots",       "sprouts",   "cobweb",
        "portal",   "end_rod",    "scaffolding", "anvil",       "bell",        "brewing",   "cauldron",
        "hopper",   "enchanting", "lectern",     "grindstone",  "stonecutter", "campfire",  "piston_head",
        "farmland", "dirt_path",  "composter",   "conduit",     "dragon_egg",  "tripwire",  "amethyst_bud",
        "cluster",  "petals",     "dripleaf",    "azalea",      "pickle",      "egg",       "frogspawn",
        "hanging",  "rod",        "chorus",      "nether_wart", "shelf",       "statue",    "leaf_litter",
    };
    // Without a colon find gives npos, and npos + 1 wraps to 0, so a name without a namespace is
    // taken whole.
    const std::string_view name = std::string_view(state.name).substr(state.name.find(':') + 1);
    // These are compared whole, since as parts they would catch full blocks as well: "grass" is in
    // grass_block, "light" in light_blue_wool and "red_mushroom" in red_mushroom_block.
    if (name == "grass" || name == "short_grass" || name == "tall_grass" || name == "light" ||
        name == "brown_mushroom" || name == "red_mushroom") {
        return false;
    }
    // A part matches anywhere in the name: oak_fence_gate holds "fence" and is not solid, while
    // stone holds none of the parts and is. A new block with an unusual shape needs a part here,
    // or fences and panes will join it.
    for (const char* part : kNotFull) {
        if (name.find(part) != std::string_view::npos) {
            return false;
        }
    }
    return true;
}

// The states classic cells of blocks shaped by their neighbours take, as the game's upgrade of an
// old world works them out: joins, stair corners, snowy tops, door and plant halves. A state
// whose shape differs from its plain one gets an entry of `palette` and its cell a place in
// shapedCells.
bool CellOf(const Schematic& model, int64_t index, int& x, int& y, int& z);

// Works in three steps: mark the store entries whose blocks can be shaped, work out the shaped
// state of each of their cells, then narrow the marks to entries where some cell really changed.
// `byText` is the same map PaletteOf used, so a shaped state that is already listed gets its
// existing index instead of a second entry.
void ShapeClassicCells(const Schematic& model, FormatPalette& palette,
                       std::unordered_map<std::string, uint32_t>& byText) {
    const StatePalette& all = model.States();
    const std::vector<uint32_t>& entries = model.Cells().Palette();
    palette.shaped.assign(entries.size(), 0);
    // By store palette index, the cells around that shape it.
    std::vector<uint32_t> reach(entries.size(), 0);
    bool any = false;
    for (size_t i = 0; i < entries.size(); ++i) {
        const PaletteState& state = all[entries[i]];
        // Only known classic states are shaped, and an entry written as air (index 0) is left
        // alone, so shaping cannot bring back a block that was dropped.
        if (state.classic && state.known && palette.indexOf[i] != 0) {
            reach[i] = ShapingNeighbours(state.name);
            palette.shaped[i] = reach[i] != 0 ? 1 : 0;
            any = any || reach[i] != 0;
        }
    }
    // Clearing the flags lets At and Marked skip the shaped case altogether.
    if (!any) {
        palette.shaped.clear();
        return;
    }
    // What the neighbours make of a cell follows from the cells that shape it: worked out once for
    // each block and surroundings met (the cells that do not shape it left out of the key).
    struct Surroundings {
        // Holds store palette indices, not the file's states, so surroundings can be compared
        // without looking at any names.
        std::array<uint32_t, kShapingCells> indices;
        bool operator==(const Surroundings&) const = default;
    };
    struct SurroundingsHash {
        size_t operator()(const Surroundings& s) const {
            // FNV-1a, taken over whole 32-bit indices instead of single bytes.
            uint64_t hash = 14695981039346656037ull;
            for (const uint32_t index : s.indices) {
                hash = (hash ^ index) * 1099511628211ull;
            }
            return static_cast<size_t>(hash);
        }
    };
    const CellStore& store = model.Cells();
    // Stands for a cell beyond the model's edge. It cannot be mistaken for a palette index, so a
    // block at the border gets a key of its own.
    const uint32_t outside = UINT32_MAX;
    std::unordered_map<Surroundings, uint32_t, SurroundingsHash> known;
    // The last surroundings met and what they made: runs of one block under one kind of
    // neighbour (grass under air) need no look-up.
    Surroundings last{};
    uint32_t lastMade = 0;
    bool haveLast = false;
    auto shapeCell = [&](int x, int y, int z, uint32_t index) {
        Surroundings key{};
        const uint32_t mask = reach[index];
        // Bit k of the mask says whether the cell at offset k matters to this block. The others
        // keep 0 in the key, so surroundings that differ only in cells that do not matter share
        // one result.
        for (int k = 0; k < kShapingCells; ++k) {
            if ((mask & (1u << k)) == 0) {
                continue;
            }
            const int nx = x + kShapingOffsets[k][0], ny = y + kShapingOffsets[k][1],
                      nz = z + kShapingOffsets[k][2];
            const bool inside =
                nx >= 0 && ny >= 0 && nz >= 0 && nx < model.Width && ny < model.Height && nz < model.Length;
            key.indices[static_cast<size_t>(k)] = inside ? store.IndexAt(nx, ny, nz) : outside;
        }
        // Even when the result is taken over from the cell before, the cell needs its own place in
        // shapedCells, because that map is by position.
        if (haveLast && key == last) {
            if (lastMade != palette.indexOf[index]) {
                palette.shapedCells[model.CellIndex(x, y, z)] = lastMade;
            }
            return;
        }
        auto found = known.find(key);
        if (found == known.end()) {
            // The two callbacks capture this cell's coordinates by reference, so `around` may be
            // used only within this call.
            Neighbourhood around;
            around.stateAt = [&](int dx, int dy, int dz) {
                return model.BlockStateName(x + dx, y + dy, z + dz);
            };
            around.solidAt = [&](int dx, int dy, int dz) {
                return SolidBlock(model.StateAt(x + dx, y + dy, z + dz));
            };
            const PaletteState& plain = all[entries[index]];
            // Properties the classic state leaves out are filled in first. Otherwise the shaped
            // text could differ from the plain one merely by spelling out defaults, and a cell
            // would count as changed when it is not.
            const std::string full = BlockStates::Game().WithDefaults(plain.text);
            const std::string shapedText = ShapeByNeighbours(full, around);
            // Falls back to the plain index: when nothing changed, or the shaped text cannot be
            // parsed, the cell is written as it was.
            uint32_t at = palette.indexOf[index];
            PaletteState made;
            std::string name;
            if (shapedText != full && BlockStates::ParseState(shapedText, name, made.properties)) {
                made.name = name;
                made.text = shapedText;
                made.known = true;
                // The index offered is the one the state will have if it is new. When the text is
                // known already, the map keeps its old index and nothing is added, so byText and
                // states stay in step.
                const auto [placed, added] =
                    byText.try_emplace(shapedText, static_cast<uint32_t>(palette.states.size()));
                if (added) {
                    // The state goes into the deque first, and the pointer is taken to the element
                    // there, not to the local that was moved from.
                    palette.changed.push_back(std::move(made));
                    palette.states.push_back(&palette.changed.back());
                }
                at = placed->second;
            }
            found = known.emplace(key, at).first;
        }
        // Remembered after a hit in the map as well as after a miss, so the next cell with the
        // same surroundings skips both the hashing and the look-up.
        last = key;
        lastMade = found->second;
        haveLast = true;
        if (found->second != palette.indexOf[index]) {
            palette.shapedCells[model.CellIndex(x, y, z)] = found->second;
        }
    };
    // Sections that hold no shaped block are passed over whole.
    std::vector<uint32_t> marked;
    // SectionHolds is given the same set twice over, as flags by index and as a list of the
    // indices.
    for (size_t i = 0; i < palette.shaped.size(); ++i) {
        if (palette.shaped[i] != 0) {
            marked.push_back(static_cast<uint32_t>(i));
        }
    }
    uint32_t row[16];
    for (int y0 = 0; y0 < model.Height; y0 += 16) {
        for (int z0 = 0; z0 < model.Length; z0 += 16) {
            for (int x0 = 0; x0 < model.Width; x0 += 16) {
                if (!store.SectionHolds(x0, y0, z0, palette.shaped.data(), marked.data(), marked.size())) {
                    continue;
                }
                // x0 is a multiple of 16, so a row of up to 16 cells stays within one section; the
                // last section of a model whose width is not such a multiple gives a shorter row.
                const int count = std::min(16, model.Width - x0);
                for (int y = y0; y < std::min(y0 + 16, model.Height); ++y) {
                    for (int z = z0; z < std::min(z0 + 16, model.Length); ++z) {
                        store.ReadIndices(x0, y, z, count, row);
                        for (int i = 0; i < count; ++i) {
                            if (palette.shaped[row[i]] != 0) {
                                shapeCell(x0 + i, y, z, row[i]);
                            }
                        }
                    }
                }
            }
        }
    }
    // Only the blocks some cell of which the neighbours changed are looked up a cell at a time
    // when written.
    std::fill(palette.shaped.begin(), palette.shaped.end(), 0);
    // The flags are built anew from the cells that changed. A fence none of whose cells joined
    // anything loses its flag, and the writers then take its index without a look-up per cell.
    for (const auto& [cell, made] : palette.shapedCells) {
        int x = 0, y = 0, z = 0;
        if (CellOf(model, cell, x, y, z)) {
            palette.shaped[store.IndexAt(x, y, z)] = 1;
        }
    }
    if (palette.shapedCells.empty()) {
        palette.shaped.clear();
    }
}

// Classic note blocks and flower pots keep their note and their plant in their block entity, as
// the game's upgrade finds them: the state gets them ("note_block[note=7]", "potted_poppy").
void ClassicContents(const Schematic& model, FormatPalette& palette,
                     std::unordered_map<std::string, uint32_t>& byText) {
    // Runs after ShapeClassicCells and adds to the same maps, so its entries replace any that
    // shaping made for the same cell.
    const StatePalette& all = model.States();
    const CellStore& store = model.Cells();
    // Old item names and numbers of the plants a pot held, with their data value, and the pot.
    static const struct {
        // An item is matched by this name or by the number below it, because a pot's Item may be a
        // string or an integer. The first fitting row wins.
        const char* item;
        int id;
        int data;  // -1: any
        const char* potted;
    } kPlants[] = {
        {"red_flower", 38, 0, "potted_poppy"},
        {"red_flower", 38, 1, "potted_blue_orchid"},
        {"red_flower", 38, 2, "potted_allium"},
        {"red_flower", 38, 3, "potted_azure_bluet"},
        {"red_flower", 38, 4, "potted_red_tulip"},
        {"red_flower", 38, 5, "potted_orange_tulip"},
        {"red_flower", 38, 6, "potted_white_tulip"},
        {"red_flower", 38, 7, "potted_pink_tulip"},
        {"red_flower", 38, 8, "potted_oxeye_daisy"},
        {"yellow_flower", 37, -1, "potted_dandelion"},
        {"sapling", 6, 0, "potted_oak_sapling"},
        {"sapling", 6, 1, "potted_spruce_sapling"},
        {"sapling", 6, 2, "potted_birch_sapling"},
        {"sapling", 6, 3, "potted_jungle_sapling"},
        {"sapling", 6, 4, "potted_acacia_sapling"},
        {"sapling", 6, 5, "potted_dark_oak_sapling"},
        {"red_mushroom", 40, -1, "potted_red_mushroom"},
        {"brown_mushroom", 39, -1, "potted_brown_mushroom"},
        {"cactus", 81, -1, "potted_cactus"},
        {"deadbush", 32, -1, "potted_dead_bush"},
        {"tallgrass", 31, 2, "potted_fern"},
    };
    for (const auto& [cell, tag] : model.TileEntities()) {
        int x = 0, y = 0, z = 0;
        // A tag whose cell index lies outside the box has no state to change.
        if (tag == nullptr || !CellOf(model, cell, x, y, z)) {
            continue;
        }
        const uint32_t index = store.IndexAt(x, y, z);
        const PaletteState& state = all[store.Palette()[index]];
        // Only classic states keep their contents this way, and a block already written as air
        // must stay air.
        if (!state.classic || palette.indexOf[index] == 0) {
            continue;
        }
        std::string name;
        BlockProperties properties;
        int64_t value = 0;
        // The note has to be a number from 0 to 24; with any other value the name stays empty and
        // the block keeps its plain state.
        if (state.name == "minecraft:note_block" && NBTIntegerValue(tag->Find("note"), value) && value >= 0 &&
            value <= 24) {
            name = state.name;
            properties = state.properties;
            bool set = false;
            // Replaces the note property if the state has one and appends it otherwise, so the
            // text never names it twice.
            for (auto& [key, v] : properties) {
                if (key == "note") {
                    v = std::to_string(value);
                    set = true;
                }
            }
            if (!set) {
                properties.emplace_back("note", std::to_string(value));
            }
        } else if (state.name == "minecraft:flower_pot") {
            std::string item;
            // With id at -1 a string item can match by name only; a numeric Item leaves `item`
            // empty, which equals none of the table's names. A missing Data counts as 0.
            int64_t id = -1, data = 0;
            if (const auto* text = dynamic_cast<const NBTTagString*>(tag->Find("Item"))) {
                // Drops the 10 characters of "minecraft:", so that the names with and without the
                // namespace both match the table.
                item = text->value.compare(0, 10, "minecraft:") == 0 ? text->value.substr(10) : text->value;
            } else {
                NBTIntegerValue(tag->Find("Item"), id);
            }
            NBTIntegerValue(tag->Find("Data"), data);
            for (const auto& plant : kPlants) {
                // Item "minecraft:red_flower" with Data 4 gives potted_red_tulip, whereas
                // yellow_flower matches whatever its Data is, its row having -1.
                if ((item == plant.item || id == plant.id) && (plant.data < 0 || plant.data == data)) {
                    name = std::string("minecraft:") + plant.potted;
                    break;
                }
            }
        }
        // Reached with no name for any other block entity, for an empty pot and for a plant the
        // table lacks: the cell keeps the state it has.
        if (name.empty()) {
            continue;
        }
        // The text must be spelled as the palette's other states are, since byText finds
        // duplicates by it. A note block whose only property is note 7 gives
        // "minecraft:note_block[note=7]", and a potted plant, having no properties, just its name.
        std::string text = name;
        for (size_t p = 0; p < properties.size(); ++p) {
            text += (p == 0 ? "[" : ",") + properties[p].first + "=" + properties[p].second;
        }
        text += properties.empty() ? "" : "]";
        const auto [placed, added] = byText.try_emplace(text, static_cast<uint32_t>(palette.states.size()));
        if (added) {
            PaletteState made;
            made.name = name;
            made.properties = std::move(properties);
            made.text = text;
            made.known = true;
            palette.changed.push_back(std::move(made));
            palette.states.push_back(&palette.changed.back());
        }
        // The shaping step leaves the flags empty when it changed nothing, so they may have to be
        // made here.
        if (palette.shaped.empty()) {
            palette.shaped.assign(store.Palette().size(), 0);
        }
        // The flag covers all cells with this store index, not just this one. The others are not
        // in shapedCells and so fall back to their plain state: one tuned note block does not tune
        // the rest.
        palette.shaped[index] = 1;
        palette.shapedCells[cell] = placed->second;
    }
}

// Whether a state reads back the same from its text ("name[key=value,...]"), as Sponge palettes
// keep it: no bracket, comma or equals sign where they would be taken for the text's own.
bool TextRoundTrips(const PaletteState& state) {
    // A value may hold an equals sign but a name or key may not: key "a=b" with value "c" would
    // give the text a=b=c, the same as key "a" with value "b=c".
    auto plain = [](const std::string& text, bool equalsToo) {
        return text.find_first_of(equalsToo ? "[],=" : "[],") == std::string::npos;
    };
    if (!plain(state.name, true) || state.name.empty()) {
        return false;
    }
    for (const auto& [key, value] : state.properties) {
        if (key.empty() || !plain(key, true) || !plain(value, false)) {
            return false;
        }
    }
    return true;
}

// The release a model's states are named for: that of its DataVersion, or the block table's.
int ReleaseOfModel(const Schematic& model) {
    // A model without a DataVersion counts as being of the block table's release, the same
    // fallback DataVersionOf uses.
    return GameVersions::Table().ReleaseOf(model.DataVersion() > 0 ? model.DataVersion() : kTableDataVersion);
}

// Gives every entry of the store's palette an index into the file's states, merging those with
// equal text, and reports what was replaced or left out. `asText` is for formats that key their
// palette by the state's text; there a state that cannot be spelled unambiguously is written as
// air.
FormatPalette PaletteOf(const Schematic& model, WriteReport& report, const WriteOptions& options,
                        bool asText = false) {
    FormatPalette palette;
    const StatePalette& all = model.States();
    // Entry 0 of the model's states is taken as the file's air, and byText starts out with its
    // text, so any other entry with that text also becomes index 0.
    palette.states.push_back(&all[0]);
    std::unordered_map<std::string, uint32_t> byText{{all[0].text, 0}};
    const std::vector<uint32_t>& entries = model.Cells().Palette();
    // Everything begins as air, so the loop below can simply skip an entry that is to be written
    // as air.
    palette.indexOf.assign(entries.size(), 0);
    // Per store palette index: written as air, and the name it is reported under; the properties
    // left out.
    std::vector<uint8_t> unwritable(entries.size(), 0);
    std::vector<std::string> became(entries.size());
    std::vector<std::vector<std::string>> dropped(entries.size());
    const int from = ReleaseOfModel(model);
    // A negative release means the model's own. Otherwise it is an index into the table of
    // releases, the same kind of number ReleaseOfModel returns.
    const bool otherRelease = options.release >= 0 && options.release != from;
    for (size_t i = 0; i < entries.size(); ++i) {
        const PaletteState* state = &all[entries[i]];
        if (entries[i] == 0) {
            continue;
        }
        if (!state->known && state->name.compare(0, kClassicUnknown.size(), kClassicUnknown) == 0) {
            unwritable[i] = 1;
            continue;
        }
        if (otherRelease) {
            ChangedState change =
                ChangeRelease(GameVersions::Table(), state->name, state->properties, from, options.release);
            // `became` is filled only for a real replacement by another block. It is copied here
            // because the name is moved away a few lines down.
            if (change.replaced) {
                became[i] = change.name;
            }
            dropped[i] = change.dropped;
            // A new state is made only when the name or the properties differ; otherwise the
            // model's own one is used and nothing is copied.
            if (change.name != state->name || change.properties != state->properties) {
                PaletteState made;
                made.name = std::move(change.name);
                made.properties = std::move(change.properties);
                made.text = made.name;
                for (size_t p = 0; p < made.properties.size(); ++p) {
                    made.text +=
                        (p == 0 ? "[" : ",") + made.properties[p].first + "=" + made.properties[p].second;
                }
                if (!made.properties.empty()) {
                    made.text += "]";
                }
                palette.changed.push_back(std::move(made));
                // From here on the changed state is what is checked and listed, while the report
                // still goes by the original name through entries[i].
                state = &palette.changed.back();
            }
            // A block the other release has as air shares index 0, so air is not listed a second
            // time.
            if (state->name == "minecraft:air") {
                palette.indexOf[i] = 0;
                continue;
            }
        }
        if (asText && !TextRoundTrips(*state)) {
            unwritable[i] = 1;
            continue;
        }
        // Two different blocks can end up as the same state in another release; they then share
        // one index, and the file's palette holds that state once.
        const auto [at, made] = byText.try_emplace(state->text, static_cast<uint32_t>(palette.states.size()));
        if (made) {
            palette.states.push_back(state);
        }
        palette.indexOf[i] = at->second;
    }
    // For another release these steps are skipped: `shaped` stays empty and a cell is written with
    // its entry's plain index.
    if (!otherRelease) {
        ShapeClassicCells(model, palette, byText);
        ClassicContents(model, palette, byText);
    }
    bool reported = false;
    for (size_t i = 0; i < entries.size(); ++i) {
        reported = reported || unwritable[i] != 0 || !became[i].empty() || !dropped[i].empty();
    }
    // Counting cells means a pass over the whole model, so it is done only when there is something
    // to report.
    if (reported) {
        std::vector<int64_t> cells(entries.size(), 0);
        ForEachCell(model, [&](int, int, int, uint32_t index) { ++cells[index]; });
        for (size_t i = 0; i < entries.size(); ++i) {
            if (cells[i] == 0) {
                continue;
            }
            const std::string& name = all[entries[i]].name;
            if (unwritable[i] != 0 || !became[i].empty()) {
                // Reports are by block name, so several states of one block add up in one line,
                // and `became` shows the last of them.
                WriteReport::Replacement& r = report.replaced[name];
                r.cells += cells[i];
                r.became = unwritable[i] != 0 ? "minecraft:air" : became[i];
            }
            for (const std::string& property : dropped[i]) {
                report.propertiesDropped[{name, property}] += cells[i];
            }
        }
    }
    return palette;
}

// A palette compound's fields: "Name" and "Properties" (when it has any), closed.
void WriteStateCompound(NBTWriter& out, const PaletteState& state) {
    // The caller has written the list's header; compounds in an NBT list have neither type nor
    // name, so nothing is opened here. The last End closes the list element and must not be left
    // out.
    out.String("Name", state.name);
    if (!state.properties.empty()) {
        out.Compound("Properties");
        for (const auto& [key, value] : state.properties) {
            out.String(key, value);
        }
        out.End();
    }
    out.End();
}

// A block entity's cell in the model, from its cell index; false for one outside the box.
bool CellOf(const Schematic& model, int64_t index, int& x, int& y, int& z) {
    if (index < 0 || index >= model.Volume()) {
        return false;
    }
    // Undoes index = (y * length + z) * width + x. With width 4 and length 3, index 30 gives x =
    // 30 % 4 = 2, z = 7 % 3 = 1 and y = 7 / 3 = 2. The outputs are set only when the function
    // returns true.
    const int64_t w = model.Width, l = model.Length;
    x = static_cast<int>(index % w);
    z = static_cast<int>(index / w % l);
    y = static_cast<int>(index / w / l);
    return true;
}

// A block entity's fields (the game's layout), all but `skipped`.
void WriteFields(NBTWriter& out, const NBTTagBase& entity, const std::set<std::string_view>& skipped) {
    // Writes the fields alone; opening and closing the compound is the caller's part. A tag that
    // is not a compound adds nothing.
    if (const auto* compound = dynamic_cast<const NBTTagCompound*>(&entity)) {
        for (const NBTTagBase* child : compound->value) {
            // Callers skip the fields they write themselves in another form, as a compound should
            // not hold one name twice.
            if (child != nullptr && skipped.count(child->name) == 0) {
                out.Tree(child->name, *child);
            }
        }
    }
}

std::string EntityId(const NBTTagBase& entity) {
    // A missing id, or one that is not a string, gives an empty text.
    const auto* id = dynamic_cast<const NBTTagString*>(entity.Find("id"));
    return id != nullptr ? id->value : std::string();
}

// The block entities that lie in the box, by cell; the others counted as dropped.
struct PlacedEntity {
    int x, y, z;
    const NBTTagBase* tag;
};
// The tags still belong to the model; the result only points at them and is good for as long as
// the model is. Calling this adds to the report, so a writer calls it once.
std::vector<PlacedEntity> PlacedEntities(const Schematic& model, WriteReport& report) {
    std::vector<PlacedEntity> placed;
    for (const auto& [index, tag] : model.TileEntities()) {
        int x = 0, y = 0, z = 0;
        if (tag == nullptr || !CellOf(model, index, x, y, z)) {
            ++report.blockEntitiesDropped;
            continue;
        }
        placed.push_back({x, y, z, tag});
    }
    return placed;
}

// An entity's position as a list of three doubles, named `name`.
void WritePosition(NBTWriter& out, const char* name, double x, double y, double z) {
    // Type 6 is a double, and the list's header promises exactly the three values that follow.
    out.List(name, 6, 3).F64(x).F64(y).F64(z);
}

// The game's layout of an entity: its fields, "id" and "Pos" (moved by `origin`), closed.
void WriteGameEntity(NBTWriter& out, const ModelEntity& e, const double (&origin)[3]) {
    // The stored Pos is skipped because a new one follows. The caller has opened the compound, or
    // is at a list element, and the End below closes it.
    WriteFields(out, *e.data, {"Pos"});
    WritePosition(out, "Pos", e.x - origin[0], e.y - origin[1], e.z - origin[2]);
    out.End();
}

int32_t DataVersionOf(const Schematic& model, const WriteOptions& options) {
    if (options.release >= 0) {
        // The release has to be a valid index of the table; it is not checked here.
        return GameVersions::Table().Releases()[static_cast<size_t>(options.release)].dataVersion;
    }
    return model.DataVersion() > 0 ? model.DataVersion() : kTableDataVersion;
}

void RequireSize(const Schematic& model, int64_t most, const char* format) {
    if (model.Width > most || model.Height > most || model.Length > most) {
        throw std::runtime_error(std::string(format) + " holds at most " + std::to_string(most) +
                                 " cells along each side; this model is " + std::to_string(model.Width) +
                                 " x " + std::to_string(model.Height) + " x " + std::to_string(model.Length));
    }
}

// The fields of `metadata` a format has, said; the others it holds go into the report.
enum MetadataField : unsigned {
    // Bits, so that a writer can say what it keeps with one number: kName | kAuthor is 3.
    kName = 1,
    kAuthor = 2,
    kDescription = 4,
    kCreated = 8,
    kModified = 16,
    kRequiredMods = 32,
};
void ReportMetadata(const ModelMetadata& metadata, unsigned kept, WriteReport& report) {
    // The date rule, with a format that keeps only `created`: 5 and 5 lose nothing, 5 and 9 lose
    // the modified date, and 0 and 9 lose nothing because WriteSponge then writes the 9 as its one
    // date.
    const struct {
        MetadataField field;
        const char* name;
        bool present;
    } fields[] = {
        {kName, "name", !metadata.name.empty()},
        {kAuthor, "author", !metadata.author.empty()},
        {kDescription, "description", !metadata.description.empty()},
        {kCreated, "created", metadata.created != 0},
        // A date kept as the only one a format has is not lost when the other is the same.
        {kModified, "modified",
         metadata.modified != 0 && !((kept & kModified) == 0 && (kept & kCreated) != 0 &&
                                     (metadata.created == 0 || metadata.created == metadata.modified))},
        {kRequiredMods, "requiredMods", !metadata.requiredMods.empty()},
    };
    for (const auto& f : fields) {
        if (f.present && (kept & f.field) == 0) {
            report.metadataDropped.push_back(f.name);
        }
    }
}

// Varints of `count` values from `value(i)`, as Sponge schematics keep palette indices.
template <typename Value>
std::vector<uint8_t> Varints(size_t count, Value value) {
    std::vector<uint8_t> bytes;
    // Enough for one byte per value; longer varints let the vector grow.
    bytes.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        // Asked for once per index and in rising order, which matters to callers whose function
        // also notes something in the report.
        uint32_t v = value(i);
        while (v >= 0x80) {
            // Seven bits a byte, the lowest first, with the top bit set while more follow. 300
            // gives 0xAC (its low seven bits, 0x2C, with the top bit) and then 0x02.
            bytes.push_back(static_cast<uint8_t>(v | 0x80));
            v >>= 7;
        }
        bytes.push_back(static_cast<uint8_t>(v));
    }
    return bytes;
}

int64_t NowMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Writes versions 2 and 3 with shared helpers: both have the same palette, cells and block
// entities, but version 3 nests blocks and biomes in compounds of their own and puts entity fields
// under "Data". The helpers write at the writer's current place, so the order of the calls is the
// order in the file.
NBTBytes WriteSponge(const Schematic& model, int version, WriteReport& report, const WriteOptions& options) {
    // Sizes are stored as unsigned shorts, whose largest value is 65535.
    RequireSize(model, 65535, "a Sponge schematic");
    const FormatPalette palette = PaletteOf(model, report, options, true);
    const std::vector<PlacedEntity> entities = PlacedEntities(model, report);

    NBTWriter out;
    // The cells as varints, made in place: the array's length is set once they are.
    auto writeCells = [&](const char* name) {
        // Type 7 is a byte array; its length is 0 for now and is overwritten at the end of this
        // lambda.
        out.Tag(7, name).I32(0);
        // The writer's own buffer, filled directly. Until the length is patched nothing else may
        // write through `out`.
        NBTBytes& bytes = out.Out();
        const size_t start = bytes.size();
        // The extra 1 MiB is room for the tags that follow, so that the large buffer need not be
        // moved for them.
        bytes.reserve(start + static_cast<size_t>(model.Volume()) + (size_t{1} << 20));
        const std::vector<uint32_t> marked = palette.Marked(palette.indexOf);
        // Room for a run at the longest varint an index takes, then cut to what was written.
        size_t longest = 1;
        // The highest index is one less than the number of states: 128 states still fit one byte,
        // 129 need two and 16385 need three.
        while (palette.states.size() > (size_t{1} << (7 * longest))) {
            ++longest;
        }
        auto writeRun = [&](uint8_t* to, int x, int y, int z, const uint32_t* run, int count) {
            for (int i = 0; i < count; ++i) {
                uint32_t value = marked[run[i]];
                // The mark must come off before the value is used, or the varint would be of a
                // number above 2^31. ShapedAt gets the clean index as its fallback.
                if ((value & FormatPalette::kShapedBit) != 0) {
                    value = palette.ShapedAt(model, x + i, y, z, value & ~FormatPalette::kShapedBit);
                }
                while (value >= 0x80) {
                    *to++ = static_cast<uint8_t>(value | 0x80);
                    value >>= 7;
                }
                *to++ = static_cast<uint8_t>(value);
            }
            return to;
        };
        if (longest == 1) {
            // A byte a cell: the room made once, a section of one block a run filled at once.
            bytes.resize(start + static_cast<size_t>(model.Volume()));
            // The pointer stays good through this whole pass because the buffer is not resized
            // again during it.
            uint8_t* to = bytes.data() + start;
            ForEachRunIn(model, 0, 0, 0, model.Width, model.Height, model.Length,
                         [&](int x, int y, int z, const uint32_t* run, int count, bool uniform) {
                             const uint32_t first = marked[run[0]];
                             // Uniform means one store index, not one state: a section full of
                             // fences may hold different joins, so marked blocks go through the
                             // cell-by-cell path even here.
                             if (uniform && (first & FormatPalette::kShapedBit) == 0) {
                                 std::memset(to, static_cast<int>(first), static_cast<size_t>(count));
                                 to += count;
                             } else {
                                 to = writeRun(to, x, y, z, run, count);
                             }
                         });
        } else {
            ForEachRunIn(model, 0, 0, 0, model.Width, model.Height, model.Length,
                         [&](int x, int y, int z, const uint32_t* run, int count, bool) {
                             const size_t used = bytes.size();
                             // Resizing may move the buffer, so the write pointer is taken afresh
                             // from data() after it. The run has room at the longest varint, and
                             // what it did not use is cut off again below.
                             bytes.resize(used + static_cast<size_t>(count) * longest);
                             uint8_t* to = writeRun(bytes.data() + used, x, y, z, run, count);
                             bytes.resize(static_cast<size_t>(to - bytes.data()));
                         });
        }
        const size_t length = bytes.size() - start;
        // An NBT array's length is a signed 32-bit number.
        if (length > static_cast<size_t>(INT32_MAX)) {
            throw std::runtime_error("a Sponge schematic's cells take at most 2147483647 bytes");
        }
        // The length goes into the four bytes just before the cells, highest byte first as NBT has
        // its numbers: 300 becomes 00 00 01 2C.
        for (int b = 0; b < 4; ++b) {
            bytes[start - 4 + static_cast<size_t>(b)] = static_cast<uint8_t>(length >> (24 - 8 * b));
        }
    };
    auto writePalette = [&] {
        out.Compound("Palette");
        for (size_t i = 0; i < palette.states.size(); ++i) {
            // The tag's name is the state's text and its value the index, so the texts have to be
            // distinct; PaletteOf sees to that by merging equal ones.
            out.Int(palette.states[i]->text, static_cast<int32_t>(i));
        }
        out.End();
    };
    auto writeEntities = [&](bool fieldsInData) {
        out.List("BlockEntities", 10, static_cast<int32_t>(entities.size()));
        for (const PlacedEntity& e : entities) {
            // Starts a list element, which has no opening of its own; the End after the fields
            // closes it.
            out.IntArray("Pos", {e.x, e.y, e.z}).String("Id", EntityId(*e.tag));
            if (fieldsInData) {
                out.Compound("Data");
                WriteFields(out, *e.tag, {"id", "x", "y", "z"});
                out.End();
            } else {
                // Here the fields lie beside Pos and Id, so stored ones with those names are
                // skipped too; under "Data" they would not clash.
                WriteFields(out, *e.tag, {"id", "x", "y", "z", "Pos", "Id"});
            }
            out.End();
        }
    };
    if (version >= 3) {
        // Version 3 has an unnamed root around "Schematic", while in version 2 "Schematic" is the
        // root. That is why the version 3 branch at the end closes one compound more.
        out.Compound("").Compound("Schematic");
    } else {
        out.Compound("Schematic");
    }
    out.Int("Version", version).Int("DataVersion", DataVersionOf(model, options));
    // Kept as the same 16 bits in a signed tag: 40000 is written as -25536, and ReadSponge gets it
    // back by masking with 0xffff.
    out.Short("Width", static_cast<int16_t>(static_cast<uint16_t>(model.Width)))
        .Short("Height", static_cast<int16_t>(static_cast<uint16_t>(model.Height)))
        .Short("Length", static_cast<int16_t>(static_cast<uint16_t>(model.Length)));
    out.IntArray("Offset", {0, 0, 0});
    const ModelMetadata& metadata = model.Metadata();
    out.Compound("Metadata");
    if (!metadata.name.empty()) {
        out.String("Name", metadata.name);
    }
    if (!metadata.author.empty()) {
        out.String("Author", metadata.author);
    }
    if (!metadata.description.empty()) {
        out.String("Description", metadata.description);
    }
    // The format has one date: the created one if known, else the modified one, else the time of
    // writing.
    const int64_t date = metadata.created != 0 ? metadata.created : metadata.modified;
    out.Long("Date", date != 0 ? date : NowMilliseconds());
    if (!metadata.requiredMods.empty()) {
        out.List("RequiredMods", 8, static_cast<int32_t>(metadata.requiredMods.size()));
        for (const std::string& mod : metadata.requiredMods) {
            out.Str(mod);
        }
    }
    out.End();
    // The kept fields have to match what is written above; a field added to one belongs in the
    // other as well.
    ReportMetadata(metadata, kName | kAuthor | kDescription | kCreated | kRequiredMods, report);
    const ModelBiomes& biomes = model.Biomes();
    const int64_t w = model.Width, h = model.Height, l = model.Length;
    auto writeBiomePalette = [&](const char* name) {
        out.Compound(name);
        for (size_t i = 0; i < biomes.palette.size(); ++i) {
            // An empty name is a gap in the numbering, as ReadBiomes leaves where a file skips an
            // index. The gap is left out but the other indices stay as they are, since the data
            // refers to them.
            if (!biomes.palette[i].empty()) {
                out.Int(biomes.palette[i], static_cast<int32_t>(i));
            }
        }
        out.End();
    };
    if (version >= 3 && !biomes.Empty()) {
        out.Compound("Biomes");
        writeBiomePalette("Palette");
        const size_t volume = static_cast<size_t>(model.Volume());
        out.ByteArray("Data", Varints(volume, [&](size_t i) {
                          // The inverse of the cell order used for the blocks, x fastest, then z,
                          // then y.
                          const int64_t x = static_cast<int64_t>(i) % w, z = static_cast<int64_t>(i) / w % l,
                                        y = static_cast<int64_t>(i) / w / l;
                          return biomes.At(x, y, z, w, l);
                      }));
        out.End();
    } else if (!biomes.Empty()) {
        // One a column: that of its lowest cell, the others lost where they differ from it.
        out.Int("BiomePaletteMax", static_cast<int32_t>(biomes.palette.size()));
        writeBiomePalette("BiomePalette");
        out.ByteArray("BiomeData", Varints(static_cast<size_t>(w * l), [&](size_t i) {
                          const int64_t x = static_cast<int64_t>(i) % w, z = static_cast<int64_t>(i) / w;
                          const uint32_t lowest = biomes.At(x, 0, z, w, l);
                          // Looks for any difference above the lowest cell. The first one found
                          // ends the scan for this and all later columns, as the report holds only
                          // a yes or no; biomes already kept by column cannot differ.
                          for (int64_t y = 1; y < h && !biomes.columns && !report.biomesDropped; ++y) {
                              report.biomesDropped = biomes.At(x, y, z, w, l) != lowest;
                          }
                          return lowest;
                      }));
    }
    if (version >= 3) {
        out.Compound("Blocks");
        writePalette();
        writeCells("Data");
        writeEntities(true);
        out.End();
        out.List("Entities", 10, static_cast<int32_t>(model.Entities().size()));
        for (const ModelEntity& e : model.Entities()) {
            // Each entity is a list element of Pos, Id and Data; the first End below closes Data
            // and the second the element.
            WritePosition(out, "Pos", e.x, e.y, e.z);
            out.String("Id", EntityId(*e.data)).Compound("Data");
            WriteFields(out, *e.data, {"id"});
            out.End().End();
        }
        out.End().End();
    } else {
        // The number of states, one more than the highest index.
        out.Int("PaletteMax", static_cast<int32_t>(palette.states.size()));
        writePalette();
        writeCells("BlockData");
        writeEntities(false);
        out.List("Entities", 10, static_cast<int32_t>(model.Entities().size()));
        for (const ModelEntity& e : model.Entities()) {
            WritePosition(out, "Pos", e.x, e.y, e.z);
            out.String("Id", EntityId(*e.data));
            // Id and Pos have just been written beside these fields, so stored ones with the same
            // names are left out.
            WriteFields(out, *e.data, {"id", "Id", "Pos"});
            out.End();
        }
        out.End();
    }
    return out.Take();
}

// Lists the cells that are not air one by one, each with its position, its palette index and its
// block entity if it has one. The model is passed over twice, since the list's length comes before
// its elements.
NBTBytes WriteStructure(const Schematic& model, WriteReport& report, const WriteOptions& options) {
    const FormatPalette palette = PaletteOf(model, report, options);
    std::unordered_map<int64_t, const NBTTagBase*> entityAt;
    for (const PlacedEntity& e : PlacedEntities(model, report)) {
        // A map by cell index, so the pass over the blocks finds each cell's entity without a
        // search.
        entityAt[model.CellIndex(e.x, e.y, e.z)] = e.tag;
    }
    // Air is left out: what a structure lists is what it places.
    int64_t listed = 0;
    // This has to equal the number of elements written below, or the document could not be read.
    // Counting by the plain index is enough, because shaping leaves entries with index 0 alone.
    ForEachCell(model, [&](int, int, int, uint32_t index) { listed += palette.indexOf[index] != 0 ? 1 : 0; });
    if (listed > INT32_MAX) {
        throw std::runtime_error("a structure file lists at most 2147483647 blocks");
    }
    NBTWriter out;
    out.Compound("").Int("DataVersion", DataVersionOf(model, options));
    if (!model.Metadata().author.empty()) {
        out.String("author", model.Metadata().author);
    }
    // Of the metadata only the author has a place here; the rest of what the model holds is
    // reported.
    ReportMetadata(model.Metadata(), kAuthor, report);
    report.biomesDropped = !model.Biomes().Empty();
    out.List("size", 3, 3).I32(model.Width).I32(model.Height).I32(model.Length);
    out.List("palette", 10, static_cast<int32_t>(palette.states.size()));
    for (const PaletteState* state : palette.states) {
        WriteStateCompound(out, *state);
    }
    out.List("blocks", 10, static_cast<int32_t>(listed));
    ForEachCell(model, [&](int x, int y, int z, uint32_t index) {
        const uint32_t state = palette.At(model, x, y, z, index);
        if (state == 0) {
            return;
        }
        out.List("pos", 3, 3).I32(x).I32(y).I32(z).Int("state", static_cast<int32_t>(state));
        // Position fields are skipped as "pos" already gives the cell, while the id stays among
        // the fields.
        if (const auto found = entityAt.find(model.CellIndex(x, y, z)); found != entityAt.end()) {
            out.Compound("nbt");
            WriteFields(out, *found->second, {"x", "y", "z"});
            out.End();
        }
        out.End();
    });
    int64_t onAir = 0;
    for (const auto& [index, tag] : entityAt) {
        int x = 0, y = 0, z = 0;
        // The result needs no check: PlacedEntities let through only cells inside the box.
        CellOf(model, index, x, y, z);
        onAir += palette.indexOf[model.Cells().IndexAt(x, y, z)] == 0 ? 1 : 0;
    }
    report.blockEntitiesDropped += onAir;  // a block entity on air has no block to go with
    out.List("entities", 10, static_cast<int32_t>(model.Entities().size()));
    for (const ModelEntity& e : model.Entities()) {
        WritePosition(out, "pos", e.x, e.y, e.z);
        auto cell = [](double v) {
            // Floor, not a plain cast, so that -0.5 lies in block -1 instead of 0. The clamp comes
            // before the cast because converting a double outside the range of int32_t is
            // undefined.
            return static_cast<int32_t>(std::clamp(std::floor(v), -2147483648.0, 2147483647.0));
        };
        out.List("blockPos", 3, 3).I32(cell(e.x)).I32(cell(e.y)).I32(cell(e.z));
        out.Compound("nbt");
        // WriteGameEntity closes the "nbt" compound itself, so the End after it is the list
        // element's.
        WriteGameEntity(out, e, {0, 0, 0});
        out.End();
    }
    out.End();
    return out.Take();
}

// One litematic region: the model's cells in a box of it.
struct RegionOut {
    // The name as the model has it; the writer adds a number if an earlier region took it.
    std::string name;
    int x, y, z, width, height, length;
};

// Writes each region box with a palette and a packed array of its own. Indices pass through three
// numberings: the store's palette, the file's states (FormatPalette) and the region's palette, and
// only the last ends up in the packed cells.
NBTBytes WriteLitematic(const Schematic& model, int version, WriteReport& report,
                        const WriteOptions& options) {
    const FormatPalette palette = PaletteOf(model, report, options);
    const std::vector<PlacedEntity> entities = PlacedEntities(model, report);
    std::vector<RegionOut> regions;
    for (const RegionBox& box : model.RegionBoxes()) {
        regions.push_back({box.name, box.x, box.y, box.z, box.width, box.height, box.length});
    }
    // A model that did not come with regions is written as one that covers it whole.
    if (regions.empty()) {
        regions.push_back({"Unnamed", 0, 0, 0, model.Width, model.Height, model.Length});
    }
    const ModelMetadata& metadata = model.Metadata();
    // Created falls back to modified and then to now, and modified falls back to created, so a
    // model without dates gets the same time for both.
    const int64_t created = metadata.created != 0    ? metadata.created
                            : metadata.modified != 0 ? metadata.modified
                                                     : NowMilliseconds();
    const int64_t modified = metadata.modified != 0 ? metadata.modified : created;
    ReportMetadata(metadata, kName | kAuthor | kDescription | kCreated | kModified, report);
    report.biomesDropped = !model.Biomes().Empty();
    NBTWriter out;
    out.Compound("").Int("MinecraftDataVersion", DataVersionOf(model, options)).Int("Version", version);
    out.Int("SubVersion", 1);
    // The totals are int tags, so larger numbers are capped at 2147483647 instead of wrapping.
    out.Compound("Metadata")
        .String("Name", metadata.name)
        .String("Author", metadata.author)
        .String("Description", metadata.description)
        .Int("RegionCount", static_cast<int32_t>(regions.size()))
        .Long("TimeCreated", created)
        .Long("TimeModified", modified)
        .Int("TotalBlocks", static_cast<int32_t>(std::min<int64_t>(model.CountBlocks(), INT32_MAX)))
        .Int("TotalVolume", static_cast<int32_t>(std::min<int64_t>(model.Volume(), INT32_MAX)));
    out.Compound("EnclosingSize").Int("x", model.Width).Int("y", model.Height).Int("z", model.Length).End();
    out.End();
    out.Compound("Regions");
    std::set<std::string> names;
    // Entities are told apart by address, which works because neither `entities` nor the model's
    // list changes while the regions are written.
    std::set<const ModelEntity*> placedEntities;  // each in the first region that holds it
    std::set<const PlacedEntity*> placedBlockEntities;
    for (const RegionOut& r : regions) {
        std::string name = r.name;
        // Region names are keys of one compound and must differ: a second "Tower" becomes "Tower
        // 2" and a third "Tower 3". The insert itself is the test.
        for (int n = 2; !names.insert(name).second; ++n) {
            name = r.name + " " + std::to_string(n);
        }
        // The region's own palette, air first, then the states its cells use (a pass over them);
        // then the cells packed as the region's indices (another).
        // (The whole model uses every state its store lists.)
        const bool whole = r.x == 0 && r.y == 0 && r.z == 0 && r.width == model.Width &&
                           r.height == model.Height && r.length == model.Length;
        // The states the region's cells use, by index of the file's states.
        std::vector<uint8_t> used(palette.states.size(), 0);
        if (whole) {
            std::fill(used.begin(), used.end(), 1);
        } else {
            // Goes through At, not indexOf, so that shaped states are found too and get a place in
            // the region's palette.
            ForEachCellIn(
                model, r.x, r.y, r.z, r.width, r.height, r.length,
                [&](int x, int y, int z, uint32_t index) { used[palette.At(model, x, y, z, index)] = 1; });
        }
        // From a state of the file to its index in this region. States the region does not use
        // stay at 0, like air, which does no harm as no cell here asks for them.
        std::vector<uint32_t> local(palette.states.size(), 0);
        // Starts with air, so index 0 is air in each region, even one without an empty cell.
        std::vector<uint32_t> listed{0};
        for (size_t state = 1; state < used.size(); ++state) {
            if (used[state] != 0) {
                local[state] = static_cast<uint32_t>(listed.size());
                listed.push_back(static_cast<uint32_t>(state));
            }
        }
        // Joins two steps into one table, store index to file state to region index, to save a
        // load per cell in the packing loop.
        std::vector<uint32_t> regionIndexOf(palette.indexOf.size(), 0);
        for (size_t i = 0; i < palette.indexOf.size(); ++i) {
            regionIndexOf[i] = local[palette.indexOf[i]];
        }
        regionIndexOf = palette.Marked(regionIndexOf);
        // At least 2 bits, then as many as the highest index needs: 16 states fit 4 bits and 17
        // take 5.
        int bits = 2;
        while ((size_t{1} << bits) < listed.size()) {
            ++bits;
        }
        out.Compound(name);
        out.Compound("Position").Int("x", r.x).Int("y", r.y).Int("z", r.z).End();
        out.Compound("Size").Int("x", r.width).Int("y", r.height).Int("z", r.length).End();
        out.List("BlockStatePalette", 10, static_cast<int32_t>(listed.size()));
        for (const uint32_t state : listed) {
            WriteStateCompound(out, *palette.states[state]);
        }
        // The cells packed `bits` to an entry, the first in the lowest bits, an entry going on into
        // the next long where it does not fit: made in place, a long at a time.
        const int64_t volume = int64_t{r.width} * r.height * r.length;
        // Rounded up to whole longs: 100 cells of 5 bits are 500 bits, and (500 + 63) / 64 = 8.
        // The packing below must store exactly this many.
        const uint64_t wordCount = (static_cast<uint64_t>(volume) * static_cast<uint64_t>(bits) + 63) / 64;
        if (wordCount > static_cast<uint64_t>(INT32_MAX)) {
            throw std::runtime_error("a litematic region holds at most 2147483647 longs of cells");
        }
        // Type 12 is a long array, its length counted in longs, not bytes.
        out.Tag(12, "BlockStates").I32(static_cast<int32_t>(wordCount));
        NBTBytes& bytes = out.Out();
        const size_t at = bytes.size();
        // With room for what follows, so that a large region's document is not moved again, and
        // grown by half at least, so that many small regions do not move it each.
        const size_t needed = at + static_cast<size_t>(wordCount) * 8 + (size_t{64} << 10);
        if (bytes.capacity() < needed) {
            bytes.reserve(std::max(needed + (size_t{1} << 20), bytes.capacity() + bytes.capacity() / 2));
        }
        bytes.resize(at + static_cast<size_t>(wordCount) * 8);
        // Taken after the resize, and good only until the writer is used again; the packing is
        // finished before that.
        uint8_t* to = bytes.data() + at;
        uint64_t current = 0;
        unsigned filled = 0;
        const unsigned width = static_cast<unsigned>(bits);
        auto store = [&](uint64_t word) {
            // NBT keeps longs with the highest byte first; the swap turns the little-endian order
            // of the host's word into that.
            const uint64_t big = __builtin_bswap64(word);
            std::memcpy(to, &big, 8);
            to += 8;
        };
        // The value must fit in `width` bits, or it would run into the next entry's.
        auto pack = [&](uint64_t value) {
            current |= value << filled;
            filled += width;
            if (filled >= 64) {
                store(current);
                filled -= 64;
                // Carries over the bits that did not fit. With 5 bits, 12 entries fill 60; the
                // 13th puts its low 4 bits into this long, `filled` becomes 65 - 64 = 1, and value
                // >> 4 starts the next long with its top bit.
                current = filled > 0 ? value >> (width - filled) : 0;
            }
        };
        ForEachRunIn(model, r.x, r.y, r.z, r.width, r.height, r.length,
                     [&](int x, int y, int z, const uint32_t* run, int count, bool uniform) {
                         const uint32_t first = regionIndexOf[run[0]];
                         // Skips the table load per cell, which is possible only when no neighbour
                         // can make the cells differ.
                         if (uniform && (first & FormatPalette::kShapedBit) == 0) {
                             for (int i = 0; i < count; ++i) {
                                 pack(first);
                             }
                             return;
                         }
                         for (int i = 0; i < count; ++i) {
                             uint64_t value = regionIndexOf[run[i]];
                             if ((value & FormatPalette::kShapedBit) != 0) {
                                 // ShapedAt works in the file's numbering, so it is given
                                 // indexOf's value, and `local` is applied to its result. Passing
                                 // the region's index here would translate it twice.
                                 value = local[palette.ShapedAt(model, x + i, y, z, palette.indexOf[run[i]])];
                             }
                             pack(value);
                         }
                     });
        // The last long is seldom full; its upper bits stay zero.
        if (filled > 0) {
            store(current);
        }
        std::vector<const PlacedEntity*> inside;
        for (const PlacedEntity& e : entities) {
            if (e.x >= r.x && e.y >= r.y && e.z >= r.z && e.x < r.x + r.width && e.y < r.y + r.height &&
                e.z < r.z + r.length) {
                // Regions may overlap, so a block entity is written in each region that holds its
                // cell; the set only tells whether it was written at all.
                inside.push_back(&e);
                placedBlockEntities.insert(&e);
            }
        }
        out.List("TileEntities", 10, static_cast<int32_t>(inside.size()));
        for (const PlacedEntity* e : inside) {
            // Positions inside a region count from its corner: x = 12 in a region at x = 10 is
            // written as 2.
            out.Int("x", e->x - r.x).Int("y", e->y - r.y).Int("z", e->z - r.z);
            WriteFields(out, *e->tag, {"x", "y", "z"});
            out.End();
        }
        std::vector<const ModelEntity*> within;
        for (const ModelEntity& e : model.Entities()) {
            // The insert stands last, so an entity is claimed only once it is known to lie inside.
            // In a region that overlaps an earlier one the insert fails, and the entity is not
            // written twice.
            if (e.x >= r.x && e.y >= r.y && e.z >= r.z && e.x < r.x + r.width && e.y < r.y + r.height &&
                e.z < r.z + r.length && placedEntities.insert(&e).second) {
                within.push_back(&e);
            }
        }
        out.List("Entities", 10, static_cast<int32_t>(within.size()));
        const double origin[3] = {static_cast<double>(r.x), static_cast<double>(r.y),
                                  static_cast<double>(r.z)};
        for (const ModelEntity* e : within) {
            WriteGameEntity(out, *e, origin);
        }
        out.List("PendingBlockTicks", 10, 0).List("PendingFluidTicks", 10, 0);
        out.End();
    }
    out.End().End();
    // An entity outside every region has nowhere to go.
    report.entitiesDropped += static_cast<int64_t>(model.Entities().size() - placedEntities.size());
    report.blockEntitiesDropped += static_cast<int64_t>(entities.size() - placedBlockEntities.size());
    return out.Take();
}

// Writes numeric ids and data values in parallel arrays, with no palette and so no change of
// release or shaping. Blocks without a classic number become air and are reported.
NBTBytes WriteClassic(const Schematic& model, WriteReport& report) {
    // The sizes go into signed shorts here, so the limit is 32767, not Sponge's 65535.
    RequireSize(model, 32767, "a classic schematic");
    const size_t volume = static_cast<size_t>(model.Volume());
    std::vector<uint8_t> blocks(volume), data(volume), add;
    const CellStore& store = model.Cells();
    const StatePalette& states = model.States();
    const std::vector<uint32_t>& values = store.Values();
    size_t i = 0;
    bool high = false;
    ForEachCell(model, [&](int, int, int, uint32_t index) {
        // The id stands above the low eight bits, which hold the data value: 0x2305 is id 35 with
        // data 5.
        const uint32_t value = values[index];
        const uint32_t id = value >> 8;
        // Eight bits in "Blocks" and four in "AddBlocks" make 12, so 4095 is the highest id that
        // can be written.
        if (id >= 4096) {
            // A block of the game since the classic numbering, or one the table does not know.
            ++report.replaced[states[store.Palette()[index]].name].cells;
            blocks[i] = data[i] = 0;
        } else {
            blocks[i] = static_cast<uint8_t>(id & 0xff);
            data[i] = static_cast<uint8_t>(value & 0xff);
            if (id > 255) {
                if (!high) {
                    // Made at the first id above 255 and zeroed, so cells passed before it
                    // correctly have no high bits. Two cells share a byte, rounded up for an odd
                    // volume.
                    add.assign((volume + 1) / 2, 0);
                    high = true;
                }
                // Even cells take the low half of the byte and odd ones the high half. Id 300
                // (0x12C) at cell 5 puts 0x2C into blocks[5] and 0x10 into add[2].
                add[i / 2] |= static_cast<uint8_t>((i % 2 == 0) ? (id >> 8) : (id >> 8) << 4);
            }
        }
        // Counts along with ForEachCell, whose order is that of the file's arrays; it has to
        // advance for replaced blocks as well.
        ++i;
    });
    // With no field kept, all metadata the model holds is reported as left out.
    ReportMetadata(model.Metadata(), 0, report);
    report.biomesDropped = !model.Biomes().Empty();
    NBTWriter out;
    out.Compound("Schematic")
        .Short("Width", static_cast<int16_t>(model.Width))
        .Short("Height", static_cast<int16_t>(model.Height))
        .Short("Length", static_cast<int16_t>(model.Length))
        .String("Materials", "Alpha")
        .ByteArray("Blocks", blocks)
        .ByteArray("Data", data);
    // Left out when no id needs it, as the ids then fit "Blocks" alone.
    if (high) {
        out.ByteArray("AddBlocks", add);
    }
    out.List("Entities", 10, static_cast<int32_t>(model.Entities().size()));
    for (const ModelEntity& e : model.Entities()) {
        WriteGameEntity(out, e, {0, 0, 0});
    }
    // Every tile entity, where it stands: the classic file keys them by cell whatever it is.
    std::vector<const NBTTagBase*> kept;
    // Counted first because the list's length precedes it. Both loops must skip the same tags, or
    // the length would be wrong.
    for (const auto& [index, tag] : model.TileEntities()) {
        if (tag != nullptr) {
            kept.push_back(tag);
        }
    }
    out.List("TileEntities", 10, static_cast<int32_t>(kept.size()));
    for (const auto& [index, tag] : model.TileEntities()) {
        if (tag == nullptr) {
            continue;
        }
        int x = 0, y = 0, z = 0;
        // The position is written from the cell index, replacing the stored one. For an index
        // outside the box there is no cell to name, so its fields are written as they are,
        // position included.
        if (CellOf(model, index, x, y, z)) {
            out.Int("x", x).Int("y", y).Int("z", z);
            WriteFields(out, *tag, {"x", "y", "z"});
        } else {
            WriteFields(out, *tag, {});
        }
        out.End();
    }
    out.End();
    return out.Take();
}

}  // namespace

// The match is exact, case included. `format` is left untouched when the name is unknown.
bool ParseWriteFormat(std::string_view name, WriteFormat& format) {
    for (const Names& n : kNames) {
        if (name == n.name) {
            format = n.format;
            return true;
        }
    }
    return false;
}

std::string WriteFormatName(WriteFormat format) {
    for (const Names& n : kNames) {
        if (n.format == format) {
            return n.name;
        }
    }
    return "";
}

// Goes by the ending alone, whatever its case. Version 2 of Sponge and version 6 of litematic
// share their endings with the default ones and can only be asked for by name.
bool WriteFormatOf(const std::string& path, WriteFormat& format) {
    auto endsWith = [&](std::string_view end) {
        if (path.size() < end.size()) {
            return false;
        }
        for (size_t i = 0; i < end.size(); ++i) {
            const char c = path[path.size() - end.size() + i];
            // Folds the letters A to Z only, without regard to the locale, so the endings in the
            // table have to be lower case.
            if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != end[i]) {
                return false;
            }
        }
        return true;
    };
    // Order does not matter, as no ending here is the end of another: "a.schematic" does not end
    // in ".schem".
    const struct {
        const char* ending;
        WriteFormat format;
    } endings[] = {{".schematic", WriteFormat::Classic},
                   {".schem", WriteFormat::Sponge3},
                   {".litematic", WriteFormat::Litematic},
                   {".nbt", WriteFormat::Structure}};
    for (const auto& e : endings) {
        if (endsWith(e.ending)) {
            format = e.format;
            return true;
        }
    }
    return false;
}

std::vector<std::string> ReportLines(const WriteReport& report, WriteFormat format) {
    int64_t replaced = 0;
    for (const auto& [name, r] : report.replaced) {
        replaced += r.cells;
    }
    if (replaced == 0 && report.propertiesDropped.empty() && report.blockEntitiesDropped == 0 &&
        report.entitiesDropped == 0 && report.metadataDropped.empty() && !report.biomesDropped) {
        // Also returned when blocks were noted as replaced but with no cells.
        return {"everything kept"};
    }
    // The first line sums everything up, and the lines after it give one detail each.
    std::vector<std::string> lines{
        std::to_string(replaced) + " cells of " + std::to_string(report.replaced.size()) +
        " blocks written as another, " + std::to_string(report.propertiesDropped.size()) +
        " properties left out, " + std::to_string(report.blockEntitiesDropped) + " block entities and " +
        std::to_string(report.entitiesDropped) + " entities left out"};
    for (const auto& [name, r] : report.replaced) {
        // Names come from the model and may hold anything, so they go through Printable before
        // they are shown.
        lines.push_back(Printable(name) + ": " + std::to_string(r.cells) + " cells, now " +
                        Printable(r.became));
    }
    for (const auto& [key, cells] : report.propertiesDropped) {
        lines.push_back(Printable(key.first) + ": \"" + Printable(key.second) + "\" left out of " +
                        std::to_string(cells) + " cells");
    }
    if (!report.metadataDropped.empty()) {
        std::string line = "the format has no place for the file's";
        for (size_t i = 0; i < report.metadataDropped.size(); ++i) {
            line += (i == 0 ? " " : ", ") + report.metadataDropped[i];
        }
        lines.push_back(line);
    }
    if (report.biomesDropped) {
        // Only version 2 of Sponge keeps part of the biomes; in the other formats the flag means
        // that none were written.
        lines.push_back(std::string("biomes: ") +
                        (format == WriteFormat::Sponge2 ? "one a column kept" : "left out"));
    }
    return lines;
}

// The counts are added to what the report already holds, so one report should serve one write. A
// model that exceeds a format's limits ends the call with a std::runtime_error and no bytes.
std::vector<uint8_t> WriteSchematic(const Schematic& model, WriteFormat format, WriteReport& report,
                                    const WriteOptions& options) {
    NBTBytes document;
    switch (format) {
        case WriteFormat::Classic:
            document = WriteClassic(model, report);
            break;
        case WriteFormat::Sponge2:
            document = WriteSponge(model, 2, report, options);
            break;
        case WriteFormat::Sponge3:
            document = WriteSponge(model, 3, report, options);
            break;
        // The version follows the DataVersion that will be written, so a new model written for an
        // older release gets the older layout; Litematic6 asks for that layout whatever the
        // release.
        case WriteFormat::Litematic:
            // Version 7 is what the mod writes for the releases since 1.20.5 (their items' data).
            document = WriteLitematic(model, DataVersionOf(model, options) >= 3837 ? 7 : 6, report, options);
            break;
        case WriteFormat::Litematic6:
            document = WriteLitematic(model, 6, report, options);
            break;
        case WriteFormat::Structure:
            document = WriteStructure(model, report, options);
            break;
    }
    // A large document at the fastest level: libdeflate's levels take most of the time of its
    // write, and the fast one's file is still within a third of theirs.
    if (document.size() > (size_t{64} << 20)) {
        return GzipCompressFast(document.data(), document.size());
    }
    // Smaller documents can afford the slower level 6 for a smaller file.
    return GzipCompress(document.data(), document.size(), 6);
}
