/*
 * Converts one schematic, or a library of them, to another format and can write a JSON report of
 * what was lost. RunConvertCommand checks the options, then hands a single file to ConvertFile, or
 * several files or a folder to ConvertLibrary. ConvertLibrary walks the folders, settles the
 * output names and runs ConvertFile for each task through RunLibrary, then joins the reports in
 * task order. The exit code is 0 when everything worked, 1 when a conversion or report failed and
 * 2 for a wrong command line.
 */
#include "cli/ConvertCommand.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "cli/CommandLine.h"
#include "cli/Library.h"
#include "world/GameVersions.h"
#include "world/Printable.h"
#include "world/Schematic.h"
#include "world/SideBySide.h"
#include "world/WholeFile.h"
#include "world/formats/Writers.h"

namespace {

namespace fs = std::filesystem;

// Whether two paths name one file.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat first {
    }, second{};
    // Compares device and inode, so a link or another spelling of the path counts as the same
    // file. A path that cannot be looked up, such as an output not there yet, gives false.
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

const char* ExtensionOf(WriteFormat format) {
    switch (format) {
        case WriteFormat::Classic:
            return ".schematic";
        case WriteFormat::Sponge2:
        case WriteFormat::Sponge3:
            return ".schem";
        case WriteFormat::Litematic:
        case WriteFormat::Litematic6:
            return ".litematic";
        case WriteFormat::Structure:
            return ".nbt";
    }
    return "";
}

// What the command line asked for, the same for each file of a run. options.release is an index
// into GameVersions' releases; below zero the file's own release is kept.
struct Conversion {
    WriteFormat format = WriteFormat::Sponge3;
    WriteOptions options;
    bool force = false;
};

// The report of one file, as JSON.
nlohmann::ordered_json ReportJson(const std::string& fromFormat, int32_t fromVersion, WriteFormat format,
                                  int32_t toVersion, const WriteReport& report) {
    // The ordered kind of JSON keeps the keys as listed here. The two arrays are made up front, so
    // a report without losses still has them, empty.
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
    for (const auto& [name, r] : report.replaced) {
        json["replaced"].push_back({{"name", name}, {"cells", r.cells}, {"became", r.became}});
    }
    for (const auto& [key, cells] : report.propertiesDropped) {
        json["propertiesDropped"].push_back(
            {{"name", key.first}, {"property", key.second}, {"cells", cells}});
    }
    return json;
}

// Converts one file; what it kept is said on `err` (a line, and one a loss below it), and its
// report given to `json` when asked for. 0 when written, 1 when not.
int ConvertFile(const std::string& input, const std::string& output, const Conversion& c, std::ostream& err,
                nlohmann::ordered_json* json) {
    // Checked before anything is read, since writing the output would replace the source.
    if (!c.force && SameFile(input, output)) {
        err << "cubiscope-cli convert: " << Printable(output, 4096)
            << " is the file read: it is not written over without --force\n";
        return 1;
    }
    WriteReport report;
    std::vector<uint8_t> bytes;
    std::string fromFormat;
    int32_t fromVersion = 0;
    // The new file is made complete in memory before the output is touched, so an input that
    // cannot be read or held by the format leaves an existing output as it was. It also lets
    // --force write over the file just read.
    try {
        const Schematic model(input);
        fromFormat = model.Format();
        fromVersion = model.DataVersion();
        bytes = WriteSchematic(model, c.format, report, c.options);
    } catch (const std::exception& e) {
        err << "cubiscope-cli convert: " << FailureText(e) << "\n";
        return 1;
    }
    std::string error;
    if (!WriteWholeFile(output, bytes.data(), bytes.size(), error)) {
        err << "cubiscope-cli convert: " << Printable(output, 4096) << ": " << error << "\n";
        return 1;
    }
    const GameVersions& versions = GameVersions::Table();
    // Works out the version for the report in three steps, the later ones winning: the file's own
    // (or kTableDataVersion when it has none), the chosen release's, and 0 for classic.
    int32_t toVersion = fromVersion > 0 ? fromVersion : kTableDataVersion;
    if (c.options.release >= 0) {
        toVersion = versions.Releases()[static_cast<size_t>(c.options.release)].dataVersion;
    }
    if (c.format == WriteFormat::Classic) {
        toVersion = 0;  // the format keeps none
    }
    err << "cubiscope-cli convert: " << Printable(input, 4096) << " (" << fromFormat << ") -> "
        << Printable(output, 4096) << " (" << WriteFormatName(c.format);
    if (c.options.release >= 0) {
        err << ", " << versions.Releases()[static_cast<size_t>(c.options.release)].name;
    }
    err << ")";
    const std::vector<std::string> lines = ReportLines(report, c.format);
    // The first line finishes the summary line after a colon; the others stand below it, indented
    // by two spaces.
    for (size_t i = 0; i < lines.size(); ++i) {
        err << (i == 0 ? ": " : "  ") << lines[i] << "\n";
    }
    if (json != nullptr) {
        *json = ReportJson(fromFormat, fromVersion, c.format, toVersion, report);
    }
    return 0;
}

