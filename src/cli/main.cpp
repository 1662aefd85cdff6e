// cubiscope-cli: the headless side of Cubiscope.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <streambuf>

#include <unistd.h>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <wx/init.h>

#include "cli/CommandLine.h"
#include "cli/ConvertCommand.h"
#include "cli/DiffCommand.h"
#include "cli/InfoCommand.h"
#include "cli/LooksCommand.h"
#include "cli/RenderCommand.h"
#include "world/MemoryBudget.h"

namespace {

// Each command: its usage lines and what it does (shown by "cubiscope-cli COMMAND --help", all
// of them by "cubiscope-cli --help").
struct CommandHelp {
    // Usage matches this against the word the user typed, while Run picks the command to call by
    // its own chain of comparisons, so a new command needs both an entry here and a branch there.
    const char* name;
    // One or more lines, and each must end in a newline, the last too: Usage cuts at the newlines
    // and steps past each, so a missing one would send its position back to 0 and the loop would
    // not end.
    const char* usage;
    // Appended to the help exactly as it stands, so it brings its own indentation and final
    // newline.
    const char* what;
};

// The help lists commands in this order. The text of the last entry also holds the note on
// --memory-limit, which applies to every command, so new entries belong before it to keep that
// note at the end.
const CommandHelp kCommands[] = {
    {"info", "cubiscope-cli info FILE... [--regions]\n",
     "  info    print width, height, length, non-empty blocks and tile entities of each schematic;\n"
     "          --regions adds a line for each region of a litematic, where it lies in the\n"
     "          whole and its blocks\n"},
    {"render",
     "cubiscope-cli render FILE -o OUT.png [--size WxH] [--yaw DEG] [--pitch DEG]\n"
     "                     [--distance BLOCKS] [--target X,Y,Z] [--clip-top LAYER]\n"
     "                     [--pack PATH]... [--game JAR] [--no-game]\n"
     "                     [--zoom Z] [--turntable N] [--detail LEVEL] [--region NAME]...\n"
     "                     [--compare NEW [--offset X,Y,Z] [--differences-only]]\n"
     "cubiscope-cli render FILE FILE... -o FOLDER [options as above]\n"
     "cubiscope-cli render DIR... -o OUTDIR [--jobs N] [--shard I/N] [options as above]\n",
     "  render  draw the schematic into a PNG, offscreen; with no camera options the view fits the\n"
     "          whole schematic to the picture, centred, from outside (yaw 30, looking down 35\n"
     "          degrees, a 53-degree field of view: --zoom 2), as the viewer's first view;\n"
     "          --zoom 1 is a 90-degree view; --pitch is how far the view looks down,\n"
     "          --distance how far back it stands, --target the block it aims at, --clip-top hides\n"
     "          the layers from LAYER up; --pack is a resource pack of today (a zip, jar or folder;\n"
     "          repeatable, the first on top) drawn over the game's own jar (found in the game\n"
     "          folder, or --game JAR; --no-game: our own looks only), or a classic texture pack;\n"
     "          --turntable N draws N pictures around the build (OUT-01.png ...); several files get\n"
     "          a picture each, FOLDER/NAME.png; far parts of a large build are drawn from\n"
     "          coarser cells where that moves 1.5 pixels at most: --detail 0 draws all at full\n"
     "          detail, --detail 1 to 4 all from cells of 2, 4, 8, 16 blocks each way; a FOLDER\n"
     "          named is a library: its schematics are drawn to OUTDIR/PATH.png, --jobs N at once,\n"
     "          pictures drawn before with the same options kept, --shard I/N only part I of N;\n"
     "          --region NAME (repeatable) draws only those regions of a litematic; --compare NEW\n"
     "          [--offset X,Y,Z] [--differences-only] draws NEW with its changes from FILE marked:\n"
     "          added green, changed yellow, removed as red ghosts\n"},
    {"materials", "cubiscope-cli materials FILE [--csv] [--by-state] [--contents]\n",
     "  materials  list what to gather for the schematic, by item (a double slab is two slabs, upper\n"
     "          halves and bed heads are not counted again, crops are their seeds, sources are\n"
     "          buckets), with counts in stacks of 64 and shulker boxes of 27 stacks; --by-state\n"
     "          lists the blocks by id and data value instead; --csv prints comma-separated values;\n"
     "          --contents adds what the containers hold (chests, barrels, shulker boxes and the\n"
     "          boxes in them, hoppers, furnaces, ...) by item, rows \"in containers,ITEM,COUNT\"\n"},
    {"diff", "cubiscope-cli diff OLD NEW [--json | --csv] [--offset X,Y,Z]\n",
     "  diff    compare two versions of a build (any formats), aligned at their lowest corner, NEW\n"
     "          moved by --offset: blocks added, removed, changed (another block or state) and\n"
     "          unchanged, and each block whose count differs, old and new; --json prints one\n"
     "          object, --csv the counts and the blocks as two tables\n"},
    {"convert",
     "cubiscope-cli convert IN -o OUT [--to FORMAT] [--game-version V] [--report R.json] [--force]\n"
     "cubiscope-cli convert FILE|FOLDER... -o FOLDER --to FORMAT [--game-version V] [--report R.json]\n"
     "                      [--jobs N] [--shard I/N]\n",
     "  convert write the schematic in another format: from OUT's extension (.schematic classic,\n"
     "          .schem Sponge 3, .litematic, .nbt structure) unless --to classic, sponge-2,\n"
     "          sponge-3, litematic, litematic-6 or structure says; every block state, block\n"
     "          entity, entity, the metadata and the DataVersion are kept where the format has room,\n"
     "          what it cannot hold is said (--report R.json writes it as JSON); --game-version V\n"
     "          writes for release V (1.13 and later), a block it lacks as the nearest it has, else\n"
     "          air; several files or folders go to FOLDER under their paths, --jobs at once,\n"
     "          --shard I/N the part I of N; the file read is never written over unless --force\n"},
    {"export",
     "cubiscope-cli export FILE -o OUT.glb|OUT.gltf|OUT.obj [--clip-top LAYER] [--region NAME]...\n"
     "                     [--pack PATH]... [--game JAR] [--no-game]\n",
     "  export  write the model as the viewer draws it at full detail, for Blender, the web and\n"
     "          other programs: glTF (.glb with its images inside; .gltf with OUT.bin beside it)\n"
     "          or OBJ (with OUT.mtl and its images beside it); one block is one unit, y up; each\n"
     "          block texture is an image of its own that repeats across merged faces; see-through\n"
     "          faces are blended materials, cut-outs masked; the light is in the vertex colours\n"},
    {"bench", "cubiscope-cli bench FILE [options as render]\n",
     "  bench   print one JSON line: loadMs, buildMs, wholeMs (until all of the build has a mesh at\n"
     "          some level of detail), blocks, faces, vertices, drawCalls,\n"
     "          fallbackFaces, frameMs, peakBytes, cacheBytes\n"},
    {"looks", "cubiscope-cli looks [--pack PATH]... [--game JAR] [--no-game]\n",
     "  looks   print the game, resource packs and mods found, with their block states, models\n"
     "          and textures\n"
     "  Every command takes --memory-limit SIZE (512M, 2G): how much memory what a file holds may\n"
     "  take (by default three quarters of the machine's memory or the process's limits); a file\n"
     "  past it is refused and says so\n"},
};

// "usage: " before the first line, aligned below it.
std::string Usage(bool all, const char* only = nullptr) {
    // Two passes over the table put all usage lines ahead of all descriptions. With a null name
    // every command is taken; a name not in the table gives an empty string, which Run relies on
    // to tell an unknown command.
    std::string text;
    for (const CommandHelp& command : kCommands) {
        if (only != nullptr && std::strcmp(command.name, only) != 0) {
            continue;
        }
        std::string lines = command.usage;
        for (size_t at = 0; at < lines.size();) {
            const size_t end = lines.find('\n', at);
            // Only the very first line finds the text empty and gets "usage: "; the others get
            // seven spaces, the same width. The + 1 keeps the newline: for "ab\ncd\n" the cuts are
            // 3 characters from 0 and 3 from 3, and the loop ends at 6.
            text += (text.empty() ? "usage: " : "       ") + lines.substr(at, end - at + 1);
            at = end + 1;
        }
        if (all && std::strcmp(command.name, "info") == 0) {
            text += "       cubiscope-cli --version\n";
        }
    }
    for (const CommandHelp& command : kCommands) {
        if (only == nullptr || std::strcmp(command.name, only) == 0) {
            text += command.what;
        }
    }
    return text;
}

}  // namespace

