#pragma once

#include <ostream>
#include <string>
#include <vector>

// cubiscope-cli convert IN -o OUT [--to FORMAT] [--game-version V] [--report R.json] [--force]:
// writes the schematic in another format (from OUT's extension unless --to says), for another
// release when asked, with what it could not keep said on standard error and, with --report, as
// JSON. Several files or folders are a library: each file goes to FOLDER under its path, --jobs at
// once, --shard I/N the part of it; --report then holds one report a file. Exit 0, 1 when a file
// cannot be read or written, 2 for bad arguments.
int RunConvertCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
