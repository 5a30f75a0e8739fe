// The mount table is the system's text, read as untrusted and whole or not at
// all: a table that is cut, or not the kernel's, describes no mount, and says so.
#include <gtest/gtest.h>
#include <sys/sysmacros.h>

#include <algorithm>

#include "MountPoints.hpp"

using namespace virirado;
using mountpoints::Shown;

namespace {

const std::string kTable =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "30 22 8:1 /home/u/proj /home/u/a\\040b\\011c\\134d rw shared:2 master:1 - ext4 /dev/sda1 "
    "rw\n"
    "35 22 0:40 / /home/u/.cache/x\\0401 rw - tmpfs tmpfs rw\n";

std::vector<std::string> points(const mountpoints::Table& table) {
    std::vector<std::string> out;
    for (const auto& m : table.mounts)
        out.push_back(m.point);
    return out;
}

}  // namespace

TEST(MountTable, AWellFormedTableIsReadWithItsEscapesDecoded) {
    const mountpoints::Table table = mountpoints::parse(kTable);
    ASSERT_EQ(table.problem, std::nullopt);
    EXPECT_EQ(points(table),
              (std::vector<std::string>{"/", "/home/u/.cache/x 1", "/home/u/a b\tc\\d"}));
    const mountpoints::Mount& bound = table.mounts[2];
    EXPECT_EQ(bound.id, 30);
    EXPECT_EQ(bound.parent, 22);
    EXPECT_EQ(bound.device, makedev(8, 1));
    EXPECT_EQ(bound.root, "/home/u/proj");
    // A root that names no folder (a namespace's file) is a line like any other.
    const std::string netns =
        kTable + "40 22 0:4 net:[4026531840] /run/netns/a rw - nsfs nsfs rw\n";
    EXPECT_EQ(mountpoints::parse(netns).mounts.size(), 4u);
}

TEST(MountTable, ATableCutOrNotTheKernelsDescribesNoMount) {
    const std::string unreadable(mountpoints::kUnreadable);
    const auto refused = [&](const std::string& text) {
        const mountpoints::Table table = mountpoints::parse(text);
        return table.problem == unreadable && table.mounts.empty();
    };
    EXPECT_FALSE(refused(kTable));
    for (const std::string& line : std::vector<std::string>{
             "31 22 8:1 / /home/u/bad\\04 rw - ext4 /dev/sda1 rw",
             "32 22 8:1 / /home/u/nul\\000x rw - ext4 /dev/sda1 rw",
             "33 22 8:1 / relative rw - ext4 /dev/sda1 rw", "34 22 8:1 / /home/u/short rw - ext4",
             "36 22 8:1 / /home/u/nodash rw ext4 /dev/sda1 rw",
             "37 22 8 / /home/u/dev rw - ext4 a b", "x 22 8:1 / /home/u/id rw - ext4 /dev/sda1 rw",
             "38 22 8:1 /  /home/u/two-spaces rw - ext4 /dev/sda1 rw", "",
             std::string("39 22 8:1 / /home/u/n\0ul rw - ext4 /dev/sda1 rw", 47)}) {
        EXPECT_TRUE(refused(kTable + line + "\n")) << line;
    }
    // Cut in a line, cut to nothing, or cut between lines so that a mount's
    // parent or the root is missing.
    EXPECT_TRUE(refused(kTable.substr(0, kTable.size() - 10)));
    EXPECT_TRUE(refused(kTable.substr(0, kTable.size() - 1)));
    EXPECT_TRUE(refused(""));
    EXPECT_TRUE(refused(kTable.substr(kTable.find('\n') + 1)));
    EXPECT_TRUE(refused(kTable + "41 99 8:1 / /home/u/orphan rw - ext4 /dev/sda1 rw\n"));
    EXPECT_TRUE(refused(kTable + "30 22 8:1 / /home/u/again rw - ext4 /dev/sda1 rw\n"));
    // A reader that gives nothing: the table could not be read.
    EXPECT_EQ(mountpoints::read([] { return std::nullopt; }).problem, unreadable);
    EXPECT_EQ(mountpoints::read({}).problem, unreadable);
    EXPECT_EQ(mountpoints::read([] { return kTable; }).problem, std::nullopt);
}

