#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// A file written whole or not at all. Its bytes go to a new file of a hidden name beside it, every
// write checked; only once the last byte is written and the file closed does it take the file's
// name (replacing what had it). Dropped before Commit, or failing anywhere, it leaves nothing
// behind, and the error is the system's own reason ("No space left on device").
//
// Threads: one writer per thread; writers of different files may run side by side.
class WholeFile {
public:
    explicit WholeFile(std::string path);
    ~WholeFile();
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;

    // Appends bytes; a failure is kept and reported by Commit.
    void Write(const void* data, size_t size);
    // The same as a stream, for writers that take one.
    std::ostream& Stream();
    // Whether every byte so far is written (what the stream holds handed over first).
    bool Good();
    // Puts the file in place. False, with `error` set and nothing left behind, when any step
    // failed.
    bool Commit(std::string& error);
    // Leaves nothing behind, now rather than when dropped.
    void Abandon();
    // The system's reason for the first failure, or empty.
    std::string Reason() const;

private:
    class Buffer;
    std::string targetPath;
    std::string temporary;
    int fd = -1;
    int firstErrno = 0;  // the first errno met
    std::unique_ptr<Buffer> streamBuffer;
    std::unique_ptr<std::ostream> output;

    void Fail(int code);
    void Discard();
};

// Puts several files in place once every one of them is written whole, the last named last; none
// when any failed. False with the first reason in `error`.
bool CommitTogether(const std::vector<WholeFile*>& files, std::string& error);

// Writes `size` bytes as the whole of `path`. False with the reason in `error`.
bool WriteWholeFile(const std::string& path, const void* data, size_t size, std::string& error);
