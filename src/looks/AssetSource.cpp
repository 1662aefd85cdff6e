/*
 * Lists and reads the files of a folder or a zip archive through one set of calls. Open collects
 * the names once, and Names and Read work from that list. An archive entry is first read in one
 * piece through a file descriptor, without the lock; if that does not work out, Read takes the
 * lock and goes through the one shared zip stream.
 */
#include "looks/AssetSource.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <wx/log.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include "world/Inflate.h"

namespace fs = std::filesystem;

namespace {

// A folder holding more files than this is not a pack (a home folder chosen by mistake): its
// listing stops there.
constexpr size_t kMostFolderFiles = 1'000'000;

// Entries up to this size are read whole, inflated through libdeflate; larger ones, and any that
// does not read whole (damaged, or not what its directory says), through the zip stream.
constexpr uint64_t kMostWholeBytes = uint64_t{256} << 20;

std::string TooLarge(const std::string& name, size_t limit) {
    return name + ": larger than " + std::to_string(limit) + " bytes";
}

}  // namespace

AssetSource::AssetSource(std::string path) : sourcePath(std::move(path)) {}

// False means only that the entry could not be read this way, so no error text is set and Read
// goes on to the stream. Success requires the sizes, the local header and the checksum all to
// agree.
bool AssetSource::ReadWhole(const wxZipEntry& entry, std::string& bytes) const {
    // The local header: its signature, then the lengths of the name and the extra field at 26 and
    // 28, the data after them.
    constexpr size_t kLocalHeader = 30;
    const wxFileOffset size = entry.GetSize(), packed = entry.GetCompressedSize(), at = entry.GetOffset();
    const int method = entry.GetMethod();
    // The sizes are checked before anything is allocated from them. A stored entry is copied as it
    // is, so its two sizes must match.
    if (fd < 0 || size < 0 || packed < 0 || at < 0 ||
        (method != wxZIP_METHOD_DEFLATE && method != wxZIP_METHOD_STORE) ||
        (method == wxZIP_METHOD_STORE && packed != size) || static_cast<uint64_t>(packed) > kMostWholeBytes ||
        static_cast<uint64_t>(size) > kMostWholeBytes) {
        return false;
    }
    uint8_t header[kLocalHeader];
    // pread takes its own offset and moves no file position, so several threads can read through
    // the one descriptor at once.
    if (::pread(fd, header, sizeof header, at) != static_cast<ssize_t>(sizeof header) || header[0] != 'P' ||
        header[1] != 'K' || header[2] != 3 || header[3] != 4) {
        return false;
    }
    // The lengths are little-endian and come from the local header, whose extra field can differ
    // from the one in the central directory. A name of 9 bytes and an extra field of 28 put the
    // data 30 + 9 + 28 = 67 bytes after the header's start.
    const off_t data = at + static_cast<off_t>(kLocalHeader) + (header[26] | header[27] << 8) +
                       (header[28] | header[29] << 8);
    std::vector<uint8_t> compressed(static_cast<size_t>(packed));
    if (::pread(fd, compressed.data(), compressed.size(), data) != static_cast<ssize_t>(compressed.size())) {
        return false;
    }
    bytes.resize(static_cast<size_t>(size));
    auto* out = reinterpret_cast<uint8_t*>(bytes.data());
    if (method == wxZIP_METHOD_STORE) {
        std::copy(compressed.begin(), compressed.end(), out);
    } else if (!InflateRaw(compressed.data(), compressed.size(), out, bytes.size())) {
        bytes.clear();
        return false;
    }
    if (Crc32(out, bytes.size()) != entry.GetCrc()) {
        bytes.clear();
        return false;
    }
    return true;
}

AssetSource::~AssetSource() {
    if (fd >= 0) {
        ::close(fd);
    }
    if (zipStream) {
        wxLogNull quiet;
        zipStream->CloseEntry();
    }
}