TEST(MountTable, MountsAtOrInsideAFolder) {
    const mountpoints::Table table = mountpoints::parse(
        "1 0 8:1 / / rw - ext4 a rw\n"
        "2 1 8:1 / /home/u rw - ext4 a rw\n"
        "3 1 0:40 / /home/u/.cache/x\\0401 rw - tmpfs t rw\n"
        "4 2 8:1 / /home/u/a rw - ext4 a rw\n"
        "5 4 8:1 / /home/u/a/b rw - ext4 a rw\n"
        "6 1 8:1 / /home/u2 rw - ext4 a rw\n"
        "7 1 8:1 / /home/u\\040x rw - ext4 a rw\n"
        "8 4 0:41 / /home/u/a rw - tmpfs t rw\n");
    ASSERT_EQ(table.problem, std::nullopt);
    const auto at = [&](const std::string& real) {
        std::vector<int> ids;
        for (const mountpoints::Mount* m : mountpoints::atOrInside(table, real))
            ids.push_back(m->id);
        return ids;
    };
    // The folder's own mounts (stacked ones in the table's order), then those
    // below it; never a sibling that only starts with the same letters.
    EXPECT_EQ(at("/home/u"), (std::vector<int>{2, 3, 4, 8, 5}));
    EXPECT_EQ(at("/home/u/a"), (std::vector<int>{4, 8, 5}));
    EXPECT_EQ(at("/home/u/a/b/c"), std::vector<int>{});
    EXPECT_EQ(at("/").size(), 8u);
}

TEST(MountTable, WhereElseAMountsFolderIsShown) {
    // ~/mnt2 shows ~/proj, and bm shows ~/proj/target/debug; /srv/x shows a
    // folder inside that one. The tmpfs is another file system.
    const mountpoints::Table table = mountpoints::parse(
        "1 0 8:1 / / rw - ext4 a rw\n"
        "2 1 8:1 /home/u/proj /home/u/mnt2 rw - ext4 a rw\n"
        "3 1 8:1 /home/u/proj/target/debug /home/u/.cache/a/bm rw - ext4 a rw\n"
        "4 1 8:1 /home/u/proj/target/debug/x /srv/x rw - ext4 a rw\n"
        "5 1 0:40 /home/u/proj/target/debug /home/u/t rw - tmpfs t rw\n"
        "6 1 8:1 /home/u/proj/target/debugger /home/u/d rw - ext4 a rw\n");
    ASSERT_EQ(table.problem, std::nullopt);
    const auto mount = [&](int id) {
        return *std::find_if(table.mounts.begin(), table.mounts.end(),
                             [id](const mountpoints::Mount& m) { return m.id == id; });
    };
    // Through the root mount and ~/mnt2 the folder itself; through /srv/x a
    // part of it; "debugger" only starts with the same letters.
    EXPECT_EQ(mountpoints::shownElsewhere(table, mount(3)),
              (std::vector<Shown>{{"/home/u/proj/target/debug", true},
                                  {"/home/u/mnt2/target/debug", true},
                                  {"/srv/x", false}}));
    // The mounts above a path, and the place it is in each file system: what
    // it was before the mount at ~/mnt2, and in the bind.
    std::vector<std::pair<int, std::string>> above;
    for (const auto& [m, root] : mountpoints::above(table, "/home/u/mnt2/target"))
        above.emplace_back(m->id, root);
    EXPECT_EQ(above, (std::vector<std::pair<int, std::string>>{{2, "/home/u/proj/target"},
                                                               {1, "/home/u/mnt2/target"}}));
    EXPECT_EQ(mountpoints::above(table, "/home/u/mnt2").size(), 1u);
    EXPECT_EQ(mountpoints::shownElsewhere(table, mount(2)),
              (std::vector<Shown>{{"/home/u/proj", true},
                                  {"/home/u/.cache/a/bm", false},
                                  {"/home/u/d", false},
                                  {"/srv/x", false}}));
}
