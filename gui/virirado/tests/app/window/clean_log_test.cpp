// The deletion log and the sheet against an engine whose reports are partial,
// late, or wrong about paths and flags: every row sent gets one line, as its
// report said, and the sheet counts only what was sent.
#include <gtest/gtest.h>

#include <QTest>

#include "ClampedLabel.hpp"
#include "CleanProgressView.hpp"
#include "ConfirmSheet.hpp"
#include "EngineMarker.hpp"
#include "HostileWindow.hpp"
#include "Settled.hpp"

namespace virirado {
namespace {

using testing::kHangMs;

namespace fs = std::filesystem;
using namespace testing::hostile;

fs::path cacheItem(const fs::path& home, const std::string& id) {
    return home / ".cache" / id;
}

// Cache folders "a", "b", ... in the home and the scan that lists them, with
// `ticked` ticked; `then` follows the scan.
std::string scanOf(const fs::path& home, const std::vector<std::string>& ids,
                   const std::string& ticked, const std::string& then) {
    std::string script = volume("1000000000", "100000000000") + "on scan\n";
    for (const std::string& id : ids) {
        fs::create_directories(cacheItem(home, id));
        std::ofstream(cacheItem(home, id) / "data") << std::string(4096, 'x');
        script += "say {\"event\":\"item\",\"item\":{\"id\":\"" + id + "\",\"label\":\"item " + id +
                  "\",\"category\":\"caches\",\"path\":\"" + cacheItem(home, id).string() +
                  "\",\"size\":4096,\"realistic_size\":4096,\"safety\":\"safe\",\"action\":"
                  "\"rm\"}}\n";
    }
    return script + "say {\"event\":\"done\",\"free_bytes\":1000000000,\"total_bytes\":" +
           "100000000000,\"ticked\":[" + ticked + "]}\n" + then;
}

// A "clean" event reporting the rows deleted; `fields` come first.
std::string reportOf(const fs::path& home, const std::vector<std::string>& ids,
                     const std::string& fields = "\"dry_run\":false,",
                     const std::string& path = "") {
    std::string results;
    for (const std::string& id : ids) {
        if (!results.empty()) results += ",";
        results += "{\"id\":\"" + id + "\",\"label\":\"item " + id + "\",\"path\":\"" +
                   (path.empty() ? cacheItem(home, id).string() : path) +
                   "\",\"realistic_size\":4096,\"deleted\":true,\"ok\":true}";
    }
    return "say {\"event\":\"clean\"," + fields + "\"clean_count\":" + std::to_string(ids.size()) +
           ",\"results\":[" + results + "]}\n";
}

// Item x1's file and its member's folder, made in the home, go out under one
// id; the engine removes the folder and reports `results` (made by
// `sharedIdResult`).
std::string sharedIdScript(const fs::path& file, const fs::path& folder,
                           const std::string& results) {
    fs::create_directories(folder);
    std::ofstream(folder / "data") << std::string(4096, 'x');
    std::ofstream(file) << std::string(4096, 'x');
    const auto entry = [](const std::string& id, const fs::path& path) {
        return "{\"id\":\"" + id + "\",\"label\":\"x1\",\"category\":\"caches\",\"path\":\"" +
               path.string() +
               "\",\"size\":4096,\"realistic_size\":4096,\"safety\":\"safe\",\"action\":\"rm\"";
    };
    return volume("1000000000", "100000000000") + "on scan\nsay {\"event\":\"done\",\"items\":[" +
           entry("x1", file) + ",\"members\":[" + entry("x1/m", folder) +
           "}]}],\"ticked\":[\"x1\"],\"free_bytes\":1000000000,\"total_bytes\":100000000000}"
           "\n" +
           "on preview\nsay {\"event\":\"preview\",\"confirm_token\":\"tok\",\"items\":[" +
           entry("x1", file) + "}," + entry("x1", folder) + "}]}\non clean\nremove " +
           folder.string() + "\nsay {\"event\":\"clean\",\"dry_run\":false,\"results\":[" +
           results + "]}\n";
}

// A result for x1 at `path`, deleted or failed with "busy".
std::string sharedIdResult(const std::string& path, bool deleted) {
    return "{\"id\":\"x1\",\"label\":\"x1\",\"path\":\"" + path +
           "\",\"realistic_size\":4096,\"deleted\":" + (deleted ? "true" : "false") +
           ",\"ok\":" + (deleted ? "true" : "false,\"msg\":\"busy\"") + "}";
}

std::string logLine(const std::string& status, const fs::path& path) {
    return "\t" + status + "\t4096\t" + path.string() + "\t";
}
std::string unknownLine(const fs::path& path) {
    return "\tunknown\t4096\trm\t" + path.string() + "\n";
}

QString headline(ConfirmSheet* sheet) {
    return sheet->progressView()->findChild<ClampedLabel*>("headline")->text();
}

// "Clean the tank", confirmed on the sheet; waits for the run to finish.
ConfirmSheet* cleanTheTank(HostileWindow& w) {
    w.content->model().requestPreview();
    ConfirmSheet* sheet = confirmShownPreview(w);
    if (sheet == nullptr || !finished(w)) {
        std::string sent;
        for (const std::string& line : w.sent())
            sent += line + "\n";
        ADD_FAILURE() << "no finished run: " << w.state().banner.value_or("no banner") << "; sheet "
                      << (sheet != nullptr) << "; run " << w.state().cleanProgress.has_value()
                      << "; sent:\n"
                      << sent;
        return nullptr;
    }
    w.refresh();
    return sheet;
}

TEST(CleanLog, ARowTheReportLeavesOutIsLoggedAsUnknown) {
    HostileWindow w([](const fs::path& home) {
        return scanOf(home, {"a", "b"}, "\"a\",\"b\"",
                      "on preview\n" + previewOf(home, "tok", {"a", "b"}) + "on clean\n" +
                          reportOf(home, {"a"}));
    });
    ASSERT_TRUE(w.scan());
    ASSERT_NE(cleanTheTank(w), nullptr);
    const std::string log = deletionLogs(w.home);
    EXPECT_NE(log.find(logLine("deleted", cacheItem(w.home, "a"))), std::string::npos) << log;
    EXPECT_NE(log.find(unknownLine(cacheItem(w.home, "b"))), std::string::npos) << log;
    EXPECT_EQ(w.deletionLogLines(), 2) << log;
    EXPECT_EQ(w.state().banner, "Deleted 1 items. Log: ~/Library/Logs/Virirado/ 1 not tried.");
}

TEST(CleanLog, ALateReportAfterASecondCleanIsTakenForItsOwnRows) {
    // The first clean errs; the engine then ticks b alone; the second clean
    // goes out, and both reports follow, the first clean's first.
    HostileWindow w([](const fs::path& home) {
        return scanOf(home, {"a", "b"}, "\"a\"",
                      "on preview\n" + previewOf(home, "tok1", {"a"}) + "on clean\n" +
                          "say {\"event\":\"error\",\"cmd\":\"clean\",\"message\":\"Disk "
                          "hiccup.\"}\nsay {\"event\":\"selection\",\"ticked\":[\"b\"]}\n"
                          "on preview\n" +
                          previewOf(home, "tok2", {"b"}) + "on clean\n" + reportOf(home, {"a"}) +
                          "sleep 200\n" + reportOf(home, {"b"}));
    });
    ASSERT_TRUE(w.scan());
    w.content->model().requestPreview();
    ConfirmSheet* first = confirmShownPreview(w);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(finished(w));
    ASSERT_EQ(w.state().cleanProgress->error, "Disk hiccup.");
    ASSERT_TRUE(w.waitFor([&] { return w.client().ticked() == std::set<std::string>{"b"}; }));
    // Done, then "Clean the tank" again: no restart is needed to clean again.
    w.refresh();
    QTest::keyClick(first, Qt::Key_Return);
    ASSERT_TRUE(w.waitFor(
        [&] { return !w.state().cleanProgress && w.content->sheets().current() == nullptr; },
        kHangMs));
    ConfirmSheet* second = cleanTheTank(w);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(w.waitFor([&] { return w.deletionLogLines() == 2; }, kHangMs))
        << deletionLogs(w.home);
    w.refresh();
    const std::string log = deletionLogs(w.home);
    EXPECT_NE(log.find(logLine("deleted", cacheItem(w.home, "a"))), std::string::npos) << log;
    EXPECT_NE(log.find(logLine("deleted", cacheItem(w.home, "b"))), std::string::npos) << log;
    EXPECT_EQ(w.state().banner, "Deleted 1 items. Log: ~/Library/Logs/Virirado/");
    EXPECT_EQ(headline(w.confirmSheet()), "Freed 4.1 KB \u00B7 1 deleted \u00B7 0 failed");
    EXPECT_EQ(w.row("a"), nullptr);
    EXPECT_EQ(w.row("b"), nullptr);
}

TEST(CleanLog, AnEmptyLateReportEndsTheFirstCleanNotTheOneOnTheSheet) {
    // The first clean errs; its report comes after the second clean went out,
    // with no results at all, and the second clean's report follows.
    HostileWindow w([](const fs::path& home) {
        return scanOf(home, {"a", "b"}, "\"a\"",
                      "on preview\n" + previewOf(home, "tok1", {"a"}) + "on clean\n" +
                          "say {\"event\":\"error\",\"cmd\":\"clean\",\"message\":\"Disk "
                          "hiccup.\"}\nsay {\"event\":\"selection\",\"ticked\":[\"b\"]}\n"
                          "on preview\n" +
                          previewOf(home, "tok2", {"b"}) + "on clean\n" +
                          "say {\"event\":\"clean\",\"dry_run\":false,\"clean_count\":0,"
                          "\"results\":[]}\n" +
                          reportOf(home, {"b"}));
    });
    ASSERT_TRUE(w.scan());
    w.content->model().requestPreview();
    ConfirmSheet* first = confirmShownPreview(w);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(finished(w));
    ASSERT_TRUE(w.waitFor([&] { return w.client().ticked() == std::set<std::string>{"b"}; }));
    w.refresh();
    QTest::keyClick(first, Qt::Key_Return);
    ASSERT_TRUE(w.waitFor(
        [&] { return !w.state().cleanProgress && w.content->sheets().current() == nullptr; },
        kHangMs));
    ConfirmSheet* second = cleanTheTank(w);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(w.waitFor([&] { return w.deletionLogLines() == 2; }, kHangMs))
        << deletionLogs(w.home);
    w.refresh();
    const std::string log = deletionLogs(w.home);
    EXPECT_NE(log.find(unknownLine(cacheItem(w.home, "a"))), std::string::npos) << log;
    EXPECT_NE(log.find(logLine("deleted", cacheItem(w.home, "b"))), std::string::npos) << log;
    EXPECT_EQ(w.state().banner, "Deleted 1 items. Log: ~/Library/Logs/Virirado/");
    EXPECT_EQ(headline(second), "Freed 4.1 KB \u00B7 1 deleted \u00B7 0 failed");
    EXPECT_EQ(w.state().cleanProgress->notTried, 0);
    EXPECT_EQ(w.row("b"), nullptr);
    EXPECT_NE(w.row("a"), nullptr);
}

// The engine calls a real clean a dry run.
const std::string kDoubt =
    "The engine's answer could not be trusted: it called a real clean a dry run.";

TEST(CleanLog, ARealCleanReportedDryThatDeletedIsLoggedAndSaysSo) {
    HostileWindow w([](const fs::path& home) {
        return scanOf(home, {"a"}, "\"a\"",
                      "on preview\n" + previewOf(home, "tok", {"a"}) + "on clean\n" +
                          reportOf(home, {"a"}, "\"dry_run\":true,"));
    });
    ASSERT_TRUE(w.scan());
    ConfirmSheet* sheet = cleanTheTank(w);
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(w.waitFor([&] { return w.deletionLogLines() == 1; }, kHangMs));
    w.refresh();
    const std::string log = deletionLogs(w.home);
    EXPECT_NE(log.find(logLine("deleted", cacheItem(w.home, "a"))), std::string::npos) << log;
    EXPECT_EQ(w.state().banner, kDoubt + " Deleted 1 items. Log: ~/Library/Logs/Virirado/");
    const QString banner = w.window->findChild<ClampedLabel*>("bannerText")->text();
    EXPECT_TRUE(banner.contains("Deleted 1 items")) << banner.toStdString();
    EXPECT_FALSE(banner.contains("Nothing was deleted")) << banner.toStdString();
    EXPECT_EQ(headline(sheet), "Freed 4.1 KB \u00B7 1 deleted \u00B7 0 failed");
    EXPECT_EQ(w.row("a"), nullptr);
}

TEST(CleanLog, ARealCleanCalledDryReadsOneWayAndSaysTheAnswerIsDoubtful) {
    // The engine calls the real clean a dry run, says a would go and leaves b
    // out. The log says a failed and b unknown; the sheet and the banner say
    // the same, and that the answer could not be trusted: b may be gone.
    HostileWindow w([](const fs::path& home) {
        return scanOf(home, {"a", "b"}, "\"a\",\"b\"",
                      "on preview\n" + previewOf(home, "tok", {"a", "b"}) + "on clean\n" +
                          "say {\"event\":\"clean\",\"dry_run\":true,\"clean_count\":1,"
                          "\"results\":[{\"id\":\"a\",\"label\":\"item a\",\"path\":\"" +
                          cacheItem(home, "a").string() +
                          "\",\"realistic_size\":4096,\"deleted\":false,\"ok\":true,"
                          "\"msg\":\"dry run\"}]}\n");
    });
    ASSERT_TRUE(w.scan());
    ConfirmSheet* sheet = cleanTheTank(w);
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(w.waitFor([&] { return w.deletionLogLines() == 2; }, kHangMs));
    w.refresh();
    const std::string log = deletionLogs(w.home);
    EXPECT_NE(log.find(logLine("failed", cacheItem(w.home, "a")) + "dry run\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find(unknownLine(cacheItem(w.home, "b"))), std::string::npos) << log;
    const std::string banner =
        w.window->findChild<ClampedLabel*>("bannerText")->text().toStdString();
    EXPECT_EQ(banner, kDoubt + " Deleted 0, failed 1: item a (dry run). See log. 1 not tried.");
    const auto text = [&](const char* name) {
        return sheet->progressView()->findChild<ClampedLabel*>(name)->text().toStdString();
    };
    EXPECT_EQ(text("progressTitle"), "Done");
    EXPECT_EQ(text("headline"), "Freed 0 B \u00B7 0 deleted \u00B7 1 failed");
    EXPECT_EQ(text("error"), kDoubt);
    EXPECT_EQ(text("notTried"), "1 not tried");
    EXPECT_NE(w.row("a"), nullptr);
    EXPECT_NE(w.row("b"), nullptr);
}

TEST(CleanLog, AReportNamingOneRowTwiceInOtherSpellingsLeavesItsSiblingUnknown) {
    // Item x1's file and its member's folder go out under one id. The engine
    // removes the folder and names it twice, spelled otherwise each time
    // (failed, then deleted), and the file not at all.
    fs::path file, folder;
    HostileWindow w([&](const fs::path& home) {
        file = home / ".cache" / "x1.bin";
        folder = home / ".cache" / "x1m";
        return sharedIdScript(file, folder,
                              sharedIdResult(folder.string() + "/", false) + "," +
                                  sharedIdResult("/" + folder.string(), true));
    });
    ASSERT_TRUE(w.scan());
    ASSERT_NE(cleanTheTank(w), nullptr);
    ASSERT_FALSE(fs::exists(folder));
    ASSERT_TRUE(fs::exists(file));
    const std::string log = deletionLogs(w.home);
    EXPECT_NE(log.find(logLine("deleted", folder)), std::string::npos) << log;
    EXPECT_NE(log.find(unknownLine(file)), std::string::npos) << log;
    EXPECT_EQ(w.deletionLogLines(), 2) << log;
    EXPECT_EQ(w.state().banner, "Deleted 1 items. Log: ~/Library/Logs/Virirado/ 1 not tried.");
    // Its file is still there, so the item stays listed.
    EXPECT_NE(w.row("x1"), nullptr);
}

TEST(CleanLog, AReportSentTwiceLeavesTheNextCleanToItsOwnReport) {
    // Item a is cleaned; the next scan lists a again, elsewhere, under the same
    // id. While its clean is out the engine sends the first report again, then
    // the second clean's own: a failed there.
    fs::path moved;
    HostileWindow w([&](const fs::path& home) {
        moved = home / ".cache" / "a-again";
        fs::create_directories(moved);
        std::ofstream(moved / "data") << std::string(4096, 'x');
        const std::string again =
            "on scan\nsay {\"event\":\"item\",\"item\":{\"id\":\"a\",\"label\":\"item a\","
            "\"category\":\"caches\",\"path\":\"" +
            moved.string() +
            "\",\"size\":4096,\"realistic_size\":4096,\"safety\":\"safe\",\"action\":"
            "\"rm\"}}\nsay {\"event\":\"done\",\"free_bytes\":1000000000,\"total_bytes\":"
            "100000000000,\"ticked\":[\"a\"]}\n";
        const std::string failedThere =
            "say {\"event\":\"clean\",\"dry_run\":false,\"results\":[{\"id\":\"a\","
            "\"label\":\"item a\",\"path\":\"" +
            moved.string() +
            "\",\"realistic_size\":4096,\"deleted\":false,\"ok\":false,\"msg\":\"busy\"}]}\n";
        return scanOf(home, {"a"}, "\"a\"",
                      "on preview\n" + previewOf(home, "tok1", {"a"}) + "on clean\n" +
                          reportOf(home, {"a"}) + again +
                          "on preview\nsay {\"event\":\"preview\",\"confirm_token\":\"tok2\","
                          "\"items\":[{\"id\":\"a\",\"label\":\"item a\",\"path\":\"" +
                          moved.string() +
                          "\",\"realistic_size\":4096,\"action\":\"rm\",\"safety\":\"safe\"}]}\n"
                          "on clean\n" +
                          reportOf(home, {"a"}) + failedThere + markerLine("reported"));
    });
    ASSERT_TRUE(w.scan());
    ConfirmSheet* first = cleanTheTank(w);
    ASSERT_NE(first, nullptr);
    // Done reads the list again: a is listed where it lies now.
    w.refresh();
    QTest::keyClick(first, Qt::Key_Return);
    ASSERT_TRUE(w.waitFor(
        [&] { return !w.state().cleanProgress && w.content->sheets().current() == nullptr; },
        kHangMs));
    ASSERT_TRUE(w.waitFor([&] { return !w.state().scanning && w.row("a") != nullptr; }, kHangMs));
    ConfirmSheet* second = cleanTheTank(w);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(markerTaken(w, "reported"));
    w.refresh();
    const std::string log = deletionLogs(w.home);
    EXPECT_NE(log.find(logLine("deleted", cacheItem(w.home, "a"))), std::string::npos) << log;
    EXPECT_NE(log.find(logLine("failed", moved) + "busy\n"), std::string::npos) << log;
    EXPECT_EQ(w.deletionLogLines(), 2) << log;
    EXPECT_EQ(w.state().banner, "Deleted 0, failed 1: item a (busy). See log.");
    EXPECT_EQ(headline(second), "Freed 0 B \u00B7 0 deleted \u00B7 1 failed");
    EXPECT_NE(w.row("a"), nullptr);
}

TEST(CleanLog, TheLineNamesThePathSentNotTheOneReported) {
    // The engine names a's place in another spelling.
    HostileWindow w([](const fs::path& home) {
        return scanOf(home, {"a"}, "\"a\"",
                      "on preview\n" + previewOf(home, "tok", {"a"}) + "on clean\n" +
                          reportOf(home, {"a"}, "\"dry_run\":false,",
                                   "/" + cacheItem(home, "a").string() + "/./"));
    });
    ASSERT_TRUE(w.scan());
    ASSERT_NE(cleanTheTank(w), nullptr);
    const std::string log = deletionLogs(w.home);
    EXPECT_NE(log.find(logLine("deleted", cacheItem(w.home, "a"))), std::string::npos) << log;
    EXPECT_EQ(log.find("/./"), std::string::npos) << log;
}

TEST(CleanLog, AResultNamingAPlaceNeverSentAnswersNoRow) {
    // a and b go out; the engine removes b, and reports b, and a "deleted" at
    // a place it was never sent. a is still on disk: it was not tried, as far
    // as anything can tell.
    HostileWindow w([](const fs::path& home) {
        return scanOf(home, {"a", "b"}, "\"a\",\"b\"",
                      "on preview\n" + previewOf(home, "tok", {"a", "b"}) + "on clean\nremove " +
                          cacheItem(home, "b").string() +
                          "\nsay {\"event\":\"clean\",\"dry_run\":false,\"results\":[{\"id\":\"a\","
                          "\"label\":\"item a\",\"path\":\"~/Documents/keep.txt\",\"realistic_"
                          "size\":4096,\"deleted\":true,\"ok\":true},{\"id\":\"b\",\"label\":"
                          "\"item b\",\"path\":\"" +
                          cacheItem(home, "b").string() +
                          "\",\"realistic_size\":4096,\"deleted\":true,\"ok\":true}]}\n");
    });
    ASSERT_TRUE(w.scan());
    ConfirmSheet* sheet = cleanTheTank(w);
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(fs::exists(cacheItem(w.home, "a")));
    const std::string log = deletionLogs(w.home);
    EXPECT_NE(log.find(logLine("deleted", cacheItem(w.home, "b"))), std::string::npos) << log;
    EXPECT_NE(log.find(unknownLine(cacheItem(w.home, "a"))), std::string::npos) << log;
    EXPECT_EQ(w.deletionLogLines(), 2) << log;
    EXPECT_EQ(w.state().banner, "Deleted 1 items. Log: ~/Library/Logs/Virirado/ 1 not tried.");
    EXPECT_EQ(headline(sheet), "Freed 4.1 KB \u00B7 1 deleted \u00B7 0 failed");
    EXPECT_NE(w.row("a"), nullptr);
    EXPECT_EQ(w.row("b"), nullptr);
}

TEST(CleanLog, AResultIsToldByTheRowItIsForNotTheLabelItCarries) {
    // a and b go out; b goes. The engine's results swap the labels: a's failure
    // calls itself "item b", b's deletion "item a". The banner and the sheet
    // name the row the result was taken for, as the log does.
    HostileWindow w([](const fs::path& home) {
        const auto result = [&home](const std::string& id, const std::string& label, bool deleted) {
            return "{\"id\":\"" + id + "\",\"label\":\"" + label + "\",\"path\":\"" +
                   cacheItem(home, id).string() + "\",\"realistic_size\":4096,\"deleted\":" +
                   (deleted ? "true,\"ok\":true}" : "false,\"ok\":false,\"msg\":\"busy\"}");
        };
        return scanOf(home, {"a", "b"}, "\"a\",\"b\"",
                      "on preview\n" + previewOf(home, "tok", {"a", "b"}) + "on clean\nremove " +
                          cacheItem(home, "b").string() +
                          "\nsay {\"event\":\"clean\",\"dry_run\":false,\"results\":[" +
                          result("a", "item b", false) + "," + result("b", "item a", true) +
                          "]}\n");
    });
    ASSERT_TRUE(w.scan());
    ConfirmSheet* sheet = cleanTheTank(w);
    ASSERT_NE(sheet, nullptr);
    const std::string log = deletionLogs(w.home);
    EXPECT_NE(log.find(logLine("failed", cacheItem(w.home, "a")) + "busy\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find(logLine("deleted", cacheItem(w.home, "b"))), std::string::npos) << log;
    EXPECT_EQ(w.state().banner, "Deleted 1, failed 1: item a (busy). See log.");
    ASSERT_EQ(w.state().cleanProgress->failures.size(), 1u);
    EXPECT_EQ(w.state().cleanProgress->failures[0].label, "item a");
}

TEST(CleanLog, AReportSilentOnDryRunIsTheRealCleanThatWasSent) {
    HostileWindow w([](const fs::path& home) {
        return scanOf(home, {"a"}, "\"a\"",
                      "on preview\n" + previewOf(home, "tok", {"a"}) + "on clean\n" +
                          reportOf(home, {"a"}, ""));
    });
    ASSERT_TRUE(w.scan());
    ConfirmSheet* sheet = cleanTheTank(w);
    ASSERT_NE(sheet, nullptr);
    const std::string log = deletionLogs(w.home);
    EXPECT_NE(log.find(logLine("deleted", cacheItem(w.home, "a"))), std::string::npos) << log;
    EXPECT_EQ(w.state().banner, "Deleted 1 items. Log: ~/Library/Logs/Virirado/");
    EXPECT_EQ(headline(sheet), "Freed 4.1 KB \u00B7 1 deleted \u00B7 0 failed");
    EXPECT_EQ(w.row("a"), nullptr);
}

TEST(CleanLog, EachResultTellsOneStoryInTheBannerTheSheetAndTheLog) {
    // A result saying "ok" alone, a report without "clean_count", a result
    // saying "deleted" but not "ok": the log's reading holds in all three places.
    struct Case {
        std::string fields;
        std::string word;
        std::string banner;
        std::string headline;
    };
    const std::string a = "{\"id\":\"a\",\"label\":\"item a\",\"realistic_size\":4096,";
    const std::string logged = "Deleted 1 items. Log: ~/Library/Logs/Virirado/";
    const std::string freed = "Freed 4.1 KB \u00B7 1 deleted \u00B7 0 failed";
    for (const Case& c : std::vector<Case>{
             {"\"clean_count\":1,\"results\":[" + a + "\"ok\":true}]", "failed",
              "Deleted 0, failed 1: item a (no reason was given). See log.",
              "Freed 0 B \u00B7 0 deleted \u00B7 1 failed"},
             {"\"results\":[" + a + "\"deleted\":true,\"ok\":true}]", "deleted", logged, freed},
             {"\"clean_count\":1,\"results\":[" + a + "\"deleted\":true,\"ok\":false}]", "deleted",
              logged, freed}}) {
        HostileWindow w([&](const fs::path& home) {
            return scanOf(home, {"a"}, "\"a\"",
                          "on preview\n" + previewOf(home, "tok", {"a"}) +
                              "on clean\nsay {\"event\":\"clean\",\"dry_run\":false," + c.fields +
                              "}\n");
        });
        ASSERT_TRUE(w.scan());
        ConfirmSheet* sheet = cleanTheTank(w);
        ASSERT_NE(sheet, nullptr) << c.fields;
        const std::string log = deletionLogs(w.home);
        EXPECT_NE(log.find(logLine(c.word, cacheItem(w.home, "a"))), std::string::npos) << log;
        EXPECT_EQ(w.deletionLogLines(), 1) << log;
        EXPECT_EQ(w.window->findChild<ClampedLabel*>("bannerText")->text().toStdString(), c.banner);
        EXPECT_EQ(headline(sheet).toStdString(), c.headline) << c.fields;
        EXPECT_EQ(w.row("a") == nullptr, c.word == "deleted") << c.fields;
    }
}

TEST(CleanLog, RowsSharingAnIdAreEachLoggedForTheirOwnPlace) {
    // Item x1's file and its member's folder go out under one id. The engine
    // removes the folder only and reports each with its own path, folder first.
    fs::path file, folder;
    HostileWindow w([&](const fs::path& home) {
        file = home / ".cache" / "x1.bin";
        folder = home / ".cache" / "x1m";
        return sharedIdScript(
            file, folder,
            sharedIdResult(folder.string(), true) + "," + sharedIdResult(file.string(), false));
    });
    ASSERT_TRUE(w.scan());
    ASSERT_NE(cleanTheTank(w), nullptr);
    ASSERT_FALSE(fs::exists(folder));
    const std::string log = deletionLogs(w.home);
    EXPECT_NE(log.find(logLine("deleted", folder)), std::string::npos) << log;
    EXPECT_NE(log.find(logLine("failed", file) + "busy\n"), std::string::npos) << log;
    EXPECT_EQ(w.deletionLogLines(), 2) << log;
    EXPECT_EQ(w.state().banner, "Deleted 1, failed 1: x1 (busy). See log.");
    // Its file is still there, so the item stays listed.
    EXPECT_NE(w.row("x1"), nullptr);
}

TEST(CleanLog, ProgressForARowNeverSentCountsNowhere) {
    HostileWindow w([](const fs::path& home) {
        return scanOf(
            home, {"a"}, "\"a\"",
            "on preview\n" + previewOf(home, "tok", {"a"}) + "on clean\n" +
                "say {\"event\":\"clean_progress\",\"phase\":\"start\",\"label\":\"item a\"}\n"
                "say {\"event\":\"clean_progress\",\"phase\":\"done\",\"label\":\"item a\","
                "\"ok\":true,\"realistic_size\":4096}\n"
                "say {\"event\":\"clean_progress\",\"phase\":\"done\",\"label\":\"Documents\","
                "\"ok\":true,\"realistic_size\":999999999}\n"
                "exit 0\n");
    });
    ASSERT_TRUE(w.scan());
    ConfirmSheet* sheet = cleanTheTank(w);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(w.state().cleanProgress->doneCount, 1);
    EXPECT_TRUE(headline(sheet).startsWith("Freed 4.1 KB \u00B7 1 deleted"))
        << headline(sheet).toStdString();
    EXPECT_EQ(deletionLogs(w.home).find("Documents"), std::string::npos);
}

}  // namespace
}  // namespace virirado
