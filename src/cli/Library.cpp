/*
 * Turns files and folders into a list of drawing tasks, decides whether an existing picture can be
 * kept, and runs the tasks in one or several processes. The walk sorts its finds and filters them
 * by shard, so separate runs over the same tree with the same count split it without overlap. With
 * several jobs, forked children draw and report each task through a pipe, while the parent alone
 * counts and shows progress. What could not be read or drawn is gathered along the way and named
 * at the end.
 */
#include "cli/Library.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <system_error>

#include "world/Printable.h"

namespace fs = std::filesystem;

namespace {

// Must equal the key WritePng stores. If they differ, PictureOptions finds nothing and pictures
// drawn with options are taken as out of date.
constexpr const char* kOptionsKey = "Cubiscope options";

// Each byte is widened to unsigned before its shift, so a first byte of 0x80 or more does not
// reach a sign bit. Bytes 0, 0, 1, 44 give 300.
uint32_t ReadBigEndian(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// The progress of a run: a bar on a terminal, else a line a picture.
class Progress {
public:
    // The terminal test looks at the process's standard error itself, not at the `err` stream
    // passed in.
    Progress(size_t total, std::ostream& out, std::ostream& err)
        : total(total), out(out), err(err), bar(isatty(STDERR_FILENO) == 1) {}

    void Done(const LibraryTask& task, bool ok) {
        ++done;
        if (!bar) {
            out << "[" << done << "/" << total << "] "
                << (ok ? Printable(task.output, 4096) : Printable(task.input, 4096) + " failed") << "\n"
                << std::flush;
            return;
        }
        constexpr size_t kWidth = 30;
        // Whole cells only: 5 of 12 done gives 150 / 12 = 12 of the 30. A total of 0 counts as
        // full and avoids dividing by zero.
        const size_t filled = total == 0 ? kWidth : done * kWidth / total;
        std::string name = Printable(task.relative, 4096);
        if (name.size() > 40) {
            // Three dots and the last 37 bytes make 40; the end is kept because the file name is
            // there.
            name = "..." + name.substr(name.size() - 37);
        }
        // The return goes back to the start of the line and the escape code clears what is left of
        // a longer name from the previous call.
        err << "\r[" << std::string(filled, '#') << std::string(kWidth - filled, ' ') << "] " << done << "/"
            << total << "  " << name << "\x1b[K" << std::flush;
        if (done == total) {
            err << "\n";
        }
    }

private:
    size_t total;
    size_t done = 0;
    std::ostream& out;
    std::ostream& err;
    bool bar;
};

}  // namespace

bool ParseShard(const std::string& text, LibraryShard& shard) {
    const size_t slash = text.find('/');
    if (slash == std::string::npos) {
        return false;
    }
    auto whole = [](const std::string& digits, int& value) {
        // Digits only, so signs and blanks are refused, and at most six of them, so stoi cannot
        // overflow.
        if (digits.empty() || digits.size() > 6 ||
            digits.find_first_not_of("0123456789") != std::string::npos) {
            return false;
        }
        value = std::stoi(digits);
        return true;
    };
    int index = 0, count = 0;
    // The index counts from 0: with four shards "0/4" to "3/4" are valid and "4/4" is not. `shard`
    // is written only when all tests pass.
    if (!whole(text.substr(0, slash), index) || !whole(text.substr(slash + 1), count) || count < 1 ||
        count > 100000 || index >= count) {
        return false;
    }
    shard = {index, count};
    return true;
}

FileKind LooksLikeSchematic(const std::string& path) {
    // Opened without waiting: the walk takes regular files only, but one may be swapped meanwhile.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return FileKind::Unreadable;
    }
    unsigned char head[3] = {0, 0, 0};
    const ssize_t got = ::read(fd, head, sizeof head);
    ::close(fd);
    if (got < 0) {
        return FileKind::Unreadable;
    }
    // Too short to judge, which is not the same as unreadable: the walk passes over such a file
    // without naming it.
    if (got < 3) {
        return FileKind::Other;
    }
    const bool gzip = head[0] == 0x1f && head[1] == 0x8b;
    // A zlib header read as a 16-bit number is a multiple of 31: 0x78 0x9C is 30876 = 31 * 996.
    // This keeps out most files that merely start with an "x".
    const bool zlib = head[0] == 0x78 && (head[0] * 256 + head[1]) % 31 == 0;
    const bool plain = head[0] == 10;  // an uncompressed root compound
    return gzip || zlib || plain ? FileKind::Schematic : FileKind::Other;
}

