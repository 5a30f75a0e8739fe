// The words a clean report comes to: the banner and the sheet's results tell
// what the deletion log tells, a failure says why or that no reason was given,
// and a real clean the engine calls dry is said to be doubtful, never a dry run.
#include "CleanWords.hpp"

#include <gtest/gtest.h>

using namespace virirado;

namespace {

PreviewRow row(const std::string& id) {
    PreviewRow r;
    r.id = id;
    r.label = "Item " + id;
    r.path = "/home/ann/" + id;
    r.action = "rm";
    return r;
}

Json result(const std::string& id, bool deleted, bool ok) {
    return {{"id", id}, {"label", "Item " + id}, {"deleted", deleted}, {"ok", ok}};
}

// The report of one clean of rows `ids`, sent for real unless `dry`.
CleanLedger::Report reportOf(const std::vector<std::string>& ids, const Json& event,
                             bool dry = false) {
    CleanLedger ledger;
    std::vector<PreviewRow> rows;
    for (const std::string& id : ids)
        rows.push_back(row(id));
    ledger.sent(rows, dry);
    auto r = ledger.take(event);
    EXPECT_TRUE(r) << event.dump();
    return r.value_or(CleanLedger::Report{});
}

Json clean(const Json& results, std::optional<bool> dry = false) {
    Json e = {{"event", "clean"}, {"results", results}};
    if (dry) e["dry_run"] = *dry;
    return e;
}

}  // namespace

TEST(CleanWords, AFailureSaysItsReasonOrThatNoneWasGiven) {
    const std::string none = "Deleted 1, failed 1: Item b (no reason was given). See log.";
    Json failed = result("b", false, false);
    for (const Json& msg : {Json(), Json(""), Json(" \t"), Json(7)}) {
        Json b = failed;
        if (!msg.is_null()) b["msg"] = msg;
        const auto r = reportOf({"a", "b"}, clean({result("a", true, true), b}));
        EXPECT_EQ(cleanWords::banner(r, std::nullopt), none) << b.dump();
        const auto sheet = cleanWords::sheetResults(r, r.answered[0].clean);
        ASSERT_EQ(sheet.size(), 2u);
        EXPECT_FALSE(sheet[1].ok);
        EXPECT_EQ(sheet[1].message, "no reason was given") << b.dump();
    }
    failed["msg"] = "busy";
    const auto r = reportOf({"b"}, clean(Json::array({failed})));
    EXPECT_EQ(cleanWords::banner(r, std::string("No space left on device")),
              "Deleted 0, failed 1: Item b (busy). The deletion log could not be written: No "
              "space left on device.");
    EXPECT_EQ(cleanWords::sheetResults(r, r.answered[0].clean)[0].message, "busy");
}

TEST(CleanWords, ARealCleanCalledDryIsDoubtedAndNeverSaysNothingWasDeleted) {
    // The engine calls the clean dry, says its one row would go and leaves the
    // other out: the row failed and the other is not tried, as the log says.
    Json wouldGo = result("a", false, true);
    wouldGo["msg"] = "dry run";
    const auto r = reportOf({"a", "b"}, clean(Json::array({wouldGo}), true));
    const std::string doubt =
        "The engine's answer could not be trusted: it called a real clean a dry run.";
    EXPECT_EQ(cleanWords::doubt(r), doubt);
    EXPECT_EQ(cleanWords::banner(r, std::nullopt),
              doubt + " Deleted 0, failed 1: Item a (dry run). See log. 1 not tried.");
    const auto sheet = cleanWords::sheetResults(r, r.answered[0].clean);
    ASSERT_EQ(sheet.size(), 1u);
    EXPECT_FALSE(sheet[0].ok);
}

TEST(CleanWords, ACleanSentDryReadsAsADryRunWhateverItsReportSays) {
    Json wouldGo = result("a", false, true);
    wouldGo["msg"] = "dry run";
    for (const std::optional<bool> said : {std::optional<bool>(), std::optional<bool>(false)}) {
        const auto r = reportOf({"a", "b"}, clean({wouldGo, result("b", true, true)}, said), true);
        EXPECT_FALSE(cleanWords::doubt(r));
        // "deleted" in a dry run is no deletion: the row would go.
        EXPECT_EQ(cleanWords::banner(r, std::nullopt),
                  "Dry run. 2 items would go. Nothing was deleted.");
        EXPECT_EQ(r.taken[1].outcome, CleanLedger::Outcome::wouldGo);
        const auto sheet = cleanWords::sheetResults(r, r.answered[0].clean);
        ASSERT_EQ(sheet.size(), 2u);
        EXPECT_TRUE(sheet[0].ok);
        EXPECT_EQ(sheet[0].message, "dry run");
    }
}
