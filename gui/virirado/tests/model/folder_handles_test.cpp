// Places looked at by directory handles: a path of any length is resolved and
// looked at as the kernel would walk it, links and ".." included.
#include "FolderHandles.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "DeepFolders.hpp"
#include "client_fixture.hpp"

using namespace virirado;
using virirado::testing::TempHome;
namespace fs = std::filesystem;

namespace {

struct DeepTest : ::testing::Test {
    TempHome home;
    std::string h = home.path.string();
    std::string deep = virirado::testing::deepPath(h + "/a", 5000);

    void SetUp() override {
        fs::create_directories(h + "/a");
        virirado::testing::makeDeep(h + "/a", deep);
    }
    void TearDown() override { virirado::testing::removeDeep(h + "/a"); }
};

std::optional<std::string> resolved(folderhandles::Resolver& r, const std::string& path) {
    return r.folder(path).path;
}

int failure(folderhandles::Resolver& r, const std::string& path) {
    const auto& got = r.folder(path);
    return got.path ? 0 : got.error;
}

}  // namespace

TEST_F(DeepTest, AFolderDeeperThanOneCallIsLookedAtAndResolved) {
    struct stat st {};
    ASSERT_NE(::lstat(deep.c_str(), &st), 0);
    ASSERT_EQ(errno, ENAMETOOLONG);
    const folderhandles::Look look = folderhandles::lookAt(deep);
    ASSERT_TRUE(look.looked) << look.error;
    EXPECT_TRUE(look.looked->folder);
    folderhandles::Resolver resolver;
    EXPECT_EQ(resolved(resolver, deep), deep);
    // Reached through a link at the top.
    fs::create_directory_symlink(h + "/a", h + "/link");
    const std::string viaLink = h + "/link" + deep.substr(h.size() + 2);
    EXPECT_EQ(resolved(resolver, viaLink), deep);
    EXPECT_EQ(resolver.location(viaLink + "/x").path, deep + "/x");
    // What lies at the deep place is the folder itself, by device and inode.
    const folderhandles::Look same = folderhandles::lookAt(*resolver.folder(viaLink).path);
    ASSERT_TRUE(same.looked);
    EXPECT_EQ(same.looked->inode, look.looked->inode);
}

TEST_F(DeepTest, LinksAreFollowedAsTheKernelFollowsThem) {
    folderhandles::Resolver resolver;
    fs::create_directories(h + "/p/q");
    fs::create_directories(h + "/r");
    // A relative link whose ".." is taken from where the link leads.
    fs::create_directory_symlink("q/../../r", h + "/p/up");
    fs::create_directory_symlink(h + "/p/q", h + "/abs");
    EXPECT_EQ(resolved(resolver, h + "/p/up"), h + "/r");
    EXPECT_EQ(resolved(resolver, h + "/abs"), h + "/p/q");
    // Short paths resolve as the C library resolves them.
    for (const std::string& p : {h + "/p/up", h + "/abs", h + "/p/q"}) {
        char* real = ::realpath(p.c_str(), nullptr);
        EXPECT_EQ(resolved(resolver, p), std::string(real)) << p;
        std::free(real);
    }
    // A link is kept as the item's own name, never followed.
    EXPECT_EQ(resolver.location(h + "/abs").path, h + "/abs");
    const folderhandles::Look link = folderhandles::lookAt(h + "/abs");
    ASSERT_TRUE(link.looked);
    EXPECT_TRUE(link.looked->link);
}

TEST_F(DeepTest, WhatCannotBeResolvedSaysWhy) {
    folderhandles::Resolver resolver;
    std::ofstream(h + "/file") << "x";
    fs::create_directory_symlink("loop2", h + "/loop1");
    fs::create_directory_symlink("loop1", h + "/loop2");
    EXPECT_EQ(failure(resolver, h + "/missing/x"), ENOENT);
    EXPECT_EQ(failure(resolver, h + "/file/x"), ENOTDIR);
    EXPECT_EQ(failure(resolver, h + "/loop1/x"), ELOOP);
    EXPECT_EQ(failure(resolver, deep + "/missing/x"), ENOENT);
    EXPECT_EQ(folderhandles::lookAt(deep + "/missing").error, ENOENT);
    EXPECT_EQ(failure(resolver, "relative/x"), ENOENT);
    // A folder above that failed fails what lies below it, without a look.
    EXPECT_EQ(resolver.location(h + "/missing/x/y").error, ENOENT);
}
