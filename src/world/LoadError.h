#pragma once

#include <stdexcept>
#include <string>

#include "world/Printable.h"

// The errors that the world loaders throw. Every message begins with the file's name and then says
// what is wrong in it ("castle.schematic: TAG_List of 2147483647 elements exceeds the file"), so the
// caller can show it as it stands: both printable (see Printable), what is wrong at most 300 bytes.
class LoadError : public std::runtime_error {
public:
    LoadError(const std::string& file, const std::string& fault)
        : std::runtime_error(Printable(file, 4096) + ": " + Printable(fault, 300)),
          fileName(file),
          faultText(fault) {}

    const std::string& File() const { return fileName; }
    const std::string& Fault() const { return faultText; }

private:
    std::string fileName;
    std::string faultText;
};

// The file is not well-formed compressed NBT (bad compression, bad tag types, counts, nesting).
class NBTError : public LoadError {
public:
    using LoadError::LoadError;
};

// The NBT is well-formed but is not a schematic this viewer can show.
class SchematicError : public LoadError {
public:
    using LoadError::LoadError;
};
