#include "world/NBTFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <compare>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <optional>
#include <type_traits>

#include <wx/log.h>
#include <wx/wfstream.h>
#include <wx/zstream.h>

#include "world/HugePages.h"
#include "world/Inflate.h"
#include "world/LoadError.h"
#include "world/MemoryBudget.h"

namespace {

constexpr size_t kBufferSize = 64 * 1024;
// Array capacity grows by at least this many elements at a time, and at most by three times the
// elements already read, so a count that the file cannot back reserves at most about four times the
// data actually present, while a real array is copied only about a third of its size in all.
constexpr size_t kMinPieceElements = 64 * 1024;
constexpr size_t kGrowthFactor = 3;
// Deflate's largest expansion: no compressed input inflates to more than this many times its size.
constexpr uint64_t kMaxDeflateRatio = 1032;
// The largest compressed file inflated whole (its bytes and what they inflate to are in memory
// together for a moment); larger ones stream.
constexpr uint64_t kMaxWholeGzipBytes = uint64_t{1} << 30;
// The most an array's count reserves before its elements arrive: a damaged count never takes more.
constexpr size_t kMaxUpfrontBytes = size_t{64} << 20;
// The most inflated data read past the end of the document to reach the compressed stream's end,
// where its checksum is checked: more is not a schematic's, whatever it is.
constexpr uint64_t kMaxTrailingBytes = uint64_t{16} << 20;

// Thrown inside the decoder when the inflated data runs out; turned into an NBTError that says
// where (the innermost array or list that was being read, or the document as a whole).
struct EndOfData {};

// An inflated document in pages of its own, handed to the reader front to back. The pages it has
// read are given back to the system as it goes, so the document and the tree read from it are not
// both in memory whole.
class InflatedDocument : public wxInputStream {
public:
    explicit InflatedDocument(size_t size) : mappedSize(size) {
        if (mappedSize > 0) {
            void* mapped =
                ::mmap(nullptr, mappedSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            mappedBytes = mapped == MAP_FAILED ? nullptr : static_cast<uint8_t*>(mapped);
            if (mappedBytes != nullptr) {
                AdviseHugePages(mappedBytes, mappedSize);
            }
        }
    }
    ~InflatedDocument() override {
        if (mappedBytes != nullptr) {
            ::munmap(mappedBytes, mappedSize);
        }
    }
    InflatedDocument(const InflatedDocument&) = delete;
    InflatedDocument& operator=(const InflatedDocument&) = delete;

    bool Ok() const { return mappedBytes != nullptr; }
    uint8_t* Data() { return mappedBytes; }
    size_t Size() const { return mappedSize; }
    wxFileOffset GetLength() const override { return static_cast<wxFileOffset>(mappedSize); }

protected:
    size_t OnSysRead(void* buffer, size_t count) override {
        const size_t take = std::min(count, mappedSize - pos);
        if (take == 0) {
            m_lasterror = wxSTREAM_EOF;
            return 0;
        }
        auto* out = static_cast<uint8_t*>(buffer);
        for (size_t done = 0; done < take;) {
            const size_t step = std::min(take - done, kReleaseStep);
            std::memcpy(out + done, mappedBytes + pos, step);
            pos += step;
            done += step;
            const size_t behind = pos / kReleaseStep * kReleaseStep;
            if (behind > releasedUpTo) {
                ::madvise(mappedBytes + releasedUpTo, behind - releasedUpTo, MADV_DONTNEED);
                releasedUpTo = behind;
            }
        }
        return take;
    }
    wxFileOffset OnSysTell() const override { return static_cast<wxFileOffset>(pos); }

private:
    static constexpr size_t kReleaseStep = size_t{2} << 20;  // a huge page
    uint8_t* mappedBytes = nullptr;
    size_t mappedSize = 0;
    size_t pos = 0;
    size_t releasedUpTo = 0;
};

// What a path that is not a regular file names, for messages.
const char* KindOfFile(mode_t mode) {
    return S_ISDIR(mode)    ? "a folder"
           : S_ISFIFO(mode) ? "a named pipe"
           : S_ISSOCK(mode) ? "a socket"
           : S_ISCHR(mode)  ? "a character device"
           : S_ISBLK(mode)  ? "a block device"
                            : "something else";
}

bool IsGzipHeader(const uint8_t* h) {
    return h[0] == 0x1f && h[1] == 0x8b;
}

bool IsZlibHeader(const uint8_t* h) {
    const bool deflate = (h[0] & 0x0f) == 8 && (h[0] >> 4) <= 7;
    return deflate && ((h[0] << 8) | h[1]) % 31 == 0;
}

template <typename T>
T FromBigEndian(T raw) {
    if constexpr (std::endian::native == std::endian::little && sizeof(T) > 1) {
        if constexpr (sizeof(T) == 2) {
            return static_cast<T>(__builtin_bswap16(static_cast<uint16_t>(raw)));
        } else if constexpr (sizeof(T) == 4) {
            return static_cast<T>(__builtin_bswap32(static_cast<uint32_t>(raw)));
        } else {
            return static_cast<T>(__builtin_bswap64(static_cast<uint64_t>(raw)));
        }
    } else {
        return raw;
    }
}

// Reads big-endian numbers of type T stored one after another, as an iterator: a vector appends
// them in one pass, turned to this machine's byte order as they are copied.
template <typename T, typename Bits>
struct BigEndianNumbers {
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = T;

