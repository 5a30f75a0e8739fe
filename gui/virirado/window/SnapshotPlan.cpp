/*
 * Builds the snapshot run as an ordered list of actions and decides when that run may begin. The
 * plan always starts with a resize, then stages and captures each step. A scan run quits there. A
 * demo run goes on to the map, a staged scan and the scan with its tree set aside, and, unless
 * quick, the preview sheet, the window and each clean state, then finishes. snapshotGate reads the
 * engine state to say wait, run or fail, and snapshotFailureLine words the failure.
 */
#include "SnapshotPlan.hpp"

namespace virirado {

namespace {

using Kind = SnapshotAction::Kind;

// A picture in both appearances, light first.
void pair(std::vector<SnapshotAction>& plan, Kind kind, double wait, const std::string& stem) {
    // Four actions per call: each appearance with no wait, then its picture with `wait`. A stem of
    // "p-map-" gives "p-map-light.png", then "p-map-dark.png".
    for (bool dark : {false, true}) {
        plan.push_back({Kind::appearance, 0, {}, dark});
        plan.push_back({kind, wait, stem + (dark ? "dark" : "light") + ".png"});
    }
}

}  // namespace

SnapshotWaits SnapshotWaits::of(bool quick) {
    // The values fill the fields in declaration order: before, afterSetup, beforeStep, map,
    // scanning, confirm, cleanState. confirm and cleanState are 1.5 and 1.2 in both modes.
    if (quick) return {0.6, 0.2, 0.5, 0.5, 0.45, 1.5, 1.2};
    return {2.0, 0.4, 1.2, 1.0, 0.8, 1.5, 1.2};
}

std::vector<Snapshot::Step> snapshotSteps(bool quick, bool demo) {
    std::vector<Snapshot::Step> steps = demo ? Snapshot::demoSteps() : Snapshot::scanSteps();
    // A quick run keeps only the first two steps. A list of two or fewer is left as it is.
    if (quick && steps.size() > 2) steps.erase(steps.begin() + 2, steps.end());
    return steps;
}

std::vector<SnapshotAction> snapshotPlan(const std::string& prefix, bool quick, bool demo,
                                         const std::vector<std::string>& cleanStates) {
    const SnapshotWaits w = SnapshotWaits::of(quick);
    std::vector<SnapshotAction> plan;
    plan.push_back({Kind::resize, w.before});
    const auto steps = snapshotSteps(quick, demo);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // The step is passed by its index, so the window looks the step up itself. Its picture is
        // named prefix, "-", then the step's name.
        plan.push_back({Kind::appearance, 0, {}, steps[i].dark});
        plan.push_back({Kind::setupStep, 0, {}, false, i});
        plan.push_back({Kind::selectFirst, w.afterSetup});
        plan.push_back({Kind::capture, w.beforeStep, prefix + "-" + steps[i].name + ".png"});
    }
    if (!demo) {
        plan.push_back({Kind::quit});
        return plan;
    }
    plan.push_back({Kind::openMap});
    pair(plan, Kind::capture, w.map, prefix + "-map-");
    plan.push_back({Kind::fakeScan});
    pair(plan, Kind::capture, w.scanning, prefix + "-scanning-");
    // The hero pictures are taken with the tree set aside, and the tree comes back before anything
    // else is staged.
    plan.push_back({Kind::hideRoot});
    pair(plan, Kind::capture, w.scanning, prefix + "-scan-hero-");
    plan.push_back({Kind::restoreRoot});
    if (quick) {
        plan.push_back({Kind::quit});
        return plan;
    }
    plan.push_back({Kind::showPreview});
    // In each appearance the sheet waits `confirm` and is captured, then the window is captured
    // straight after with no wait.
    for (bool dark : {false, true}) {
        const std::string look = dark ? "dark" : "light";
        plan.push_back({Kind::appearance, 0, {}, dark});
        plan.push_back({Kind::captureSheet, w.confirm, prefix + "-confirm-" + look + ".png"});
        plan.push_back({Kind::captureWindow, 0, prefix + "-window-" + look + ".png"});
    }
    // A clean state is staged by its index and named by its name. {"done"} gives
    // prefix-done-light.png and prefix-done-dark.png.
    for (std::size_t i = 0; i < cleanStates.size(); ++i) {
        plan.push_back({Kind::cleanState, 0, {}, false, i});
        pair(plan, Kind::captureSheet, w.cleanState, prefix + "-" + cleanStates[i] + "-");
    }
    plan.push_back({Kind::finish});
    plan.push_back({Kind::quit});
    return plan;
}

SnapshotGate snapshotGate(const EngineState& state, bool demo, int64_t generationAtStart) {
    using Verdict = SnapshotGate::Verdict;
    // A demo run never fails: it waits until a tree is present and no scan runs.
    if (demo) return {state.root && !state.scanning ? Verdict::run : Verdict::wait, {}};
    if (state.scanning) return {Verdict::wait, {}};
    // An unchanged generation after the scan stopped means no result came. The banner gives the
    // reason when it is set and not empty.
    if (state.scanGeneration == generationAtStart) {
        const std::string why = state.banner && !state.banner->empty()
                                    ? *state.banner
                                    : std::string("The engine stopped.");
        return {Verdict::fail, "the scan ended without its result: " + why};
    }
    if (!state.root) return {Verdict::fail, "the scan's result holds nothing to show"};
    return {Verdict::run, {}};
}

std::string snapshotFailureLine(const std::string& reason) {
    return "snapshot failed: " + reason + "\n";
}

}  // namespace virirado
