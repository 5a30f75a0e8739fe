// Rows judged by the folder on disk they name, against real folders in a
// temporary home: a second name through a link or a bind mount is the same
// folder, and whatever lies inside a row's folder goes with it.
#include <fstream>

#include "AsScanned.hpp"
#include "DeepFolders.hpp"
#include "MountPoints.hpp"
#include "OwnMounts.hpp"
#include "ScannedPlaces.hpp"
#include "client_fixture.hpp"

using namespace virirado;
using virirado::testing::bindMount;
using virirado::testing::deepPath;
using virirado::testing::runWithOwnMounts;
using virirado::testing::TempHome;
namespace fs = std::filesystem;

namespace {

ItemRecord record(const std::string& id, const std::string& path, const std::string& safety,
                  const std::string& action = "trash") {
    ItemRecord r;
    r.id = id;
    r.label = id;
    r.path = path;
    r.safety = safety;
    r.action = action;
    return r;
}

PreviewRow row(const std::string& id, const std::string& path) {
    PreviewRow r;
    r.id = id;
    r.label = id;
    r.path = path;
    r.safety = "safe";
    r.action = "trash";
    return r;
}

using Judged = std::pair<std::string, std::string>;

// The row's safety as judged against `records` in the home `h`, by text alone
// and with the places on disk.
Judged judgedIn(const std::string& h, const std::vector<ItemRecord>& records, const PreviewRow& r) {
    const AsScanned scanned(records, h);
    ScannedPlaces places(scanned, mountpoints::readOwnTable);
    return {AsScanned::tightened(r, scanned.judge(r)).safety,
            AsScanned::tightened(r, scanned.judge(r, places)).safety};
}

// The home with ~/proj/target in it, and what the scan listed there.
struct PlacesTest : ::testing::Test {
    TempHome home;
    std::string h = home.path.string();
    std::string target = h + "/proj/target";

    void SetUp() override { fs::create_directories(target); }

    Judged judged(const std::vector<ItemRecord>& records, const PreviewRow& r) const {
        return judgedIn(h, records, r);
    }
    std::optional<std::string> reason(const std::vector<ItemRecord>& records,
                                      const PreviewRow& r) const {
        const AsScanned scanned(records, h);
        ScannedPlaces places(scanned, mountpoints::readOwnTable);
        return AsScanned::reason(r, scanned.judge(r, places));
    }
};

}  // namespace

TEST_F(PlacesTest, ASecondNameForTheFolderIsTheSameFolder) {
    const std::vector<ItemRecord> scan = {record("r1", target, "review")};
    // ~/work is a link to ~/proj; ~/me a link to the home itself.
    fs::create_directory_symlink(h + "/proj", h + "/work");
    fs::create_directory_symlink(h, h + "/me");
    EXPECT_EQ(judged(scan, row("x1", h + "/work/target")), Judged("safe", "review"));
    EXPECT_EQ(judged(scan, row("x1", h + "/me/proj/target")), Judged("safe", "review"));
    EXPECT_EQ(judged(scan, row("x1", "~/work/target")), Judged("safe", "review"));
    // The record named through the link, the row by the folder itself.
    EXPECT_EQ(judged({record("r1", h + "/work/target", "review")}, row("x1", target)),
              Judged("safe", "review"));
    // Spellings were already the same path as text.
    for (const std::string& spelled :
         std::vector<std::string>{h + "/proj//target", h + "/proj/./target", target + "/",
                                  h + "/proj/../proj/target", "~/proj/target"}) {
        EXPECT_EQ(judged(scan, row("x1", spelled)), Judged("review", "review")) << spelled;
    }
    // A sibling folder is another place.
    fs::create_directories(h + "/proj/other");
    EXPECT_EQ(judged(scan, row("x1", h + "/work/other")), Judged("safe", "safe"));
}