// FNV-1a over the bytes of the path; the multiplication is meant to wrap. std::hash would not do,
// as it need not agree between programs, and every shard must compute the same value. Changing
// this moves files between shards.
uint64_t PathHash(const std::string& relative) {
    uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : relative) {
        hash = (hash ^ c) * 1099511628211ull;
    }
    return hash;
}

std::vector<LibraryTask> WalkLibrary(const std::vector<std::string>& roots, const std::string& outputFolder,
                                     const LibraryShard& shard, std::ostream& err,
                                     std::vector<std::string>* unreadable, const std::string& command) {
    std::vector<LibraryTask> tasks;
    for (const std::string& root : roots) {
        std::error_code error;
        // Anything that is not a folder becomes a task without a look at its content, even a path
        // that does not exist; the drawing then has to report it. Only the file name is kept:
        // "builds/a.schem" goes to "a.schem.png" in the output folder.
        if (!fs::is_directory(root, error)) {
            const std::string name = fs::path(root).filename().string();
            tasks.push_back({root, (fs::path(outputFolder) / (name + ".png")).string(), name});
            continue;
        }
        std::vector<std::string> found;
        fs::recursive_directory_iterator walk(root, fs::directory_options::skip_permission_denied, error);
        if (error) {
            err << "cubiscope-cli " << command << ": " << Printable(root, 4096) << ": " << error.message()
                << "\n";
            if (unreadable != nullptr) {
                unreadable->push_back(root);
            }
            continue;
        }
        for (const fs::recursive_directory_iterator end; walk != end; walk.increment(error)) {
            if (error) {
                err << "cubiscope-cli " << command << ": " << Printable(root, 4096) << ": " << error.message()
                    << "\n";
                break;
            }
            // A code of its own, so a failed type query does not touch the walk's `error`. An
            // entry whose type cannot be told counts as neither folder nor file and is passed
            // over.
            std::error_code kind;
            const std::string path = walk->path().string();
            if (walk->is_directory(kind)) {
                // The walk skips a folder it may not enter; it is named, not passed over.
                if (::access(path.c_str(), R_OK | X_OK) != 0 && unreadable != nullptr) {
                    unreadable->push_back(path);
                }
                continue;
            }
            if (!walk->is_regular_file(kind)) {
                continue;
            }
            const FileKind what = LooksLikeSchematic(path);
            if (what == FileKind::Schematic) {
                found.push_back(path);
            } else if (what == FileKind::Unreadable && unreadable != nullptr) {
                unreadable->push_back(path);
            }
        }
        // Folder order is not defined, so the finds are sorted. This is done per root, which keeps
        // the roots in the order given.
        std::sort(found.begin(), found.end());
        for (const std::string& file : found) {
            // This path serves as label, shard key and place in the output folder. The old
            // extension stays in front of ".png", so "a.schem" and "a.litematic" do not write to
            // the same picture.
            const std::string relative = fs::path(file).lexically_relative(root).generic_string();
            tasks.push_back({file, (fs::path(outputFolder) / (relative + ".png")).string(), relative});
        }
    }
    if (unreadable != nullptr) {
        std::sort(unreadable->begin(), unreadable->end());
    }
    if (shard.count > 1) {
        // The whole tree is walked first, then each task falls to the one shard its hash names.
        // The unreadable list is not divided: every shard reports all of it.
        std::erase_if(tasks, [&](const LibraryTask& task) {
            return PathHash(task.relative) % static_cast<uint64_t>(shard.count) !=
                   static_cast<uint64_t>(shard.index);
        });
    }
    return tasks;
}

