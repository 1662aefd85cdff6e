/*
 * Loads NBT documents and schematics from bytes in memory, prints tag trees as text, and provides
 * temporary folders and corpus replay. The loaders wrap the bytes in a stream and hand it to the
 * classes under test, with LoadSchematicNBT compressing first and going on through LoadSchematic.
 * DumpTree walks a tree through the recursive Dump, which tries each value type in turn until one
 * matches.
 */
#include "WorldTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include <wx/mstream.h>

void LoadNBT(NBTFile& file, const std::vector<uint8_t>& compressed, const std::string& name) {
    // The stream reads straight from the vector without copying it, so the bytes must stay
    // unchanged until the load returns.
    wxMemoryInputStream stream(compressed.data(), compressed.size());
    file.Load(stream, name);
}

std::unique_ptr<Schematic> LoadSchematic(const std::vector<uint8_t>& compressed, const std::string& name) {
    wxMemoryInputStream stream(compressed.data(), compressed.size());
    return std::make_unique<Schematic>(stream, name);
}

std::unique_ptr<Schematic> LoadSchematicNBT(const std::vector<uint8_t>& raw) {
    return LoadSchematic(Compress(raw, Compression::Gzip));
}

namespace {

// Writes an array tag if its element type is exactly T, and otherwise writes nothing and returns
// false, so the caller can try the next type. Shorts 1 and 2 come out as "shorts[1,2,]".
template <typename T>
bool DumpValues(std::ostream& out, const NBTTagBase* tag, const char* kind) {
    const auto* list = dynamic_cast<const NBTTagValue<std::vector<T>>*>(tag);
    if (list == nullptr) {
        return false;
    }
    out << kind << "[";
    for (const T& v : list->value) {
        // One-byte elements go through int, or they would be printed as characters.
        if constexpr (sizeof(T) == 1) {
            out << int(v) << ",";
        } else {
            out << v << ",";
        }
    }
    out << "]";
    return true;
}

template <typename T>
bool DumpScalar(std::ostream& out, const NBTTagBase* tag, const char* kind) {
    const auto* scalar = dynamic_cast<const NBTTagValue<T>*>(tag);
    if (scalar == nullptr) {
        return false;
    }
    if constexpr (sizeof(T) == 1) {
        out << kind << "(" << int(scalar->value) << ")";
    } else {
        out << kind << "(" << scalar->value << ")";
    }
    return true;
}

// Writes one tag per line, indented two spaces per level, children after their container. An int
// tag x of value 5, one level down, gives "  id=3 name='x' int(5)". A parent link other than
// expectedParent adds BAD-PARENT to the line.
void Dump(std::ostream& out, const NBTTagBase* tag, const NBTTagBase* expectedParent, int depth) {
    out << std::string(depth * 2, ' ') << "id=" << tag->id << " name='" << tag->name << "'"
        << (tag->parent == expectedParent ? "" : " BAD-PARENT") << " ";
    if (const auto* container = dynamic_cast<const NBTTagContainer*>(tag)) {
        out << "container<" << tag->ElementType() << ">(" << container->value.size() << ")\n";
        const bool compound = dynamic_cast<const NBTTagCompound*>(tag) != nullptr;
        for (const NBTTagBase* child : container->value) {
            // Only children of a compound are expected to point back at it; those of other
            // containers must have a null parent.
            Dump(out, child, compound ? tag : nullptr, depth + 1);
        }
        return;
    }
    // The chain stops at the first helper that matches. A failed try leaves the output untouched,
    // so the order does not affect the text.
    const bool known = DumpScalar<uint8_t>(out, tag, "byte") || DumpScalar<int16_t>(out, tag, "short") ||
                       DumpScalar<int32_t>(out, tag, "int") || DumpScalar<int64_t>(out, tag, "long") ||
                       DumpScalar<float>(out, tag, "float") || DumpScalar<double>(out, tag, "double") ||
                       DumpScalar<std::string>(out, tag, "string") ||
                       DumpValues<uint8_t>(out, tag, "bytes") || DumpValues<int16_t>(out, tag, "shorts") ||
                       DumpValues<int32_t>(out, tag, "ints") || DumpValues<int64_t>(out, tag, "longs") ||
                       DumpValues<float>(out, tag, "floats") || DumpValues<double>(out, tag, "doubles") ||
                       DumpValues<std::string>(out, tag, "strings");
    if (!known) {
        out << "unknown";
    }
    // The byte, int and long arrays also show their element type, which the printed values alone
    // do not reveal.
    if (dynamic_cast<const NBTTagValue<std::vector<uint8_t>>*>(tag) != nullptr ||
        dynamic_cast<const NBTTagValue<std::vector<int32_t>>*>(tag) != nullptr ||
        dynamic_cast<const NBTTagValue<std::vector<int64_t>>*>(tag) != nullptr) {
        out << " elem=" << tag->ElementType();
    }
    out << "\n";
}

}  // namespace

std::string DumpTree(const NBTTagBase* tag) {
    if (tag == nullptr) {
        return "null";
    }
    std::ostringstream out;
    Dump(out, tag, nullptr, 0);
    return out.str();
}

TempDir::TempDir() {
    // mkdtemp replaces the six X characters in place, so it needs a writable string, and pattern
    // holds the real folder name afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "cubiscope-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    folderPath = pattern;
}

TempDir::~TempDir() {
    // The error_code overload reports a failed removal without throwing, which a destructor must
    // not do.
    std::error_code ignored;
    std::filesystem::remove_all(folderPath, ignored);
}

// Goes through the folder in no particular order and without entering subfolders. An empty folder
// returns 0, so a caller can tell that nothing was replayed.
size_t ReplayCorpus(const std::string& folder, const std::function<void(const uint8_t*, size_t)>& input) {
    size_t replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
        // Set before the input runs and dropped at the end of each turn, so a failed assertion
        // names the file that caused it.
        SCOPED_TRACE(entry.path().filename().string());
        input(bytes.data(), bytes.size());
        ++replayed;
    }
    return replayed;
}
