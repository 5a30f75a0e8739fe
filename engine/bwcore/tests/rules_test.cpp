/*
 * Checks the rule set that decides which paths a disk walk refuses or only reports, and how
 * dev/build output folders are recognised. One built-in Rules value feeds deny_reason,
 * child_reason and child_might_trip, whose answers must agree. The walk asks the cheap pre-test
 * and the optional name filter first, and asks the full child test only when they pass, so several
 * tests check that the pre-tests never turn away a path that has a reason. MarkerIndex turns the
 * marker lists into 64-bit masks, and hint_for and settle combine them into a dev kind. parse_json
 * and to_json are checked for round trips, for partial files that keep the defaults, and for exact
 * error messages.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "rules.hpp"

namespace bwcore {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Strings = std::vector<std::string>;

// A function-local static, so the built-in rules are made once and every test reads the same
// instance. Tests that need other values copy Rules::defaults() instead of changing this one.
const Rules& defaults() {
    static const Rules r = Rules::defaults();
    return r;
}

std::string reason(std::string_view path, std::string_view home = "/Users/a") {
    return defaults().deny_reason(path, home).value_or("<none>");
}

// ---- Built-in values ---------------------------------------------------------------------------

// The built-in lists as the `rules` command prints them, key order included.
constexpr const char* DEFAULTS_JSON = R"({
 "forbidden_components": [".Spotlight-V100", ".fseventsd", ".DocumentRevisions-V100", ".Trashes"],
 "deny_prefixes": ["/System", "/bin", "/sbin", "/usr/bin", "/usr/lib", "/usr/libexec", "/usr/sbin",
   "/usr/share", "/usr/standalone", "/private/var/db", "/private/var/vm", "/var/db", "/var/vm",
   "/Library", "/System/Volumes/Preboot", "/System/Volumes/Recovery", "/System/Volumes/VM",
   "/System/Volumes/Update"],
 "home_deny": [["Library", "Mobile Documents"], ["Library", "CloudStorage"],
   ["Library", "Keychains"], ["Library", "Mail"], ["Library", "Messages"], ["Dropbox"],
   ["OneDrive"], ["Google Drive"]],
 "report_only": [
   ["Apple library data", "Library/Containers/com.apple.mail/Data/Library/Mail Downloads"],
   ["inside Library/Messages", "Library/Messages/Attachments"]],
 "devbuild_markers": [["node_modules", ["package.json"]], ["Pods", ["Podfile"]], [".venv", []],
   ["venv", []], ["env", []], ["target", ["Cargo.toml"]],
   ["build", ["build.gradle", "build.gradle.kts"]],
   [".next", ["next.config.js", "next.config.mjs", "next.config.ts"]],
   [".gradle", ["settings.gradle", "settings.gradle.kts", "build.gradle", "build.gradle.kts"]],
   [".turbo", ["turbo.json"]], [".nuxt", ["nuxt.config.js", "nuxt.config.mjs", "nuxt.config.ts"]],
   [".svelte-kit", ["svelte.config.js", "svelte.config.ts"]], [".parcel-cache", ["package.json"]],
   [".build", ["Package.swift"]],
   ["dist", ["package.json", "angular.json", "pyproject.toml", "setup.py"]],
   ["coverage", ["package.json", "pyproject.toml", "angular.json"]]],
 "devbuild_nested": [".build", ".git", ".gradle", ".next", ".nuxt", ".parcel-cache",
   ".svelte-kit", ".turbo", ".venv", "DerivedData", "Pods", "build", "coverage", "dist", "env",
   "node_modules", "site-packages", "target", "vendor", "venv"]})";

// The expected value is an ordered_json, so a change in the key order that to_json produces fails
// the test. The test then checks the layout of the two-space dump.
TEST(RulesDefaults, ListsAndTheirJsonForm) {
    auto expect = nlohmann::ordered_json::parse(DEFAULTS_JSON);
    EXPECT_EQ(rules::to_json(defaults()), expect);  // ordered: key order counts
    std::string text = rules::to_json(defaults()).dump(2);
    // The exact opening bytes pin the printed layout: two spaces per level and one array element
    // per line.
    EXPECT_TRUE(text.starts_with("{\n  \"forbidden_components\": [\n    \".Spotlight-V100\",\n"));
    // An entry with an empty marker list prints as [] on its own line.
    EXPECT_THAT(text, HasSubstr("[\n      \".venv\",\n      []\n    ],"));
    // The nested names are the dev/build folders plus the extras, byte-sorted, once each.
    std::set<std::string> nested = {".git", "DerivedData", ".build", "vendor", "site-packages"};
    // devbuild_nested must equal the set union of every marker folder and the five extra names. A
    // name in both, such as ".build", appears once. std::set gives byte order, so dot-names and
    // capitals come before lowercase names.
    for (const auto& [folder, files] : defaults().devbuild_markers)
        nested.insert(folder);
    EXPECT_EQ(defaults().devbuild_nested, Strings(nested.begin(), nested.end()));
}

// ---- Look-only reasons ----------------------------------------------------------------------

TEST(RulesDenyReason, PathShapeAndComponents) {
    // The empty path and any path without a leading slash are both refused as relative, before any
    // list is consulted.
    EXPECT_EQ(reason(""), "relative path");
    EXPECT_EQ(reason("relative/x"), "relative path");
    // A ".." component denies the path even when it would resolve back inside home.
    EXPECT_EQ(reason("/Users/a/../b"), "path contains ..");
    // ".." wins over a forbidden component that comes first in the path.
    EXPECT_EQ(reason("/.Trashes/../x"), "path contains ..");
    // Forbidden components match at any depth, not only at the root.
    EXPECT_EQ(reason("/Volumes/D/.Trashes/x"), "protected system metadata");
    EXPECT_EQ(reason("/x/.fseventsd"), "protected system metadata");
    // A component ending in .photoslibrary is denied, with any text before the suffix or none at
    // all.
    EXPECT_EQ(reason("/Users/a/Pictures/My Photos.photoslibrary/x"), "Photos library");
    EXPECT_EQ(reason("/x/.photoslibrary"), "Photos library");
    // Without the leading dot the suffix does not match.
    EXPECT_EQ(reason("/x/photoslibrary"), "<none>");
}

TEST(RulesDenyReason, SystemPrefixes) {
    // "/usr" is not in deny_prefixes, yet it gets its own reason. A separate /usr rule exempts
    // only /usr/local and what lies below it, matched at a component boundary, so "/usr/localx"
    // stays denied while "/usrx" is outside /usr.
    EXPECT_EQ(reason("/usr"), "inside /usr");
    EXPECT_EQ(reason("/usr/"), "inside /usr");
    EXPECT_EQ(reason("/usr/localx"), "inside /usr");
    EXPECT_EQ(reason("/usr/lib/x"), "inside /usr");  // before the "/usr/lib" prefix
    EXPECT_EQ(reason("/usr/local"), "<none>");
    EXPECT_EQ(reason("/usr/local/bin"), "<none>");
    EXPECT_EQ(reason("/usrx"), "<none>");
    // A prefix matches itself and its children, but not a name that merely starts with it. The
    // match must end at a slash or at the end of the path.
    EXPECT_EQ(reason("/Library/Caches"), "inside /Library");
    EXPECT_EQ(reason("/Library"), "inside /Library");
    EXPECT_EQ(reason("/Libraryx"), "<none>");
    // The /System entry comes first in the list and covers this path, so its label is the one
    // reported.
    EXPECT_EQ(reason("/System/Volumes/Data/x"), "inside /System");
    // The label repeats the matching prefix exactly as the list writes it.
    EXPECT_EQ(reason("/private/var/vm/swap"), "inside /private/var/vm");
}

TEST(RulesDenyReason, HomeRelative) {
    // A home_deny entry is a list of components below home, joined with "/" for the label "inside
    // …". The entry's own folder is denied as well as its contents.
    EXPECT_EQ(reason("/Users/a/Library/Mobile Documents/x"), "inside Library/Mobile Documents");
    EXPECT_EQ(reason("/Users/a/Library/Mobile Documents"), "inside Library/Mobile Documents");
    EXPECT_EQ(reason("/Users/a/Dropbox"), "inside Dropbox");
    EXPECT_EQ(reason("/Users/a/Google Drive/f"), "inside Google Drive");
    // A component starting with com.apple. or group.com.apple. below home's Library gets the
    // separate "Apple library data" reason, at depth one or deeper.
    EXPECT_EQ(reason("/Users/a/Library/Containers/com.apple.Safari"), "Apple library data");
    EXPECT_EQ(reason("/Users/a/Library/Group Containers/group.com.apple.notes/x"),
              "Apple library data");
    // Library itself and its ordinary subfolders carry no reason; only the listed entries and the
    // Apple names do.
    EXPECT_EQ(reason("/Users/a/Library/Caches/Firefox"), "<none>");
    EXPECT_EQ(reason("/Users/a/Library"), "<none>");
    EXPECT_EQ(reason("/Users/a/Code/com.apple.x"), "<none>");  // only below Library
    EXPECT_EQ(reason("/Users/a/library/Mail"), "<none>");      // byte comparison, case kept
    // Home is matched by whole components, so a sibling whose name extends home's name is outside
    // home.
    EXPECT_EQ(reason("/Users/ab/Dropbox"), "<none>");
    EXPECT_EQ(reason("/Users/a/Dropbox", ""), "<none>");  // no home: no home rules
}

// Broad values a rules file may hold are applied as written, never beyond.
TEST(RulesDenyReason, EmptyValuesFromAFile) {
    // An empty home_deny entry joins to nothing, so it covers all of home and yields the bare
    // label "inside " with nothing after it.
    Rules r = Rules::defaults();
    r.home_deny = {{}};
    r.deny_prefixes = {""};
    EXPECT_EQ(r.deny_reason("/Users/a/x", "/Users/a").value_or("<none>"), "inside ");
    // Outside home only prefixes apply, and the empty prefix does not become a match-all: /Users/b
    // gets no reason.
    EXPECT_FALSE(r.deny_reason("/Users/b", "/Users/a"));
    // The pre-test agrees: at depth -1 under /, the empty prefix does not make every child a
    // possible trip.
    EXPECT_FALSE(r.child_might_trip("/", "opt", -1, false));
}

// A home written with trailing slashes must keep every home rule in force.
TEST(RulesHome, TrailingSlashesAreIgnored) {
    // Each spelling of home runs through every home-aware entry point, so any function that
    // skipped the trailing-slash step would fail for one of the slashed forms.
    for (std::string home : {"/Users/a", "/Users/a/", "/Users/a//"}) {
        SCOPED_TRACE(home);
        EXPECT_EQ(reason("/Users/a/Dropbox/x", home), "inside Dropbox");
        EXPECT_EQ(reason("/Users/a/Library/Containers/com.apple.x", home), "Apple library data");
        EXPECT_THAT(*rules::rel_parts("/Users/a/p/q", home), ElementsAre("p", "q"));
        EXPECT_EQ(defaults().child_reason("/Users/a/Dropbox", "Dropbox", false, home),
                  "inside Dropbox");
        EXPECT_TRUE(rules::report_only(defaults(), "/Users/a/Library/Messages/Attachments/ab", home,
                                       "inside Library/Messages"));
    }
    // Trailing slashes are stripped, but a lone root stays "/". An empty home stays empty, and the
    // other functions read that as no home.
    EXPECT_EQ(rules::normalize_home("/"), "/");
    EXPECT_EQ(rules::normalize_home("//"), "/");
    EXPECT_EQ(rules::normalize_home("/a//"), "/a");
    EXPECT_EQ(rules::normalize_home(""), "");
}

TEST(RulesHome, RelPartsSplitRules) {
    // A path equal to home gives zero parts. The tests use the part count as the depth they pass
    // to child_might_trip, so home itself is depth 0.
    EXPECT_THAT(*rules::rel_parts("/Users/a", "/Users/a"), ElementsAre());
    // A path must continue home at a slash to count as below it. A sibling with a longer name, or
    // an ancestor of home, gives no parts at all.
    EXPECT_FALSE(rules::rel_parts("/Users/ab", "/Users/a"));
    EXPECT_FALSE(rules::rel_parts("/Users", "/Users/a"));
    // For any home other than "/", empty pieces are kept: a trailing slash adds an empty last part
    // and a doubled slash adds an empty middle part.
    EXPECT_THAT(*rules::rel_parts("/Users/a/x/", "/Users/a"), ElementsAre("x", ""));
    EXPECT_THAT(*rules::rel_parts("/Users/a//x", "/Users/a"), ElementsAre("", "x"));
    // Home "/": empty pieces dropped, and "//" is not under it.
    EXPECT_THAT(*rules::rel_parts("/a//b/", "/"), ElementsAre("a", "b"));
    EXPECT_FALSE(rules::rel_parts("//x", "/"));
    EXPECT_THAT(*rules::rel_parts("/", "/"), ElementsAre());
    // Home "//" is normalised to "/" first, so it behaves as the root home.
    EXPECT_THAT(*rules::rel_parts("/Dropbox", "//"), ElementsAre("Dropbox"));
    // With an empty home nothing is below home, so the home rules stay off.
    EXPECT_FALSE(rules::rel_parts("/Users/a/x", ""));
    // With home "/", every top-level home_deny entry applies to folders at the root.
    EXPECT_EQ(reason("/Dropbox/x", "/"), "inside Dropbox");
}

TEST(RulesReportOnly, ExceptionsByLabelAndPlace) {
    const Rules& r = defaults();
    // report_only takes the deny label. It matches an entry only when both the entry's label and
    // its home-relative place agree.
    const char* msg = "inside Library/Messages";
    // The place matches itself and anything below it at a component boundary. A longer sibling
    // name and the parent folder do not match.
    EXPECT_TRUE(rules::report_only(r, "/Users/a/Library/Messages/Attachments", "/Users/a", msg));
    EXPECT_TRUE(rules::report_only(r, "/Users/a/Library/Messages/Attachments/ab", "/Users/a", msg));
    EXPECT_FALSE(rules::report_only(r, "/Users/a/Library/Messages/AttachmentsX", "/Users/a", msg));
    EXPECT_FALSE(rules::report_only(r, "/Users/a/Library/Messages", "/Users/a", msg));
    // The same place with a different label gets no exception.
    EXPECT_FALSE(rules::report_only(r, "/Users/a/Library/Messages/Attachments/ab", "/Users/a",
                                    "Apple library data"));
    EXPECT_TRUE(rules::report_only(
        r, "/Users/a/Library/Containers/com.apple.mail/Data/Library/Mail Downloads/f.pdf",
        "/Users/a", "Apple library data"));
    // The walk never reaches an exception by itself: its start is denied first.
    EXPECT_EQ(r.child_reason("/Users/a/Library/Messages", "Messages", true, "/Users/a"), msg);
    EXPECT_FALSE(
        r.child_reason("/Users/a/Library/Messages/Attachments", "Attachments", true, "/Users/a"));

    Rules whole = Rules::defaults();
    // An entry with an empty place covers all of home, here "/", for its label.
    whole.report_only = {{"inside /Library", ""}};
    EXPECT_TRUE(rules::report_only(whole, "/Library/x", "/", "inside /Library"));
    // "//Library" does not split under home "/", so it is not below home and gets no exception.
    EXPECT_FALSE(rules::report_only(whole, "//Library", "/", "inside /Library"));
}

// ---- Per-child tests of the walk ------------------------------------------------------------

TEST(RulesChildReason, WhatTheWalkSkips) {
    const Rules& r = defaults();
    // With no home, whether nullopt or empty, child_reason gives /Library no reason. With a home
    // given, the same child is skipped with the prefix label.
    EXPECT_FALSE(r.child_reason("/Library", "Library", false, std::nullopt));
    EXPECT_FALSE(r.child_reason("/Library", "Library", false, ""));
    EXPECT_EQ(r.child_reason("/Library", "Library", false, "/Users/a"), "inside /Library");
    EXPECT_EQ(r.child_reason("/usr", "usr", false, "/Users/a"), "inside /usr");
    // The flag says the parent is home's Library. With the flag set, a Library entry of home_deny
    // and the Apple names are reported for a direct child.
    EXPECT_EQ(r.child_reason("/Users/a/Library/Mail", "Mail", true, "/Users/a"),
              "inside Library/Mail");
    EXPECT_EQ(r.child_reason("/Users/a/Library/com.apple.x", "com.apple.x", true, "/Users/a"),
              "Apple library data");
    // Forbidden components are tested by name alone, at any depth and without the flag.
    EXPECT_EQ(r.child_reason("/Users/a/p/.Trashes", ".Trashes", false, "/Users/a"),
              "protected system metadata");
    // A folder named like a denied area elsewhere in home is walked.
    EXPECT_FALSE(r.child_reason("/Users/a/p/Mail", "Mail", false, "/Users/a"));
    EXPECT_FALSE(r.child_reason("/Users/a/p/Dropbox", "Dropbox", false, "/Users/a"));
    // An area below a denied one is not the start of an area: its parent was skipped.
    EXPECT_FALSE(r.child_reason("/usr/lib/x", "x", false, "/Users/a"));
    // "/usr/lib" still takes the /usr label, since the /usr rule is tested before the prefix list.
    EXPECT_EQ(r.child_reason("/usr/lib", "lib", false, "/Users/a"), "inside /usr");
}

TEST(RulesChildMightTrip, NameTestsAndDepths) {
    // child_might_trip(parent, name, depth, in_library) may say yes too often, but must never say
    // no where child_reason says yes. depth counts parts below home, and -1 means outside home.
    const Rules& r = defaults();
    // Under Library, a name can trip when it starts with com.apple. or group.com.apple. The first
    // prefix, dot included, is ten bytes, so nine-byte com.apple cannot hold it.
    EXPECT_TRUE(r.child_might_trip("/Users/a/Library", "com.apple.x", 1, true));
    EXPECT_TRUE(r.child_might_trip("/Users/a/Library", "com.apple.", 1, true));  // 10 bytes
    EXPECT_TRUE(r.child_might_trip("/Users/a/Library", "group.com.apple.", 1, true));
    EXPECT_FALSE(r.child_might_trip("/Users/a/Library", "com.apple", 1, true));  // 9 bytes
    // Outside Library the Apple names never trip.
    EXPECT_FALSE(r.child_might_trip("/Users/a/p", "com.apple.x", 1, false));
    // Photos-library names may trip at any depth.
    EXPECT_TRUE(r.child_might_trip("/x", "a.photoslibrary", 3, false));
    // Top-level home entries trip only at depth 0, directly in home. Library entries trip only at
    // depth 1 with the flag set.
    EXPECT_TRUE(r.child_might_trip("/Users/a", "Dropbox", 0, false));
    EXPECT_FALSE(r.child_might_trip("/Users/a/p", "Dropbox", 1, false));
    EXPECT_TRUE(r.child_might_trip("/Users/a/Library", "Mail", 1, true));
    EXPECT_FALSE(r.child_might_trip("/Users/a/Library/x", "Mail", 2, true));
    // Outside home the test leans toward yes: Mail under /Users is still a possible trip.
    EXPECT_TRUE(r.child_might_trip("/Users", "Mail", -1, false));
    // A system prefix trips only when parent plus name is the prefix itself, or the /usr rule's
    // folder. /private/var is merely the start of the /private/var prefixes, so its children are
    // tested one level down.
    EXPECT_TRUE(r.child_might_trip("/", "usr", -1, false));
    EXPECT_TRUE(r.child_might_trip("/private/var", "vm", -1, false));
    EXPECT_FALSE(r.child_might_trip("/private", "var", -1, false));
    EXPECT_FALSE(r.child_might_trip("/Users/a/p", "src", 1, false));
    // A walker's "outside home" depth (u32 maximum) reads as outside.
    EXPECT_TRUE(
        r.child_might_trip("/Users", "Dropbox", static_cast<int32_t>(DEPTH_OUTSIDE), false));
}

// The walk asks child_reason only when the pre-test passes: a miss would walk a denied area.
TEST(RulesChildMightTrip, NeverMissesAReason) {
    Rules r = Rules::defaults();
    // An empty entry and a three-level entry widen the rules, so the loop also covers home-wide
    // and deep home_deny shapes.
    r.home_deny.push_back({});
    r.home_deny.push_back({"a", "b", "c"});
    const std::string home = "/Users/a";
    // clang-format off
    Strings parents = {"/", "/usr", "/private/var", "/System/Volumes", "/Users", home,
                       home + "/Library", home + "/Library/Containers", home + "/Library/Messages",
                       home + "/a/b", home + "/p/q"};
    Strings names = {"usr", "Library", "Mail", "Messages", "Dropbox", "Attachments", "com.apple.x",
                     "group.com.apple.y", "com.apple.", "x.photoslibrary", ".photoslibrary", "..",
                     ".Trashes", "vm", "Preboot", "c", "a", "Users", "bin", "plain"};
    // clang-format on
    const TripFilter filter = r.trip_filter();
    int checked = 0;
    for (const auto& parent : parents) {
        auto rel = rules::rel_parts(parent, home);
        // Depth follows the walker's convention: the count of parts below home, or -1 outside
        // home.
        int32_t depth = rel ? static_cast<int32_t>(rel->size()) : -1;
        bool parent_in_library = rel && !rel->empty() && (*rel)[0] == "Library";
        for (const auto& name : names) {
            std::string path = parent == "/" ? "/" + name : parent + "/" + name;
            // The child counts as in Library when its parent lies under home's Library, or when
            // the child is Library itself directly in home.
            bool in_library = parent_in_library || (depth == 0 && name == "Library");
            // Each child is tried with its real flag and with false, so both answers are checked
            // whatever the walker passes.
            for (bool flag : {in_library, false}) {
                // Only children that child_reason denies are checked, since the pre-test may say
                // yes elsewhere.
                if (!r.child_reason(path, name, flag, home)) continue;
                ++checked;
                EXPECT_TRUE(r.child_might_trip(parent, name, depth, flag)) << path;
                EXPECT_TRUE(r.child_might_trip(parent, name, depth, flag, filter)) << path;
            }
        }
    }
    // Ensures the lists still give this loop plenty of denied children to check.
    EXPECT_GT(checked, 20);
}

// The name filter only ever turns away names the full pre-test turns away too, whatever a rules
// file holds: long names (the length bits wrap at 64), bytes above 0x7f, slashes in prefixes
// and names, empty components. Ordinary names must still be turned away by it.
TEST(RulesChildMightTrip, TheNameFilterHidesNoTrip) {
    Rules r = Rules::defaults();
    // Seventy bytes is past the 64 lengths the filter's length bits cover, so a name this long
    // must still pass the filter.
    const std::string long_name(70, 'q');
    r.forbidden_components.push_back(long_name);
    r.forbidden_components.push_back("\xc3\xa9t\xc3\xa9");
    // The prefixes cover several components, a trailing slash, the root, the empty string and a
    // doubled slash. The names containing slashes test components that hold one.
    r.deny_prefixes = {"/opt/some tool/lib", "/srv/", "/", "", "//x"};
    r.home_deny = {{"Library", ""}, {"Projects", "secret"}, {}};
    const TripFilter filter = r.trip_filter();
    // clang-format off
    Strings parents = {"/", "/opt", "/opt/some tool", "/srv", "/Users/a", "/Users/a/Library",
                       "/Users/a/Projects", "/"};
    Strings names = {"opt", "some tool", "lib", "some tool/lib", "opt/some tool/lib", "srv", "",
                     "x", "/x", "secret", "Library", long_name, std::string(6, 'q'),
                     "\xc3\xa9t\xc3\xa9", "usr", "..", "com.apple.x", "group.com.apple.y",
                     "Pictures.photoslibrary", "main.rs"};
    // clang-format on
    int trips = 0;
    for (const auto& parent : parents) {
        for (const auto& name : names) {
            for (int32_t depth : {-1, 0, 1, 2}) {
                for (bool flag : {false, true}) {
                    // The full pre-test is the reference: whatever it accepts, the filtered call
                    // must accept too.
                    if (!r.child_might_trip(parent, name, depth, flag)) continue;
                    ++trips;
                    EXPECT_TRUE(r.child_might_trip(parent, name, depth, flag, filter))
                        << parent << " + " << name << " at " << depth
                        << (flag ? " in Library" : "");
                }
            }
        }
    }
    // Ensures these rules give enough trips for the check to mean something.
    EXPECT_GT(trips, 100);
    // With the built-in rules, may_trip alone must turn away common names. Its second argument is
    // the in-Library flag.
    const TripFilter usual = Rules::defaults().trip_filter();
    for (const char* name : {"main.rs", "index.js", "node_modules", "a.out", "notes.txt"})
        EXPECT_FALSE(usual.may_trip(name, false)) << name;
    EXPECT_FALSE(usual.may_trip("org.example.app", true));
    // Most names under Library start with "c" or "g"; only the Apple areas go on.
    EXPECT_FALSE(usual.may_trip("com.example.cache", true));
    EXPECT_FALSE(usual.may_trip("group.example.shared", true));
    // A long ordinary name is turned away as well.
    EXPECT_FALSE(usual.may_trip("a-long-folder-history", false));
    EXPECT_TRUE(usual.may_trip("com.apple.x", true));
    EXPECT_TRUE(usual.may_trip("group.com.apple.y", true));
    EXPECT_TRUE(usual.may_trip("Old.photoslibrary", false));
}

// ---- Marker index and dev/build recognition ---------------------------------------------------

TEST(RulesMarkerIndex, DefaultMarkersBitsAndMasks) {
    // marker_names holds pyvenv.cfg and .git first, then each marker in the order it first appears
    // in devbuild_markers, then the three wrangler files. A marker's position is its bit.
    MarkerIndex ix = defaults().marker_index();
    // clang-format off
    EXPECT_EQ(ix.marker_names, (Strings{"pyvenv.cfg", ".git", "package.json", "Podfile",
        "Cargo.toml", "build.gradle", "build.gradle.kts", "next.config.js", "next.config.mjs",
        "next.config.ts", "settings.gradle", "settings.gradle.kts", "turbo.json", "nuxt.config.js",
        "nuxt.config.mjs", "nuxt.config.ts", "svelte.config.js", "svelte.config.ts",
        "Package.swift", "angular.json", "pyproject.toml", "setup.py", "wrangler.toml",
        "wrangler.json", "wrangler.jsonc"}));
    // clang-format on
    for (std::size_t i = 0; i < ix.marker_names.size(); ++i)
        EXPECT_EQ(ix.marker_mask(ix.marker_names[i]), uint64_t{1} << i) << ix.marker_names[i];
    // pyvenv.cfg is bit 0 and .git bit 1. The default rules add 20 distinct markers on bits 2 to
    // 21, so the wrangler names sit on bits 22 to 24.
    EXPECT_EQ(ix.venv_mask, 1u);
    EXPECT_EQ(ix.git_mask, 2u);
    EXPECT_EQ(ix.wrangler_mask, uint64_t{7} << 22);
    // Near misses share a length or first byte with a marker but are not markers.
    for (const char* miss : {"package.jsom", "Package.json", "", "p", "setup.pz", "podfile"})
        EXPECT_EQ(ix.marker_mask(miss), 0u) << miss;
    // Folders add only ".git"; files add their marker bit.
    EXPECT_EQ(ix.entry_bits(".git", true), ix.git_mask);
    EXPECT_EQ(ix.entry_bits(".git", false), ix.git_mask);
    EXPECT_EQ(ix.entry_bits("package.json", true), 0u);
    EXPECT_EQ(ix.entry_bits("package.json", false), 4u);
    // A dev folder's mask is the OR of its markers' bits. A folder without markers, such as .venv,
    // has mask 0 and is recognised by a pyvenv.cfg inside it instead.
    EXPECT_EQ(ix.dev_folder("build")->mask,
              ix.marker_mask("build.gradle") | ix.marker_mask("build.gradle.kts"));
    EXPECT_EQ(ix.dev_folder(".venv")->mask, 0u);
    // Folder lookup is exact, so case counts.
    EXPECT_EQ(ix.dev_folder("Node_modules"), nullptr);
    EXPECT_TRUE(ix.is_nested("site-packages"));
    EXPECT_TRUE(ix.is_nested("DerivedData"));
    EXPECT_FALSE(ix.is_nested("src"));
    // first_marker picks the lowest set bit: turbo.json is bit 12 and setup.py bit 21.
    EXPECT_EQ(ix.first_marker(ix.marker_mask("turbo.json") | ix.marker_mask("setup.py")),
              "turbo.json");
}

TEST(RulesMarkerIndex, AtMostSixtyFourMarkers) {
    Rules r = Rules::defaults();
    r.devbuild_markers.clear();
    Strings many;
    for (int i = 0; i < 70; ++i)
        many.push_back("m" + std::to_string(i));
    // Entry a brings m0..m39 and entry b brings m30..m69. The overlap shares bits, but the 70
    // distinct names still exceed what 64 bits hold.
    r.devbuild_markers = {{"a", Strings(many.begin(), many.begin() + 40)},
                          {"b", Strings(many.begin() + 30, many.end())}};
    MarkerIndex ix = r.marker_index();
    ASSERT_EQ(ix.marker_names.size(), 64u);
    // The two built-ins and m0..m61 fill all 64 bits. The wrangler names, which come last, and m62
    // onward get no bit.
    EXPECT_EQ(ix.marker_names.back(), "m61");
    EXPECT_EQ(ix.marker_mask("m61"), uint64_t{1} << 63);
    EXPECT_EQ(ix.marker_mask("m62"), 0u);
    EXPECT_EQ(ix.wrangler_mask, 0u);  // crowded out, so ".wrangler" is never recognised
    // Entry b keeps only the names that got a bit, m30..m61, which sit on bits 32 to 63.
    EXPECT_EQ(ix.dev_folder("b")->mask, ~uint64_t{0} << 32);  // m30..m61 only
    // With wrangler_mask at 0, no parent bits can make .wrangler a candidate.
    EXPECT_EQ(ix.hint_for(".wrangler", ~uint64_t{0}, false, false, 2, false).kind, 0);
}

// Kinds 1000 and 1001 are fixed; later rule entries must never be numbered onto them.
TEST(RulesMarkerIndex, RuleEntriesBeyondTheKindRangeAreIgnored) {
    Rules r = Rules::defaults();
    r.devbuild_markers.clear();
    // Only three marker names are used, so the 64-bit limit is never reached and only the entry
    // limit cuts the list.
    for (int i = 0; i < 70000; ++i)
        r.devbuild_markers.push_back({"d" + std::to_string(i), {"mark" + std::to_string(i % 3)}});
    MarkerIndex ix = r.marker_index();
    // Kinds are the entry index plus one. Keeping d0..d998 ends at kind 999, so the entries never
    // reach the fixed kinds 1000 and 1001.
    EXPECT_EQ(ix.dev_folder_list.size(), rules::MAX_DEV_ENTRIES);
    ASSERT_NE(ix.dev_folder("d998"), nullptr);
    EXPECT_EQ(ix.dev_folder("d999"), nullptr);
    EXPECT_EQ(ix.dev_folder("d65535"), nullptr);
    // Every parent bit is set, so only the name decides.
    uint64_t all = ~uint64_t{0};
    DevHint last = ix.hint_for("d998", all, false, false, 2, false);
    EXPECT_EQ(ix.settle(last, 0).dev_kind, 999);
    // Every name past the cut is no candidate and settles to kind 0, including indexes near and
    // past 65535.
    for (const char* name : {"d999", "d1000", "d65535", "d65536"}) {
        DevHint h = ix.hint_for(name, all, false, false, 2, false);
        EXPECT_FALSE(h.candidate) << name;
        EXPECT_EQ(ix.settle(h, 0).dev_kind, 0) << name;
    }
}

// A rules file is refused once the index would drop something; names it already holds, the
// built-in ones or another entry's, take no second bit.
TEST(RulesLimits, EveryNameCountsOnceAndTheDefaultsFit) {
    // The built-in lists fit within the index limits.
    EXPECT_EQ(rules::limits_error(defaults()), std::nullopt);
    Rules r = defaults();
    r.devbuild_markers.clear();
    // The 59 rule names plus the 5 built-ins fill exactly 64 bits.
    for (int i = 0; i < 59; ++i)
        r.devbuild_markers.push_back({"d" + std::to_string(i), {"m" + std::to_string(i)}});
    // A repeat of a rule name or of a built-in name takes no new bit, so the set stays full but
    // valid, and the wrangler names keep their bits.
    r.devbuild_markers.push_back({"again", {"m3", ".git", "wrangler.jsonc", "pyvenv.cfg"}});
    EXPECT_EQ(rules::limits_error(r), std::nullopt);
    MarkerIndex ix = r.marker_index();
    EXPECT_EQ(ix.marker_names.size(), 64u);
    EXPECT_NE(ix.wrangler_mask, 0u);
    // m3 is a repeat, but "new" would be the 65th name. The message numbers entries from 1: the 59
    // d-entries, "again" as 60, then this entry as 61.
    r.devbuild_markers.push_back({"one more", {"m3", "new"}});
    EXPECT_EQ(rules::limits_error(r),
              "too many marker names: at most 64, the 5 built-in ones included; \"new\" of "
              "devbuild_markers entry 61 (\"one more\") is past the limit");
}

// Pairs the recognised kind with the marker that named it, so one comparison checks both.
struct Kind {
    uint16_t kind;
    std::string marker;
    bool operator==(const Kind&) const = default;
};

// Places `name` two levels below home under a plain project folder unless told otherwise.
Kind recognise(const MarkerIndex& ix, std::string_view name, const Strings& parent_files,
               const Strings& own_files, uint32_t depth = 2, bool hidden = false,
               bool named = false, bool in_library = false) {
    // Parent entries feed hint_for and the folder's own entries feed settle. Only .git is passed
    // as a folder, matching entry_bits, where a folder adds only the .git bit.
    uint64_t parent = 0, own = 0;
    for (const auto& f : parent_files)
        parent |= ix.entry_bits(f, f == ".git");
    for (const auto& f : own_files)
        own |= ix.entry_bits(f, f == ".git");
    // hint_for decides from the name, the parent's bits and the place whether the folder may be
    // dev output. settle then confirms or rejects it from what the folder holds.
    DevClass c = ix.settle(ix.hint_for(name, parent, hidden, named, depth, in_library), own);
    return Kind{c.dev_kind, std::string(c.marker)};
}

TEST(RulesDevBuild, EveryRuleKindByItsMarkers) {
    MarkerIndex ix = defaults().marker_index();
    const auto& entries = defaults().devbuild_markers;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& [folder, markers] = entries[i];
        SCOPED_TRACE(folder);
        // The kind is the entry's index plus one, so node_modules, the first entry, is kind 1.
        auto kind = static_cast<uint16_t>(i + 1);
        if (markers.empty()) {
            // A marker-less entry needs pyvenv.cfg inside the folder; a package.json in the parent
            // does not help.
            EXPECT_EQ(recognise(ix, folder, {}, {"pyvenv.cfg", "bin"}), (Kind{kind, "pyvenv.cfg"}));
            EXPECT_EQ(recognise(ix, folder, {"package.json"}, {"bin"}), (Kind{0, ""}));
            continue;
        }
        for (const auto& m : markers)
            EXPECT_EQ(recognise(ix, folder, {m, "README"}, {}), (Kind{kind, m}));
        // wrangler.toml is no marker of any rule entry, so a parent holding only it and README
        // gives nothing.
        EXPECT_EQ(recognise(ix, folder, {"README", "wrangler.toml"}, {}), (Kind{0, ""}));
        // A .git inside the folder rejects it even when the parent has the marker.
        EXPECT_EQ(recognise(ix, folder, {markers[0]}, {".git"}), (Kind{0, ""}));
    }
    // With several markers the first in bit order names the folder.
    EXPECT_EQ(recognise(ix, "dist", {"setup.py", "package.json"}, {}), (Kind{15, "package.json"}));
    // .gradle is entry 9, and build.gradle comes before settings.gradle in marker_names.
    EXPECT_EQ(recognise(ix, ".gradle", {"build.gradle", "settings.gradle"}, {}),
              (Kind{9, "build.gradle"}));
}

TEST(RulesDevBuild, PlaceBelowHome) {
    MarkerIndex ix = defaults().marker_index();
    const Strings pkg = {"package.json"};
    // The depth counts parts from home to the folder. Depth 2, home/project/node_modules, is the
    // least depth at which the folder counts.
    EXPECT_EQ(recognise(ix, "node_modules", pkg, {}, 2), (Kind{1, "package.json"}));
    EXPECT_EQ(recognise(ix, "node_modules", pkg, {}, 5), (Kind{1, "package.json"}));
    EXPECT_EQ(recognise(ix, "node_modules", pkg, {}, 1), (Kind{0, ""}));  // directly in home
    // DEPTH_OUTSIDE marks a folder outside home, which is never recognised.
    EXPECT_EQ(recognise(ix, "node_modules", pkg, {}, DEPTH_OUTSIDE), (Kind{0, ""}));
    EXPECT_EQ(recognise(ix, "node_modules", pkg, {}, 3, false, true), (Kind{0, ""}));  // nested
    EXPECT_EQ(recognise(ix, "node_modules", pkg, {}, 3, true), (Kind{0, ""}));  // hidden parent
    // A folder under home's Library is not recognised either.
    EXPECT_EQ(recognise(ix, "node_modules", pkg, {}, 3, false, false, true), (Kind{0, ""}));
    EXPECT_EQ(recognise(ix, "build", {".git"}, {}), (Kind{0, ""}));  // .git is no marker of build
}

TEST(RulesDevBuild, DerivedDataAndWrangler) {
    MarkerIndex ix = defaults().marker_index();
    // DerivedData is kind 1000 by name alone: at depth 1, with a hidden parent, inside Library or
    // holding .git. Only being nested or lying outside home stops it.
    EXPECT_EQ(recognise(ix, "DerivedData", {}, {}, 1), (Kind{1000, ""}));
    EXPECT_EQ(recognise(ix, "DerivedData", {}, {".git"}, 4, true, false, true), (Kind{1000, ""}));
    EXPECT_EQ(recognise(ix, "DerivedData", {}, {}, 3, false, true), (Kind{0, ""}));
    EXPECT_EQ(recognise(ix, "DerivedData", {}, {}, DEPTH_OUTSIDE), (Kind{0, ""}));
    // .wrangler is kind 1001 when the parent holds any one of the three wrangler files. Like the
    // rule entries, it needs depth 2 or more.
    for (const char* w : {"wrangler.toml", "wrangler.json", "wrangler.jsonc"})
        EXPECT_EQ(recognise(ix, ".wrangler", {w}, {}), (Kind{1001, ""})) << w;
    EXPECT_EQ(recognise(ix, ".wrangler", {"package.json"}, {}), (Kind{0, ""}));
    EXPECT_EQ(recognise(ix, ".wrangler", {"wrangler.toml"}, {}, 1), (Kind{0, ""}));
}

TEST(RulesDevBuild, FirstRuleForANameWins) {
    Rules r = Rules::defaults();
    // The list keeps all 17 entries, but lookup by name returns entry 0. yarn.lock, a marker of
    // the later entry only, therefore does not make node_modules dev output.
    r.devbuild_markers.push_back({"node_modules", {"yarn.lock"}});
    MarkerIndex ix = r.marker_index();
    EXPECT_EQ(ix.dev_folder_list.size(), 17u);
    EXPECT_EQ(ix.dev_folder("node_modules")->entry, 0u);
    EXPECT_EQ(recognise(ix, "node_modules", {"yarn.lock"}, {}), (Kind{0, ""}));
}

// ---- JSON form --------------------------------------------------------------------------------

std::string error_of(std::string_view text) {
    // Success becomes "<ok>", so success and each error message compare as plain strings.
    auto r = rules::parse_json(text);
    return r.ok() ? "<ok>" : r.error().message;
}

TEST(RulesJson, RoundTrip) {
    // The built-in rules survive printing and parsing unchanged.
    auto back = rules::parse_json(rules::to_json(defaults()).dump(2));
    ASSERT_TRUE(back.ok()) << back.error().message;
    EXPECT_EQ(*back, defaults());

    // Non-ASCII UTF-8, an escaped quote and backslash, empty lists and empty strings must all
    // survive the compact dump.
    Rules odd;
    odd.forbidden_components = {"caf\xc3\xa9", "quote\"back\\slash"};
    odd.home_deny = {{}, {"a", ""}};
    odd.report_only = {{"", ""}};
    odd.devbuild_markers = {{"x", {}}, {"y", {"a", "b"}}};
    auto again = rules::parse_json(rules::to_json(odd).dump());
    ASSERT_TRUE(again.ok()) << again.error().message;
    EXPECT_EQ(*again, odd);
}

TEST(RulesJson, PartialFilesKeepTheDefaults) {
    // A file with no fields, whether an empty object or an empty array, gives the built-in rules.
    EXPECT_EQ(*rules::parse_json("{}"), defaults());
    EXPECT_EQ(*rules::parse_json(" [ ] \n"), defaults());

    // A field that is present replaces its whole list; the other lists stay built-in.
    auto only = rules::parse_json(R"({"devbuild_markers": [["out", ["make.conf"]]]})");
    ASSERT_TRUE(only.ok());
    Rules expect = Rules::defaults();
    expect.devbuild_markers = {{"out", {"make.conf"}}};
    EXPECT_EQ(*only, expect);

    // The array form is positional in field order. A shorter array sets only the first fields, and
    // an empty element clears its list.
    auto arr = rules::parse_json(R"([["x"], [], [["Big"]]])");
    ASSERT_TRUE(arr.ok());
    EXPECT_EQ(arr->forbidden_components, Strings{"x"});
    EXPECT_TRUE(arr->deny_prefixes.empty());
    EXPECT_EQ(arr->home_deny, std::vector<Strings>{{"Big"}});
    EXPECT_EQ(arr->report_only, defaults().report_only);

    // Other keys are read and skipped whatever they hold.
    auto extra = rules::parse_json(
        R"({"comment": {"a": [1, {"b": null}], "c": true}, "deny_prefixes": ["/opt"],
            "comment": 2})");
    ASSERT_TRUE(extra.ok()) << extra.error().message;
    EXPECT_EQ(extra->deny_prefixes, Strings{"/opt"});
    EXPECT_EQ(extra->home_deny, defaults().home_deny);
}

TEST(RulesJson, ShapeErrors) {
    // Column 41 is the last character of the second "deny_prefixes" key.
    EXPECT_EQ(error_of(R"({"deny_prefixes": ["/a"], "deny_prefixes": ["/b"]})"),
              "duplicate field `deny_prefixes` at line 1 column 41");
    // clang-format off
    const std::pair<const char*, const char*> cases[] = {
        {"true", "expected struct Rules"},
        {"\"x\"", "expected struct Rules"},
        {"[[], [], [], [], [], [], []]", "more than 6 elements"},
        {R"({"forbidden_components": "x"})", "invalid type: a string, expected a list of strings"},
        {R"({"deny_prefixes": [1]})", "invalid type: a number, expected a string"},
        {R"({"devbuild_nested": null})", "invalid type: null"},
        {R"({"home_deny": ["Dropbox"]})", "expected a list of strings"},
        {R"({"report_only": [["a", "b", "c"]]})", "more than 2 elements"},
        {R"({"report_only": [["a"]]})", "invalid length 1"},
        {R"({"report_only": [{"a": "b"}]})", "an object"},
        {R"({"devbuild_markers": [["x", "package.json"]]})", "expected a list of strings"},
        {R"({"devbuild_markers": [[["x"], []]]})", "expected a string"},
        {"{\n  \"deny_prefixes\": [\n    false\n  ]\n}", "at line 3 column"}};
    // clang-format on
    for (const auto& [text, message] : cases)
        EXPECT_THAT(error_of(text), HasSubstr(message));
}

// Even empty input reports a position.
TEST(RulesJson, SyntaxErrorsAndHostileInput) {
    EXPECT_THAT(error_of(""), HasSubstr("line 1"));
    EXPECT_THAT(error_of("{} x"), HasSubstr("syntax error"));
    EXPECT_THAT(error_of("{\"deny_prefixes\": [\"/a\"],}"), HasSubstr("syntax error"));
    // A byte that is not valid UTF-8 inside a string is refused.
    EXPECT_THAT(error_of("{\"deny_prefixes\": [\"\xff\"]}"), HasSubstr("UTF-8"));
    // A number beyond double range is refused even under a skipped key.
    EXPECT_NE(error_of("{\"comment\": 1e400}"), "<ok>");

    // nest(n) places n-1 arrays inside the outer object, n levels in all. 127 levels parse; 128
    // hit the limit.
    auto nest = [](std::size_t depth) {
        return "{\"comment\": " + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
    };
    EXPECT_EQ(error_of(nest(127)), "<ok>");
    EXPECT_THAT(error_of(nest(128)), HasSubstr("recursion limit exceeded"));
    // Far deeper than any stack could take if the value were built first.
    EXPECT_THAT(error_of("{\"x\": " + std::string(1000000, '[')), HasSubstr("recursion limit"));
    // Nested objects reach the same limit as arrays. The input stops short, so the depth check
    // must fire before the end-of-input error.
    std::string objects;
    for (int i = 0; i < 200000; ++i)
        objects += "{\"k\":";
    EXPECT_THAT(error_of("{\"x\": " + objects), HasSubstr("recursion limit"));
}

}  // namespace
}  // namespace bwcore