std::string PictureOptions(const std::string& png) {
    std::ifstream in(png, std::ios::binary);
    unsigned char signature[8];
    if (!in.read(reinterpret_cast<char*>(signature), 8) ||
        std::memcmp(signature, "\x89PNG\r\n\x1a\n", 8) != 0) {
        return "";
    }
    // The chunks before the image data; the text is written right after the header.
    for (int chunk = 0; chunk < 16; ++chunk) {
        unsigned char head[8];
        if (!in.read(reinterpret_cast<char*>(head), 8)) {
            return "";
        }
        const uint32_t length = ReadBigEndian(head);
        // The options are written ahead of the image data, so the search ends there. A length
        // above 1 MiB also ends it, before that much memory is set aside.
        if (std::memcmp(head + 4, "IDAT", 4) == 0 || length > (1u << 20)) {
            return "";
        }
        std::string data(length, '\0');
        if (!in.read(data.data(), length) || !in.ignore(4)) {  // the data, then its CRC
            return "";
        }
        // The zero byte is part of the comparison, so a longer key with the same beginning does
        // not match.
        if (std::memcmp(head + 4, "tEXt", 4) == 0 &&
            data.compare(0, std::strlen(kOptionsKey) + 1, std::string(kOptionsKey) + '\0') == 0) {
            return data.substr(std::strlen(kOptionsKey) + 1);
        }
    }
    return "";
}

bool PictureIsCurrent(const std::string& input, const std::string& picture, const std::string& options) {
    std::error_code error;
    const auto pictureTime = fs::last_write_time(picture, error);
    if (error) {
        return false;
    }
    const auto inputTime = fs::last_write_time(input, error);
    // The picture must be strictly newer; equal times mean it is drawn again, since the input may
    // have changed within the clock's step. The options must match to the byte.
    return !error && pictureTime > inputTime && PictureOptions(picture) == options;
}

void SayLibraryOutcome(const LibraryRun& run, const std::vector<std::string>& unreadable, std::ostream& err) {
    // Continues a summary line the caller has begun on `err`; the newline below ends it, also when
    // nothing was unreadable.
    if (!unreadable.empty()) {
        err << ", " << unreadable.size() << " that cannot be read";
    }
    err << "\n";
    for (const std::string& failure : run.failures) {
        err << "  failed: " << Printable(failure, 4096) << "\n";
    }
    for (const std::string& path : unreadable) {
        err << "  cannot be read: " << Printable(path, 4096) << "\n";
    }
}

