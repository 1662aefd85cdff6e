#pragma once

#include <iosfwd>
#include <string>
#include <vector>

class Schematic;

// `cubiscope-cli info FILE... [--regions]`: one JSON line per loaded file on `out` (with
// --regions, followed by one per region of a litematic), one line per failure on `err`. Returns
// the process exit status: 0 when every file loaded, 1 otherwise, 2 for bad arguments.
int RunInfoCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The JSON line for one loaded schematic.
std::string SchematicInfoJson(const std::string& file, const Schematic& schematic);

// `cubiscope-cli materials FILE [--csv]`: the blocks of the schematic, one line per id and data
// value, as a table or as comma-separated values. Returns 0, 1 when the file does not load, 2 for
// bad arguments.
int RunMaterialsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
