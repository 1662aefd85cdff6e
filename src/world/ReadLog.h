#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "world/Block.h"

// A block's id and data value as one number: id << 8 | data.
inline uint64_t BlockKey(const Block& block) {
    return static_cast<uint64_t>(static_cast<uint32_t>(block.ID)) << 8 | block.Data;
}

// A state as one number alike in every model (a palette's index is its own): FNV-1a of its text.
inline uint64_t StateKey(std::string_view state) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : state) {
        hash = (hash ^ static_cast<uint8_t>(c)) * 0x100000001b3ull;
    }
    return hash;
}

// What one drawing of a block read of the schematic around it, in order, and what each read gave.
// A drawing that depends on nothing but its block and these reads draws the same wherever the same
// reads give the same answers, moved by the difference of the places: so it need run once per
// distinct answer set. Whatever the log cannot answer for (a tile entity, a read too far away, a
// drawing that is not a script's) makes the drawing unrepeatable.
//
// Threads: each thread has at most one active log, the one its drawing under way records into.
class ReadLog {
public:
    enum Kind : uint8_t {
        BlockRead,   // Schematic::GetBlock: the block's id << 8 | data
        StateRead,   // the state the cell holds: its StateKey
        OpaqueRead,  // whether the block there is an opaque cube: 0 or 1
    };
    struct Read {
        Kind kind = BlockRead;
        int8_t dx = 0, dy = 0, dz = 0;  // from the block drawn
        uint64_t answer = 0;
    };
    // Reads further than this on any axis are not logged: the drawing is unrepeatable.
    static constexpr int kReach = 64;

    ReadLog(int x, int y, int z) : originX(x), originY(y), originZ(z) {}

    // This thread's active log, or null.
    static ReadLog* Active() { return active; }

    // Makes `log` this thread's active log while it lives, and the one before it after.
    class Scope {
    public:
        explicit Scope(ReadLog& log) : previous(active) { active = &log; }
        ~Scope() { active = previous; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        ReadLog* previous;
    };

    void Note(Kind kind, int x, int y, int z, uint64_t answer) {
        const int dx = x - originX, dy = y - originY, dz = z - originZ;
        if (dx < -kReach || dx > kReach || dy < -kReach || dy > kReach || dz < -kReach || dz > kReach) {
            repeatable = false;
            return;
        }
        if (repeatable) {
            reads.push_back(
                {kind, static_cast<int8_t>(dx), static_cast<int8_t>(dy), static_cast<int8_t>(dz), answer});
        }
    }
    void MakeUnrepeatable() { repeatable = false; }

    bool Repeatable() const { return repeatable; }
    const std::vector<Read>& Reads() const { return reads; }

private:
    static inline thread_local ReadLog* active = nullptr;
    int originX, originY, originZ;  // the block drawn
    std::vector<Read> reads;
    bool repeatable = true;
};
