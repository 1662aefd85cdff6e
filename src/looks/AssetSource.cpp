#include "looks/AssetSource.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include <wx/log.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

namespace fs = std::filesystem;

namespace {

// A folder holding more files than this is not a pack (a home folder chosen by mistake): its
// listing stops there.
constexpr size_t kMostFolderFiles = 1'000'000;

std::string TooLarge(const std::string& name, size_t limit) {
    return name + ": larger than " + std::to_string(limit) + " bytes";
}

}  // namespace

AssetSource::AssetSource(std::string path) : path_(std::move(path)) {}

AssetSource::~AssetSource() {
    if (zip_) {
        wxLogNull quiet;
        zip_->CloseEntry();
    }
}

std::unique_ptr<AssetSource> AssetSource::Open(const std::string& path, std::string& error) {
    std::unique_ptr<AssetSource> source(new AssetSource(path));
    std::error_code code;
    if (fs::is_directory(path, code)) {
        source->folder_ = true;
        const fs::path root(path);
        for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, code),
             end;
             !code && it != end && source->files_.size() < kMostFolderFiles; it.increment(code)) {
            if (it->is_regular_file(code)) {
                source->files_.emplace(it->path().lexically_relative(root).generic_string(), nullptr);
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
    source->zip_ = std::make_unique<wxZipInputStream>(file.release(), wxConvUTF8);
    while (wxZipEntry* entry = source->zip_->GetNextEntry()) {
        std::unique_ptr<wxZipEntry> owned(entry);
        if (!owned->IsDir()) {
            source->files_[owned->GetName(wxPATH_UNIX).utf8_string()] = std::move(owned);
        }
    }
    if (source->files_.empty()) {
        error = path + ": not a zip archive of files";
        return nullptr;
    }
    return source;
}

std::vector<std::string> AssetSource::Names(const std::string& prefix) const {
    std::vector<std::string> names;
    for (auto it = files_.lower_bound(prefix);
         it != files_.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
        names.push_back(it->first);
    }
    return names;
}

bool AssetSource::Read(const std::string& name, std::string& bytes, size_t limit, std::string& error) const {
    bytes.clear();
    const auto found = files_.find(name);
    if (found == files_.end()) {
        error = path_ + ": " + name + ": no such file";
        return false;
    }
    const std::string where = path_ + ": " + name;
    if (folder_) {
        std::error_code code;
        const fs::path file = fs::path(path_) / name;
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
        if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) {
            error = where + ": cannot be read";
            return false;
        }
        return true;
    }
    std::lock_guard<std::mutex> hold(lock_);
    wxLogNull quiet;
    const wxZipEntry& entry = *found->second;
    if (entry.GetSize() > 0 && static_cast<unsigned long long>(entry.GetSize()) > limit) {
        error = TooLarge(where, limit);
        return false;
    }
    zip_->CloseEntry();
    if (!zip_->OpenEntry(const_cast<wxZipEntry&>(entry))) {
        error = where + ": damaged archive";
        return false;
    }
    // The size an entry claims is not trusted: the data read stops one byte past the limit.
    char buffer[65536];
    while (true) {
        zip_->Read(buffer, sizeof buffer);
        const size_t got = zip_->LastRead();
        bytes.append(buffer, got);
        if (bytes.size() > limit) {
            bytes.clear();
            error = TooLarge(where, limit);
            return false;
        }
        if (got == 0) {
            break;
        }
    }
    if (zip_->GetLastError() != wxSTREAM_EOF && zip_->GetLastError() != wxSTREAM_NO_ERROR) {
        bytes.clear();
        error = where + ": damaged archive";
        return false;
    }
    return true;
}
