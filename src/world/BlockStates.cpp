/*
 * Translates block state text into (id, data) pairs and back, using a text table that is parsed
 * once. The constructor fills the lookup maps, which stay unchanged afterwards and can therefore
 * be read without a lock. Find tries the classic rows, then the later blocks, and finally gives an
 * unknown name an id of its own; StateOf goes the other way through the same three ranges. Only
 * the list of unknown names grows after construction, and a mutex guards it.
 */
#include "world/BlockStates.h"

#include <sstream>
#include <stdexcept>

extern const char kBlockStatesTable[];
extern const size_t kBlockStatesTableSize;

namespace {

constexpr std::string_view kNamespace = "minecraft:";

// The result is a view into the caller's text, so that text must outlive it. A name with another
// prefix, such as "mod:stone", comes back whole.
std::string_view ShortName(std::string_view name) {
    if (name.substr(0, kNamespace.size()) == kNamespace) {
        name.remove_prefix(kNamespace.size());
    }
    return name;
}

// Expects a name already stripped of its namespace. Brackets appear only when there are
// properties: "stone" with none gives "minecraft:stone".
std::string WithProperties(std::string_view name, const BlockProperties& properties) {
    std::string text = std::string(kNamespace) + std::string(name);
    for (size_t i = 0; i < properties.size(); ++i) {
        text += (i == 0 ? "[" : ",") + properties[i].first + "=" + properties[i].second;
    }
    return properties.empty() ? text : text + "]";
}

// A missing property and one with an empty value both give an empty view, so callers treat
// `facing=` as left out. The view points into `properties`.
std::string_view Value(const BlockProperties& properties, std::string_view name) {
    for (const auto& [key, value] : properties) {
        if (key == name) {
            return value;
        }
    }
    return {};
}

// A property's value as given, else its default.
std::string_view ValueOrDefault(const BlockProperties& properties, const BlockProperties* defaults,
                                std::string_view name) {
    const std::string_view given = Value(properties, name);
    return given.empty() && defaults != nullptr ? Value(*defaults, name) : given;
}

// `properties` followed by every default they leave out.
BlockProperties Completed(const BlockProperties& properties, const BlockProperties* defaults) {
    // The given properties keep their order and come first: half=top, with the defaults
    // facing=north and half=bottom, becomes half=top, facing=north.
    BlockProperties all = properties;
    if (defaults != nullptr) {
        for (const auto& [key, value] : *defaults) {
            if (Value(properties, key).empty()) {
                all.emplace_back(key, value);
            }
        }
    }
    return all;
}

}  // namespace

BlockStates& BlockStates::Game() {
    // Built on the first call, and the language makes that safe when several threads arrive
    // together. If the table throws, the next call tries again.
    static BlockStates table(std::string_view(kBlockStatesTable, kBlockStatesTableSize));
    return table;
}