bool WriteJson(const std::string& path, const nlohmann::ordered_json& json, std::ostream& err) {
    // Text that is not valid UTF-8, which a file name may hold, gets replacement characters; by
    // default dump would throw on it.
    const std::string text =
        json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    std::string error;
    if (!WriteWholeFile(path, text.data(), text.size(), error)) {
        err << "cubiscope-cli convert: " << Printable(path, 4096) << ": " << error << "\n";
        return false;
    }
    return true;
}

// Where a schematic of the library goes: its path under its folder, with the extension of the
// format written for the one it had (".schematic", ".schem", ".litematic", ".nbt"; any other
// kept, the new one added). Two that would meet keep their own extension before the new one.
void PlaceOutputs(std::vector<LibraryTask>& tasks, WriteFormat format) {
    const std::string extension = ExtensionOf(format);
    auto stem = [](const std::string& path) {
        const fs::path p(path);
        // Only these endings are cut, in this exact spelling: "a/b.schem" gives "a/b", while
        // "a/b.dat" stays whole and later becomes "a/b.dat.nbt".
        for (const char* known : {".schematic", ".schem", ".litematic", ".nbt"}) {
            if (p.extension() == known) {
                return (p.parent_path() / p.stem()).string();
            }
        }
        return path;
    };
    // How many tasks want each output name. All have to be counted before any is named, so this
    // takes two passes.
    std::map<std::string, int> uses;
    for (LibraryTask& task : tasks) {
        // Relies on each output from WalkLibrary ending in these four characters; they are cut
        // without a check.
        task.output = task.output.substr(0, task.output.size() - 4);  // the walk's ".png"
        ++uses[stem(task.output) + extension];
    }
    for (LibraryTask& task : tasks) {
        const std::string placed = stem(task.output) + extension;
        // With "a.schem" and "a.nbt" going to litematic, both want "a.litematic", so they become
        // "a.schem.litematic" and "a.nbt.litematic". Had there been only "a.schem", it would be
        // "a.litematic".
        task.output = uses[placed] > 1 ? task.output + extension : placed;
    }
}

int ConvertLibrary(const std::vector<std::string>& roots, const std::string& folder, const Conversion& c,
                   const LibraryShard& shard, int jobs, const std::string& reportPath, std::ostream& out,
                   std::ostream& err) {
    std::vector<std::string> unreadable;
    std::vector<LibraryTask> tasks = WalkLibrary(roots, folder, shard, err, &unreadable, "convert");
    PlaceOutputs(tasks, c.format);
    // Each file's report goes into a file of its own (the jobs are processes of their own), put
    // together here once all are done.
    std::string parts;
    if (!reportPath.empty()) {
        // mkdtemp writes the name it picked over the X's, so it needs a string it may change.
        // `parts` is set only after that works, and an empty `parts` means no report is wanted
        // from here on.
        std::string pattern = (fs::temp_directory_path() / "cubiscope-convert-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            err << "cubiscope-cli convert: no folder for the reports: " << std::strerror(errno) << "\n";
            return 1;
        }
        parts = pattern;
    }
    // Gives each task its number, which names its part file, so the joined report follows the task
    // order whichever job ends first.
    std::map<std::string, size_t> indexOf;
    for (size_t i = 0; i < tasks.size(); ++i) {
        indexOf[tasks[i].input] = i;
    }
    // Holds what ConvertFile says until its result is known: a failure's text is passed on to
    // `err`, a success's is dropped, and the stream is emptied for the next file.
    std::ostringstream quiet;
    auto convert = [&](const LibraryTask& task) {
        std::error_code ignored;
        // An error is not looked at here; a folder that is missing shows up when ConvertFile fails
        // to write into it.
        fs::create_directories(fs::path(task.output).parent_path(), ignored);
        nlohmann::ordered_json json;
        const int code = ConvertFile(task.input, task.output, c, quiet, parts.empty() ? nullptr : &json);
        // The summary lines go with the progress; failures are said at once.
        if (code != 0) {
            err << quiet.str();
        }
        quiet.str("");
        if (code == 0 && !parts.empty()) {
            // Starts with the two names and then adds the report's keys, so that "file" and
            // "output" come first in each entry.
            nlohmann::ordered_json named{{"file", task.relative}, {"output", task.output}};
            named.update(json);
            json = std::move(named);
            WriteJson((fs::path(parts) / (std::to_string(indexOf[task.input]) + ".json")).string(), json,
                      err);
        }
        return code;
    };
    const LibraryRun run = RunLibrary(tasks, jobs > 0 ? jobs : UsableCpus(), convert, out, err);
    bool reported = true;
    if (!parts.empty()) {
        nlohmann::ordered_json all = nlohmann::ordered_json::array();
        for (size_t i = 0; i < tasks.size(); ++i) {
            const fs::path part = fs::path(parts) / (std::to_string(i) + ".json");
            // A failed conversion wrote no part, so it is left out of the report; the loop goes on
            // with the next number.
            std::ifstream in(part);
            if (in) {
                all.push_back(nlohmann::ordered_json::parse(in, nullptr, false));
            }
        }
        std::error_code ignored;
        // The parts are all in memory by now, so their folder goes whether or not the report can
        // then be written.
        fs::remove_all(parts, ignored);
        reported = WriteJson(reportPath, all, err);
    }
    err << "cubiscope-cli convert: " << run.drawn << " converted, " << run.failed << " failed";
    SayLibraryOutcome(run, unreadable, err);
    // One failed file, one unreadable place or an unwritten report is enough for 1, even if the
    // other files were converted.
    return run.failed > 0 || !unreadable.empty() || !reported ? 1 : 0;
}

}  // namespace

int RunConvertCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::vector<std::string> files;
    std::string output, to, reportPath, gameVersion, jobsText, shardText;
    Conversion c;
    CommandLine line("convert");
    line.Add("-o", output);
    line.Add("--to", to);
    line.Add("--report", reportPath);
    line.Add("--game-version", gameVersion);
    line.Add("--jobs", jobsText);
    line.Add("--shard", shardText);
    line.Flag("--force", c.force);
    line.Files(files);
    std::string problem = line.Parse(args);
    // Several names, or one that is a folder, make a library. A path that does not exist is no
    // folder, so a single wrong name goes to ConvertFile, which reports the error.
    bool library = files.size() > 1;
    for (const std::string& file : files) {
        std::error_code ignored;
        library = library || fs::is_directory(file, ignored);
    }
    // Stays 0 without --jobs, which ConvertLibrary turns into UsableCpus(). It is set inside the
    // condition below, after the tests for digits and length, so std::stoi sees at most three
    // digits: "256" passes, "257" and "0" are refused, and "1000" is refused unread.
    int jobs = 0;
    LibraryShard shard;
    // Only the first problem is kept. The conditions also do work: ParseWriteFormat and
    // WriteFormatOf set c.format and ParseShard fills `shard`, so their place in the chain
    // matters. The output's extension is consulted only without --to.
    if (problem.empty() && files.empty()) {
        problem = "a schematic to convert wanted";
    } else if (problem.empty() && output.empty()) {
        problem =
            library ? "-o FOLDER wanted: where the converted files go" : "-o OUT wanted: the file to write";
    } else if (problem.empty() && !to.empty() && !ParseWriteFormat(to, c.format)) {
        problem = "--to wants classic, sponge-2, sponge-3, litematic, litematic-6 or structure";
    } else if (problem.empty() && to.empty() && library) {
        problem = "--to wanted: the format to write the files in";
    } else if (problem.empty() && to.empty() && !WriteFormatOf(output, c.format)) {
        problem = Printable(output, 4096) +
                  ": no format for its extension (.schematic, .schem, .litematic or .nbt); say one with --to";
    } else if (problem.empty() && !library && (!jobsText.empty() || !shardText.empty())) {
        problem = "--jobs and --shard are for converting several files or folders";
    } else if (problem.empty() && !jobsText.empty() &&
               (jobsText.find_first_not_of("0123456789") != std::string::npos || jobsText.size() > 3 ||
                (jobs = std::stoi(jobsText)) < 1 || jobs > 256)) {
        problem = "--jobs wants a number of files converted at once, from 1 to 256";
    } else if (problem.empty() && !shardText.empty() && !ParseShard(shardText, shard)) {
        problem =
            "--shard wants I/N, a part I from 0 to N - 1 of N parts, not '" + Printable(shardText) + "'";
    }
    const GameVersions& versions = GameVersions::Table();
    // Comes after the chain because the test for classic needs c.format settled, be it from --to
    // or from the extension.
    if (problem.empty() && !gameVersion.empty()) {
        c.options.release = versions.Find(gameVersion);
        if (c.options.release < 0) {
            problem = "--game-version wants a release from " + versions.Releases().front().name + " to " +
                      versions.Releases().back().name + ", not " + Printable(gameVersion);
        } else if (c.format == WriteFormat::Classic) {
            problem = "a classic schematic names no release: --game-version is for the other formats";
        }
    }
    // The command line is judged as a whole before any schematic is read or output written.
    if (!problem.empty()) {
        line.Fail(err, problem);
        return 2;
    }
    if (library) {
        return ConvertLibrary(files, output, c, shard, jobs, reportPath, out, err);
    }
    nlohmann::ordered_json json;
    // A null pointer tells ConvertFile that no report is wanted.
    if (ConvertFile(files[0], output, c, err, reportPath.empty() ? nullptr : &json) != 0) {
        return 1;
    }
    // The converted file is already written here, so a report that cannot be saved gives 1 but
    // does not undo it.
    return reportPath.empty() || WriteJson(reportPath, json, err) ? 0 : 1;
}
