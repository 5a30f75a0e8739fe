// The record of rows sent: on disk before the clean goes out, each row gone
// from it once its line is in the deletion log, and what a run killed
// mid-clean left there logged once as "unknown" at the next start.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "CleanJournal.hpp"
#include "pipeline_fixture.hpp"

namespace virirado {
namespace {

namespace fs = std::filesystem;
using testing::PipelineTest;
using testing::TempHome;

constexpr std::time_t kNow = 1'772'366'400;  // 1 March 2026, 12:00 UTC

fs::path logFolderOf(const fs::path& home) {
    return home / "Library/Logs/Virirado";
}

std::string readText(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The files of records in `folder` (locks and leftovers of a write included).
std::vector<std::string> journalFiles(const fs::path& folder) {
    std::vector<std::string> names;
    if (!fs::is_directory(folder)) return names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("clean-journal-")) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The ids the records in `folder` hold, in order.
std::vector<std::string> recordedIds(const fs::path& folder) {
    std::vector<std::string> ids;
    for (const std::string& name : journalFiles(folder)) {
        if (name.ends_with(".lock")) continue;
        const auto parsed = CleanJournal::parse(readText(folder / name));
        if (!parsed) ADD_FAILURE() << name << " is no whole record";
        for (const PreviewRow& row : parsed ? parsed->rows : std::vector<PreviewRow>{})
            ids.push_back(row.id);
    }
    return ids;
}

std::string deletionLog(const fs::path& home) {
    std::string text;
    for (const auto& entry : fs::directory_iterator(logFolderOf(home))) {
        if (entry.path().filename().string().starts_with("deleted-")) text += readText(entry);
    }
    return text;
}

PreviewRow rowOf(const std::string& id, std::optional<std::string> path, int64_t size = 4096) {
    return {id, "Item " + id, std::move(path), size, "cache", "safe", "rm"};
}

// A run of the app that records `rows` and is then killed: nothing of it
// ends, its lock is let go with it.
void killedRunRecording(const fs::path& home, const std::string& runtime,
                        const CleanJournal::Rows& rows) {
    const pid_t child = ::fork();
    if (child == 0) {
        CleanJournal run(home.string(), runtime);
        ::_exit(run.keep(rows) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

struct RecordedClean : PipelineTest {
    RecordedClean() { journal = std::make_shared<CleanJournal>(home.path.string(), ""); }
    fs::path logs() const { return logFolderOf(home.path); }
    // Confirms a preview of "a" and "b"; what the record held as "clean" went.
    std::vector<std::string> cleanBoth() {
        std::vector<std::string> atClean;
        h->world->writing = [&](const Json& c) {
            if (c["cmd"] == "clean") atClean = recordedIds(logs());
        };
        preview(Json::array({row("a", small), row("b", other)}));
        h->client->confirmClean();
        return atClean;
    }
};

TEST_F(RecordedClean, TheRowsAreOnDiskBeforeTheCleanGoesOutAndLeaveWithTheirLines) {
    EXPECT_EQ(cleanBoth(), (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(lastSent()["cmd"], "clean");
    // A report that names "a": "b", left out, is logged "unknown" with it.
    h->event({{"event", "clean"},
              {"dry_run", false},
              {"results", {{{"id", "a"}, {"path", small}, {"deleted", true}, {"ok", true}}}}});
    ASSERT_EQ(h->deleteRows.size(), 2u);
    EXPECT_EQ(recordedIds(logs()), std::vector<std::string>{});
}

TEST_F(RecordedClean, AnEngineThatEndsBeforeItAnswersLeavesNothingRecorded) {
    EXPECT_EQ(cleanBoth(), (std::vector<std::string>{"a", "b"}));
    h->end(9);
    EXPECT_EQ(h->deleteFallbacks.back().size(), 2u);
    EXPECT_EQ(recordedIds(logs()), std::vector<std::string>{});
    // The app's end leaves no file of the record behind.
    h->client.reset();
    h->journal.reset();
    journal.reset();
    EXPECT_EQ(journalFiles(logs()), std::vector<std::string>{});
}

TEST_F(RecordedClean, RowsWhoseLinesTheDiskRefusesStayRecordedUntilTheLinesAreWritten) {
    h->deletionLogFails = "No space left on device";
    cleanBoth();
    h->event({{"event", "clean"},
              {"dry_run", false},
              {"results",
               {{{"id", "a"}, {"path", small}, {"deleted", true}, {"ok", true}},
                {{"id", "b"}, {"path", other}, {"deleted", true}, {"ok", true}}}}});
    ASSERT_TRUE(state().deletionLogProblem);
    // Killed now, the app would leave them nowhere else.
    EXPECT_EQ(recordedIds(logs()), (std::vector<std::string>{"a", "b"}));
    // At the end the disk takes them: nothing is left for the next start.
    h->deletionLogFails.reset();
    EXPECT_EQ(h->client->finishDeletionLog(), std::nullopt);
    EXPECT_EQ(recordedIds(logs()), std::vector<std::string>{});
}

TEST_F(RecordedClean, ACleanThatCannotBeRecordedAnywhereIsNotSent) {
    // A file where the log folder should be, and no runtime folder.
    fs::create_directories(logs().parent_path());
    std::ofstream(logs()) << "planted";
    const std::size_t before = h->world->sent.size();
    cleanBoth();
    EXPECT_EQ(sentSince(before), std::vector<std::string>{"preview"});
    ASSERT_TRUE(state().cleanProgress);
    EXPECT_FALSE(state().cleanProgress->isRunning());
    EXPECT_EQ(state().cleanProgress->error,
              "Nothing was sent: the rows could not be recorded first "
              "(~/Library/Logs/Virirado is not a real folder).");
    // Nothing is open, so nothing is logged "unknown" when the engine ends.
    h->end(0);
    EXPECT_TRUE(h->deleteFallbacks.empty());
}

TEST(CleanJournalPlaces, WhereTheLogFolderRefusesTheRecordGoesToTheRuntimeFolder) {
    TempHome home;
    TempHome runtime;
    const CleanJournal::Rows rows{{{1, 0}, rowOf("a", "/h/a")}};
    {
        CleanJournal run(home.path.string(), runtime.path.string());
        ASSERT_EQ(run.keep(rows), std::nullopt);
        EXPECT_EQ(recordedIds(logFolderOf(home.path)), std::vector<std::string>{"a"});
        // The log folder turns into a link: the record moves, whole, and the
        // earlier one is not left behind to be logged twice.
        fs::rename(logFolderOf(home.path), home.path / "moved");
        fs::create_directory_symlink(home.path / "moved", logFolderOf(home.path));
        CleanJournal::Rows more = rows;
        more.emplace(CleanJournal::Key{1, 1}, rowOf("b", "/h/b"));
        ASSERT_EQ(run.keep(more), std::nullopt);
        EXPECT_EQ(recordedIds(runtime.path / "virirado"), (std::vector<std::string>{"a", "b"}));
        EXPECT_EQ(recordedIds(home.path / "moved"), std::vector<std::string>{});
        // Ended with its rows unlogged: they stay for the next start.
    }
    fs::remove(logFolderOf(home.path));
    fs::rename(home.path / "moved", logFolderOf(home.path));
    // Another home's next start leaves them alone; this home's logs them.
    TempHome stranger;
    EXPECT_EQ(CleanJournal(stranger.path.string(), runtime.path.string()).settle(kNow).rows, 0u);
    EXPECT_EQ(recordedIds(runtime.path / "virirado"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(CleanJournal(home.path.string(), runtime.path.string()).settle(kNow).rows, 2u);
    EXPECT_EQ(journalFiles(runtime.path / "virirado"), std::vector<std::string>{});
}

TEST(CleanJournalLeftovers, AKilledRunsRowsAreLoggedUnknownOnceAndOnlyWhenNoRunHoldsThem) {
    TempHome home;
    const CleanJournal::Rows rows{{{3, 0}, rowOf("a", "/h/x\tmore")}, {{3, 1}, rowOf("b", {})}};
    // A living run's rows are its own.
    CleanJournal living(home.path.string(), "");
    ASSERT_EQ(living.keep({{{1, 0}, rowOf("c", "/h/c")}}), std::nullopt);
    killedRunRecording(home.path, "", rows);

    CleanJournal next(home.path.string(), "");
    const CleanJournal::Settled settled = next.settle(kNow);
    EXPECT_EQ(settled.rows, 2u);
    EXPECT_TRUE(settled.problems.empty());
    const std::string sentence = CleanJournal::kSentence;
    EXPECT_EQ(deletionLog(home.path),
              "2026-03-01T12:00:00Z\tunknown\t4096\t/h/x\\tmore\t" + sentence + "\n" +
                  "2026-03-01T12:00:00Z\tunknown\t4096\tItem b\t" + sentence + "\n");
    EXPECT_EQ(recordedIds(logFolderOf(home.path)), std::vector<std::string>{"c"});

    // The start after adds nothing.
    const std::string logged = deletionLog(home.path);
    EXPECT_EQ(CleanJournal(home.path.string(), "").settle(kNow + 60).rows, 0u);
    EXPECT_EQ(deletionLog(home.path), logged);
}

TEST(CleanJournalLeftovers, ARecordThatCannotBeReadIsSetAsideWithWhyAndNeverReadAgain) {
    TempHome home;
    const fs::path logs = logFolderOf(home.path);
    fs::create_directories(logs);
    const std::string whole =
        CleanJournal::format(home.path.string(), {{{1, 0}, rowOf("a", "/h/a")}});
    std::ofstream(logs / "clean-journal-7-1") << "not a record\n";
    std::ofstream(logs / "clean-journal-7-2") << whole.substr(0, whole.size() - 6);
    const CleanJournal::Settled settled = CleanJournal(home.path.string(), "").settle(kNow);
    EXPECT_EQ(settled.rows, 0u);
    EXPECT_EQ(settled.problems,
              (std::vector<std::string>{
                  "~/Library/Logs/Virirado/clean-journal-7-1 could not be read (it is not a "
                  "record); it is kept as clean-journal-7-1.unreadable",
                  "~/Library/Logs/Virirado/clean-journal-7-2 could not be read (it ends early); "
                  "it is kept as clean-journal-7-2.unreadable"}));
    EXPECT_FALSE(fs::exists(logs / "deleted-20260301.log"));
    EXPECT_TRUE(fs::exists(logs / "clean-journal-7-1.unreadable"));
    EXPECT_TRUE(CleanJournal(home.path.string(), "").settle(kNow).problems.empty());
}

TEST(CleanJournalFormat, EveryFieldComesBackAndNothingShortOfAWholeRecordIsRead) {
    PreviewRow odd{"i\\d\t", "la\nbel\r", std::string("/p\\t/\n"), -5, "k", "s\t", "a\\"};
    PreviewRow noPath{"x", "", std::nullopt, 0, "", "", ""};
    const std::string home = "/home/a\tb";
    const std::string text = CleanJournal::format(home, {{{1, 0}, odd}, {{2, 4}, noPath}});
    const auto back = CleanJournal::parse(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->home, home);
    EXPECT_EQ(back->rows, (std::vector<PreviewRow>{odd, noPath}));
    // Every shorter text, and anything after the end, is no record.
    for (std::size_t n = 0; n < text.size(); ++n)
        EXPECT_FALSE(CleanJournal::parse(text.substr(0, n))) << n;
    EXPECT_FALSE(CleanJournal::parse(text + "row\t1\n"));
    EXPECT_FALSE(CleanJournal::parse(std::string(text).replace(text.find("\\n"), 2, "\\q")));
}

TEST(LeftoverBanner, TheFirstStartLogsAndSaysItAndTheNextSaysNothing) {
    TempHome home;
    killedRunRecording(home.path, "", {{{1, 0}, rowOf("a", "/h/a")}, {{1, 1}, rowOf("b", "/h/b")}});
    for (int start = 1; start <= 2; ++start) {
        testing::ClientHarness h({{"VIRIRADO_ENGINE", "/e"}}, {"--no-autoscan"},
                                 home.path.string());
        h.journal = std::make_shared<CleanJournal>(home.path.string(), "");
        h.makeClient();
        h.client->start();
        if (start == 1) {
            EXPECT_EQ(h.state().banner,
                      "The app ended before the engine answered on 2 items of a clean: they may "
                      "be gone, and are logged as \"unknown\". Log: ~/Library/Logs/Virirado/");
        } else {
            EXPECT_EQ(h.state().banner, std::nullopt);
        }
        // Once per client: an engine started again settles nothing more.
        h.end(0);
        h.client->start();
        EXPECT_EQ(h.world->launches, 2);
    }
    const std::string log = deletionLog(home.path);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
}

}  // namespace
}  // namespace virirado
