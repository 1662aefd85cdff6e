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
#include <cstring>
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
// A chunk file larger than this is not read (every batch at its most faces, stored).
constexpr uint64_t kMostFileBytes = uint64_t{1} << 32;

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

std::string ChunkCache::FileName(int chunkX, int chunkZ) {
    const std::string dir = KnownFolder();
    if (dir.empty()) {
        return "";
    }
    char name[64];
    std::snprintf(name, sizeof name, "/chunk_%d_%d.cnk", chunkX, chunkZ);
    return dir + name;
}

namespace {

// One batch's records: the count, the packed size, then the records' bytes in planes (every
// record's first byte, then every second byte...), where the faces' likeness makes long runs,
// compressed. False when they cannot be compressed.
bool AppendFaces(const TextureBatch& batch, std::vector<uint8_t>& out) {
    const size_t n = batch.faces.size();
    thread_local std::vector<uint8_t> planes;
    planes.resize(n * sizeof(FaceRecord));
    Shuffle(reinterpret_cast<const uint8_t*>(batch.faces.data()), planes.data(), n, false);
    const size_t head = out.size();
    out.resize(head + 8 + ZSTD_compressBound(planes.size()));
    // With the frame's checksum: a cache file damaged on disk is read as missing, never as other
    // faces.
    thread_local std::unique_ptr<ZSTD_CCtx, size_t (*)(ZSTD_CCtx*)> context(ZSTD_createCCtx(), ZSTD_freeCCtx);
    size_t packedBytes = static_cast<size_t>(-1);
    if (n > 0 && context != nullptr &&
        !ZSTD_isError(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, -2)) &&
        !ZSTD_isError(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_checksumFlag, 1))) {
        packedBytes = ZSTD_compress2(context.get(), out.data() + head + 8, out.size() - head - 8,
                                     planes.data(), planes.size());
    } else if (n == 0) {
        packedBytes = 0;
    }
    // A large batch's planes are not kept for the next.
    if (planes.capacity() > (size_t{4} << 20)) {
        std::vector<uint8_t>().swap(planes);
    }
    if (ZSTD_isError(packedBytes)) {
        out.resize(head);
        return false;
    }
    const int32_t count = static_cast<int32_t>(n);
    const uint32_t packedSize = static_cast<uint32_t>(packedBytes);
    std::memcpy(out.data() + head, &count, 4);
    std::memcpy(out.data() + head + 4, &packedSize, 4);
    out.resize(head + 8 + packedBytes);
    return true;
}

}  // namespace

bool ChunkCache::WriteChunk(const std::string& file, const std::vector<TextureBatch*>& batches) {
    if (file.empty()) {
        return false;
    }
    // One buffer a thread, kept from file to file (a fresh one a chunk costs the system's new
    // pages each time), unless a large chunk made it large.
    thread_local std::vector<uint8_t> bytes;
    struct Trim {
        ~Trim() {
            if (bytes.capacity() > (size_t{4} << 20)) {
                std::vector<uint8_t>().swap(bytes);
            }
        }
    } trim;
    bytes.assign(4, 0);
    const int32_t count = static_cast<int32_t>(batches.size());
    std::memcpy(bytes.data(), &count, 4);
    for (const TextureBatch* batch : batches) {
        if (!AppendFaces(*batch, bytes)) {
            return false;
        }
    }
    constexpr int kFlags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW;
    int fd = ::open(file.c_str(), kFlags, 0600);
    if (fd < 0 && errno == ENOENT && !EnsureFolder().empty()) {
        fd = ::open(file.c_str(), kFlags, 0600);  // the folder was removed, and is there again
    }
    if (fd < 0) {
        return false;
    }
    bool ok = WriteAll(fd, bytes.data(), bytes.size());
    ok = ::close(fd) == 0 && ok;
    if (ok) {
        for (TextureBatch* batch : batches) {
            batch->facesInFile = true;
        }
    }
    return ok;
}

bool ChunkCache::ReadChunk(const std::string& file, const std::vector<TextureBatch*>& batches) {
    for (TextureBatch* batch : batches) {
        batch->faces.clear();
    }
    if (file.empty()) {
        return false;
    }
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    // Kept from file to file, as for writing.
    thread_local std::vector<uint8_t> bytes, planes;
    struct Trim {
        ~Trim() {
            for (std::vector<uint8_t>* kept : {&bytes, &planes}) {
                if (kept->capacity() > (size_t{4} << 20)) {
                    std::vector<uint8_t>().swap(*kept);
                }
            }
        }
    } trim;
    bytes.clear();
    bool ok =
        ::fstat(fd, &info) == 0 && info.st_size >= 4 && static_cast<uint64_t>(info.st_size) <= kMostFileBytes;
    if (ok) {
        bytes.resize(static_cast<size_t>(info.st_size));
        ok = ReadUpTo(fd, bytes.data(), bytes.size()) == bytes.size();
    }
    ::close(fd);
    int32_t count = 0;
    if (ok) {
        std::memcpy(&count, bytes.data(), 4);
    }
    // The file's batches are the mesh's first ones; a batch made since (for a cap) has none there.
    ok = ok && count >= 0 && static_cast<size_t>(count) <= batches.size();
    size_t at = 4;
    for (int32_t i = 0; ok && i < count; ++i) {
        int32_t n = 0;
        uint32_t packedSize = 0;
        ok = bytes.size() - at >= 8;
        if (ok) {
            std::memcpy(&n, bytes.data() + at, 4);
            std::memcpy(&packedSize, bytes.data() + at + 4, 4);
            at += 8;
            ok = n >= 0 && static_cast<uint64_t>(n) <= kMostFaces && packedSize <= bytes.size() - at;
        }
        if (!ok) {
            break;
        }
        // Never more faces than the count, whatever the data inflates to.
        const size_t faces = static_cast<size_t>(n);
        planes.resize(faces * sizeof(FaceRecord));
        if (faces > 0) {
            // One context a thread: made for each call, a context costs more than a small batch.
            thread_local std::unique_ptr<ZSTD_DCtx, size_t (*)(ZSTD_DCtx*)> context(ZSTD_createDCtx(),
                                                                                    ZSTD_freeDCtx);
            const size_t got =
                context == nullptr
                    ? ZSTD_decompress(planes.data(), planes.size(), bytes.data() + at, packedSize)
                    : ZSTD_decompressDCtx(context.get(), planes.data(), planes.size(), bytes.data() + at,
                                          packedSize);
            ok = !ZSTD_isError(got) && got == planes.size();
        } else {
            ok = packedSize == 0;
        }
        if (ok) {
            TextureBatch& batch = *batches[static_cast<size_t>(i)];
            batch.faces.resize(faces);
            Shuffle(planes.data(), reinterpret_cast<uint8_t*>(batch.faces.data()), faces, true);
        }
        at += packedSize;
    }
    ok = ok && at == bytes.size();
    if (!ok) {
        for (TextureBatch* batch : batches) {
            batch->faces.clear();
        }
    }
    return ok;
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