BlockStates::BlockStates(std::string_view table) {
    std::istringstream lines{std::string(table)};
    std::string line;
    int number = 0;
    // Captures by reference, so the message shows the line being read at that moment. It always
    // throws, so the code after a failed check never runs.
    auto fail = [&] {
        throw std::runtime_error("block state table line " + std::to_string(number) + ": " + line);
    };
    // Remembers the classic rows in table order, which the hash maps do not keep. Pointers to the
    // rows cannot be taken yet, since the vectors still move their contents as they grow.
    std::vector<std::pair<uint32_t, std::string>> classicKeys;
    while (std::getline(lines, line)) {
        ++number;
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        std::string kind, first, state;
        fields >> kind >> first;
        if (kind == "L") {
            fields >> state;
            const size_t colon = first.find(':');
            std::string name;
            BlockProperties properties;
            // Names are stored as written while Find searches by short name, so the table has to
            // leave "minecraft:" out.
            if (colon == std::string::npos || !ParseState(state, name, properties)) {
                fail();
            }
            const int id = std::stoi(first.substr(0, colon));
            const int data = std::stoi(first.substr(colon + 1));
            // These limits keep the data value within its byte and each packed key distinct: 53:2
            // becomes 53 << 8 | 2 = 13570.
            if (id < 0 || id >= kFirstLaterId || data < 0 || data > 255) {
                fail();
            }
            classicByName[name].push_back({id, static_cast<uint8_t>(data), std::move(properties)});
            classicKeys.emplace_back(static_cast<uint32_t>(id) << 8 | static_cast<uint32_t>(data), name);
        } else if (kind == "M") {
            LaterBlock block;
            block.id = std::stoi(first);
            fields >> block.name;
            // Later blocks must be listed by ascending id without gaps, the first 4096, the third
            // 4098. StateOf depends on this when it uses id - kFirstLaterId as an index.
            if (block.id != kFirstLaterId + static_cast<int32_t>(later.size()) ||
                block.id >= kFirstUnknownId || block.name.empty()) {
                fail();
            }
            std::string property;
            while (fields >> property) {
                const size_t equals = property.find('=');
                if (equals == std::string::npos) {
                    fail();
                }
                Property p{property.substr(0, equals), {}};
                std::istringstream values(property.substr(equals + 1));
                // The order of the values matters: a value's position becomes its digit in the
                // data value, and position 0 also stands in for values that are not listed.
                for (std::string v; std::getline(values, v, '|');) {
                    p.values.push_back(v);
                }
                // `facing=` with nothing after it yields no values. Refusing it here keeps StateOf
                // from dividing by a count of zero.
                if (p.values.empty()) {
                    fail();
                }
                block.properties.push_back(std::move(p));
            }
            laterByName[block.name] = later.size();
            later.push_back(std::move(block));
        } else if (kind == "D") {
            std::string state = first;
            // Joins the space-separated fields back into state text so that ParseState can read
            // them: `oak_stairs facing=north half=bottom` becomes
            // `oak_stairs[facing=north,half=bottom`, closed below. An unchanged length means no
            // property has been added yet.
            for (std::string property; fields >> property;) {
                state += (state.size() == first.size() ? "[" : ",") + property;
            }
            std::string name;
            BlockProperties properties;
            if (!ParseState(state.size() == first.size() ? state : state + "]", name, properties)) {
                fail();
            }
            defaults[name] = std::move(properties);
        } else {
            fail();
        }
    }
    // Row pointers once every row is in place; the first row of a pair names it.
    for (const auto& [key, name] : classicKeys) {
        if (classicById.count(key) != 0) {
            continue;
        }
        // One name can own many rows, so the one with this key is looked for. The stored pointer
        // stays valid because the rows no longer change, and the mutex member prevents the whole
        // object from being copied.
        for (const ClassicRow& row : classicByName[name]) {
            if ((static_cast<uint32_t>(row.id) << 8 | row.data) == key) {
                classicById.emplace(key, std::pair{name, &row});
                break;
            }
        }
    }
}

bool BlockStates::ParseState(std::string_view text, std::string& name, BlockProperties& properties) {
    properties.clear();
    const size_t open = text.find('[');
    name = std::string(text.substr(0, open));
    if (name.empty()) {
        return false;
    }
    if (open == std::string_view::npos) {
        return true;
    }
    // On any failure the outputs may be partly filled, so callers must not use them. The name is
    // not empty here, so back() has a character to read.
    if (text.back() != ']') {
        return false;
    }
    // The 2 accounts for both brackets: in "a[b=c]" the bracket is at 1 and the size is 6, which
    // leaves 3 characters, "b=c".
    std::string_view rest = text.substr(open + 1, text.size() - open - 2);
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string_view pair = rest.substr(0, comma);
        const size_t equals = pair.find('=');
        if (equals == std::string_view::npos) {
            return false;
        }
        properties.emplace_back(std::string(pair.substr(0, equals)), std::string(pair.substr(equals + 1)));
        // A trailing comma simply ends the loop, while a doubled one leaves an empty pair that
        // fails for want of "=".
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    return true;
}

BlockStates::Lookup BlockStates::Find(std::string_view state) {
    std::string name;
    BlockProperties properties;
    if (!ParseState(state, name, properties)) {
        name = std::string(state);  // reported and drawn as an unknown block
        properties.clear();
    }
    return Find(name, properties);
}

