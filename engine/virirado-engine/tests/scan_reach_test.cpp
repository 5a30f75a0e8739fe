// Black-box runs of `scan` on what the walk reaches and what it takes from the cache: priority
// folders behind symbolic links, the depth limit below roots at different depths, and cache
// files that name one entry of a folder twice. Whatever the scan announces or reuses must be
// what a fresh walk from the root counts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>

#include "bincode.hpp"
#include "run_engine.hpp"

namespace virirado_engine::testing {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

class ScanReach : public ::testing::Test {
protected:
    TempDir tmp;
    std::string cache = tmp.dir("cache");
    std::string root = tmp.dir("root");

    Outcome scan(const std::string& at, std::vector<std::string> extra) const {
        std::vector<std::string> args{"scan", "--root", at, "--cache-dir", cache, "--no-fsevents"};
        args.insert(args.end(), extra.begin(), extra.end());
        return run_engine(args, {{"VIRIRADO_ENGINE_CACHE", cache}, {"HOME", tmp.dir("home")}});
    }
    void link(const std::string& target, const std::string& rel) const {
        fs::create_directories(fs::path(tmp.sub(rel)).parent_path());
        fs::create_directory_symlink(target, tmp.sub(rel));
    }
    // The paths of the "first" record's roots and of the result's first_roots.
    static std::pair<json, json> first_paths(const Outcome& r) {
        json announced = json::array(), kept = json::array();
        for (const std::string& line : r.lines()) {
            json o = json::parse(line);
            if (o["type"] == "first")
                for (const json& f : o["roots"])
                    announced.push_back(f["path"]);
            if (o["type"] == "done")
                for (const json& f : o["first_roots"])
                    kept.push_back(f["path"]);
        }
        return {announced, kept};
    }
};

// The walk never follows a link, so a priority folder reached through one is not walked first:
// it would be announced with sizes that the scan's total never holds.
TEST_F(ScanReach, PriorityFoldersBehindLinksAreNotWalkedFirst) {
    tmp.file("outside/Library/Caches/big", 5'000'000);
    link(tmp.sub("outside/Library"), "root/Library");
    tmp.file("root/Downloads/d", 2'000'000);  // a real one, walked first
    Outcome r = scan(root, {"--home", root, "--jsonl"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto [announced, kept] = first_paths(r);
    EXPECT_EQ(announced, json::array({root + "/Downloads"}));
    EXPECT_EQ(kept, announced);
    EXPECT_LT(json::parse(r.lines().back())["total"]["alloc"].get<uint64_t>(), 5'000'000u);

    // A link on the way, not only at the end.
    tmp.file("outside/b/big", 3'000'000);
    link(tmp.sub("outside"), "root/a/link");
    tmp.file("root/a/real/f", 10);
    for (const char* lister : {"bulk", "--generic-lister"}) {
        std::vector<std::string> args{"--jsonl", "--priority", "a/link/b,a/link,a/real"};
        if (std::string(lister) == "--generic-lister") args.push_back(lister);
        Outcome p = scan(root, args);
        ASSERT_EQ(p.status, 0) << p.err;
        auto [via, done] = first_paths(p);
        EXPECT_EQ(via, json::array({root + "/a/real"})) << lister;
        EXPECT_EQ(done, via) << lister;
    }
}

// The depth limit counts levels below the root, whatever lies above it: the same chain scans
// alike under a shallow and a deep root, with or without a priority folder inside it.
TEST_F(ScanReach, DepthLimitCountsFromTheRoot) {
    std::string shallow = tmp.chain("root/chain", 2100);
    std::string deep = shallow + "/n/n/n/n/n/n";  // 2,094 levels below it
    for (const auto& [at, extra] : std::vector<std::pair<std::string, std::string>>{
             {shallow, ""}, {deep, ""}, {shallow, "n/n/n"}}) {
        Outcome r = scan(at, {"--json", "--no-cache", "--priority", extra});
        ASSERT_EQ(r.status, 0) << r.err;
        json o = r.json();
        // The root and 2,048 levels below it; the last is counted but not walked into.
        EXPECT_EQ(o["total"]["dirs"], 2049) << at << " " << extra;
        EXPECT_EQ(o["total"]["skipped"], 1) << at << " " << extra;
        ASSERT_EQ(o["skipped_samples"].size(), 1u);
        EXPECT_EQ(o["skipped_samples"][0][1], "too deep");
    }
    // Taken apart from the inside out: a removal by whole paths cannot reach that deep.
    EXPECT_EQ(std::system(("rm -rf " + tmp.sub("root")).c_str()), 0);
}

// A cache file whose folder names one entry twice, with a valid checksum, is not used: the
// doubled subtree would be counted and saved back scan after scan. The scan lists afresh.
TEST_F(ScanReach, CacheNamingAnEntryTwiceIsListedAfresh) {
    tmp.file("root/a/b/f", 3'000'000);
    tmp.file("root/a/c/g", 20000);
    tmp.file("root/big.bin", 2'000'000);
    tmp.file("root/h1", 1'500'000);
    ASSERT_EQ(::link(tmp.sub("root/h1").c_str(), tmp.sub("root/h2").c_str()), 0);
    Outcome fresh = scan(root, {"--json"});
    ASSERT_EQ(fresh.status, 0) << fresh.err;
    json want = fresh.json()["total"];

    std::string file;
    for (const auto& e : fs::directory_iterator(cache))
        if (e.is_regular_file() && e.path().extension().empty()) file = e.path().string();
    ASSERT_FALSE(file.empty());
    std::string good;
    {
        std::ifstream in(file, std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), {});
    }
    using Edit = std::function<void(bwcore::Node&)>;
    auto named = [](auto& list, const std::string& name) -> auto& {
        return *std::find_if(list.begin(), list.end(), [&](auto& x) { return x.name == name; });
    };
    for (const auto& [what, edit] : std::vector<std::pair<std::string, Edit>>{
             {"a folder twice",
              [&](bwcore::Node& n) { n.children.push_back(named(n.children, "a")); }},
             {"a file named like a folder",
              [&](bwcore::Node& n) { named(n.files, "big.bin").name = "a"; }},
             {"a link twice", [&](bwcore::Node& n) {
                  named(n.links, "h2").name = "h1";
                  named(n.files, "h2").name = "h1";  // its big-file record goes with it
              }}}) {
        auto body = bwcore::bincode::decode(good);
        ASSERT_TRUE(body);
        edit(body->node);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bwcore::bincode::encode(*body);
        Outcome again = scan(root, {"--json"});
        ASSERT_EQ(again.status, 0) << again.err;
        json o = again.json();
        EXPECT_EQ(o["cache"]["used"], false) << what;
        EXPECT_EQ(o["total"], want) << what;
    }
    // The file saved by that last scan is whole again, and used.
    EXPECT_EQ(scan(root, {"--json"}).json()["cache"]["used"], true);
}

}  // namespace
}  // namespace virirado_engine::testing
