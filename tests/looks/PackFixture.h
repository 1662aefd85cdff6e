#pragma once

#include <map>
#include <string>

// A pack written by a test: files by name ("assets/minecraft/models/block/a.json") and their bytes,
// written as a folder or a zip archive.
using PackFiles = std::map<std::string, std::string>;

// Writes the files under `folder` (created as needed).
void WritePackFolder(const std::string& folder, const PackFiles& files);
// Writes the files as a zip archive at `path`.
void WritePackZip(const std::string& path, const PackFiles& files);
