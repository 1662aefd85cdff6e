#include "mesh/ChunkCache.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "mesh/TextureBatch.h"

namespace {

// Records to byte planes (every record's first byte, then every second byte...) or, `back`, the
// planes to records. In tiles of records that stay in the cache while their planes are written.
void Shuffle(const uint8_t* from, uint8_t* to, size_t n, bool back) {
    constexpr size_t kRecord = sizeof(FaceRecord);
    constexpr size_t kTile = 256;
    for (size_t first = 0; first < n; first += kTile) {
        const size_t last = std::min(n, first + kTile);
        for (size_t k = 0; k < kRecord; ++k) {
            for (size_t i = first; i < last; ++i) {
                if (back) {
                    to[i * kRecord + k] = from[k * n + i];
                } else {
                    to[k * n + i] = from[i * kRecord + k];
                }
            }
        }
    }
}

// No batch of one chunk holds more faces than this; a file that says more is not ours.
constexpr uint64_t kMostFaces = uint64_t{1} << 24;

std::mutex folderLock;
std::string root;    // "" for the user's cache folder
std::string folder;  // this process's folder, once made

// Where the processes' folders are: "<root>/temp" for a root a caller set, else the user's cache
// folder, "$XDG_CACHE_HOME/cubiscope" (or "~/.cache/cubiscope").
std::string TempFolder() {
    if (!root.empty()) {
        return root + "/temp";
    }
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache != nullptr && cache[0] == '/') {
        return std::string(cache) + "/cubiscope";
    }
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr && home[0] != 0 ? home : "/tmp") + "/.cache/cubiscope";
}

// The folders "cubiscope-<pid>-XXXXXX" of processes that are gone (a viewer that was killed)
// are removed; those of running processes, and anything else, stay.
void RemoveAbandonedFolders(const std::string& parent) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(parent, error)) {
        const std::string name = entry.path().filename().string();
        const std::string prefix = "cubiscope-";
        if (name.compare(0, prefix.size(), prefix) != 0 || !entry.is_directory(error)) {
            continue;
        }
        char* end = nullptr;
        const long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
        if (pid <= 0 || end == nullptr || *end != '-') {
            continue;
        }
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            std::filesystem::remove_all(entry.path(), error);
        }
    }
}

// Makes sure this process's folder exists; returns it, or "" when it cannot be made.
std::string EnsureFolder() {
    std::lock_guard<std::mutex> hold(folderLock);
    const std::string parent = TempFolder();
    if (root.empty()) {
        std::error_code error;
        std::filesystem::create_directories(parent, error);
    }
    if (::mkdir(parent.c_str(), 0777) != 0 && errno != EEXIST) {
        return "";
    }
    if (folder.empty()) {
        RemoveAbandonedFolders(parent);
        std::string pattern = parent + "/cubiscope-" + std::to_string(::getpid()) + "-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            return "";
        }
        folder = pattern;
    } else if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return "";  // it was removed and cannot be made again
    }
    return folder;
}

// This process's folder once made (WriteFaces makes it again should it go), else as EnsureFolder.
std::string KnownFolder() {
    {
        std::lock_guard<std::mutex> hold(folderLock);
        if (!folder.empty()) {
            return folder;
        }
    }
    return EnsureFolder();
}

bool WriteAll(int fd, const void* data, size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

size_t ReadUpTo(int fd, void* data, size_t size) {
    auto* bytes = static_cast<char*>(data);
    size_t total = 0;
    while (total < size) {
        const ssize_t got = ::read(fd, bytes + total, size - total);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        total += static_cast<size_t>(got);
    }
    return total;
}

}  // namespace

void ChunkCache::SetRoot(const std::string& newRoot) {
    std::lock_guard<std::mutex> hold(folderLock);
    root = newRoot;
    folder.clear();
}

std::string ChunkCache::Folder() {
    std::lock_guard<std::mutex> hold(folderLock);
    return folder;
}

std::string ChunkCache::FileName(int batchIndex, int chunkX, int chunkZ) {
    const std::string dir = KnownFolder();
    if (dir.empty()) {
        return "";
    }
    char name[64];
    std::snprintf(name, sizeof name, "/chunk_%d_%d_%d.cnk", batchIndex, chunkX, chunkZ);
    return dir + name;
}

