#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class wxZipEntry;
class wxZipInputStream;

// One source of looks: a resource pack, the game's jar or a mod's jar, as a zip archive or a
// folder, with its files under "assets/<namespace>/...". Names are "/"-separated paths from the
// root ("assets/minecraft/models/block/stone.json"). The list of files is read once when the
// source opens; a file's bytes are read when asked for, never more than a given limit, so a
// damaged archive or a zip bomb costs an error, not the memory. Any thread (reads are serialised).
class AssetSource {
public:
    // Opens a zip (or jar) file or a folder. Null, with `error` saying why, when it is neither or
    // cannot be read.
    static std::unique_ptr<AssetSource> Open(const std::string& path, std::string& error);
    ~AssetSource();
    AssetSource(const AssetSource&) = delete;
    AssetSource& operator=(const AssetSource&) = delete;

    const std::string& Path() const { return sourcePath; }
    bool Has(const std::string& name) const { return entries.count(name) != 0; }
    // The names of the files whose names start with `prefix`, in order.
    std::vector<std::string> Names(const std::string& prefix) const;
    size_t FileCount() const { return entries.size(); }
    // Reads a whole file. False, with `error` naming the file, when it is missing, damaged or
    // larger than `limit` bytes.
    bool Read(const std::string& name, std::string& bytes, size_t limit, std::string& error) const;

private:
    explicit AssetSource(std::string path);
    // An archive's entry read whole by its directory's sizes and checked by its CRC; false when it
    // does not read so (the zip stream then reads it and says what is wrong). Any thread.
    bool ReadWhole(const wxZipEntry& entry, std::string& bytes) const;

    std::string sourcePath;
    bool isFolder = false;
    // Every file by name; for an archive its zip entry (owned), for a folder null.
    std::map<std::string, std::unique_ptr<wxZipEntry>> entries;
    mutable std::mutex lock;                              // guards the zip stream
    mutable std::unique_ptr<wxZipInputStream> zipStream;  // owns the file stream under it
    int fd = -1;                                          // the archive again, for whole reads
};