// Returns null with `error` set on failure. An empty folder still gives a source, while an archive
// without files is an error.
std::unique_ptr<AssetSource> AssetSource::Open(const std::string& path, std::string& error) {
    std::unique_ptr<AssetSource> source(new AssetSource(path));
    std::error_code code;
    if (fs::is_directory(path, code)) {
        source->isFolder = true;
        const fs::path root(path);
        // An error while advancing ends the loop without an exception, and the names found up to
        // then are kept.
        for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, code),
             end;
             !code && it != end && source->entries.size() < kMostFolderFiles; it.increment(code)) {
            if (it->is_regular_file(code)) {
                // Names are relative to the root with forward slashes, the same form as the
                // archive's. Folder files have no zip entry, hence the null.
                source->entries.emplace(it->path().lexically_relative(root).generic_string(), nullptr);
            }
        }
        return source;
    }
    if (!fs::is_regular_file(path, code)) {
        error = path + ": no such file or folder";
        return nullptr;
    }
    wxLogNull quiet;  // damage is reported by what the caller is told, not by the toolkit
    auto file = std::make_unique<wxFFileInputStream>(wxString::FromUTF8(path));
    if (!file->IsOk()) {
        error = path + ": cannot be read";
        return nullptr;
    }
    // The zip stream takes ownership of the file stream passed by pointer, hence the release.
    source->zipStream = std::make_unique<wxZipInputStream>(file.release(), wxConvUTF8);
    // A second, independent handle on the archive for ReadWhole. If it cannot be opened, the
    // negative value makes ReadWhole decline and reads go through the stream.
    source->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    while (wxZipEntry* entry = source->zipStream->GetNextEntry()) {
        std::unique_ptr<wxZipEntry> owned(entry);
        if (!owned->IsDir()) {
            // When a name occurs twice, the later entry replaces the earlier. std::move is only a
            // cast, so `owned` still holds the entry while GetName runs.
            source->entries[owned->GetName(wxPATH_UNIX).utf8_string()] = std::move(owned);
        }
    }
    if (source->entries.empty()) {
        error = path + ": not a zip archive of files";
        return nullptr;
    }
    return source;
}

std::vector<std::string> AssetSource::Names(const std::string& prefix) const {
    std::vector<std::string> names;
    // In sorted order the names that share a prefix stand together, so the walk starts at the
    // first candidate and stops at the first mismatch. An empty prefix gives every name.
    for (auto it = entries.lower_bound(prefix);
         it != entries.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
        names.push_back(it->first);
    }
    return names;
}

bool AssetSource::Read(const std::string& name, std::string& bytes, size_t limit, std::string& error) const {
    bytes.clear();
    // The name must be in the list made by Open before it is joined to a path, so a file added to
    // the folder later is not found.
    const auto found = entries.find(name);
    if (found == entries.end()) {
        error = sourcePath + ": " + name + ": no such file";
        return false;
    }
    const std::string where = sourcePath + ": " + name;
    if (isFolder) {
        std::error_code code;
        const fs::path file = fs::path(sourcePath) / name;
        const auto size = fs::file_size(file, code);
        if (code) {
            error = where + ": cannot be read";
            return false;
        }
        if (size > limit) {
            error = TooLarge(where, limit);
            return false;
        }
        std::ifstream in(file, std::ios::binary);
        bytes.resize(static_cast<size_t>(size));
        // A file that has shrunk since its size was taken fails here; one that has grown is read
        // only up to the earlier size.
        if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) {
            error = where + ": cannot be read";
            return false;
        }
        return true;
    }
    const wxZipEntry& entry = *found->second;
    // Refuses early on the claimed size; exactly `limit` bytes are allowed. An unknown, negative
    // size passes on to the stream, where the bytes are counted.
    if (entry.GetSize() > 0 && static_cast<unsigned long long>(entry.GetSize()) > limit) {
        error = TooLarge(where, limit);
        return false;
    }
    if (ReadWhole(entry, bytes)) {
        return true;
    }
    // The stream has a single position and one open entry, so the lock is held from here until the
    // entry is read.
    std::lock_guard<std::mutex> hold(lock);
    wxLogNull quiet;
    zipStream->CloseEntry();
    if (!zipStream->OpenEntry(const_cast<wxZipEntry&>(entry))) {
        error = where + ": damaged archive";
        return false;
    }
    // The size an entry claims is not trusted: the data read stops one byte past the limit.
    char buffer[65536];
    while (true) {
        zipStream->Read(buffer, sizeof buffer);
        const size_t got = zipStream->LastRead();
        bytes.append(buffer, got);
        // Tested after each chunk is appended, so `bytes` can pass the limit by up to one buffer
        // before it is cleared.
        if (bytes.size() > limit) {
            bytes.clear();
            error = TooLarge(where, limit);
            return false;
        }
        if (got == 0) {
            break;
        }
    }
    // A read of 0 bytes ends the loop both at the end of the entry and on a failure; the stream's
    // last error tells the two apart.
    if (zipStream->GetLastError() != wxSTREAM_EOF && zipStream->GetLastError() != wxSTREAM_NO_ERROR) {
        bytes.clear();
        error = where + ": damaged archive";
        return false;
    }
    return true;
}
