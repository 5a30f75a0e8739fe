/*
 * Tests the words and figures a clean's progress window shows, driving a CleanProgress through its
 * calls and checking what the free functions make of it. A run is built with an item count, a byte
 * total and a dry-run flag, then moved along by startDeleting, itemStarted, itemFinished, finish
 * or fail. Titles, counts, the bar, the elapsed clock, the result lines and the failure list are
 * each read from that one object. Every run starts at the same fixed clock time, so elapsed
 * figures can be written as plain numbers.
 */
#include "CleanReport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>

namespace virirado {
namespace {

using Clock = CleanProgress::Clock;

// Starts every run at 1000 seconds on the clock, which startedSeconds later reads back as 1000.0.
CleanProgress run(int64_t count, int64_t bytes, bool dry = false) {
    return CleanProgress(count, bytes, dry, Clock::time_point(std::chrono::seconds(1000)));
}

// Dry and real runs read alike while checking; they part only once deleting starts, and fail
// overrides the dry-run title.
TEST(CleanReport, TitlesByPhaseErrorAndDryRun) {
    CleanProgress real = run(2, 10);
    CleanProgress dry = run(2, 10, true);
    EXPECT_EQ(progressTitle(real), "Checking\u2026");
    EXPECT_EQ(progressTitle(dry), "Checking\u2026");
    real.startDeleting();
    dry.startDeleting();
    EXPECT_EQ(progressTitle(real), "Deleting\u2026");
    EXPECT_EQ(progressTitle(dry), "Dry run\u2026");

    CleanProgress done = real;
    done.finish({{"a", 5, true, ""}, {"b", 5, true, ""}});
    EXPECT_EQ(progressTitle(done), "Done");
    CleanProgress dryDone = dry;
    dryDone.finish({});
    EXPECT_EQ(progressTitle(dryDone), "Dry run done");
    // A run that stopped reads so, dry run or not.
    dry.fail("The engine stopped.");
    EXPECT_EQ(progressTitle(dry), "Stopped");
    real.fail("The engine stopped.");
    EXPECT_EQ(progressTitle(real), "Stopped");
}

// The item number counts the finished items plus the one under way: with "a" finished and "b"
// started it reads 2 of 3.
TEST(CleanReport, CountsLineNeverPassesTheTotal) {
    CleanProgress p = run(3, 3'000'000'000);
    EXPECT_EQ(countsLine(p), "0 of 3 \u00B7 0 B of 3.0 GB");
    p.itemStarted("a");
    EXPECT_EQ(itemNumber(p), 1);
    p.itemFinished("a", 1'000'000'000, true, "");
    p.itemStarted("b");
    EXPECT_EQ(countsLine(p), "2 of 3 \u00B7 1.0 GB of 3.0 GB");
    p.itemFinished("b", 1'000'000'000, true, "");
    p.itemFinished("c", 1'000'000'000, true, "");
    // Naming an item that already finished must not push the count to 4 of 3.
    p.current = "c";  // the engine named the last item again
    EXPECT_EQ(countsLine(p), "3 of 3 \u00B7 3.0 GB of 3.0 GB");

    // With no items at all, the number stays 0 even though an item is named as current.
    CleanProgress empty = run(0, 0);
    empty.current = "x";
    EXPECT_EQ(itemNumber(empty), 0);
}

TEST(CleanReport, CurrentLine) {
    CleanProgress p = run(2, 10);
    EXPECT_EQ(currentLine(p), "Re-checking each item");
    p.startDeleting();
    EXPECT_EQ(currentLine(p), " ");
    p.itemStarted("DerivedData");
    EXPECT_EQ(currentLine(p), "DerivedData");
}

// With no bytes to free, the bar goes by items: 1 of 4 finished gives 0.25. A run that has not
// started deleting shows an indeterminate bar.
TEST(CleanReport, BarFraction) {
    CleanProgress p = run(4, 0);
    p.startDeleting();
    p.itemFinished("a", 0, true, "");
    EXPECT_DOUBLE_EQ(barFraction(p), 0.25);  // no bytes: by items
    CleanProgress bytes = run(4, 1000);
    // 250 + 5000 bytes against a total of 1000 would pass the end, so the fraction is held at 1.0.
    bytes.itemFinished("a", 250, true, "");
    bytes.itemFinished("b", 5000, true, "");
    EXPECT_DOUBLE_EQ(barFraction(bytes), 1.0);  // capped
    EXPECT_DOUBLE_EQ(barFraction(run(0, 0)), 0.0);
    CleanProgress finished = run(0, 0);
    finished.finish({});
    EXPECT_DOUBLE_EQ(barFraction(finished), 1.0);
    EXPECT_TRUE(barIndeterminate(run(1, 1)));
    EXPECT_FALSE(barIndeterminate(p));
}

// Without motion, the span is the same at any time. With motion, it always stays inside 0 to 1,
// even for huge, negative or NaN times, and NaN falls back to the still span.
TEST(CleanReport, IndeterminateBarMovesOnlyWithMotion) {
    const auto still = indeterminateSpan(12.3, false);
    EXPECT_EQ(still, indeterminateSpan(99.9, false));
    EXPECT_NE(indeterminateSpan(0.4, true), indeterminateSpan(1.2, true));
    for (double t : {0.0, 0.1, 0.79, 1.59, 1e9, -3.0}) {
        const auto [from, to] = indeterminateSpan(t, true);
        EXPECT_GE(from, 0.0) << t;
        EXPECT_LE(to, 1.0) << t;
        EXPECT_LE(from, to) << t;
    }
    EXPECT_EQ(indeterminateSpan(std::nan(""), true), still);
}

// Elapsed time is floored to whole seconds and never wraps into hours: 3600 seconds reads 60:00.
// Times before the start and infinite times read 0:00.
TEST(CleanReport, ElapsedText) {
    EXPECT_EQ(elapsedText(1000, 1000), "0:00");
    EXPECT_EQ(elapsedText(1000, 1075), "1:15");
    EXPECT_EQ(elapsedText(1000, 1075.99), "1:15");
    EXPECT_EQ(elapsedText(1000, 4600), "60:00");
    EXPECT_EQ(elapsedText(1000, 990), "0:00");
    EXPECT_EQ(elapsedText(1000, 999.5), "0:00");
    EXPECT_EQ(elapsedText(0, std::numeric_limits<double>::infinity()), "0:00");
    EXPECT_EQ(elapsedText(0, 1e300), "153722867280912930:07");

    const CleanProgress p = run(1, 1);
    EXPECT_DOUBLE_EQ(startedSeconds(p), 1000.0);
}

// From 1000.25 seconds the next whole second is 750 ms away. Times before the start, and NaN, wait
// a full 1000 ms.
TEST(CleanReport, ElapsedTicksOnWholeSeconds) {
    EXPECT_EQ(msToNextSecond(1000, 1000), 1000);
    EXPECT_EQ(msToNextSecond(1000, 1000.25), 750);
    EXPECT_EQ(msToNextSecond(1000, 999.5), 1000);  // capped: checked again a second on
    EXPECT_EQ(msToNextSecond(1000, 999.75), 1000);
    EXPECT_EQ(msToNextSecond(1000, 1000.9999), 1);
    EXPECT_EQ(msToNextSecond(0, std::nan("")), 1000);
}

TEST(CleanReport, ResultLines) {
    CleanProgress p = run(5, 100);
    // Five items with three reported: 40 + 20 = 60 bytes freed, 2 deleted, 1 failed, and 5 - 3 = 2
    // not tried.
    p.finish({{"a", 40, true, ""}, {"b", 20, true, ""}, {"c", 30, false, "in use"}});
    EXPECT_EQ(resultHeadline(p), "Freed 60 B \u00B7 2 deleted \u00B7 1 failed");
    EXPECT_EQ(notTriedLine(p), "2 not tried");
    EXPECT_EQ(trashNote(p, 1), "Empty the Trash to free what went there.");
    EXPECT_EQ(trashNote(p, 0), std::nullopt);
    EXPECT_EQ(errorLine(p), std::nullopt);
    EXPECT_TRUE(showsLog(p));
    EXPECT_TRUE(showsDone(p));

    // Items went to the Trash but none was deleted: no note.
    CleanProgress none = run(1, 10);
    // The Trash note needs at least one deleted item, not just items sent to the Trash.
    none.finish({{"a", 10, false, "denied"}});
    EXPECT_EQ(trashNote(none, 1), std::nullopt);
    EXPECT_EQ(notTriedLine(none), std::nullopt);

    CleanProgress dry = run(2, 100, true);
    dry.finish({{"a", 40, true, ""}, {"b", 60, true, ""}});
    EXPECT_EQ(resultHeadline(dry), "Would free 100 B \u00B7 2 items");
    EXPECT_FALSE(showsLog(dry));
    EXPECT_TRUE(showsDone(dry));

    // A run made as a real clean whose clean went out as a dry run reads as
    // one throughout: the list would have sent items to the Trash, but nothing
    // went there.
    CleanProgress reportedDry = run(2, 100);
    reportedDry.startDeleting();
    // The second argument marks the finished run as a dry run, whatever the run was built as.
    reportedDry.finish({{"a", 40, true, "dry run"}, {"b", 60, true, "dry run"}}, true);
    EXPECT_EQ(progressTitle(reportedDry), "Dry run done");
    EXPECT_EQ(resultHeadline(reportedDry), "Would free 100 B \u00B7 2 items");
    EXPECT_EQ(trashNote(reportedDry, 2), std::nullopt);
    EXPECT_FALSE(showsLog(reportedDry));

    // A real clean whose report could not be trusted reads as the real clean
    // it was, and says why under the headline.
    CleanProgress doubted = run(1, 10);
    doubted.startDeleting();
    // The third argument sets the line shown under the headline.
    doubted.finish({{"a", 10, false, "dry run"}}, false, "The answer could not be trusted.");
    EXPECT_EQ(progressTitle(doubted), "Done");
    EXPECT_EQ(resultHeadline(doubted), "Freed 0 B \u00B7 0 deleted \u00B7 1 failed");
    EXPECT_EQ(errorLine(doubted), "The answer could not be trusted.");
    EXPECT_TRUE(showsLog(doubted));

    CleanProgress stopped = run(3, 30);
    stopped.startDeleting();
    stopped.itemFinished("a", 10, true, "");
    stopped.fail("The engine stopped.");
    EXPECT_EQ(errorLine(stopped), "The engine stopped.");
    EXPECT_EQ(notTriedLine(stopped), "2 not tried");

    CleanProgress running = run(1, 1);
    EXPECT_FALSE(showsLog(running));
    EXPECT_FALSE(showsDone(running));
}

// A failure reads its item, then its reason, each on one line; past five the
// rest are counted.
TEST(CleanReport, FailuresAsAReaderHearsThem) {
    // Line breaks become spaces, one for each character, so "\r\n" leaves two spaces.
    EXPECT_EQ(failureSpoken({"target", "permission denied"}), "target, permission denied");
    EXPECT_EQ(failureSpoken({"a\nb", "the Trash folder\r\nlies outside"}),
              "a b, the Trash folder  lies outside");
    // Up to five failures are read one by one; only those past five are counted, so 6 reads as 1
    // more.
    EXPECT_EQ(moreFailuresSpoken(0), std::nullopt);
    EXPECT_EQ(moreFailuresSpoken(5), std::nullopt);
    EXPECT_EQ(moreFailuresSpoken(6), "and 1 more failed");
    EXPECT_EQ(moreFailuresSpoken(40), "and 35 more failed");
}

// The height grows with the number of rows up to five and stays at 110 for any larger count.
TEST(CleanReport, FailureListHeight) {
    EXPECT_EQ(failureListHeight(0), 0);
    EXPECT_EQ(failureListHeight(1), 26);
    EXPECT_EQ(failureListHeight(4), 92);
    EXPECT_EQ(failureListHeight(5), 110);
    EXPECT_EQ(failureListHeight(SIZE_MAX), 110);
}

}  // namespace
}  // namespace virirado
