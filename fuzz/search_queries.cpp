// The two search languages: the engine's browse query ("size:>=2G photos -cache ext:mov") and
// the app's query of its cleanup list. Checked: a browse query printed in its plain form reads
// back as the same query; a browse search over a tree gives exactly the folders and files that
// the query's own test passes, biggest first (its shortcuts over each folder's files and its
// early cut at the limit change nothing); and the app's fast search keeps exactly the items the
// query's plain test passes, in every scope, biggest first.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Scope.hpp"
#include "SearchMatch.hpp"
#include "browse.hpp"
#include "check.hpp"
#include "utf8.hpp"

namespace {

using bwcore::Node;
using bwcore::browse::Query;

// The query in the one spelling of each of its parts; later filters override earlier ones,
// so each appears once.
std::string plain_form(const Query& q) {
    std::string out;
    auto word = [&out](std::string_view w) {
        if (!out.empty()) out += ' ';
        out += w;
    };
    auto list = [](std::string key, const std::vector<std::string>& parts) {
        for (std::size_t i = 0; i < parts.size(); ++i)
            key += (i ? "," : "") + parts[i];
        return key;
    };
    for (const std::string& t : q.terms)
        word(t);
    for (const std::string& t : q.excluded)
        word("-" + t);
    if (q.min_size) word("size:>=" + std::to_string(*q.min_size));
    if (q.max_size) word("size:<=" + std::to_string(*q.max_size));
    if (q.min_age) word("age:>" + std::to_string(*q.min_age / 86400) + "d");
    if (q.max_age) word("age:<" + std::to_string(*q.max_age / 86400) + "d");
    if (!q.exts.empty()) word(list("ext:", q.exts));
    if (!q.kinds.empty()) word(list("kind:", q.kinds));
    if (q.is) word("is:" + *q.is);
    return out;
}

constexpr int64_t NS = 1000000000;

Node folder(std::string name, std::vector<bwcore::FileRec> files, std::vector<Node> children = {}) {
    Node n;
    n.name = std::move(name);
    n.mtime = 1650000000 * NS;
    for (const auto& f : files) {
        n.own.alloc += f.alloc;
        n.own.logical += f.logical;
        n.own.files += 1;
        n.own.mtime = std::max(n.own.mtime, f.mtime);
    }
    n.files = std::move(files);
    for (Node& c : children)
        n.children.push_back(std::move(c));
    return n;
}

// A scanned tree of every kind of thing a search tells apart; one file takes its name from the
// input, so the fuzzer can make names match.
Node tree_for(std::string_view text) {
    using bwcore::FileRec;
    std::string name(text.substr(0, 200));
    std::replace(name.begin(), name.end(), '/', '_');
    std::replace(name.begin(), name.end(), '\0', '_');
    if (name.empty() || name == "." || name == "..") name = "given";
    std::vector<Node> top;
    top.push_back(folder("Movies", {{"Holiday.MOV", 3000000000, 2999000000, 1600000000 * NS, 11},
                                    {"clip.mp4", 1500000, 1400000, 1700000000 * NS, 12},
                                    {"notes.TXT", 2000000, 2000000, 1710000000 * NS, 13}}));
    top.push_back(folder(
        "Apps", {}, {folder("Tool.app", {{"Tool", 40000000, 40000000, 1500000000 * NS, 14}})}));
    top.push_back(
        folder("projects", {{"Cargo.toml", 1000000, 1000, 1690000000 * NS, 15}},
               {folder("target", {{"libfoo.rlib", 90000000, 90000000, 1690000000 * NS, 16}})}));
    top.push_back(
        folder("M\xc3\xbasica", {{"canci\xc3\xb3n.mp3", 5000000, 5000000, 1300000000 * NS, 17}}));
    top.push_back(folder("Zip Archive", {{"a b.zip", 2000000, 2000000, 1690000000 * NS, 18},
                                         {".hidden", 1500000, 1500000, 1690000000 * NS, 19}}));
    top.push_back(folder("Misc", {{name, 1500000, 1500000, 1690000000 * NS, 20}}));
    Node root =
        folder("Data", {{"README.md", 1200000, 1200000, 1680000000 * NS, 21}}, std::move(top));
    bwcore::tree::settle_links(root);
    return root;
}

struct Hit {
    uint64_t alloc;
    std::string path;
};

// What the search must give: every folder below the root and every recorded file that the
// query's plain test passes, biggest first, then by path.
std::vector<Hit> expected_hits(const Node& root, const std::string& root_path, const Query& q) {
    std::vector<Hit> hits;
    bwcore::tree::visit(root, root_path, [&](const std::string& p, const Node& n) {
        if (q.is != "file" && &n != &root &&
            q.matches(p, n.name, n.total.alloc, n.total.mtime, "folder", std::nullopt))
            hits.push_back({n.total.alloc, p});
        if (q.is == "folder") return;
        for (const bwcore::FileRec& f : n.files) {
            const std::string ext = bwcore::browse::extension(f.name);
            const auto given = ext.empty() ? std::nullopt : std::optional<std::string_view>(ext);
            const std::string path = bwcore::tree::join(p, f.name);
            if (q.matches(path, f.name, f.alloc, f.mtime, bwcore::browse::file_kind(f.name), given))
                hits.push_back({f.alloc, path});
        }
    });
    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
        return a.alloc != b.alloc ? a.alloc > b.alloc : a.path < b.path;
    });
    return hits;
}

