/*
 * Answers two questions about schematic files: what a file is, as lines of JSON, and what it is
 * built from, as tables or CSV. The info command takes many files and treats each on its own, so
 * one that fails is reported and the rest still go through. The materials command takes exactly
 * one file and stops at the first failure. Both return 2 for bad arguments before loading
 * anything.
 */
#include "cli/InfoCommand.h"

#include <algorithm>
#include <exception>
#include <new>
#include <ostream>

#include "cli/CommandLine.h"
#include "cli/JsonWriter.h"
#include "world/Contents.h"
#include "world/GameVersions.h"
#include "world/Items.h"
#include "world/Materials.h"
#include "world/Schematic.h"

std::string SchematicInfoJson(const std::string& file, const Schematic& schematic) {
    const int64_t volume = schematic.Volume();
    const int64_t blocks = schematic.CountBlocks();
    int64_t tileEntities = 0;
    // Tile entities are keyed by block index; those whose index lies outside the volume are left
    // out of the count.
    for (const auto& [index, entity] : schematic.TileEntities()) {
        tileEntities += index >= 0 && index < volume ? 1 : 0;
    }
    JsonWriter json;
    json.Add("file", file).Add("format", schematic.Format());
    // A data version of 0 or less counts as not known, and then neither "dataVersion" nor
    // "release" is written.
    if (const int32_t dataVersion = schematic.DataVersion(); dataVersion > 0) {
        // The release that wrote it, from the table of releases.
        const GameVersions& versions = GameVersions::Table();
        bool future = false;
        // The result is used as an index into the table without a check, so it must be valid even
        // for versions outside the table; `future` marks those past its end.
        const int release = versions.ReleaseOf(dataVersion, &future);
        const std::string& name = versions.Releases()[static_cast<size_t>(release)].name;
        // The explicit int64_t picks the overload: a plain int would convert equally well to
        // int64_t and to double, and the call would not compile.
        json.Add("dataVersion", int64_t{dataVersion})
            .Add("release", future                                                  ? "newer than " + name
                            : dataVersion < versions.Releases().front().dataVersion ? "older than " + name
                                                                                    : name);
    }
    const ModelMetadata& metadata = schematic.Metadata();
    // The list holds pointers, so the texts are not copied. Empty ones get no key at all rather
    // than an empty value.
    for (const auto& [key, text] : {std::pair<const char*, const std::string*>{"name", &metadata.name},
                                    {"author", &metadata.author},
                                    {"description", &metadata.description}}) {
        if (!text->empty()) {
            json.Add(key, *text);
        }
    }
    // A schematic that reports no regions gets no "regions" key, so readers must not expect one.
    if (schematic.Regions() > 0) {
        json.Add("regions", int64_t{schematic.Regions()});
    }
    return json.Add("width", int64_t{schematic.Width})
        .Add("height", int64_t{schematic.Height})
        .Add("length", int64_t{schematic.Length})
        .Add("blocks", blocks)
        .Add("tileEntities", tileEntities)
        .Add("entities", static_cast<int64_t>(schematic.Entities().size()))
        .Finish();
}

// One line for one region. RunInfoCommand writes these right after the line of the file they
// belong to.
std::string RegionJson(const Schematic& schematic, const RegionBox& box) {
    const int64_t blocks = schematic.RegionBlocks(box);
    return JsonWriter()
        .Add("region", box.name)
        .Add("x", int64_t{box.x})
        .Add("y", int64_t{box.y})
        .Add("z", int64_t{box.z})
        .Add("width", int64_t{box.width})
        .Add("height", int64_t{box.height})
        .Add("length", int64_t{box.length})
        .Add("blocks", blocks)
        .Finish();
}

int RunInfoCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    int status = 0;
    bool regions = false;
    std::vector<std::string> files;
    CommandLine line("info");
    line.Flag("--regions", regions);
    line.Files(files);
    if (const std::string problem = line.Parse(args); !problem.empty()) {
        line.Fail(err, problem);
        return 2;
    }
    if (files.empty()) {
        err << "cubiscope-cli info: no schematic given\n";
        return 2;
    }
    for (const std::string& file : files) {
        // The try block is inside the loop, so a failure costs only this file. Once set, status 1
        // stays, whatever the later files do.
        try {
            const Schematic schematic(file);
            // The line is built completely before it is written, so an exception while counting
            // leaves no half line on `out`.
            out << SchematicInfoJson(file, schematic) << '\n';
            if (regions) {
                for (const RegionBox& box : schematic.RegionBoxes()) {
                    out << RegionJson(schematic, box) << '\n';
                }
            }
        } catch (const std::bad_alloc&) {
            // bad_alloc is caught ahead of its base class because its own text would not name the
            // file.
            err << file << ": not enough memory to load it\n";
            status = 1;
        } catch (const std::exception& error) {
            err << FailureText(error) << '\n';
            status = 1;
        }
        // Hands over this file's lines before the next load, which may take long.
        out.flush();
    }
    return status;
}

int RunMaterialsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    bool csv = false;
    bool contents = false;
    bool byState = false;
    std::vector<std::string> files;
    CommandLine line("materials");
    line.Flag("--csv", csv);
    line.Flag("--contents", contents);
    line.Flag("--by-state", byState);
    line.Files(files);
    if (const std::string problem = line.Parse(args); !problem.empty()) {
        line.Fail(err, problem);
        return 2;
    }
    if (files.size() > 1) {
        line.Fail(err, "one schematic at a time");
        return 2;
    }
    if (files.empty()) {
        line.Fail(err, "no schematic given");
        return 2;
    }
    const std::string& file = files.front();
    try {
        Schematic schematic(file);
        // The box runs from the origin over the full width, height and length, so the whole
        // schematic is counted.
        const auto rows =
            CountMaterials(schematic, {0, 0, 0}, {schematic.Width, schematic.Height, schematic.Length});
        // With --by-state the counted rows are printed as they are; otherwise ItemsOf first turns
        // them into items.
        if (byState) {
            out << (csv ? MaterialsCsv(rows) : MaterialsTable(rows));
        } else {
            const auto items = ItemsOf(rows);
            out << (csv ? ItemsCsv(items) : ItemsTable(items));
        }
        // This count starts after the first table is written. If it throws, that table is already
        // on `out` and the status is still 1.
        if (contents) {
            // What the containers hold, after a blank line.
            const auto held =
                CountContents(schematic, {0, 0, 0}, {schematic.Width, schematic.Height, schematic.Length});
            out << "\n" << (csv ? ContentsCsv(held) : ContentsTable(held));
        }
    } catch (const std::exception& e) {
        err << "cubiscope-cli materials: " << FailureText(e) << "\n";
        return 1;
    }
    return 0;
}
