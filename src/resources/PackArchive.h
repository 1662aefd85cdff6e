#pragma once

#include <map>
#include <memory>
#include <string>

class wxInputStream;
class wxZipEntry;
class wxZipInputStream;

// One texture pack: a zip archive read through the toolkit's zip stream, with a catalogue of its
// entries by name ("/"-separated paths, compared exactly). Not thread-safe: the hub serialises
// every use.
class PackArchive {
public:
    PackArchive();
    ~PackArchive();
    PackArchive(const PackArchive&) = delete;
    PackArchive& operator=(const PackArchive&) = delete;

    // Opens the archive and lists its entries; the last entry of a name wins. A missing or
    // unreadable file leaves the catalogue empty (or holding what was read before the damage).
    // Returns whether the file could be opened.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return zipStream != nullptr; }
    bool Contains(const std::string& name) const;
    // How many entries are PNG images (by name).
    size_t ImageCount() const;
    // Positions the zip stream at the entry's data and returns it, or null when it cannot.
    wxInputStream* OpenEntry(const std::string& name);

private:
    std::unique_ptr<wxZipInputStream> zipStream;  // owns the file stream under it
    std::map<std::string, std::unique_ptr<wxZipEntry>> zipEntries;
};