namespace {

// Standard output, buffered and written straight to its descriptor, keeping the reason of the
// first write that failed (a full disk, a closed pipe): a command whose output was not written
// whole is an error, never a success.
class CheckedOutput : public std::streambuf {
public:
    // The whole array is the put area, so characters gather there without a system call until it
    // is full or the stream is flushed.
    CheckedOutput() { setp(space, space + sizeof space); }
    // The first failure's errno, or 0.
    int Failure() {
        // Bytes still waiting in the buffer have not been tried yet, so they are written first;
        // otherwise a short output to a full disk would look like a success.
        sync();
        return failure;
    }

protected:
    // write may take only part of what it is given, so the loop goes on from where it stopped: of
    // 100 bytes with 60 taken, the next call offers the remaining 40. After a failure the loop is
    // skipped, so the first reason is kept.
    int sync() override {
        const char* at = pbase();
        while (at < pptr() && failure == 0) {
            const ssize_t wrote = ::write(STDOUT_FILENO, at, static_cast<size_t>(pptr() - at));
            // A signal came before any byte was written; the same bytes are offered again.
            if (wrote < 0 && errno == EINTR) {
                continue;
            }
            // A result of 0 sets no errno, so EIO stands in for the reason; going on instead could
            // repeat the same call forever.
            if (wrote <= 0) {
                failure = wrote < 0 ? errno : EIO;
                break;
            }
            at += wrote;
        }
        // The buffer is emptied after a failure too, dropping what could not be written, so that
        // overflow has room for its character in either case.
        setp(space, space + sizeof space);
        return failure == 0 ? 0 : -1;
    }
    // Called when the buffer is full. The sync makes room, then the character that did not fit
    // becomes the first of the empty buffer; an eof argument asks for the flush alone and stores
    // nothing.
    int_type overflow(int_type c) override {
        sync();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        // Returning eof makes the stream go bad, so later output to it is skipped. not_eof keeps a
        // successful call from returning that value by chance.
        return failure == 0 ? traits_type::not_eof(c) : traits_type::eof();
    }

private:
    char space[64 * 1024];
    // Set once and never cleared, so an error early in a long output still reaches main at the
    // end.
    int failure = 0;
};

// Declared ahead because main calls it before its definition in the unnamed namespace below.
int Run(int argc, char** argv);

}  // namespace

