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

}  // namespace
}  // namespace virirado_engine::testing
