/*
 * Puts a test into surroundings of its own and creates the files it reads. The working directory,
 * the environment and the debug sink belong to the whole process: the first two guards save the
 * old state and restore it when destroyed, so nested ones unwind correctly, while DebugCapture
 * leaves an empty sink behind.
 */
#include "ResourceTestSupport.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include "scripting/DebugOutput.h"

ScopedWorkingDirectory::ScopedWorkingDirectory(const std::string& folder) {
    previous_ = std::filesystem::current_path().string();
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
}

ScopedWorkingDirectory::~ScopedWorkingDirectory() {
    std::filesystem::current_path(previous_);
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied before the variable changes, because setenv may invalidate the
    // pointer from getenv. had_ tells an unset variable from an empty one.
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    old_ = had_ ? old : "";
    if (value != nullptr) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

ScopedEnv::~ScopedEnv() {
    if (had_) {
        setenv(name_.c_str(), old_.c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

DebugCapture::DebugCapture() {
    // The sink holds this, so the object must stay where it is until its destructor clears the
    // sink.
    SetDebugSink([this](const std::string& line) { lines.push_back(line); });
}

DebugCapture::~DebugCapture() {
    SetDebugSink({});
}

std::string DebugCapture::All() const {
    std::string all;
    for (const std::string& line : lines) {
        all += line;
    }
    return all;
}

void WriteZip(const std::string& path,
              const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    wxFileOutputStream file(wxString::FromUTF8(path));
    wxZipOutputStream zip(file);
    for (const auto& [name, bytes] : entries) {
        zip.PutNextEntry(wxString::FromUTF8(name));
        zip.Write(bytes.data(), bytes.size());
    }
    // The archive's directory is written by zip.Close, so it has to come before the file is
    // closed.
    if (!zip.Close() || !file.Close()) {
        throw std::runtime_error("cannot write " + path);
    }
}

void WriteText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}
