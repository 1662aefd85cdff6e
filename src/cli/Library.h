#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

// Drawing a library of schematics: the folders named are walked for schematic files (known by
// their first bytes, whatever they are called), each gets OUTDIR/<path under its folder>.png, a
// picture newer than its file and drawn with the same options is kept, and the work may be split
// into shards (by a hash of the path under the folder, so that machines that see the library under
// other names still agree) and run in several processes at once.

struct LibraryTask {
    std::string input;     // the schematic
    std::string output;    // its picture (for a turntable, the name its pictures are numbered from)
    std::string relative;  // the schematic's path under the folder named, as shown
};

struct LibraryShard {
    int index = 0;  // 0 to count - 1
    int count = 1;
};

// "I/N": the part I (0 to N - 1) of N parts; false for anything else.
bool ParseShard(const std::string& text, LibraryShard& shard);

// Whether the file's first bytes are those of a gzip, zlib or uncompressed NBT document, or it
// cannot be read at all.
enum class FileKind { Schematic, Other, Unreadable };
FileKind LooksLikeSchematic(const std::string& path);
// A stable hash of a path (FNV-1a, 64 bits).
uint64_t PathHash(const std::string& relative);

// The schematics under `roots` (folders walked, files taken as they are), in a stable order,
// those of this shard only, with their pictures under `outputFolder`. Files and folders under them
// that cannot be read go to `unreadable` (when given), whatever the shard; a folder named that
// cannot be walked is also said on `err`.
std::vector<LibraryTask> WalkLibrary(const std::vector<std::string>& roots, const std::string& outputFolder,
                                     const LibraryShard& shard, std::ostream& err,
                                     std::vector<std::string>* unreadable = nullptr,
                                     const std::string& command = "render");

// The options a picture was drawn with, kept in the PNG ("Cubiscope options"): empty when the file
// has none or is no PNG.
std::string PictureOptions(const std::string& png);
// Whether `picture` (or, for a turntable, its first) is newer than `input` and was drawn with
// `options`.
bool PictureIsCurrent(const std::string& input, const std::string& picture, const std::string& options);

// Does every task through `draw` (0 for success; it says what went wrong itself), in `jobs`
// processes at once when there is more than one (made by fork before anything of GL or any
// thread starts; each gets one build worker). Shows a progress bar on `err` when it is a terminal,
// else a line a picture on `out`. Returns what was drawn and what failed.
struct LibraryRun {
    int drawn = 0;
    int failed = 0;
    std::vector<std::string> failures;  // the schematics, as shown
};
// The end of a library run's summary line (", N that cannot be read" and the line's end), then a
// line for each file that failed and each that cannot be read.
void SayLibraryOutcome(const LibraryRun& run, const std::vector<std::string>& unreadable, std::ostream& err);
// `childDone` runs in each process made for the jobs once its tasks are done.
LibraryRun RunLibrary(const std::vector<LibraryTask>& tasks, int jobs,
                      const std::function<int(const LibraryTask&)>& draw, std::ostream& out,
                      std::ostream& err, const std::function<void()>& childDone = nullptr);
