// The rules file. Checked: an accepted file's rules, printed and read again, are the same rules;
// every rule of it takes effect (each dev/build entry has a kind, each marker name a bit, and so
// do the built-in markers); and the walk's cheap pre-test never turns away a child folder that
// the rules deny.
#include <nlohmann/json.hpp>

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "rules.hpp"

namespace {

using bwcore::Rules;

constexpr std::string_view HOME = "/home/u";
// Enough pairs to reach every list of a rules file; a file of thousands of entries is not
// checked pair by pair to its end.
constexpr std::size_t MAX_PAIRS = 400;

void check_reread(const Rules& rules) {
    const std::string printed = bwcore::rules::to_json(rules).dump();
    auto again = bwcore::rules::parse_json(printed);
    fuzz::require(again.ok(), "printed rules are refused when read again");
    fuzz::require(*again == rules, "printed rules read back as other rules");
}

void check_in_effect(const Rules& rules) {
    const bwcore::MarkerIndex ix = rules.marker_index();
    fuzz::require(ix.dev_folder_list.size() == rules.devbuild_markers.size(),
                  "a dev/build entry has no kind");
    for (const auto& [folder, markers] : rules.devbuild_markers)
        for (const std::string& m : markers)
            fuzz::require(ix.marker_lookup(m) != 0, "a marker name has no bit");
    fuzz::require(ix.venv_mask != 0 && ix.git_mask != 0 && std::popcount(ix.wrangler_mask) == 3,
                  "a built-in marker has no bit");
    fuzz::require(!bwcore::rules::limits_error(rules), "rules past the limits were accepted");
}

struct Pair {
    std::string parent;
    std::string name;
};

// Parents and names the rules themselves speak of: where the pre-test could go wrong.
std::vector<Pair> pairs_of(const Rules& rules) {
    std::vector<std::string> names;
    for (const std::string& c : rules.forbidden_components)
        names.push_back(c);
    for (const auto& e : rules.home_deny)
        names.insert(names.end(), e.begin(), e.end());
    std::vector<std::string> parents = {"/", std::string(HOME), std::string(HOME) + "/Library"};
    for (const auto& e : rules.home_deny) {
        std::string p(HOME);
        for (std::size_t i = 0; i + 1 < e.size(); ++i)
            parents.push_back(p += "/" + e[i]);
    }
    for (const std::string& prefix : rules.deny_prefixes) {
        const std::size_t slash = prefix.rfind('/');
        if (slash == std::string::npos) continue;
        parents.push_back(slash == 0 ? "/" : prefix.substr(0, slash));
        names.push_back(prefix.substr(slash + 1));
    }
    std::vector<Pair> out;
    for (const std::string& p : parents)
        for (const std::string& n : names)
            if (out.size() < MAX_PAIRS) out.push_back({p, n});
    return out;
}

// The parent's depth below the home as the walk counts it: 0 for the home, -1 outside it.
int32_t depth_of(std::string_view parent) {
    if (parent == HOME) return 0;
    if (!parent.starts_with(std::string(HOME) + "/")) return -1;
    int32_t depth = 0;
    for (char c : parent.substr(HOME.size()))
        depth += c == '/';
    return depth;
}

void check_pretest(const Rules& rules) {
    const bwcore::TripFilter filter = rules.trip_filter();
    const std::string library = std::string(HOME) + "/Library";
    for (const Pair& p : pairs_of(rules)) {
        if (p.name.empty()) continue;
        const std::string path = p.parent == "/" ? "/" + p.name : p.parent + "/" + p.name;
        const bool in_library = p.parent == library || p.parent.starts_with(library + "/");
        if (!rules.child_reason(path, p.name, in_library, HOME)) continue;
        const int32_t depth = depth_of(p.parent);
        fuzz::require(rules.child_might_trip(p.parent, p.name, depth, in_library),
                      "the pre-test passes a child the rules deny");
        fuzz::require(rules.child_might_trip(p.parent, p.name, depth, in_library, filter),
                      "the name filter passes a child the rules deny");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto rules = bwcore::rules::parse_json(text);
    if (!rules) {
        fuzz::require(!rules.error().message.empty(), "a refused rules file without a message");
        return 0;
    }
    check_reread(*rules);
    check_in_effect(*rules);
    check_pretest(*rules);
    return 0;
}