LibraryRun RunLibrary(const std::vector<LibraryTask>& tasks, int jobs,
                      const std::function<int(const LibraryTask&)>& draw, std::ostream& out,
                      std::ostream& err, const std::function<void()>& childDone) {
    LibraryRun run;
    Progress progress(tasks.size(), out, err);
    // The one place where a result is counted, so drawn and failed together reach the number of
    // tasks. It must run once for each task.
    auto finished = [&](size_t i, bool ok) {
        ok ? ++run.drawn : ++run.failed;
        if (!ok) {
            run.failures.push_back(tasks[i].input);
        }
        progress.Done(tasks[i], ok);
    };
    // No more jobs than tasks: 8 jobs for 3 tasks become 3. An empty list gives 1 job, whose loop
    // does nothing.
    jobs = std::clamp<int>(jobs, 1, static_cast<int>(std::max<size_t>(tasks.size(), 1)));
    // A single job draws in this process, without fork, and `childDone` is not called.
    if (jobs == 1) {
        for (size_t i = 0; i < tasks.size(); ++i) {
            finished(i, draw(tasks[i]) == 0);
        }
        return run;
    }
    // Each process takes every jobs-th task and says, a line each, which it finished and how.
    struct Job {
        // `fd` is the parent's reading end, -1 once closed; `pending` holds the start of a line
        // whose rest has not arrived.
        pid_t pid = -1;
        int fd = -1;
        std::string pending;
    };
    std::vector<Job> children;
    // Text still buffered at the fork would be copied into the child and written a second time by
    // its flush.
    out.flush();
    err.flush();
    for (int j = 0; j < jobs; ++j) {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) {
            break;
        }
        const pid_t pid = fork();
        if (pid == 0) {
            close(pipeEnds[0]);
            for (Job& other : children) {
                // Drops the reading ends inherited from children started earlier, so only the
                // parent holds those.
                close(other.fd);
            }
            // One build worker and one rasteriser thread a process: the processes share the cores.
            setenv("CUBISCOPE_WORKERS", "1", 0);
            // The 0 means do not overwrite: values already in the environment win.
            setenv("LP_NUM_THREADS", "1", 0);
            int status = 0;
            // With 3 jobs and 10 tasks, process 1 takes tasks 1, 4 and 7. The stride is fixed
            // before the forks, so no process needs to ask for work.
            for (size_t i = static_cast<size_t>(j); i < tasks.size(); i += static_cast<size_t>(jobs)) {
                const int code = draw(tasks[i]);
                status = code != 0 ? 1 : status;
                const std::string line = std::to_string(i) + " " + (code == 0 ? "ok" : "failed") + "\n";
                if (write(pipeEnds[1], line.data(), line.size()) < 0) {
                    break;
                }
            }
            close(pipeEnds[1]);
            if (childDone) {
                // _exit below runs no destructors or exit handlers, which belong to the parent, so
                // this is the child's chance to clean up; the flushes after it are needed for the
                // same reason.
                childDone();
            }
            std::cerr.flush();
            std::fflush(nullptr);
            _exit(status);
        }
        // The parent must give up its copy of the writing end. Otherwise read would never report
        // the end of the pipe and the loop below would not finish.
        close(pipeEnds[1]);
        if (pid < 0) {
            close(pipeEnds[0]);
            break;
        }
        children.push_back({pid, pipeEnds[0], ""});
    }
    std::vector<bool> reported(tasks.size(), false);
    std::vector<pollfd> open;
    for (;;) {
        open.clear();
        for (const Job& child : children) {
            if (child.fd >= 0) {
                open.push_back({child.fd, POLLIN, 0});
            }
        }
        if (open.empty()) {
            break;
        }
        // Waits without a time limit; a call broken off by a signal is simply repeated.
        if (poll(open.data(), open.size(), -1) < 0) {
            continue;
        }
        for (Job& child : children) {
            if (child.fd < 0) {
                continue;
            }
            const auto ready =
                std::find_if(open.begin(), open.end(), [&](const pollfd& p) { return p.fd == child.fd; });
            if (ready == open.end() || ready->revents == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t got = read(child.fd, buffer, sizeof buffer);
            // 0 means the child closed its end or died. With the descriptor at -1 it is no longer
            // polled, and the loop ends when none is left.
            if (got <= 0) {
                close(child.fd);
                child.fd = -1;
                continue;
            }
            child.pending.append(buffer, static_cast<size_t>(got));
            // A read can stop inside a line: "3 ok\n7 fa" reports task 3 and keeps "7 fa" for the
            // next read.
            for (size_t end; (end = child.pending.find('\n')) != std::string::npos;) {
                const std::string line = child.pending.substr(0, end);
                child.pending.erase(0, end + 1);
                const size_t index = std::strtoul(line.c_str(), nullptr, 10);
                // The test for an earlier report keeps a task from being counted twice.
                if (index < tasks.size() && !reported[index]) {
                    reported[index] = true;
                    finished(index, line.find(" ok") != std::string::npos);
                }
            }
        }
    }
    for (const Job& child : children) {
        int status = 0;
        // Only collects the ended process; its status is not used, since the pipe has already told
        // the result of each task.
        waitpid(child.pid, &status, 0);
    }
    // A task no process reported on (one that died) failed.
    for (size_t i = 0; i < tasks.size(); ++i) {
        // This also catches the tasks of jobs that were never started because pipe or fork failed:
        // the stride leaves them to no other process.
        if (!reported[i]) {
            finished(i, false);
        }
    }
    return run;
}
