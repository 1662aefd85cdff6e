/*
 * Collects a file's bytes in a temporary file and renames it over the target at the end. Bytes
 * arrive through Write directly, or through Stream, whose buffer passes them on to Write. The
 * first error is kept in firstErrno, which turns later writes into no-ops and makes Commit fail,
 * so callers need to check only once. Whatever is not committed is unlinked.
 */
#include "world/WholeFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <streambuf>
#include <utility>
#include <vector>

namespace {

std::atomic<unsigned> temporaryCount{0};

}  // namespace

// Gathers what a stream writes and hands it to the file in large pieces.
class WholeFile::Buffer : public std::streambuf {
public:
    explicit Buffer(WholeFile& file) : owner(file), spaceBytes(size_t{1} << 20) {
        setp(spaceBytes.data(), spaceBytes.data() + spaceBytes.size());
    }
    // The space is emptied even when the write failed, so overflow always has room for its
    // character. Returning -1 makes the stream go bad.
    int sync() override {
        owner.Write(pbase(), static_cast<size_t>(pptr() - pbase()));
        setp(spaceBytes.data(), spaceBytes.data() + spaceBytes.size());
        return owner.firstErrno == 0 ? 0 : -1;
    }

protected:
    int_type overflow(int_type c) override {
        sync();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return owner.firstErrno == 0 ? traits_type::not_eof(c) : traits_type::eof();
    }
    std::streamsize xsputn(const char* data, std::streamsize count) override {
        // A piece of 1 MiB or more skips the buffer, but what is held goes out first to keep the
        // bytes in order.
        if (count >= static_cast<std::streamsize>(spaceBytes.size())) {
            sync();
            owner.Write(data, static_cast<size_t>(count));
            return owner.firstErrno == 0 ? count : 0;
        }
        return std::streambuf::xsputn(data, count);
    }

private:
    WholeFile& owner;
    std::vector<char> spaceBytes;
};

WholeFile::WholeFile(std::string path) : targetPath(std::move(path)) {
    const size_t slash = targetPath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : targetPath.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? targetPath : targetPath.substr(slash + 1);
    // A name of its own in the same folder (so the rename stays on one file system), made with
    // O_EXCL so nothing else's file is ever written through; the mode is what a new file gets.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        // For "out/a.txt" this gives "out/.a.txt.part-", then the process id and a counter. The
        // counter is atomic so that threads get different numbers; a name that exists already just
        // moves on to the next.
        temporary = folder + "." + name + ".part-" + std::to_string(::getpid()) + "-" +
                    std::to_string(temporaryCount.fetch_add(1));
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        firstErrno = errno;
        temporary.clear();
    }
}

WholeFile::~WholeFile() {
    // Destroying the stream does not flush it, so bytes still in the buffer are dropped, not
    // written.
    output.reset();
    Discard();
}

void WholeFile::Fail(int code) {
    if (firstErrno == 0) {
        firstErrno = code != 0 ? code : EIO;
    }
}

void WholeFile::Discard() {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
    if (!temporary.empty()) {
        ::unlink(temporary.c_str());
        temporary.clear();
    }
}

void WholeFile::Write(const void* data, size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    // write may take only part: if 60 of 100 bytes go out, the next round sends the other 40. An
    // interrupted call is repeated. After a failed open firstErrno is set, so the loop never
    // touches the invalid descriptor.
    while (size > 0 && firstErrno == 0) {
        const ssize_t wrote = ::write(fd, bytes, size);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            Fail(wrote < 0 ? errno : ENOSPC);
            return;
        }
        bytes += wrote;
        size -= static_cast<size_t>(wrote);
    }
}

std::ostream& WholeFile::Stream() {
    // Made on first use. Bytes given to Write directly reach the file ahead of those still
    // buffered here, unless Good is called in between.
    if (!output) {
        streamBuffer = std::make_unique<Buffer>(*this);
        output = std::make_unique<std::ostream>(streamBuffer.get());
    }
    return *output;
}

bool WholeFile::Good() {
    if (output) {
        output->flush();
        if (!*output) {
            // Sticks only if Write recorded no reason of its own, as when the stream was marked
            // bad by something else.
            Fail(EIO);
        }
    }
    return firstErrno == 0;
}

bool WholeFile::Commit(std::string& error) {
    Good();
    // Closing comes before the rename because close can still report a write error. The exchange
    // sets fd to -1 even if close fails, so Discard does not close it a second time.
    if (firstErrno == 0 && ::close(std::exchange(fd, -1)) != 0) {
        Fail(errno);
    }
    if (firstErrno == 0 && ::rename(temporary.c_str(), targetPath.c_str()) != 0) {
        Fail(errno);
    }
    if (firstErrno != 0) {
        error = std::strerror(firstErrno);
        Discard();
        return false;
    }
    // The name now belongs to the target; clearing it keeps the destructor from unlinking
    // anything.
    temporary.clear();
    return true;
}

std::string WholeFile::Reason() const {
    return firstErrno != 0 ? std::strerror(firstErrno) : std::string();
}

void WholeFile::Abandon() {
    output.reset();
    Discard();
}

bool CommitTogether(const std::vector<WholeFile*>& files, std::string& error) {
    bool good = true;
    // Flushing all files first brings out a full disk or a failed open before any file is renamed.
    for (WholeFile* file : files) {
        if (good && file != nullptr && !file->Good()) {
            error = file->Reason();
            good = false;
        }
    }
    for (WholeFile* file : files) {
        // After the first failure Commit is no longer called, so the remaining files are abandoned
        // and `error` keeps the first reason.
        if (file != nullptr && !(good && file->Commit(error))) {
            good = false;
            file->Abandon();
        }
    }
    return good;
}

bool WriteWholeFile(const std::string& path, const void* data, size_t size, std::string& error) {
    WholeFile file(path);
    // A failed open or write needs no check here, since Commit reports it.
    file.Write(data, size);
    return file.Commit(error);
}
