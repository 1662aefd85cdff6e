/*
 * Parses a text table into one block list per release and answers lookups from it. The constructor
 * keeps a running map of the current blocks, which each line edits, and stores a snapshot of it
 * whenever the next release begins. Releases and snapshots are filled in step, so one index serves
 * both, and renames refer to it too. The definitions are owned in one place and the snapshots only
 * point at them, so a block that stays the same is shared between releases.
 */
#include "world/GameVersions.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <stdexcept>

extern const char kGameVersionsTable[];
extern const size_t kGameVersionsTableSize;

namespace {

std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    size_t at = 0;
    while (at < line.size()) {
        // With no further space, find gives npos and min turns it into the end of the line. Runs
        // of spaces yield no empty words, which the constructor relies on when it reads
        // words[0][0].
        const size_t end = std::min(line.find(' ', at), line.size());
        if (end > at) {
            words.push_back(line.substr(at, end - at));
        }
        at = end + 1;
    }
    return words;
}

bool ToInt(std::string_view text, int& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be the number: "12a" and an empty text both fail.
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

const BlockProperty* BlockDefinition::Property(std::string_view property) const {
    for (const BlockProperty& p : properties) {
        if (p.name == property) {
            return &p;
        }
    }
    return nullptr;
}

const GameVersions& GameVersions::Table() {
    // Built on the first call, once even if several threads arrive together. If the constructor
    // throws, the next call tries again.
    static const GameVersions table(std::string_view(kGameVersionsTable, kGameVersionsTableSize));
    return table;
}

GameVersions::GameVersions(std::string_view text) {
    // Being ordered by name, the map yields snapshots already sorted, as the binary search in
    // Block needs. std::less<> allows lookups by string_view without making a string.
    std::map<std::string, const BlockDefinition*, std::less<>> current;
    auto finish = [&] {
        if (!releases.empty()) {
            std::vector<const BlockDefinition*>& list = blocks.emplace_back();
            list.reserve(current.size());
            for (const auto& [name, definition] : current) {
                list.push_back(definition);
            }
        }
    };
    int number = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        ++number;
        const std::vector<std::string_view> words = Words(line);
        if (words.empty() || words[0][0] == '#') {
            continue;
        }
        // Does not return: the code after each call relies on that, as when it erases `found`.
        auto fail = [&] {
            throw std::runtime_error("the table of releases is broken at line " + std::to_string(number));
        };
        const std::string_view kind = words[0];
        if (kind == "R") {
            Release release;
            // Data versions must rise strictly, so that ReleaseOf can stop at the first one that
            // is too new.
            if (words.size() != 3 || !ToInt(words[2], release.dataVersion) ||
                (!releases.empty() && release.dataVersion <= releases.back().dataVersion)) {
                fail();
            }
            // Stores the blocks of the release before, so it has to run before the new one is
            // added. At the first release the list is still empty and nothing is stored.
            finish();
            release.name = words[1];
            releases.push_back(std::move(release));
        } else if (releases.empty()) {
            fail();
        } else if (kind == "-" && words.size() == 2) {
            const auto found = current.find(words[1]);
            if (found == current.end()) {
                fail();
            }
            current.erase(found);
        } else if (kind == ">" && words.size() == 3) {
            const auto found = current.find(words[1]);
            if (found == current.end()) {
                fail();
            }
            // Only the old name goes; the new one has to come from a "B" line of its own.
            current.erase(found);
            renames.push_back(
                {static_cast<int>(releases.size()) - 1, std::string(words[1]), std::string(words[2])});
        } else if (kind == "B" && words.size() >= 3) {
            auto definition = std::make_unique<BlockDefinition>();
            definition->name = words[1];
            if (!ToInt(words[2], definition->light) || definition->light < 0 || definition->light > 15) {
                fail();
            }
            for (size_t w = 3; w < words.size(); ++w) {
                const std::string_view word = words[w];
                // A property reads name=value|value@default. In "half=top|bottom@1" the values are
                // top and bottom, and the default is index 1, bottom.
                const size_t equals = word.find('='), mark = word.rfind('@');
                if (equals == std::string_view::npos || mark == std::string_view::npos || mark < equals) {
                    fail();
                }
                BlockProperty property;
                property.name = word.substr(0, equals);
                for (size_t v = equals + 1; v <= mark;) {
                    const size_t bar = std::min(word.find('|', v), mark);
                    property.values.emplace_back(word.substr(v, bar - v));
                    v = bar + 1;
                }
                if (!ToInt(word.substr(mark + 1), property.defaultValue) || property.defaultValue < 0 ||
                    property.defaultValue >= static_cast<int>(property.values.size())) {
                    fail();
                }
                definition->properties.push_back(std::move(property));
            }
            // Replaces an earlier definition of that name from this release on; older snapshots
            // keep pointing at the former one. The pointer is taken before the move, which empties
            // `definition` but leaves the object where it is.
            current[definition->name] = definition.get();
            definitions.push_back(std::move(definition));
        } else {
            fail();
        }
    }
    // No release line follows the last release, so its snapshot is stored here.
    finish();
    if (releases.empty()) {
        throw std::runtime_error("the table of releases is empty");
    }
}

int GameVersions::Find(std::string_view release) const {
    for (size_t i = 0; i < releases.size(); ++i) {
        if (releases[i].name == release) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int GameVersions::ReleaseOf(int dataVersion, bool* future) const {
    if (future != nullptr) {
        *future = dataVersion > releases.back().dataVersion;
    }
    // With data versions 100, 200 and 300, a file of 250 gives index 1, and one of 50 stays at 0.
    int found = 0;
    for (size_t i = 0; i < releases.size() && releases[i].dataVersion <= dataVersion; ++i) {
        found = static_cast<int>(i);
    }
    return found;
}

const BlockDefinition* GameVersions::Block(int release, std::string_view name) const {
    // Lets a caller pass on the -1 of Find and get null.
    if (release < 0 || release >= static_cast<int>(blocks.size())) {
        return nullptr;
    }
    const std::vector<const BlockDefinition*>& list = blocks[static_cast<size_t>(release)];
    const auto found =
        std::lower_bound(list.begin(), list.end(), name,
                         [](const BlockDefinition* d, std::string_view n) { return d->name < n; });
    return found != list.end() && (*found)->name == name ? *found : nullptr;
}

std::string GameVersions::Renamed(std::string_view name, int from, int to) const {
    std::string result(name);
    if (from < to) {
        for (const Rename& r : renames) {
            // A rename made in `from` itself is already in effect there, hence the strict
            // comparison. Going forward in table order follows chains: with a to b in release 2
            // and b to c in release 5, "a" from 1 to 5 becomes "c".
            if (r.release > from && r.release <= to && r.from == result) {
                result = r.to;
            }
        }
    } else {
        // Going back, the latest rename is undone first, so the same chain leads from "c" to "a".
        // With equal releases no rename matches and the name stays.
        for (auto r = renames.rbegin(); r != renames.rend(); ++r) {
            if (r->release > to && r->release <= from && r->to == result) {
                result = r->from;
            }
        }
    }
    return result;
}
