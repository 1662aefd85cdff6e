/*
 * Tells which schematic format a parsed NBT document is in and ties it to the reader for it.
 * FindFormat goes through a fixed table that pairs a test on the field names with a reader
 * function, and the first match wins. Read must then be given the compound that FindFormat left in
 * `fields`, which may not be the one passed in.
 */
#include "world/formats/Formats.h"

#include "world/formats/ReaderSupport.h"

namespace {

// A reader of one format: how it is recognised and the function that reads it.
class Format : public SchematicFormat {
public:
    using Recognise = bool (*)(const NBTTagCompound&);
    using Reader = void (*)(NBTTagCompound&, const std::string&, ModelCells&);
    Format(Recognise recognise, Reader reader) : recognise(recognise), reader(reader) {}
    bool Detect(const NBTTagCompound& fields) const override { return recognise(fields); }
    void Read(NBTTagCompound& fields, const std::string& fileName, ModelCells& cells) const override {
        reader(fields, fileName, cells);
    }

private:
    Recognise recognise;
    Reader reader;
};

bool IsSponge(const NBTTagCompound& fields) {
    // A "Blocks" compound matches; a "Blocks" byte array, as ReadClassic needs, does not, and it
    // also stops "Palette" from matching.
    return fields.Find("BlockData") != nullptr ||
           readers::Child<NBTTagCompound>(fields, "Blocks") != nullptr ||
           (fields.Find("Palette") != nullptr && fields.Find("Blocks") == nullptr);
}

bool IsLitematic(const NBTTagCompound& fields) {
    return readers::Child<NBTTagCompound>(fields, "Regions") != nullptr;
}

bool IsStructure(const NBTTagCompound& fields) {
    return fields.Find("blocks") != nullptr &&
           (fields.Find("palette") != nullptr || fields.Find("palettes") != nullptr);
}

bool IsClassic(const NBTTagCompound& fields) {
    // One field is enough, so a file lacking the others still reaches ReadClassic, which can name
    // what is missing.
    return fields.Find("Width") != nullptr || fields.Find("Blocks") != nullptr ||
           fields.Find("Height") != nullptr || fields.Find("Length") != nullptr;
}

// The modern readers take the document as it is.
template <void (*read)(const NBTTagCompound&, const std::string&, ModelCells&)>
void ReadConst(NBTTagCompound& fields, const std::string& fileName, ModelCells& cells) {
    read(fields, fileName, cells);
}

}  // namespace

// Returns null when no test matches, though `fields` may have moved even then. The result points
// into a static table, so callers must not delete it.
const SchematicFormat* FindFormat(NBTTagCompound*& fields) {
    // In the order asked: a Sponge file may also have classic-looking fields.
    static const Format formats[] = {
        {IsSponge, ReadConst<ReadSponge>},
        {IsLitematic, ReadConst<ReadLitematic>},
        {IsStructure, ReadConst<ReadStructure>},
        {IsClassic, ReadClassic},
    };
    if (auto* wrapped = dynamic_cast<NBTTagCompound*>(fields->Find("Schematic"))) {
        fields = wrapped;  // a version 3 file: everything inside "Schematic"
    }
    for (const Format& format : formats) {
        if (format.Detect(*fields)) {
            return &format;
        }
    }
    return nullptr;
}
