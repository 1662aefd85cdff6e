#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Runs the test inside `folder` (created if missing) and goes back afterwards.
class ScopedWorkingDirectory {
public:
    explicit ScopedWorkingDirectory(const std::string& folder);
    ~ScopedWorkingDirectory();

private:
    std::string previousFolder;
};

// Sets (or with null unsets) an environment variable for the scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();

private:
    std::string variableName;
    bool wasSet;
    std::string oldValue;
};

// Collects what is written to the debug output while it lives.
class DebugCapture {
public:
    DebugCapture();
    ~DebugCapture();
    std::vector<std::string> lines;
    std::string All() const;
};

// Writes a zip archive; entries in the order given (names may repeat).
void WriteZip(const std::string& path,
              const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries);
// Writes a text file, creating its folders.
void WriteText(const std::string& path, const std::string& text);