TEST_F(PlacesTest, WhatLiesInsideARowsFolderGoesWithIt) {
    fs::create_directories(target + "/out");
    fs::create_directory_symlink(h + "/proj", h + "/work");
    const std::vector<ItemRecord> scan = {record("x1", target, "safe"),
                                          record("r", target + "/out", "review")};
    EXPECT_EQ(judged(scan, row("x1", target)), Judged("review", "review"));
    EXPECT_EQ(judged(scan, row("x1", h + "/work/target")), Judged("safe", "review"));
    // The folder holding the row's folder holds the review item too; the item
    // inside is not the row's concern the other way round.
    EXPECT_EQ(judged({record("r", h + "/proj", "review")}, row("x1", target)),
              Judged("safe", "safe"));
    // "target2" only starts with the same letters.
    fs::create_directories(h + "/proj/target2");
    EXPECT_EQ(judged({record("r", h + "/proj/target2", "review")}, row("x1", target)),
              Judged("safe", "safe"));

    // One nobody may tick, at any depth inside, holds the row back.
    fs::create_directories(target + "/deep/keep");
    ItemRecord kept = record("k", h + "/work/target/deep/keep", "safe");
    kept.deletable = false;
    EXPECT_EQ(reason({record("x1", target, "safe"), kept}, row("x1", target)), "not as scanned");
    EXPECT_EQ(reason({record("x1", target, "safe"), record("i", target + "/deep", "info")},
                     row("x1", h + "/work/target")),
              "not as scanned");
    EXPECT_EQ(reason({record("x1", target, "safe")}, row("x1", h + "/work/target")), std::nullopt);
}

TEST_F(PlacesTest, ARecordGoneFromDiskIsJudgedByItsText) {
    // Nothing is there to stat: the text of its path still holds, at the same
    // folder and inside it.
    EXPECT_EQ(judged({record("r", h + "/gone/target", "review")}, row("x1", h + "/gone/target")),
              Judged("review", "review"));
    EXPECT_EQ(judged({record("r", target + "/gone", "review")}, row("x1", target)),
              Judged("review", "review"));
    // A link that leads nowhere is a record of its own, never what it named.
    fs::create_directory_symlink(h + "/nowhere", h + "/dangling");
    EXPECT_EQ(judged({record("r", h + "/dangling/target", "review")}, row("x1", target)),
              Judged("safe", "safe"));
}

TEST_F(PlacesTest, EachFolderIsLookedAtOnce) {
    // Two hundred records with a member each, in two folders: the folders are
    // resolved and looked at once each, not once per record.
    std::vector<ItemRecord> scan;
    for (int i = 0; i < 200; ++i) {
        const std::string folder = target + (i % 2 ? "/a/" : "/b/") + std::to_string(i);
        fs::create_directories(folder + "/m");
        ItemRecord r = record("i" + std::to_string(i), folder, "safe");
        r.members.push_back(record("m" + std::to_string(i), folder + "/m", "safe"));
        scan.push_back(r);
    }
    const AsScanned scanned(scan, h);
    ScannedPlaces places(scanned, mountpoints::readOwnTable);
    const fs::path top(target);
    const auto depth = static_cast<std::size_t>(std::distance(top.begin(), top.end()));
    // The 400 items and the folders above them, each once; the 202 folders
    // holding an item resolved once each.
    EXPECT_LE(places.lookups(), 400 + 2 + depth + 202);
    EXPECT_TRUE(places.atOrInside(target).listing.any);
}

