#include "cli/InfoCommand.h"

#include <algorithm>
#include <exception>
#include <new>
#include <ostream>

#include "cli/JsonWriter.h"
#include "world/Schematic.h"

std::string SchematicInfoJson(const std::string& file, const Schematic& schematic) {
    const int64_t volume = schematic.Volume();
    // Counted straight from the file's arrays: the same ids GetBlock returns inside the cuboid,
    // without building every column.
    const auto& ids = schematic.BlocksTag().value;
    const int64_t blocks =
        std::count_if(ids.begin(), ids.begin() + volume, [](uint8_t id) { return id != 0; });
    int64_t tileEntities = 0;
    for (const auto& [index, entity] : schematic.TileEntities()) {
        tileEntities += index >= 0 && index < volume ? 1 : 0;
    }
    return JsonWriter()
        .Add("file", file)
        .Add("width", int64_t{schematic.Width})
        .Add("height", int64_t{schematic.Height})
        .Add("length", int64_t{schematic.Length})
        .Add("blocks", blocks)
        .Add("tileEntities", tileEntities)
        .Finish();
}

int RunInfoCommand(const std::vector<std::string>& files, std::ostream& out, std::ostream& err) {
    int status = 0;
    for (const std::string& file : files) {
        try {
            const Schematic schematic(file);
            out << SchematicInfoJson(file, schematic) << '\n';
        } catch (const std::bad_alloc&) {
            err << file << ": not enough memory to load it\n";
            status = 1;
        } catch (const std::exception& error) {
            err << error.what() << '\n';
            status = 1;
        }
        out.flush();
    }
    return status;
}
