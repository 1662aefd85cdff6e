#pragma once

#include <string>

#include "world/NBTTag.h"

struct ModelCells;

// One reader per kind of schematic document; content detection asks each in turn.
class SchematicFormat {
public:
    virtual ~SchematicFormat() = default;
    // Whether `fields` (the document's root, or the compound it wraps its fields in) are this
    // kind's.
    virtual bool Detect(const NBTTagCompound& fields) const = 0;
    // Reads the model into `cells`, and may take out of `fields` the tags it keeps.
    // @throw SchematicError naming the file and the fault.
    virtual void Read(NBTTagCompound& fields, const std::string& fileName, ModelCells& cells) const = 0;
};

// The compound that holds the document's fields (a version 3 Sponge file wraps them in
// "Schematic"), and the reader of the first format that recognises them, or null when none does.
const SchematicFormat* FindFormat(NBTTagCompound*& fields);