// In a mount table of the test's own: ~/mnt2 is a bind mount of ~/proj, and
// "~/.cache/alphacache/b m" one of ~/proj/target (a space, which the mount
// table writes as an escape).
TEST(ScannedPlacesMounted, AFolderMountedElsewhereIsJudgedAsItsSource) {
    const auto mounted = virirado::testing::ownMounts();
    if (!mounted) {
        TempHome home;
        const fs::path h = home.path;
        fs::create_directories(h / "proj/target/out");
        fs::create_directories(h / "mnt2");
        fs::create_directories(h / ".cache/alphacache/b m");
        return virirado::testing::runWithOwnMounts(
            h, {virirado::testing::bindMount(h / "proj", h / "mnt2"),
                virirado::testing::bindMount(h / "proj/target", h / ".cache/alphacache/b m")});
    }
    const std::string h = mounted->string();
    const std::string target = h + "/proj/target";
    // Through the mount no link is there to resolve, but the folder's device
    // and inode are the same.
    EXPECT_EQ(judgedIn(h, {record("r1", target, "review")}, row("x1", h + "/mnt2/target")),
              Judged("safe", "review"));
    EXPECT_EQ(judgedIn(h, {record("r", target + "/out", "review")}, row("x1", h + "/mnt2/target")),
              Judged("safe", "review"));
    EXPECT_EQ(judgedIn(h, {record("r", target + "/out", "review")}, row("x1", h + "/mnt2")),
              Judged("safe", "review"));

    // A row whose folder holds the mount point holds what was mounted there: a
    // record at the mount's source, or inside it.
    const std::string cache = h + "/.cache/alphacache";
    const mountpoints::Table table = mountpoints::read(mountpoints::readOwnTable);
    const auto inside = mountpoints::atOrInside(table, cache);
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_EQ(inside[0]->point, cache + "/b m");
    for (const std::string& at : {target, target + "/out"}) {
        EXPECT_EQ(
            judgedIn(h, {record("x1", cache, "safe"), record("r", at, "review")}, row("x1", cache)),
            Judged("safe", "review"))
            << at;
    }
    EXPECT_EQ(judgedIn(h, {record("r", target, "review")}, row("x1", h + "/.cache")),
              Judged("safe", "review"));
    ItemRecord kept = record("k", target + "/out", "safe");
    kept.deletable = false;
    const AsScanned scanned({record("x1", cache, "safe"), kept}, h);
    ScannedPlaces places(scanned, mountpoints::readOwnTable);
    EXPECT_EQ(AsScanned::reason(row("x1", cache), scanned.judge(row("x1", cache), places)),
              "not as scanned");
    // A record beside the mount's folder asks nothing; one that holds it is
    // the record the folder belongs to.
    fs::create_directories(h + "/proj/other");
    EXPECT_EQ(judgedIn(h, {record("r", h + "/proj/other", "review")}, row("x1", cache)),
              Judged("safe", "safe"));
    EXPECT_EQ(judgedIn(h, {record("r", h + "/proj", "review")}, row("x1", cache)),
              Judged("safe", "review"));
}

namespace {

// The row's safety and why its place could not be checked, judged on disk
// against `records` in the home `h`.
std::pair<std::string, std::optional<std::string>> placedIn(const std::string& h,
                                                            const std::vector<ItemRecord>& records,
                                                            const PreviewRow& r) {
    const AsScanned scanned(records, h);
    ScannedPlaces places(scanned, mountpoints::readOwnTable);
    const AsScanned::Judgement judged = scanned.judge(r, places);
    return {AsScanned::tightened(r, judged).safety, judged.notChecked};
}

const std::optional<std::string> kChecked;

}  // namespace

// A review folder mounted where a path is longer than one call can name, or
// one whose own path is: the check looks by handles, so neither hides it. A
// mount just under the limit was judged right before and still is.
TEST(ScannedPlacesMounted, NoPathIsTooLongToJudge) {
    const auto deepRow = [](const std::string& h) { return h + "/.cache/deep"; };
    const auto deepPoint = [&](const std::string& h) { return deepPath(deepRow(h), 4400); };
    const auto nearPoint = [](const std::string& h) { return deepPath(h + "/.cache/near", 4090); };
    const auto deepRecord = [](const std::string& h) { return deepPath(h + "/proj", 4300); };
    const auto mounted = virirado::testing::ownMounts();
    if (!mounted) {
        TempHome home;
        const std::string h = home.path.string();
        fs::create_directories(h + "/proj/target");
        fs::create_directories(h + "/.cache/alphacache/bm");
        fs::create_directories(h + "/.cache/near");
        fs::create_directories(deepRow(h));
        for (const std::string& deep : {deepPoint(h), nearPoint(h)}) {
            virirado::testing::makeDeep(h + "/.cache", deep);
        }
        virirado::testing::makeDeep(h + "/proj", deepRecord(h));
        runWithOwnMounts(h, {bindMount(h + "/proj/target",
                                       virirado::testing::shortcut(deepRow(h), deepPoint(h))),
                             bindMount(h + "/proj/target", nearPoint(h)),
                             bindMount(virirado::testing::shortcut(h + "/proj", deepRecord(h)),
                                       h + "/.cache/alphacache/bm")});
        virirado::testing::removeDeep(h + "/.cache");
        virirado::testing::removeDeep(h + "/proj");
        return;
    }
    const std::string h = mounted->string();
    const ItemRecord review = record("r", h + "/proj/target", "review");
    EXPECT_GT(deepPoint(h).size(), 4096u);
    EXPECT_LT(nearPoint(h).size(), 4096u);
    EXPECT_EQ(placedIn(h, {record("x1", deepRow(h), "safe"), review}, row("x1", deepRow(h))),
              std::make_pair(std::string("review"), kChecked));
    const std::string near = h + "/.cache/near";
    EXPECT_EQ(placedIn(h, {record("y1", near, "safe"), review}, row("y1", near)),
              std::make_pair(std::string("review"), kChecked));
    const std::string cache = h + "/.cache/alphacache";
    EXPECT_EQ(placedIn(h, {record("x2", cache, "safe"), record("r2", deepRecord(h), "review")},
                       row("x2", cache)),
              std::make_pair(std::string("review"), kChecked));
}