bool ChunkCache::WriteFaces(const std::string& file, TextureBatch& batch) {
    if (file.empty()) {
        return false;
    }
    constexpr int kFlags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW;
    int fd = ::open(file.c_str(), kFlags, 0600);
    if (fd < 0 && errno == ENOENT && !EnsureFolder().empty()) {
        fd = ::open(file.c_str(), kFlags, 0600);  // the folder was removed, and is there again
    }
    if (fd < 0) {
        return false;
    }
    // The records' bytes in planes (every record's first byte, then every second byte...), where
    // the faces' likeness makes long runs, compressed.
    const size_t n = batch.faces.size();
    const auto* records = reinterpret_cast<const uint8_t*>(batch.faces.data());
    std::vector<uint8_t> planes(n * sizeof(FaceRecord));
    Shuffle(records, planes.data(), n, false);
    std::vector<uint8_t> packed(ZSTD_compressBound(planes.size()));
    // With the frame's checksum: a cache file damaged on disk is read as missing, never as other
    // faces.
    thread_local std::unique_ptr<ZSTD_CCtx, size_t (*)(ZSTD_CCtx*)> context(ZSTD_createCCtx(), ZSTD_freeCCtx);
    size_t packedBytes = static_cast<size_t>(-1);
    if (context != nullptr &&
        !ZSTD_isError(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, 1)) &&
        !ZSTD_isError(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_checksumFlag, 1))) {
        packedBytes =
            ZSTD_compress2(context.get(), packed.data(), packed.size(), planes.data(), planes.size());
    }
    packed.resize(ZSTD_isError(packedBytes) ? 0 : packedBytes);
    const int32_t count = static_cast<int32_t>(n);
    const uint32_t packedSize = static_cast<uint32_t>(packed.size());
    bool ok = (n == 0 || !packed.empty()) && WriteAll(fd, &count, sizeof count) &&
              WriteAll(fd, &packedSize, sizeof packedSize) && WriteAll(fd, packed.data(), packed.size());
    ok = ::close(fd) == 0 && ok;
    if (ok) {
        batch.facesInFile = true;
    }
    return ok;
}

bool ChunkCache::ReadFaces(const std::string& file, TextureBatch& batch) {
    batch.faces.clear();
    if (file.empty()) {
        return false;
    }
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    int32_t count = 0;
    uint32_t packedSize = 0;
    struct stat info {};
    bool ok = ReadUpTo(fd, &count, sizeof count) == sizeof count &&
              ReadUpTo(fd, &packedSize, sizeof packedSize) == sizeof packedSize && ::fstat(fd, &info) == 0 &&
              count >= 0 && static_cast<uint64_t>(count) <= kMostFaces &&
              static_cast<uint64_t>(info.st_size) == 8 + uint64_t{packedSize};
    std::vector<uint8_t> packed(ok ? packedSize : 0);
    ok = ok && ReadUpTo(fd, packed.data(), packed.size()) == packed.size();
    ::close(fd);
    if (!ok) {
        return false;
    }
    // Never more faces than the count, whatever the data inflates to.
    const size_t n = static_cast<size_t>(count);
    std::vector<uint8_t> planes(n * sizeof(FaceRecord));
    if (n > 0) {
        const size_t got = ZSTD_decompress(planes.data(), planes.size(), packed.data(), packed.size());
        if (ZSTD_isError(got) || got != planes.size()) {
            return false;
        }
    }
    batch.faces.resize(n);
    Shuffle(planes.data(), reinterpret_cast<uint8_t*>(batch.faces.data()), n, true);
    return true;
}

uint64_t ChunkCache::Bytes() {
    const std::string dir = Folder();
    uint64_t bytes = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        bytes += entry.is_regular_file(error) ? entry.file_size(error) : 0;
    }
    return dir.empty() ? 0 : bytes;
}

void ChunkCache::RemoveAll() {
    std::lock_guard<std::mutex> hold(folderLock);
    if (!folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        folder.clear();
    }
    ::rmdir(TempFolder().c_str());  // only succeeds when nothing else is in it
}