void check_browse(std::string_view text) {
    const Query q = Query::parse(text);
    fuzz::require(Query::parse(plain_form(q)) == q, "a query in its plain form reads otherwise");

    const std::string root_path = "/srv/Data";
    const Node root = tree_for(text);
    const bwcore::Rules rules = bwcore::Rules::defaults();
    const bwcore::Browse browse(root_path, root, rules, rules.marker_index(), "/home/u", true);
    const std::vector<Hit> want = expected_hits(root, root_path, q);
    for (std::size_t limit : {std::size_t{1000}, std::size_t{3}, std::size_t{0}}) {
        const nlohmann::json got = browse.search(text, limit);
        const nlohmann::json& rows = got["results"];
        fuzz::require(got["matched"] == want.size(), "a search counts other matches");
        fuzz::require(rows.size() == std::min(limit, want.size()),
                      "a search gives another number of results");
        for (std::size_t i = 0; i < rows.size(); ++i) {
            fuzz::require(rows[i]["alloc"] == want[i].alloc, "a search ranks other sizes");
            // Of equal sizes at the limit, which stay is not fixed; all of them are.
            fuzz::require(limit < want.size() || rows[i]["path"] == want[i].path,
                          "a search gives other results");
        }
    }
}

using durozizo::SearchItem;
using durozizo::VadeScope;

std::vector<SearchItem> items_for(std::string_view text) {
    std::vector<SearchItem> items;
    auto add = [&](std::string id, std::string name, std::string path, int64_t size,
                   std::optional<int64_t> realistic, std::string kind, std::string category,
                   std::string ext, std::optional<double> modified, std::string safety, bool ticked,
                   std::string members = "") {
        items.emplace_back(std::move(id), std::move(name), std::move(path), size, realistic,
                           std::move(kind), std::move(category), std::move(ext), modified,
                           std::move(safety), "rm", ticked, true, std::move(members));
    };
    add("cache:a", "Browser cache", "/home/u/.cache/browser", 3000000, 2900000, "cache", "caches",
        "", 1.69e9, "safe", true);
    add("devbuild:b", "target \xc2\xb7 proj", "/home/u/proj/target", 2000000, std::nullopt,
        "devbuild", "devbuilds", "", 1.6e9, "review", false);
    add("big:c", "Holiday.MOV", "/home/u/Movies/Holiday.MOV", 900000000, 900000000, "biggest-file",
        "downloads", "mov", 1.5e9, "review", false);
    add("trash:d", "Trash", "/home/u/.local/share/Trash", 2000000, 2000000, "trash", "trash", "",
        std::nullopt, "safe", false,
        "/home/u/.local/share/Trash/files\n/home/u/.local/share/Trash/info");
    add("app:e", "Cafe\xcc\x81 Tool", "/home/u/Applications/Cafe\xcc\x81.app", 2000000, 0, "app",
        "apps", "app", 1.2e9, "info", false);
    add("dl:f", "setup.dmg", "/home/u/Downloads/setup.dmg", 70000000, 70000000, "installer",
        "downloads", "dmg", 1.65e9, "review", true);
    if (bwcore::utf8::valid(text))
        add("given", std::string(text), "/home/u/" + std::string(text), 1500000, 1400000,
            std::string(text), std::string(text), "", 1.7e9, "review", false);
    return items;
}

void check_app(std::string_view text) {
    if (!bwcore::utf8::valid(text)) return;  // the search field holds text, never stray bytes
    const std::vector<SearchItem> items = items_for(text);
    const durozizo::Seconds now = 1.7e9;
    const durozizo::VadeQuery q = durozizo::VadeQuery::parse(text);
    for (VadeScope scope : VadeScope::allCases()) {
        const std::vector<std::size_t> order = durozizo::searchIndices(items, text, scope, now);
        std::vector<std::size_t> want;
        for (std::size_t i = 0; i < items.size(); ++i)
            if (scope.contains(items[i]) && (q.isEmpty() || q.matches(items[i], now)))
                want.push_back(i);
        std::vector<std::size_t> got = order;
        std::sort(got.begin(), got.end());
        fuzz::require(got == want, "the fast search keeps other items than the query passes");
        for (std::size_t i = 1; i < order.size(); ++i)
            fuzz::require(items[order[i - 1]].rankBytes() >= items[order[i]].rankBytes(),
                          "search results not biggest first");
        const std::vector<SearchItem> copies = durozizo::search(items, text, scope, now);
        fuzz::require(copies.size() == order.size(), "the two searches disagree");
        for (std::size_t i = 0; i < order.size(); ++i)
            fuzz::require(copies[i] == items[order[i]], "the two searches disagree");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check_browse(text);
    check_app(text);
    return 0;
}