// ~/proj/target/debug, inside the review item ~/proj/target, is bound into a
// safe row: the folder is part of the item that holds it.
TEST(ScannedPlacesMounted, AMountedFolderIsJudgedByTheRecordThatHoldsIt) {
    const auto mounted = virirado::testing::ownMounts();
    if (!mounted) {
        TempHome home;
        const fs::path h = home.path;
        fs::create_directories(h / "proj/target/debug");
        fs::create_directories(h / ".cache/alphacache/bm");
        return runWithOwnMounts(h,
                                {bindMount(h / "proj/target/debug", h / ".cache/alphacache/bm")});
    }
    const std::string h = mounted->string();
    const std::string cache = h + "/.cache/alphacache";
    const ItemRecord x1 = record("x1", cache, "safe");
    EXPECT_EQ(judgedIn(h, {x1, record("r", h + "/proj/target", "review")}, row("x1", cache)),
              Judged("safe", "review"));
    EXPECT_EQ(judgedIn(h, {x1, record("r", h + "/proj", "review")}, row("x1", cache)),
              Judged("safe", "review"));
    // Its own record, a safe member of the review item, is the one it belongs to.
    EXPECT_EQ(judgedIn(h,
                       {x1, record("r", h + "/proj/target", "review"),
                        record("m", h + "/proj/target/debug", "safe")},
                       row("x1", cache)),
              Judged("safe", "safe"));
}

// ~/proj/target is bound into a safe row, and ~/proj at ~/mnt2; then a tmpfs
// is mounted over ~/proj/target itself: the record's path shows the tmpfs, and
// the review folder's old contents are reachable only through the row, or as
// ~/mnt2/target.
TEST(ScannedPlacesMounted, AnOvermountedReviewFolderIsFoundByTheMountTable) {
    const auto mounted = virirado::testing::ownMounts();
    if (!mounted) {
        TempHome home;
        const fs::path h = home.path;
        fs::create_directories(h / "proj/target/out");
        fs::create_directories(h / ".cache/alphacache/bm");
        fs::create_directories(h / "mnt2");
        return runWithOwnMounts(h, {bindMount(h / "proj/target", h / ".cache/alphacache/bm"),
                                    bindMount(h / "proj", h / "mnt2"),
                                    {"tmpfs", (h / "proj/target").string(), "tmpfs", 0, ""}});
    }
    const std::string h = mounted->string();
    const std::string cache = h + "/.cache/alphacache";
    ASSERT_FALSE(fs::exists(h + "/proj/target/out"));
    ASSERT_TRUE(fs::exists(cache + "/bm/out"));
    for (const std::string& at : {h + "/proj/target", h + "/proj/target/out"}) {
        EXPECT_EQ(
            judgedIn(h, {record("x1", cache, "safe"), record("r", at, "review")}, row("x1", cache)),
            Judged("safe", "review"))
            << at;
        EXPECT_EQ(judgedIn(h, {record("r", at, "review")}, row("x1", h + "/mnt2/target")),
                  Judged("safe", "review"))
            << at;
    }
}
