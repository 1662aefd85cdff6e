#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

// A fixed-size table of plain values that starts all zero bits (null pointers, 0), taken from the
// system as fresh pages: a page of it costs memory only once an entry on it is written. For tables
// with an entry per section or chunk of a model's box, most of which a sparse model never writes.
// Entries may be read and written through std::atomic_ref where threads share them.
template <typename T>
class ZeroTable {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "entries are plain values whose zero bits are their empty value");

public:
    ZeroTable() = default;
    // @throw std::bad_alloc
    explicit ZeroTable(size_t count) : entryCount(count) {
        if (count > 0) {
            tableEntries = static_cast<T*>(std::calloc(count, sizeof(T)));
            if (tableEntries == nullptr) {
                entryCount = 0;
                throw std::bad_alloc();
            }
        }
    }
    ~ZeroTable() { std::free(tableEntries); }
    ZeroTable(const ZeroTable&) = delete;
    ZeroTable& operator=(const ZeroTable&) = delete;
    ZeroTable(ZeroTable&& other) noexcept
        : tableEntries(std::exchange(other.tableEntries, nullptr)),
          entryCount(std::exchange(other.entryCount, 0)) {}
    ZeroTable& operator=(ZeroTable&& other) noexcept {
        if (this != &other) {
            std::free(tableEntries);
            tableEntries = std::exchange(other.tableEntries, nullptr);
            entryCount = std::exchange(other.entryCount, 0);
        }
        return *this;
    }

    T& operator[](size_t i) { return tableEntries[i]; }
    const T& operator[](size_t i) const { return tableEntries[i]; }
    T* Data() { return tableEntries; }
    const T* Data() const { return tableEntries; }
    size_t Size() const { return entryCount; }
    bool Empty() const { return entryCount == 0; }

private:
    T* tableEntries = nullptr;
    size_t entryCount = 0;
};
