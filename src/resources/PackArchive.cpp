/*
 * Lets callers read the entries of a zip by name through one wxZipInputStream, which has a single
 * read position. Open walks the entries once and keeps an object for each name; OpenEntry hands
 * that object back to the same stream to move to its data. A stream it returned is therefore good
 * only until the next OpenEntry or Close.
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
    // release() is right here: a zip stream given a pointer deletes the underlying stream itself.
    zip_ = std::make_unique<wxZipInputStream>(file.release(), wxConvLocal);
    while (wxZipEntry* entry = zip_->GetNextEntry()) {
        catalogue_[entry->GetName(wxPATH_UNIX).utf8_string()].reset(entry);
    }
    return true;
}

void PackArchive::Close() {
    if (zip_) {
        wxLogNull quiet;
        zip_->CloseEntry();
        zip_.reset();
    }
    catalogue_.clear();
}

bool PackArchive::Contains(const std::string& name) const {
    return catalogue_.count(name) != 0;
}

size_t PackArchive::ImageCount() const {
    size_t images = 0;
    for (const auto& [name, entry] : catalogue_) {
        images += name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0 ? 1 : 0;
    }
    return images;
}

wxInputStream* PackArchive::OpenEntry(const std::string& name) {
    const auto found = catalogue_.find(name);
    if (!zip_ || found == catalogue_.end()) {
        return nullptr;
    }
    wxLogNull quiet;
    // Ends the entry read before, as both share the stream.
    zip_->CloseEntry();
    if (!zip_->OpenEntry(*found->second)) {
        return nullptr;
    }
    return zip_.get();
}
