#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "NBTBuilder.h"
#include "world/NBTFile.h"
#include "world/Schematic.h"

// Reads compressed bytes as a file named `name` would be read.
void LoadNBT(NBTFile& file, const std::vector<uint8_t>& compressed, const std::string& name = "test.nbt");
std::unique_ptr<Schematic> LoadSchematic(const std::vector<uint8_t>& compressed,
                                         const std::string& name = "test.schematic");
// The same, for an uncompressed document that is gzip-compressed first.
std::unique_ptr<Schematic> LoadSchematicNBT(const std::vector<uint8_t>& raw);

// Gives every regular file of `folder` (a fuzzer's corpus) to `input`, each under a trace of its
// name; returns how many there were.
size_t ReplayCorpus(const std::string& folder, const std::function<void(const uint8_t*, size_t)>& input);

// A text form of a tree that shows every tag's class, id, name, parent link and value.
std::string DumpTree(const NBTTagBase* tag);

// A folder of its own under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& Path() const { return folderPath; }
    std::string File(const std::string& name) const { return folderPath + "/" + name; }

private:
    std::string folderPath;
};
