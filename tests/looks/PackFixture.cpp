/*
 * Writes a test's map of names and bytes to disk, either as loose files or as one zip archive.
 * Both create missing parent folders first; only the zip path reports a failed close, by throwing.
 */
#include "PackFixture.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <wx/wfstream.h>
#include <wx/zipstrm.h>

void WritePackFolder(const std::string& folder, const PackFiles& files) {
    for (const auto& [name, bytes] : files) {
        const std::filesystem::path path = std::filesystem::path(folder) / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
}

void WritePackZip(const std::string& path, const PackFiles& files) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    wxFileOutputStream file(wxString::FromUTF8(path));
    wxZipOutputStream zip(file);
    for (const auto& [name, bytes] : files) {
        zip.PutNextEntry(wxString::FromUTF8(name));
        zip.Write(bytes.data(), bytes.size());
    }
    // Closing the zip writes its central directory into the file stream, so it has to come before
    // the file's own close.
    if (!zip.Close() || !file.Close()) {
        throw std::runtime_error("cannot write " + path);
    }
}