BlockStates::Lookup BlockStates::Find(std::string_view fullName, const BlockProperties& properties) {
    const std::string name(ShortName(fullName));
    // True for "minecraft:stone" and plain "stone", false for "mod:stone", which must not match
    // the table's own stone.
    const bool ours = name.size() != fullName.size() || fullName.find(':') == std::string_view::npos;
    if (ours) {
        if (auto rows = classicByName.find(name); rows != classicByName.end()) {
            // The row that agrees with the most properties. Where several classic ids became one
            // state (flowing and still water, the shrub and the dead bush), the later id, the
            // block a player places, wins; within an id the lowest data value.
            const BlockProperties* given = DefaultsOf(name);
            // Starting at -1 lets the first row win even with no matching property, so `best` is
            // set before its id is compared. A name in the map has at least one row.
            const ClassicRow* best = nullptr;
            int bestScore = -1;
            for (const ClassicRow& row : rows->second) {
                int score = 0;
                for (const auto& [key, value] : row.properties) {
                    score += ValueOrDefault(properties, given, key) == value ? 1 : 0;
                }
                // On a tie between ids 10 and 11, 11 wins in whichever order they come. Within one
                // id the earlier row stays, so the lowest data value wins when the table lists
                // them ascending.
                if (score > bestScore || (score == bestScore && row.id > best->id)) {
                    best = &row;
                    bestScore = score;
                }
            }
            return {best->id, best->data, true};
        }
        if (auto found = laterByName.find(name); found != laterByName.end()) {
            const LaterBlock& block = later[found->second];
            const BlockProperties* given = DefaultsOf(name);
            // The data value is a number with one digit per property, the first property counting
            // fastest. With 4 facings and 2 halves, facing 2 and half 1 give 2 + 4 * 1 = 6. It has
            // to fit a byte, so a block's value counts may multiply to 256 at most.
            int data = 0;
            int stride = 1;
            for (const Property& p : block.properties) {
                const std::string_view value = ValueOrDefault(properties, given, p.name);
                size_t index = 0;
                while (index < p.values.size() && p.values[index] != value) {
                    ++index;
                }
                data += stride * static_cast<int>(index < p.values.size() ? index : 0);
                stride *= static_cast<int>(p.values.size());
            }
            return {block.id, static_cast<uint8_t>(data), true};
        }
    }
    // Plain and prefixed spellings share one key and so one id. The properties are not part of it,
    // so all states of an unknown block share that id with data value 0.
    const std::string key = ours ? std::string(kNamespace) + name : std::string(fullName);
    std::lock_guard<std::mutex> hold(unknownLock);
    // kLastId is entered first and remains if no id is free. Ids run from 61440 to 65534; names
    // after that share 65535, for which StateOf finds no name. The lock covers both containers so
    // that they stay in step.
    auto [entry, added] = unknownIds.emplace(key, kLastId);
    if (added && kFirstUnknownId + static_cast<int32_t>(unknownNames.size()) < kLastId) {
        entry->second = kFirstUnknownId + static_cast<int32_t>(unknownNames.size());
        unknownNames.push_back(key);
    }
    return {entry->second, 0, false};
}

std::string BlockStates::WithDefaults(std::string_view state) const {
    std::string name;
    BlockProperties properties;
    if (!ParseState(state, name, properties)) {
        return std::string(state);
    }
    const std::string_view shortName = ShortName(name);
    if (shortName.size() == name.size() && name.find(':') != std::string::npos) {
        return std::string(state);  // another namespace's block: the table has no defaults for it
    }
    return WithProperties(shortName, Completed(properties, DefaultsOf(std::string(shortName))));
}

// The pointer leads into a map that does not change after construction, so it can be kept. Null
// means the table has no defaults for the name.
const BlockProperties* BlockStates::DefaultsOf(const std::string& name) const {
    const auto found = defaults.find(name);
    return found == defaults.end() ? nullptr : &found->second;
}

std::string BlockStates::StateOf(int32_t id, uint8_t data) const {
    if (id >= 0 && id < kFirstLaterId) {
        auto found = classicById.find(static_cast<uint32_t>(id) << 8 | data);
        // A data value without a row of its own is read as data value 0 of the same id.
        if (found == classicById.end()) {
            found = classicById.find(static_cast<uint32_t>(id) << 8);
        }
        return found == classicById.end()
                   ? std::string()
                   : WithProperties(found->second.first, found->second.second->properties);
    }
    if (id >= kFirstLaterId && id < kFirstLaterId + static_cast<int32_t>(later.size())) {
        const LaterBlock& block = later[static_cast<size_t>(id - kFirstLaterId)];
        BlockProperties properties;
        int rest = data;
        for (const Property& p : block.properties) {
            const int count = static_cast<int>(p.values.size());
            // Undoes the counting in Find: for 6 with 4 facings and 2 halves, 6 % 4 = 2 is the
            // facing, and 6 / 4 = 1 leaves half 1.
            properties.emplace_back(p.name, p.values[static_cast<size_t>(rest % count)]);
            rest /= count;
        }
        return WithProperties(block.name, properties);
    }
    // Find may be adding a name on another thread. The name is returned as a copy made under the
    // lock, because a growing vector moves its strings.
    std::lock_guard<std::mutex> hold(unknownLock);
    if (id >= kFirstUnknownId && id - kFirstUnknownId < static_cast<int32_t>(unknownNames.size())) {
        return unknownNames[static_cast<size_t>(id - kFirstUnknownId)];
    }
    return {};
}
