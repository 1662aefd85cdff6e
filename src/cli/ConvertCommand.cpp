#include "cli/ConvertCommand.h"

#include <sys/stat.h>

#include <exception>

#include <nlohmann/json.hpp>

#include "cli/CommandLine.h"
#include "world/Printable.h"
#include "world/Schematic.h"
#include "world/WholeFile.h"
#include "world/formats/Writers.h"

namespace {

// Whether two paths name one file.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat first {
    }, second{};
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

}  // namespace

int RunConvertCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    (void)out;
    std::vector<std::string> files;
    std::string output, to, reportPath;
    bool force = false;
    CommandLine line("convert");
    line.Add("-o", output);
    line.Add("--to", to);
    line.Add("--report", reportPath);
    line.Flag("--force", force);
    line.Files(files);
    std::string problem = line.Parse(args);
    WriteFormat format = WriteFormat::Sponge3;
    if (problem.empty() && files.size() != 1) {
        problem = "one schematic to convert wanted";
    } else if (problem.empty() && output.empty()) {
        problem = "-o OUT wanted: the file to write";
    } else if (problem.empty() && !to.empty() && !ParseWriteFormat(to, format)) {
        problem = "--to wants classic, sponge-2, sponge-3, litematic, litematic-6 or structure";
    } else if (problem.empty() && to.empty() && !WriteFormatOf(output, format)) {
        problem = Printable(output, 4096) +
                  ": no format for its extension (.schematic, .schem, .litematic or .nbt); say one with --to";
    }
    if (!problem.empty()) {
        line.Fail(err, problem);
        return 2;
    }
    if (!force && SameFile(files[0], output)) {
        err << "cubiscope-cli convert: " << Printable(output, 4096)
            << " is the file read: it is not written over without --force\n";
        return 1;
    }
    WriteReport report;
    std::vector<uint8_t> bytes;
    std::string fromFormat;
    int32_t fromVersion = 0;
    try {
        const Schematic model(files[0]);
        fromFormat = model.Format();
        fromVersion = model.DataVersion();
        bytes = WriteSchematic(model, format, report);
    } catch (const std::exception& e) {
        err << "cubiscope-cli convert: " << FailureText(e) << "\n";
        return 1;
    }
    std::string error;
    if (!WriteWholeFile(output, bytes.data(), bytes.size(), error)) {
        err << "cubiscope-cli convert: " << Printable(output, 4096) << ": " << error << "\n";
        return 1;
    }
    int64_t replaced = 0;
    for (const auto& [name, cells] : report.replaced) {
        replaced += cells;
    }
    const int32_t toVersion = fromVersion > 0 ? fromVersion : kTableDataVersion;
    err << "cubiscope-cli convert: " << Printable(files[0], 4096) << " (" << fromFormat << ") -> "
        << Printable(output, 4096) << " (" << WriteFormatName(format) << ")";
    if (replaced == 0 && report.blockEntitiesDropped == 0 && report.entitiesDropped == 0 &&
        report.metadataDropped.empty() && !report.biomesDropped) {
        err << ": everything kept\n";
    } else {
        err << ": " << replaced << " cells of " << report.replaced.size()
            << " blocks the format has no place for written as air, " << report.blockEntitiesDropped
            << " block entities and " << report.entitiesDropped << " entities left out\n";
        for (const auto& [name, cells] : report.replaced) {
            err << "  " << Printable(name) << ": " << cells << " cells, now air\n";
        }
        if (!report.metadataDropped.empty()) {
            err << "  the format has no place for the file's";
            for (size_t i = 0; i < report.metadataDropped.size(); ++i) {
                err << (i == 0 ? " " : ", ") << report.metadataDropped[i];
            }
            err << "\n";
        }
        if (report.biomesDropped) {
            err << "  biomes: " << (format == WriteFormat::Sponge2 ? "one a column kept" : "left out")
                << "\n";
        }
    }
    if (!reportPath.empty()) {
        nlohmann::ordered_json json = {
            {"from", {{"format", fromFormat}, {"dataVersion", fromVersion}}},
            {"to", {{"format", WriteFormatName(format)}, {"dataVersion", toVersion}}},
            {"replaced", nlohmann::ordered_json::array()},
            {"propertiesDropped", nlohmann::ordered_json::array()},
            {"blockEntitiesDropped", report.blockEntitiesDropped},
            {"entitiesDropped", report.entitiesDropped},
            {"metadataDropped", report.metadataDropped},
            {"biomesDropped", report.biomesDropped},
        };
        for (const auto& [name, cells] : report.replaced) {
            json["replaced"].push_back({{"name", name}, {"cells", cells}, {"became", "minecraft:air"}});
        }
        const std::string text =
            json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
        if (!WriteWholeFile(reportPath, text.data(), text.size(), error)) {
            err << "cubiscope-cli convert: " << Printable(reportPath, 4096) << ": " << error << "\n";
            return 1;
        }
    }
    return 0;
}
