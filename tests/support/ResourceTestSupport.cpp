/*
 * Changes process-wide state for the length of a scope, and writes the zip and text files that
 * tests load. The constructors save or replace the working directory, an environment variable or
 * the debug sink, and the destructors undo it. Nested scopes of one kind must therefore end in
 * reverse order.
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
    previousFolder = std::filesystem::current_path().string();
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
}

ScopedWorkingDirectory::~ScopedWorkingDirectory() {
    std::filesystem::current_path(previousFolder);
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : variableName(name) {
    const char* old = std::getenv(name);
    // Kept apart from oldValue, so that a variable set to an empty string is not mistaken for one
    // that was unset.
    wasSet = old != nullptr;
    oldValue = wasSet ? old : "";
    if (value != nullptr) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

ScopedEnv::~ScopedEnv() {
    if (wasSet) {
        setenv(variableName.c_str(), oldValue.c_str(), 1);
    } else {
        unsetenv(variableName.c_str());
    }
}

DebugCapture::DebugCapture() {
    // The sink holds a pointer to this object, so the destructor must replace it before lines goes
    // away.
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
    // The zip is closed first, because closing it writes the central directory into the file
    // beneath.
    if (!zip.Close() || !file.Close()) {
        throw std::runtime_error("cannot write " + path);
    }
}

void WriteText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}
