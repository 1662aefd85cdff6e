/*
 * Turns block states, named or classic, into small numbers that cells can hold, one for each
 * distinct key. Both routes build a text key and return the entry already filed under it, or else
 * work out the state and hand it to Add, which appends it. Entries are only appended, so a number
 * once given out keeps its meaning.
 */
#include "world/StatePalette.h"

#include <algorithm>

#include "world/GameVersions.h"

namespace {

constexpr std::string_view kNamespace = "minecraft:";
// The release whose names the block table uses.
constexpr std::string_view kTableRelease = "1.21.4";

std::string Namespaced(std::string_view name) {
    return name.find(':') == std::string_view::npos ? std::string(kNamespace) + std::string(name)
                                                    : std::string(name);
}

std::string StateText(const std::string& name, const BlockProperties& properties) {
    std::string text = name;
    for (size_t i = 0; i < properties.size(); ++i) {
        text += (i == 0 ? "[" : ",") + properties[i].first + "=" + properties[i].second;
    }
    return properties.empty() ? text : text + "]";
}

}  // namespace

std::string PaletteState::Canonical() const {
    BlockProperties sorted = properties;
    std::sort(sorted.begin(), sorted.end());
    return StateText(name, sorted);
}

// Air is filed first so that it gets entry 0, which InternClassic returns without a lookup.
// Intern("air") builds the same key, "Sminecraft:air", and lands on 0 too.
StatePalette::StatePalette() {
    PaletteState air;
    air.name = air.text = "minecraft:air";
    air.known = true;
    std::string key = "S" + air.text;  // made before `air` is moved from
    Add(std::move(key), std::move(air));
}

uint32_t StatePalette::Add(std::string key, PaletteState state) {
    // A new entry's number is the count of entries before the push, so key and state must go in
    // together. With a key already filed, the passed state is dropped.
    const auto [at, made] = byKey.try_emplace(std::move(key), static_cast<uint32_t>(entries.size()));
    if (made) {
        entries.push_back(std::move(state));
    }
    return at->second;
}

uint32_t StatePalette::Intern(std::string_view name, const BlockProperties& properties) {
    PaletteState state;
    state.name = Namespaced(name);
    state.properties = properties;
    // The "S" keeps named states apart from classic ones, whose keys start with "C". The key holds
    // the properties sorted, while the entry keeps the order of whichever spelling came first.
    std::string key = "S" + state.Canonical();
    if (const auto found = byKey.find(key); found != byKey.end()) {
        return found->second;
    }
    state.text = StateText(state.name, properties);
    BlockStates::Lookup view = BlockStates::Game().Find(state.name, properties);
    if (!view.known && state.name.compare(0, kNamespace.size(), kNamespace) == 0) {
        // A name an older release used: the block table has the newer one.
        const GameVersions& versions = GameVersions::Table();
        const int tableRelease = versions.Find(kTableRelease);
        // The data version counts only when a state is first met: setting it later leaves entries
        // already filed as they are.
        const int from = dataVersion > 0 ? versions.ReleaseOf(dataVersion) : 0;
        const std::string shortName = state.name.substr(kNamespace.size());
        const std::string renamed = versions.Renamed(shortName, from, tableRelease);
        if (renamed != shortName && tableRelease >= 0) {
            const BlockStates::Lookup again = BlockStates::Game().Find(renamed, properties);
            if (again.known) {
                view = again;
            }
        }
    }
    state.id = view.id;
    state.data = view.data;
    state.known = view.known;
    state.waterlogged = std::any_of(properties.begin(), properties.end(), [](const auto& p) {
        return p.first == "waterlogged" && p.second == "true";
    });
    return Add(std::move(key), std::move(state));
}

uint32_t StatePalette::Intern(std::string_view text) {
    std::string name;
    BlockProperties properties;
    if (!BlockStates::ParseState(text, name, properties)) {
        // Text that does not parse still gets an entry, under what precedes the bracket: "foo[bar"
        // becomes "minecraft:foo" without properties.
        name = std::string(text.substr(0, text.find('[')));
        properties.clear();
    }
    return Intern(name, properties);
}

uint32_t StatePalette::InternClassic(int32_t id, uint8_t data) {
    if (id == 0) {
        return 0;  // air, whatever its data
    }
    // Id 5 with data 2 gives "C5:2"; the colon keeps pairs such as 1, 23 and 12, 3 apart.
    std::string key = "C" + std::to_string(id) + ":" + std::to_string(data);
    if (const auto found = byKey.find(key); found != byKey.end()) {
        return found->second;
    }
    PaletteState state;
    state.id = id;
    state.data = data;
    state.classic = true;
    state.text = BlockStates::Game().StateOf(id, data);
    state.known = !state.text.empty();
    if (!state.known) {
        // An id the table has nothing for keeps its number, as the classic file does.
        state.text = "cubiscope:classic_" + std::to_string(id) + "[data=" + std::to_string(data) + "]";
    }
    std::string name;
    if (BlockStates::ParseState(state.text, name, state.properties)) {
        state.name = name;
    } else {
        state.name = state.text;
    }
    return Add(std::move(key), std::move(state));
}
