/*
 * Open walks the zip once to build the catalogue; OpenEntry later moves that same stream to a
 * stored entry's data, so only one entry can be read at a time.
 */
#include "resources/PackArchive.h"

#include <wx/log.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

PackArchive::PackArchive() = default;

PackArchive::~PackArchive() {
    Close();
}

bool PackArchive::Open(const std::string& path) {
    Close();
    wxLogNull quiet;  // a missing pack is normal; the caller decides what to say
    auto file = std::make_unique<wxFileInputStream>(wxString::FromUTF8(path));
    if (!file->IsOk()) {
        return false;
    }
    zipStream = std::make_unique<wxZipInputStream>(file.release(), wxConvLocal);
    while (wxZipEntry* entry = zipStream->GetNextEntry()) {
        // The caller owns what GetNextEntry returns, so the map takes it; a repeated name frees
        // the earlier entry.
        zipEntries[entry->GetName(wxPATH_UNIX).utf8_string()].reset(entry);
    }
    return true;
}

void PackArchive::Close() {
    if (zipStream) {
        wxLogNull quiet;
        zipStream->CloseEntry();
        zipStream.reset();
    }
    zipEntries.clear();
}

bool PackArchive::Contains(const std::string& name) const {
    return zipEntries.count(name) != 0;
}

size_t PackArchive::ImageCount() const {
    size_t images = 0;
    for (const auto& [name, entry] : zipEntries) {
        // The length test runs first, as size() - 4 would wrap on a shorter name: "a.png" counts,
        // ".png" and "a.PNG" do not.
        images += name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0 ? 1 : 0;
    }
    return images;
}

wxInputStream* PackArchive::OpenEntry(const std::string& name) {
    const auto found = zipEntries.find(name);
    if (!zipStream || found == zipEntries.end()) {
        return nullptr;
    }
    wxLogNull quiet;
    zipStream->CloseEntry();
    if (!zipStream->OpenEntry(*found->second)) {
        return nullptr;
    }
    // Still owned by the archive: the next OpenEntry repositions it and Close destroys it.
    return zipStream.get();
}
