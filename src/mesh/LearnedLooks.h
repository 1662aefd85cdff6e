#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mesh/ChunkMesh.h"
#include "world/ReadLog.h"

// The looks of blocks a script draws, learned from its runs: per block (its key, BlockKey), a tree
// of the reads its drawings made (ReadLog), each inner node one read and a branch per answer, each
// leaf the faces drawn when every read on its path gave the answer there. The script depends on
// nothing else, so where the same reads give the same answers it draws those faces again, moved to
// the new cell: a leaf found stands for a run. The faces are kept in the drawn block's own cell
// (its corner at the origin) with no block position.
//
// Threads: one at a time.
class LearnedLooks {
public:
    // Past these, nothing more is learned (the scripts are run as before).
    static constexpr size_t kMostFaces = size_t{1} << 15;
    static constexpr size_t kMostNodes = size_t{1} << 15;

    // The faces learned for `key` where answer(read) answers each read on the way as the run that
    // drew them was answered; null when no run with those answers was learned. `learnable` is
    // false when the runs of `key` could not be learned at all (see Learn).
    template <class Answer>
    const std::vector<DrawnFace>* Find(uint64_t key, Answer&& answer, bool& learnable) const {
        learnable = true;
        const auto root = roots.find(key);
        if (root == roots.end()) {
            return nullptr;
        }
        const Node* node = &nodes[root->second];
        if (node->dead) {
            learnable = false;
            return nullptr;
        }
        while (node->leaf < 0) {
            const uint64_t given = answer(node->read);
            const Node* next = nullptr;
            for (const auto& [answered, child] : node->next) {
                if (answered == given) {
                    next = &nodes[child];
                    break;
                }
            }
            if (next == nullptr) {
                return nullptr;
            }
            node = next;
        }
        return &drawings[static_cast<size_t>(node->leaf)];
    }

    // Keeps what one run drew for `key` after making `reads`. A run that read otherwise than the
    // runs learned before with the same answers (a script that is not a function of its reads)
    // leaves `key` unlearnable from then on.
    void Learn(uint64_t key, const std::vector<ReadLog::Read>& reads, std::vector<DrawnFace> faces);
    // Whether `key` was asked about here before (and from now on, that it was): a block drawn once
    // is not worth learning.
    bool SeenBefore(uint64_t key) { return !seen.insert(key).second; }
    // Whether a run more can be learned.
    bool Full() const { return faceCount >= kMostFaces || nodes.size() >= kMostNodes; }
    void Clear();

    size_t FaceCount() const { return faceCount; }

private:
    struct Node {
        ReadLog::Read read;                               // the read made here (inner nodes)
        std::vector<std::pair<uint64_t, uint32_t>> next;  // by its answer
        int32_t leaf = -1;                                // in drawings, for a leaf
        bool dead = false;                                // a root whose runs disagreed
    };
    std::unordered_map<uint64_t, uint32_t> roots;
    std::unordered_set<uint64_t> seen;
    std::vector<Node> nodes;
    std::vector<std::vector<DrawnFace>> drawings;
    size_t faceCount = 0;

    uint32_t Add(const ReadLog::Read* read, bool leaf);
    static bool SameRead(const ReadLog::Read& a, const ReadLog::Read& b) {
        return a.kind == b.kind && a.dx == b.dx && a.dy == b.dy && a.dz == b.dz;
    }
};