int main(int argc, char** argv) {
    // A limit on file sizes makes a write fail with its reason instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    KeepFreedBlocksNearby();
    KeepWithinAddressLimits();
    CheckedOutput output;
    std::streambuf* const standard = std::cout.rdbuf(&output);
    // Stays 1 when Run throws, as the assignment is then not reached.
    int code = 1;
    try {
        code = Run(argc, argv);
    } catch (const std::bad_alloc&) {
        // std::bad_alloc derives from std::exception, so its handler has to come first to be
        // chosen.
        std::cerr << "cubiscope-cli: out of memory\n";
    } catch (const std::exception& e) {
        std::cerr << "cubiscope-cli: " << FailureText(e) << "\n";
    }
    // Runs after an exception as well, so what the command printed before it still goes out. A
    // failed write turns code 0 into 1, but a command's own error code is kept.
    if (const int failure = output.Failure()) {
        std::cerr << "cubiscope-cli: standard output: " << std::strerror(failure) << "\n";
        code = code == 0 ? 1 : code;
    }
    // std::cout outlives the local buffer and is flushed once more at exit, so it must have its
    // own buffer back before main returns.
    std::cout.rdbuf(standard);
    return code;
}

namespace {

int Run(int argc, char** argv) {
    // Held for all of Run, so the toolkit is up while a command works and shut down on every way
    // out.
    wxInitializer toolkit;
    if (!toolkit.IsOk()) {
        std::cerr << "cubiscope-cli: the toolkit failed to start\n";
        return 2;
    }
    // The count is tested first, so argv[1] is read only when present. Both cases print the full
    // help, but a missing command is an error, 2, and a request for help is 0.
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::cerr << Usage(true);
        return argc < 2 ? 2 : 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::cout << "cubiscope-cli " << CUBISCOPE_VERSION << "\n";
        return 0;
    }
    const std::string command = argv[1];
    std::vector<std::string> args;
    // --memory-limit SIZE, for every command: how much what a file holds may take.
    for (int i = 2; i < argc; ++i) {
        // The option and its value are taken out wherever they stand after the command; everything
        // else is passed on in its order.
        const std::string argument = argv[i];
        if (argument != "--memory-limit" && argument.rfind("--memory-limit=", 0) != 0) {
            args.push_back(argument);
            continue;
        }
        // Past the test above, a longer argument can only be the form with "=":
        // "--memory-limit=2G" has 17 characters against 14, and the value "2G" starts at 15.
        const bool joined = argument.size() > std::strlen("--memory-limit");
        if (!joined && i + 1 >= argc) {
            std::cerr << "cubiscope-cli " << command << ": --memory-limit needs a value\n";
            return 2;
        }
        // Advancing i uses up the separate value, so the command does not take it for a file name.
        const std::string value = joined ? argument.substr(std::strlen("--memory-limit=")) : argv[++i];
        const uint64_t bytes = ParseMemorySize(value);
        // 16 shifted by 20 is 16,777,216 bytes; exactly 16M is accepted.
        if (bytes < (uint64_t{16} << 20)) {
            std::cerr << "cubiscope-cli " << command << ": --memory-limit " << value
                      << " is not a size of 16M or more (512M, 2G, ...)\n";
            return 2;
        }
        SetMemoryBudget(bytes);
    }
    // COMMAND --help (or -h anywhere among its arguments): that command's usage, on standard output.
    if (std::any_of(args.begin(), args.end(),
                    [](const std::string& a) { return a == "--help" || a == "-h"; })) {
        // An unknown command gives empty help and falls through to the error at the end, so it is
        // refused even with --help.
        const std::string help = Usage(false, command.c_str());
        if (!help.empty()) {
            std::cout << help;
            return 0;
        }
    }
    if (command == "info") {
        // Of the commands, only info has its empty argument list caught here; the others receive
        // theirs as it is.
        if (args.empty()) {
            std::cerr << Usage(true);
            return 2;
        }
        return RunInfoCommand(args, std::cout, std::cerr);
    }
    if (command == "render") {
        return RunRenderCommand(args, std::cout, std::cerr);
    }
    if (command == "materials") {
        return RunMaterialsCommand(args, std::cout, std::cerr);
    }
    if (command == "convert") {
        return RunConvertCommand(args, std::cout, std::cerr);
    }
    if (command == "diff") {
        return RunDiffCommand(args, std::cout, std::cerr);
    }
    if (command == "looks") {
        return RunLooksCommand(args, std::cout, std::cerr);
    }
    if (command == "export") {
        return RunExportCommand(args, std::cout, std::cerr);
    }
    if (command == "bench") {
        return RunBenchCommand(args, std::cout, std::cerr);
    }
    std::cerr << "cubiscope-cli: unknown command '" << command << "'\n" << Usage(true);
    return 2;
}

}  // namespace
