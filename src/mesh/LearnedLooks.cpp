/*
 * Grows one tree per key from the reads of finished runs, for Find to walk by answers. Learn
 * follows the branches a run shares with earlier ones and adds nodes where an answer is new. Nodes
 * and drawings are linked by index, which stays valid as the vectors grow.
 */
#include "mesh/LearnedLooks.h"

uint32_t LearnedLooks::Add(const ReadLog::Read* read, bool leaf) {
    Node node;
    if (read != nullptr) {
        node.read = *read;
    }
    if (leaf) {
        node.leaf = static_cast<int32_t>(drawings.size());
        drawings.emplace_back();
    }
    nodes.push_back(std::move(node));
    return static_cast<uint32_t>(nodes.size() - 1);
}

void LearnedLooks::Learn(uint64_t key, const std::vector<ReadLog::Read>& reads,
                         std::vector<DrawnFace> faces) {
    if (Full()) {
        return;
    }
    const size_t count = reads.size();
    auto found = roots.find(key);
    if (found == roots.end()) {
        found = roots.emplace(key, Add(count > 0 ? &reads[0] : nullptr, count == 0)).first;
    }
    const uint32_t root = found->second;
    uint32_t at = root;
    // Gives up the whole key, not just this branch. The nodes cut off stay in the vector and still
    // count towards Full.
    auto disagree = [&] {
        nodes[root].dead = true;
        nodes[root].next.clear();
        nodes[root].leaf = -1;
    };
    if (nodes[root].dead) {
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        if (nodes[at].leaf >= 0 || !SameRead(nodes[at].read, reads[i])) {
            disagree();
            return;
        }
        uint32_t child = 0;
        bool known = false;
        for (const auto& [answered, next] : nodes[at].next) {
            if (answered == reads[i].answer) {
                child = next;
                known = true;
                break;
            }
        }
        if (!known) {
            const bool last = i + 1 == count;
            // After a run with answers 1, 2, one with 1, 3 adds just a leaf. Add may move the
            // nodes, so nodes[at] is looked up afterwards.
            child = Add(last ? nullptr : &reads[i + 1], last);
            nodes[at].next.emplace_back(reads[i].answer, child);
        }
        at = child;
    }
    if (nodes[at].leaf < 0) {
        disagree();  // the runs before read on from here
        return;
    }
    std::vector<DrawnFace>& drawn = drawings[static_cast<size_t>(nodes[at].leaf)];
    // Faces already kept here stay, so a repeated run is not counted twice.
    if (drawn.empty()) {
        faceCount += faces.size();
        drawn = std::move(faces);
    }
}

void LearnedLooks::Clear() {
    roots.clear();
    seen.clear();
    nodes.clear();
    drawings.clear();
    faceCount = 0;
}
