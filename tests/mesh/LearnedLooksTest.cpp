/*
 * Teaches a LearnedLooks runs, each a key, the reads made in order with their answers, and the
 * faces drawn, then checks what a lookup finds. Lookups go through one helper, which answers the
 * store's reads from a small map in place of a world and boils the result down to one number. Runs
 * of one key may part only where the same read got another answer; otherwise the key is given up.
 */
#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "mesh/LearnedLooks.h"

namespace {

using Read = ReadLog::Read;

// Faces told apart by their colour's red.
std::vector<DrawnFace> Faces(std::initializer_list<uint8_t> reds) {
    std::vector<DrawnFace> faces;
    for (const uint8_t red : reds) {
        DrawnFace face;
        face.face.color = {red, 0, 0, 255};
        faces.push_back(face);
    }
    return faces;
}

// A cell's surroundings: the answer to each read by its kind and place; 0 where not given.
using Around = std::map<std::tuple<int, int, int, int>, uint64_t>;

// Gives -1 when no run was found, 0 when the run found drew nothing, else the red of its first
// face; a test that must tell a face from an empty run needs a red above 0.
int FirstRed(const LearnedLooks& looks, uint64_t key, const Around& around, bool* learnable = nullptr) {
    bool ok = true;
    const auto* faces = looks.Find(
        key,
        [&](const Read& read) {
            // The answer recorded in the read plays no part here: only its kind and offset pick
            // the entry.
            const auto found = around.find({read.kind, read.dx, read.dy, read.dz});
            return found != around.end() ? found->second : 0;
        },
        ok);
    if (learnable != nullptr) {
        *learnable = ok;
    }
    return faces == nullptr ? -1 : faces->empty() ? 0 : faces->front().face.color.R;
}

TEST(LearnedLooks, ARunIsFoundWhereItsReadsAnswerAlike) {
    LearnedLooks looks;
    const Read east{ReadLog::BlockRead, 1, 0, 0, 5};
    const Read eastOther{ReadLog::BlockRead, 1, 0, 0, 7};
    const Read below{ReadLog::OpaqueRead, 0, -1, 0, 1};
    // Block 1 reads nothing; block 2 reads east, and below only when east is 5.
    looks.Learn(1, {}, Faces({10}));
    looks.Learn(2, {east, below}, Faces({20}));
    looks.Learn(2, {eastOther}, Faces({30, 31}));
    // An empty list is a result too: it is found as a run without faces, not as a miss.
    looks.Learn(2, {east, Read{ReadLog::OpaqueRead, 0, -1, 0, 0}}, Faces({}));
    const struct {
        const char* what;
        uint64_t key;
        Around around;
        int red;  // of the first face found; 0 none drawn; -1 not learned
    } cases[] = {
        {"reading nothing, anywhere", 1, {{{ReadLog::BlockRead, 1, 0, 0}, 99}}, 10},
        {"east 5 over an opaque cube",
         2,
         {{{ReadLog::BlockRead, 1, 0, 0}, 5}, {{ReadLog::OpaqueRead, 0, -1, 0}, 1}},
         20},
        {"east 5 over nothing opaque: drew nothing", 2, {{{ReadLog::BlockRead, 1, 0, 0}, 5}}, 0},
        {"east 7, whatever is below",
         2,
         {{{ReadLog::BlockRead, 1, 0, 0}, 7}, {{ReadLog::OpaqueRead, 0, -1, 0}, 1}},
         30},
        {"east an answer no run had", 2, {{{ReadLog::BlockRead, 1, 0, 0}, 6}}, -1},
        {"a block never learned", 3, {}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts false, so the check below also shows that it was set: even a miss leaves the key
        // learnable.
        bool learnable = false;
        EXPECT_EQ(FirstRed(looks, c.key, c.around, &learnable), c.red);
        EXPECT_TRUE(learnable);
    }
    // 1 + 1 + 2 + 0 faces over the four runs.
    EXPECT_EQ(looks.FaceCount(), 4u);
}

TEST(LearnedLooks, RunsThatReadOtherwiseForTheSameAnswersAreNeverRepeated) {
    const Read east{ReadLog::BlockRead, 1, 0, 0, 5};
    const Read west{ReadLog::BlockRead, -1, 0, 0, 5};
    // Both neighbours answer 5, so either run would fit; a miss can come only from their conflict.
    const Around around{{{ReadLog::BlockRead, 1, 0, 0}, 5}, {{ReadLog::BlockRead, -1, 0, 0}, 5}};
    const struct {
        const char* what;
        std::vector<Read> first, second;
    } cases[] = {
        {"first read elsewhere", {east}, {west}},
        {"read on past where the first stopped", {east}, {east, west}},
        {"stopped where the first read on", {east, west}, {east}},
        {"read nothing, then something", {}, {east}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LearnedLooks looks;
        looks.Learn(1, c.first, Faces({10}));
        looks.Learn(1, c.second, Faces({20}));
        bool learnable = true;
        EXPECT_EQ(FirstRed(looks, 1, around, &learnable), -1);
        EXPECT_FALSE(learnable);
        // This run alone would be found, yet learning it again doesn't revive the key.
        looks.Learn(1, c.first, Faces({10}));
        EXPECT_EQ(FirstRed(looks, 1, around), -1) << "and stays so";
    }
}

TEST(LearnedLooks, StopsLearningWhenFullAndForgetsWhenCleared) {
    LearnedLooks looks;
    // Exactly the limit, in one run, already counts as full.
    std::vector<DrawnFace> many(LearnedLooks::kMostFaces);
    looks.Learn(1, {}, std::move(many));
    EXPECT_TRUE(looks.Full());
    looks.Learn(2, {}, Faces({20}));
    EXPECT_EQ(FirstRed(looks, 2, {}), -1);
    // The run that filled the store is still found; 0 is the red of its default faces.
    EXPECT_EQ(FirstRed(looks, 1, {}), 0);
    // Asking also records the key, so the second call differs.
    EXPECT_FALSE(looks.SeenBefore(7));
    EXPECT_TRUE(looks.SeenBefore(7));
    looks.Clear();
    EXPECT_FALSE(looks.Full());
    EXPECT_EQ(FirstRed(looks, 1, {}), -1);
    EXPECT_FALSE(looks.SeenBefore(7));
}

}  // namespace
