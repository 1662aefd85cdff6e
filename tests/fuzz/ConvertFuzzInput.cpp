/*
 * Fuzzes conversion by a round trip: input bytes are loaded as a model, written in six formats,
 * read back and compared with the model. FuzzConvertInput does the loading and drops input that is
 * refused or too large, then Check handles one format at a time. A mismatch traps, so the fuzzer
 * records it as a crash, while losses that the writer lists in its WriteReport are accepted.
 */
#include "ConvertFuzzInput.h"

#include "WorldFuzzInput.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include <wx/mstream.h>

#include "world/LoadError.h"
#include "world/NeighbourShapes.h"
#include "world/Schematic.h"
#include "world/SchematicReaders.h"
#include "world/formats/Writers.h"

namespace {

bool Near(double a, double b) {
    // The tolerance is relative but never below 1e-9: at 1000 it is 1e-6, at 0 it stays 1e-9.
    return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(a));
}

void Check(const Schematic& model, WriteFormat format) {
    WriteReport report;
    std::vector<uint8_t> bytes;
    try {
        bytes = WriteSchematic(model, format, report);
    } catch (const std::runtime_error&) {
        return;  // a size the format cannot hold, refused
    }
    // The stream reads from bytes without copying them, so the vector must outlive it.
    wxMemoryInputStream stream(bytes.data(), bytes.size());
    // Nothing catches an exception here, so output that cannot be read back also ends as a crash.
    const Schematic back(stream, "written");  // a file we wrote must read
    if (back.Width != model.Width || back.Height != model.Height || back.Length != model.Length) {
        __builtin_trap();
    }
    const bool classic = format == WriteFormat::Classic;
    for (int y = 0; y < model.Height; ++y) {
        for (int z = 0; z < model.Length; ++z) {
            for (int x = 0; x < model.Width; ++x) {
                if (classic) {
                    const uint32_t value = model.Cells().ValueAt(x, y, z);
                    const uint32_t got = back.Cells().ValueAt(x, y, z);
                    // The id is above the low eight bits: 0x0102 is id 1 with 2 below it and must
                    // return unchanged. Id 0 and ids from 4096 up are not compared.
                    if ((value >> 8) < 4096 && value >= 256 && got != value) {
                        __builtin_trap();
                    }
                    continue;
                }
                const PaletteState& was = model.StateAt(x, y, z);
                const PaletteState& now = back.StateAt(x, y, z);
                const bool replaced = report.replaced.count(was.name) > 0;
                // A classic cell of a block its neighbours shape is written as they shape it; a
                // classic note block takes its note, a flower pot its plant, from its block entity.
                const bool shaped =
                    was.classic && (ShapedByNeighbours(was.name) || was.name == "minecraft:note_block");
                const bool potted = was.classic && was.name == "minecraft:flower_pot";
                if (!replaced && !potted &&
                    (shaped ? was.name != now.name : was.Canonical() != now.Canonical())) {
                    __builtin_trap();
                }
            }
        }
    }
    if (classic) {
        return;
    }
    // Entries outside the box are left out of the sum. With three entries, one of them outside,
    // two must be either read back or reported as dropped.
    int64_t inBox = 0;
    for (const auto& [index, tag] : model.TileEntities()) {
        inBox += index >= 0 && index < model.Volume() ? 1 : 0;
    }
    if (static_cast<int64_t>(back.TileEntities().size()) + report.blockEntitiesDropped != inBox) {
        __builtin_trap();
    }
    if (static_cast<int64_t>(back.Entities().size()) + report.entitiesDropped !=
        static_cast<int64_t>(model.Entities().size())) {
        __builtin_trap();
    }
    // For both Litematic formats only the number of entities is checked, not their positions.
    if (format != WriteFormat::Litematic && format != WriteFormat::Litematic6) {
        for (size_t i = 0; i < model.Entities().size(); ++i) {
            const ModelEntity &a = model.Entities()[i], &b = back.Entities()[i];
            if (!Near(a.x, b.x) || !Near(a.y, b.y) || !Near(a.z, b.z)) {
                __builtin_trap();
            }
        }
    }
}

}  // namespace

void FuzzConvertInput(const uint8_t* data, size_t size) {
    const FuzzLimits limits;
    if (size == 0) {
        return;
    }
    const std::vector<uint8_t> file = FuzzFileBytes(data, size);
    wxMemoryInputStream stream(file.data(), file.size());
    std::unique_ptr<Schematic> model;
    try {
        // Only a LoadError is a proper refusal; any other exception escapes and counts as a
        // finding.
        model = std::make_unique<Schematic>(stream, "fuzz.schematic");
    } catch (const LoadError&) {
        return;
    }
    // Allows up to 65536 cells, such as 64x32x32, since each one is visited once per format.
    if (model->Volume() > (int64_t{1} << 16)) {
        return;  // written and read back cell by cell: small models only
    }
    for (const WriteFormat format :
         {WriteFormat::Classic, WriteFormat::Sponge2, WriteFormat::Sponge3, WriteFormat::Litematic,
          WriteFormat::Litematic6, WriteFormat::Structure}) {
        Check(*model, format);
    }
}