    const uint8_t* at = nullptr;

    T operator*() const {
        Bits raw;
        std::memcpy(&raw, at, sizeof raw);
        return std::bit_cast<T>(FromBigEndian(raw));
    }
    T operator[](difference_type n) const { return *(*this + n); }
    BigEndianNumbers& operator++() {
        at += sizeof(T);
        return *this;
    }
    BigEndianNumbers operator++(int) {
        BigEndianNumbers before = *this;
        at += sizeof(T);
        return before;
    }
    BigEndianNumbers& operator--() {
        at -= sizeof(T);
        return *this;
    }
    BigEndianNumbers operator--(int) {
        BigEndianNumbers before = *this;
        at -= sizeof(T);
        return before;
    }
    BigEndianNumbers& operator+=(difference_type n) {
        at += n * static_cast<difference_type>(sizeof(T));
        return *this;
    }
    BigEndianNumbers& operator-=(difference_type n) { return *this += -n; }
    friend BigEndianNumbers operator+(BigEndianNumbers i, difference_type n) { return i += n; }
    friend BigEndianNumbers operator+(difference_type n, BigEndianNumbers i) { return i += n; }
    friend BigEndianNumbers operator-(BigEndianNumbers i, difference_type n) { return i -= n; }
    friend difference_type operator-(const BigEndianNumbers& a, const BigEndianNumbers& b) {
        return (a.at - b.at) / static_cast<difference_type>(sizeof(T));
    }
    friend auto operator<=>(const BigEndianNumbers& a, const BigEndianNumbers& b) = default;
};

void Append(std::vector<std::string>& strings, std::string text) {
    strings.push_back(std::move(text));
}

// The list holds a plain pointer; ownership passes to the list's tree only once it is stored.
void Append(std::vector<NBTTagBase*>& tags, NBTTagPtr tag) {
    tags.push_back(tag.get());
    tag.release();
}

}  // namespace

// Counts one level of nesting (a compound or a list) for as long as it lives.
class NBTFile::DepthGuard {
public:
    explicit DepthGuard(NBTFile& file) : guarded(file) {
        if (++guarded.depth > kMaxDepth) {
            --guarded.depth;
            guarded.Fail("nesting deeper than " + std::to_string(kMaxDepth) + " levels at byte " +
                         std::to_string(guarded.Offset()));
        }
    }
    ~DepthGuard() { --guarded.depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    NBTFile& guarded;
};

NBTFile::NBTFile() = default;
NBTFile::~NBTFile() = default;

void NBTFile::Load(const std::string& path) {
    // Opened by its bytes: on this platform a path is a byte string and needs no code page. Opened
    // without waiting, so that a named pipe or a device is refused at once rather than waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        throw LoadError(path, std::string("cannot open the file: ") + std::strerror(errno));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw LoadError(path, std::string("not a file but ") + KindOfFile(info.st_mode));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    wxLogNull quiet;
    wxFileInputStream file(fd);  // closes fd when it goes
    Load(file, path);
}

void NBTFile::Load(wxInputStream& compressed, const std::string& fileName) {
    root.reset();
    sourceName = fileName;
    inflatedBytes.assign(kBufferSize, 0);
    pos = inflatedEnd = 0;
    consumed = 0;
    depth = 0;
    documentExact = false;
    inflateLimit = MemoryBudget();

    // The toolkit's streams report their own failures through its log, which in the viewer turns
    // into a modal dialog; every failure here is thrown to the caller instead.
    wxLogNull quiet;
    ReadDocument(compressed);
    inflatedBytes.clear();
    inflatedBytes.shrink_to_fit();
}

void NBTFile::ReadDocument(wxInputStream& compressed) {
    uint8_t header[2] = {0, 0};
    compressed.Read(header, sizeof header);
    const size_t got = compressed.LastRead();
    if (got == 0) {
        Fail("the file is empty");
    }
    // A document that starts with a compound tag is read as it stands: some programs write
    // their files without compression.
    const bool plain = header[0] == 10;
    if (!plain && (got < sizeof header || !(IsGzipHeader(header) || IsZlibHeader(header)))) {
        Fail("not gzip, zlib or uncompressed NBT data");
    }
    compressed.Ungetch(header, got);
    const wxFileOffset length = compressed.GetLength();
    documentLimit = length == wxInvalidOffset || length <= 0
                        ? 0
                        : static_cast<uint64_t>(length) * (plain ? 1 : kMaxDeflateRatio) + kBufferSize;

    struct StreamScope {
        wxInputStream*& field;
        ~StreamScope() { field = nullptr; }
    } scope{stream};
    auto parse = [&](wxInputStream& inflated) {
        stream = &inflated;
        try {
            root = ReadNamedTag(nullptr, true);
        } catch (const EndOfData&) {
            FailEndOfData();
        }
    };
    // The checksum (gzip's CRC-32 and length, zlib's Adler-32) is checked by the inflater only at
    // the end of the stream, which the document may end before.
    auto readToEnd = [&](wxInputStream& inflated) {
        uint64_t after = inflatedEnd - pos;
        while (after <= kMaxTrailingBytes) {
            inflated.Read(inflatedBytes.data(), inflatedBytes.size());
            if (inflated.LastRead() == 0) {
                break;
            }
            after += inflated.LastRead();
        }
        if (after > kMaxTrailingBytes) {
            Fail("more than " + std::to_string(kMaxTrailingBytes >> 20) + " MB of data follow the document");
        }
        if (inflated.GetLastError() == wxSTREAM_READ_ERROR) {
            Fail("the compressed data is damaged: it does not match its checksum or ends early");
        }
    };
    // A gzip document of known length is inflated whole first, several times faster than a
    // stream; one that does not inflate whole (damaged, cut short, several members) is read again
    // through the streaming inflater, which says where it went wrong.
    if (!plain && IsGzipHeader(header) && length != wxInvalidOffset && length > 0 &&
        compressed.IsSeekable() && static_cast<uint64_t>(length) <= kMaxWholeGzipBytes) {
        std::vector<uint8_t> bytes(static_cast<size_t>(length));
        compressed.Read(bytes.data(), bytes.size());
        uint64_t size = 0;
        if (compressed.LastRead() == bytes.size() && GzipInflatedSize(bytes.data(), bytes.size(), size) &&
            size <= documentLimit && size <= inflateLimit) {
            InflatedDocument document(static_cast<size_t>(size));
            if (document.Ok() && InflateGzip(bytes.data(), bytes.size(), document.Data(), document.Size())) {
                std::vector<uint8_t>().swap(bytes);
                documentLimit = size;
                documentExact = true;
                parse(document);
                return;
            }
        }
        if (compressed.SeekI(0) != 0) {
            Fail("the compressed data is damaged or cut short");
        }
    }
    std::optional<wxZlibInputStream> inflater;
    if (!plain) {
        inflater.emplace(compressed, wxZLIB_AUTO);
    }
    parse(plain ? compressed : *inflater);
    if (!plain) {
        readToEnd(*inflater);
    }
}

void NBTFile::Fail(const std::string& fault) const {
    throw NBTError(sourceName, fault);
}

void NBTFile::FailEndOfData() const {
    if (stream != nullptr && stream->GetLastError() == wxSTREAM_READ_ERROR) {
        Fail("the compressed data is damaged or cut short, after " + std::to_string(Offset()) +
             " bytes of NBT");
    }
    Fail("the data ends early, after " + std::to_string(Offset()) + " bytes");
}

bool NBTFile::Fill() {
    if (pos > 0) {
        std::memmove(inflatedBytes.data(), inflatedBytes.data() + pos, inflatedEnd - pos);
        consumed += pos;
        inflatedEnd -= pos;
        pos = 0;
    }
    if (stream == nullptr || inflatedEnd == inflatedBytes.size()) {
        return false;
    }
    stream->Read(inflatedBytes.data() + inflatedEnd, inflatedBytes.size() - inflatedEnd);
    const size_t got = stream->LastRead();
    inflatedEnd += got;
    if (consumed + inflatedEnd > inflateLimit) {
        Fail("the document inflates to more than the memory limit of " + MemoryText(inflateLimit) +
             " (--memory-limit)");
    }
    return got > 0;
}

void NBTFile::Require(size_t count) {
    while (inflatedEnd - pos < count) {
        if (!Fill()) {
            throw EndOfData{};
        }
    }
}

void NBTFile::ReadBytes(void* out, size_t count) {
    auto* dest = static_cast<uint8_t*>(out);
    while (count > 0) {
        if (pos == inflatedEnd) {
            if (count >= inflatedBytes.size() && stream != nullptr) {
                // Large reads bypass the buffer.
                consumed += inflatedEnd;
                pos = inflatedEnd = 0;
                stream->Read(dest, count);
                const size_t got = stream->LastRead();
                consumed += got;
                dest += got;
                count -= got;
                if (consumed > inflateLimit) {
                    Fail("the document inflates to more than the memory limit of " +
                         MemoryText(inflateLimit) + " (--memory-limit)");
                }
                if (got == 0) {
                    throw EndOfData{};
                }
                continue;
            }
            if (!Fill()) {
                throw EndOfData{};
            }
        }
        const size_t take = std::min(count, inflatedEnd - pos);
        std::memcpy(dest, inflatedBytes.data() + pos, take);
        pos += take;
        dest += take;
        count -= take;
    }
}

template <typename T>
T NBTFile::ReadBigEndian() {
    Require(sizeof(T));
    T raw;
    std::memcpy(&raw, inflatedBytes.data() + pos, sizeof(T));
    pos += sizeof(T);
    return FromBigEndian(raw);
}

uint8_t NBTFile::ReadUint8() {
    return ReadBigEndian<uint8_t>();
}
int16_t NBTFile::ReadInt16() {
    return ReadBigEndian<int16_t>();
}
int32_t NBTFile::ReadInt32() {
    return ReadBigEndian<int32_t>();
}
int64_t NBTFile::ReadInt64() {
    return ReadBigEndian<int64_t>();
}
float NBTFile::ReadFloat() {
    return std::bit_cast<float>(ReadBigEndian<uint32_t>());
}
double NBTFile::ReadDouble() {
    return std::bit_cast<double>(ReadBigEndian<uint64_t>());
}

std::string NBTFile::ReadString() {
    const uint16_t length = ReadBigEndian<uint16_t>();
    std::string text;
    if (length > 0) {
        Require(length);
        text.assign(reinterpret_cast<const char*>(inflatedBytes.data() + pos), length);
        pos += length;
    }
    return text;
}

NBTTagPtr NBTFile::ReadNamedTag(NBTTagBase* parent, bool named) {
    const uint64_t at = Offset();
    const uint8_t type = ReadUint8();
    if (type == 0) {
        return nullptr;
    }
    if (type > 12) {
        Fail("unknown tag type " + std::to_string(type) + " at byte " + std::to_string(at));
    }
    std::string tagName = named ? ReadString() : std::string();
    NBTTagPtr tag = ReadPayload(type - 1);
    tag->id = type;
    tag->name = std::move(tagName);
    tag->parent = parent;
    return tag;
}

template <typename ListT>
NBTTagPtr NBTFile::ReadNumberArray(int32_t count, const char* what) {
    using T = typename decltype(ListT::value)::value_type;
    using Bits = std::conditional_t<
        sizeof(T) == 1, uint8_t,
        std::conditional_t<sizeof(T) == 2, uint16_t, std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;
    NBTTagPtr tag(new ListT);
    auto& values = static_cast<ListT*>(tag.get())->value;
    const size_t total = count > 0 ? static_cast<size_t>(count) : 0;
    try {
        // Elements are appended straight from the inflated buffer into reserved capacity: no
        // zero-filling, and each page of a large array is touched about once. The whole array is
        // reserved at once when the input can hold it and it is not huge, else it grows as its
        // elements arrive. In a document inflated whole, the bytes a count promises are there.
        if (documentLimit > Offset() && total * sizeof(T) <= documentLimit - Offset() &&
            (documentExact || total * sizeof(T) <= kMaxUpfrontBytes)) {
            values.reserve(total);
            AdviseHugePages(values.data(), values.capacity() * sizeof(T));
        }
        while (values.size() < total) {
            Require(sizeof(T));
            const size_t take = std::min(total - values.size(), (inflatedEnd - pos) / sizeof(T));
            if (values.size() + take > values.capacity()) {
                const size_t grown =
                    std::max(values.size() + kMinPieceElements, (kGrowthFactor + 1) * values.size());
                values.reserve(std::min(total, grown));
                AdviseHugePages(values.data(), values.capacity() * sizeof(T));
            }
            const uint8_t* in = inflatedBytes.data() + pos;
            if constexpr (sizeof(T) == 1) {
                values.insert(values.end(), in, in + take);
            } else {
                const BigEndianNumbers<T, Bits> first{in};
                values.insert(values.end(), first, first + static_cast<std::ptrdiff_t>(take));
            }
            pos += take * sizeof(T);
        }
    } catch (const EndOfData&) {
        FailCountExceeds(what, count);
    }
    return tag;
}

void NBTFile::FailCountExceeds(const char* what, int32_t count) const {
    if (stream != nullptr && stream->GetLastError() == wxSTREAM_READ_ERROR) {
        FailEndOfData();
    }
    Fail(std::string(what) + " of " + std::to_string(count) + " elements exceeds the file");
}

NBTTagPtr NBTFile::ReadPayload(int typeIndex) {
    switch (typeIndex + 1) {
        case 1:
            return NBTTagPtr(new NBTTagByte(ReadUint8()));
        case 2:
            return NBTTagPtr(new NBTTagShort(ReadInt16()));
        case 3:
            return NBTTagPtr(new NBTTagInt(ReadInt32()));
        case 4:
            return NBTTagPtr(new NBTTagLong(ReadInt64()));
        case 5:
            return NBTTagPtr(new NBTTagFloat(ReadFloat()));
        case 6:
            return NBTTagPtr(new NBTTagDouble(ReadDouble()));
        case 7:
        case 11:
        case 12: {
            const int type = typeIndex + 1;
            const char* what = NBTTagTypeName(type);
            const int32_t count = ReadInt32();
            if (count < 0) {
                Fail(std::string(what) + " with negative length " + std::to_string(count) + " at byte " +
                     std::to_string(Offset() - 4));
            }
            return type == 7    ? ReadNumberArray<NBTTagByteArray>(count, what)
                   : type == 11 ? ReadNumberArray<NBTTagIntArray>(count, what)
                                : ReadNumberArray<NBTTagLongArray>(count, what);
        }
        case 8:
            return NBTTagPtr(new NBTTagString(ReadString()));
        case 9:
            return ReadList();
        case 10:
            return ReadCompoundPayload(NBTTagPtr(new NBTTagCompound));
        default:
            Fail("unknown tag type " + std::to_string(typeIndex + 1) + " at byte " +
                 std::to_string(Offset()));
    }
}

NBTTagPtr NBTFile::ReadCompoundPayload(NBTTagPtr tag) {
    DepthGuard level(*this);
    auto* compound = static_cast<NBTTagCompound*>(tag.get());
    while (NBTTagPtr child = ReadNamedTag(compound, true)) {
        compound->value.push_back(child.get());
        child.release();
    }
    return tag;
}

template <typename ListT, typename ReadElement>
NBTTagPtr NBTFile::ReadTagList(int32_t count, ReadElement readElement) {
    NBTTagPtr tag(new ListT);
    auto& elements = static_cast<ListT*>(tag.get())->value;
    try {
        for (int32_t i = 0; i < count; ++i) {
            Append(elements, readElement());
        }
    } catch (const EndOfData&) {
        FailCountExceeds("TAG_List", count);
    }
    return tag;
}

NBTTagPtr NBTFile::ReadList() {
    DepthGuard level(*this);
    const uint64_t at = Offset();
    const uint8_t elementType = ReadUint8();
    const int32_t count = ReadInt32();
    const char* what = "TAG_List";
    switch (elementType) {
        case 0:
            if (count > 0) {
                Fail("TAG_List of " + std::to_string(count) + " elements of type TAG_End at byte " +
                     std::to_string(at));
            }
            return NBTTagPtr(new NBTTagEmptyList);
        case 1:
            return ReadNumberArray<NBTTagList<uint8_t, 1>>(count, what);
        case 2:
            return ReadNumberArray<NBTTagList<int16_t, 2>>(count, what);
        case 3:
            return ReadNumberArray<NBTTagList<int32_t, 3>>(count, what);
        case 4:
            return ReadNumberArray<NBTTagList<int64_t, 4>>(count, what);
        case 5:
            return ReadNumberArray<NBTTagList<float, 5>>(count, what);
        case 6:
            return ReadNumberArray<NBTTagList<double, 6>>(count, what);
        case 8:
            return ReadTagList<NBTTagList<std::string, 8>>(count, [this] { return ReadString(); });
        case 9:
            return ReadTagList<NBTTagList<NBTTagBase*, 9>>(count, [this] { return ReadList(); });
        case 10:
            return ReadTagList<NBTTagList<NBTTagBase*, 10>>(
                count, [this] { return ReadCompoundPayload(NBTTagPtr(new NBTTagCompound)); });
        default:
            Fail("TAG_List of unsupported element type " + std::to_string(elementType) + " at byte " +
                 std::to_string(at));
    }
}
