/*
 * Compares two schematics and prints how many blocks were added, removed, changed or left alone,
 * followed by the old and new amount of each listed material. Arguments are checked before a file
 * is opened, and any fault there ends with status 2. Loading and comparing share one try block
 * that ends with status 1, so nothing reaches `out` until the whole result is known. The result
 * then goes out in one of three forms: JSON, CSV or a plain table.
 */
#include "cli/DiffCommand.h"

#include <array>
#include <cstdio>
#include <exception>
#include <sstream>

#include <nlohmann/json.hpp>

#include "cli/CommandLine.h"
#include "world/Materials.h"
#include "world/ModelDiff.h"
#include "world/Schematic.h"

namespace {

// "X,Y,Z" of three integers.
bool ParseOffset(const std::string& text, std::array<int, 3>& offset) {
    // The stream skips blanks before each number and comma, so "1, 2,3" is accepted. The end must
    // come right after the third number: "1,2,3x" and "1,2,3 " both fail the eof test.
    std::istringstream in(text);
    char comma1 = 0, comma2 = 0;
    std::array<long long, 3> v{};
    if (!(in >> v[0] >> comma1 >> v[1] >> comma2 >> v[2]) || comma1 != ',' || comma2 != ',' || !in.eof()) {
        return false;
    }
    for (int axis = 0; axis < 3; ++axis) {
        // The range is tested while the value is still a long long, so the cast to int below
        // cannot change it. On a refusal, axes already passed stay written in `offset`; the caller
        // must not use it then.
        if (v[axis] < -65536 || v[axis] > 65536) {
            return false;
        }
        offset[axis] = static_cast<int>(v[axis]);
    }
    return true;
}

}  // namespace

int RunDiffCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::vector<std::string> files;
    bool json = false, csv = false;
    std::array<int, 3> offset{0, 0, 0};
    std::string offsetText;
    CommandLine line("diff");
    line.Flag("--json", json);
    line.Flag("--csv", csv);
    line.Add("--offset", offsetText);
    line.Files(files);
    std::string problem = line.Parse(args);
    // The count tells an absent option from one given with empty text. Absent keeps the offset
    // 0,0,0; given but empty is refused by ParseOffset.
    if (problem.empty() && line.App().count("--offset") > 0 && !ParseOffset(offsetText, offset)) {
        problem = "--offset wants X,Y,Z (three whole numbers)";
    }
    if (!problem.empty()) {
        line.Fail(err, problem);
        return 2;
    }
    if (files.size() != 2) {
        err << "cubiscope-cli diff: two schematics wanted, the old version and the new\n";
        return 2;
    }
    if (json && csv) {
        err << "cubiscope-cli diff: --json or --csv, not both\n";
        return 2;
    }
    ModelDiff diff;
    try {
        const Schematic before(files[0]);
        const Schematic after(files[1]);
        diff = DiffModels(before, after, offset);
    } catch (const std::exception& e) {
        err << "cubiscope-cli diff: " << FailureText(e) << "\n";
        return 1;
    }
    if (json) {
        nlohmann::ordered_json result = {{"added", diff.added},
                                         {"removed", diff.removed},
                                         {"changed", diff.changed},
                                         {"unchanged", diff.unchanged},
                                         {"materials", nlohmann::ordered_json::array()}};
        for (const MaterialChange& m : diff.materials) {
            result["materials"].push_back({{"name", m.name}, {"old", m.before}, {"new", m.after}});
        }
        // Bytes of a block name that are not valid UTF-8 become U+FFFD here. The default handler
        // would throw, and this line is outside the try block.
        out << result.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
    } else if (csv) {
        // Two tables in one output, each with its own header row and a blank line between them.
        out << "what,count\nadded," << diff.added << "\nremoved," << diff.removed << "\nchanged,"
            << diff.changed << "\nunchanged," << diff.unchanged << "\n\nname,old,new\n";
        for (const MaterialChange& m : diff.materials) {
            out << CsvField(m.name) << "," << m.before << "," << m.after << "\n";
        }
    } else {
        out << "added     " << diff.added << "\nremoved   " << diff.removed << "\nchanged   " << diff.changed
            << "\nunchanged " << diff.unchanged << "\n";
        if (!diff.materials.empty()) {
            out << "\nblock                                      old        new     change\n";
            for (const MaterialChange& m : diff.materials) {
                char line[160];
                // The plus flag gives the change a sign: 5 before and 8 after prints +3, and no
                // change prints +0.
                std::snprintf(line, sizeof line, "%-40s %9lld  %9lld  %+9lld\n", m.name.c_str(),
                              static_cast<long long>(m.before), static_cast<long long>(m.after),
                              static_cast<long long>(m.after - m.before));
                out << line;
            }
        }
    }
    return 0;
}
