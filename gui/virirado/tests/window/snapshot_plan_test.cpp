/*
 * Checks that snapshotPlan turns a path prefix, a quick flag, a demo flag and a list of state
 * names into an ordered list of actions. It also checks that snapshotGate reads the engine state
 * and decides whether a batch run waits, runs or fails. The two helpers reduce a plan to the paths
 * of its three capture kinds, in plan order, and to the sum of every action's wait. Each test
 * builds its own plan or state, so no test depends on another.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "SnapshotPlan.hpp"

namespace virirado {
namespace {

using Kind = SnapshotAction::Kind;

// The paths stay in plan order, so comparing against an expected list checks the order of the
// pictures as well as the names.
std::vector<std::string> pictures(const std::vector<SnapshotAction>& plan) {
    std::vector<std::string> out;
    for (const SnapshotAction& a : plan) {
        if (a.kind == Kind::capture || a.kind == Kind::captureSheet ||
            a.kind == Kind::captureWindow) {
            out.push_back(a.path);
        }
    }
    return out;
}

// Sums the wait of every action from 0.0, including actions that take no picture. The waits are
// doubles, so the tests compare the total with EXPECT_NEAR.
double totalWait(const std::vector<SnapshotAction>& plan) {
    return std::accumulate(plan.begin(), plan.end(), 0.0,
                           [](double s, const SnapshotAction& a) { return s + a.wait; });
}

// In a demo run each state name adds one light and one dark picture. Passing no states therefore
// takes the demo from twenty pictures down to fourteen.
const std::vector<std::string> kStates{"checking", "progress", "result"};

TEST(SnapshotPlan, DemoRunTakesTwentyPicturesInOrder) {
    const auto plan = snapshotPlan("/o/p", false, true, kStates);
    const std::vector<std::string> expected{
        "/o/p-light.png",          "/o/p-dark.png",           "/o/p-types-light.png",
        "/o/p-types-dark.png",     "/o/p-map-light.png",      "/o/p-map-dark.png",
        "/o/p-scanning-light.png", "/o/p-scanning-dark.png",  "/o/p-scan-hero-light.png",
        "/o/p-scan-hero-dark.png", "/o/p-confirm-light.png",  "/o/p-window-light.png",
        "/o/p-confirm-dark.png",   "/o/p-window-dark.png",    "/o/p-checking-light.png",
        "/o/p-checking-dark.png",  "/o/p-progress-light.png", "/o/p-progress-dark.png",
        "/o/p-result-light.png",   "/o/p-result-dark.png"};
    EXPECT_EQ(pictures(plan), expected);
    EXPECT_EQ(plan.back().kind, Kind::quit);
    // In a full demo, finish comes just before the closing quit. In the quick demo, restoreRoot
    // takes that place instead.
    EXPECT_EQ(plan[plan.size() - 2].kind, Kind::finish);
    EXPECT_NEAR(totalWait(plan), 23.8, 1e-9);
}

TEST(SnapshotPlan, QuickDemoStopsAfterTheScanHero) {
    const auto plan = snapshotPlan("p", true, true, kStates);
    const auto shots = pictures(plan);
    ASSERT_EQ(shots.size(), 8u);
    EXPECT_EQ(shots.front(), "p-light.png");
    EXPECT_EQ(shots.back(), "p-scan-hero-dark.png");
    EXPECT_EQ(plan.back().kind, Kind::quit);
    EXPECT_TRUE(std::none_of(plan.begin(), plan.end(),
                             [](const SnapshotAction& a) { return a.kind == Kind::showPreview; }));
    // The root comes back before the run ends, so the window is left whole.
    EXPECT_EQ(plan[plan.size() - 2].kind, Kind::restoreRoot);
    EXPECT_NEAR(totalWait(plan), 4.8, 1e-9);
}

TEST(SnapshotPlan, ScanRunTakesItsStepsAndQuits) {
    const auto normal = pictures(snapshotPlan("s", false, false, kStates));
    EXPECT_EQ(normal, (std::vector<std::string>{"s-everything.png", "s-biggest.png",
                                                "s-developer.png", "s-search-size-kind.png",
                                                "s-search-name.png", "s-everything-dark.png"}));
    EXPECT_EQ(pictures(snapshotPlan("s", true, false, kStates)).size(), 2u);
}

TEST(SnapshotPlan, NoCleanStatesStillClearsAndQuits) {
    const auto plan = snapshotPlan("p", false, true, {});
    EXPECT_EQ(pictures(plan).size(), 14u);
    EXPECT_EQ(plan[plan.size() - 2].kind, Kind::finish);
}

TEST(SnapshotPlan, EachStepPicturesItsOwnAppearance) {
    const auto plan = snapshotPlan("p", false, true, kStates);
    // This starts false, so any picture taken before the first appearance action must have a light
    // name. After that, the most recent appearance action decides whether each picture's name
    // should contain dark.
    bool dark = false;
    for (const SnapshotAction& a : plan) {
        if (a.kind == Kind::appearance) dark = a.dark;
        if (a.kind != Kind::capture && a.kind != Kind::captureSheet &&
            a.kind != Kind::captureWindow) {
            continue;
        }
        const bool namedDark = a.path.find("dark") != std::string::npos;
        EXPECT_EQ(dark, namedDark) << a.path;
    }
}

// A batch run with a scan at launch begins only with the scan's result, and a
// scan that stopped without one ends it at once, saying why.
TEST(SnapshotGate, ScanAtLaunchRunsOnItsResultAndEndsWithoutOne) {
    using Verdict = SnapshotGate::Verdict;
    EngineState s;
    s.scanGeneration = 4;
    s.scanning = true;
    // While scanning, with scanGeneration equal to the expected generation 4, the gate keeps
    // waiting.
    EXPECT_EQ(snapshotGate(s, false, 4).verdict, Verdict::wait);

    // Items came, then the engine ended: half a scan is never pictured.
    s.scanning = false;
    s.root = TreeNode{};
    s.banner = "The engine stopped (status 3).";
    EXPECT_EQ(snapshotGate(s, false, 4),
              (SnapshotGate{Verdict::fail,
                            "the scan ended without its result: The engine stopped (status 3)."}));
    // Stopped with nothing said, the reason is still there.
    s.root.reset();
    s.banner.reset();
    EXPECT_EQ(snapshotGate(s, false, 4).reason,
              "the scan ended without its result: The engine stopped.");

    // A newer generation with no root still fails. Once a root is set, the gate runs and gives an
    // empty reason.
    s.scanGeneration = 5;
    EXPECT_EQ(snapshotGate(s, false, 4).verdict, Verdict::fail);
    s.root = TreeNode{};
    EXPECT_EQ(snapshotGate(s, false, 4), (SnapshotGate{Verdict::run, {}}));
}

TEST(SnapshotGate, DemoRunsOnceItsDataIsLoaded) {
    using Verdict = SnapshotGate::Verdict;
    EngineState s;
    // In a demo the expected generation passed is 0, and only the presence of a root moves the
    // gate from waiting to running.
    EXPECT_EQ(snapshotGate(s, true, 0).verdict, Verdict::wait);
    s.root = TreeNode{};
    EXPECT_EQ(snapshotGate(s, true, 0).verdict, Verdict::run);
}

}  // namespace
}  // namespace virirado
