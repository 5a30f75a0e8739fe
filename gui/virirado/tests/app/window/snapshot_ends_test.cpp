// Snapshot mode with a scan at launch is a batch run: whatever its cleaning
// engine does, it ends by itself. An engine that cannot start, ends, or stops
// the scan before its result makes the run end at once with status 1 and the
// reason on standard error, and no picture of half a scan is taken. The time
// limit that catches everything else ends with status 1 too.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <fstream>
#include <string>

namespace {

struct Ended {
    bool ended = false;
    int status = -1;
    std::string errors;
    QStringList pictures;
};

// Runs the program in snapshot mode with a scan at launch through `engine`
// playing `script`. The wait is a guard against a run that never ends: the
// time limit of snapshot mode is three minutes.
Ended snapshotWith(const QString& engine, const std::string& script) {
    QTemporaryDir root;
    const QString out = root.filePath("out");
    QDir().mkpath(out);
    std::ofstream(root.filePath("script").toStdString()) << script;
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", root.filePath("home"));
    env.insert("XDG_CONFIG_HOME", root.filePath("home/.config"));
    env.insert("XDG_RUNTIME_DIR", root.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("VIRIRADO_SNAPSHOT", out + "/scan");
    env.insert("VIRIRADO_SNAPSHOT_QUICK", "1");
    env.insert("VIRIRADO_ENGINE", engine);
    env.insert("VIRIRADO_FAKE_SCRIPT", root.filePath("script"));
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(VIRIRADO_APP_BINARY), {"--autoscan"});
    Ended run;
    run.ended = app.waitForFinished(120'000);
    if (!run.ended) {
        app.kill();
        app.waitForFinished();
    }
    run.status = app.exitStatus() == QProcess::NormalExit ? app.exitCode() : -1;
    run.errors = app.readAllStandardError().toStdString();
    run.pictures = QDir(out).entryList({"*.png"}, QDir::Files);
    return run;
}

const QString kFake = QStringLiteral(VIRIRADO_FAKE_ENGINE);

void expectFailure(const Ended& run, const std::string& reason) {
    ASSERT_TRUE(run.ended) << "the run never ended";
    EXPECT_EQ(run.status, 1) << run.errors;
    EXPECT_NE(run.errors.find("snapshot failed: the scan ended without its result: " + reason),
              std::string::npos)
        << run.errors;
    EXPECT_TRUE(run.pictures.isEmpty()) << run.pictures.join(' ').toStdString();
}

TEST(SnapshotEnds, EngineThatCannotStart) {
    expectFailure(snapshotWith(QStringLiteral("/nonexistent/virirado"), ""),
                  "Couldn't start the virirado engine.");
}

TEST(SnapshotEnds, EngineThatEndsBeforeTheResult) {
    // Ends quietly with a status once the scan is asked for.
    expectFailure(snapshotWith(kFake, "on scan\nexit 3\n"), "The engine stopped (status 3).");
    // Dies after some items: what came is half a scan, never pictured as a result.
    expectFailure(snapshotWith(kFake, "on scan\nitems 4\ndie\n"), "The engine stopped");
}

TEST(SnapshotEnds, EngineThatStopsTheScan) {
    expectFailure(
        snapshotWith(kFake,
                     "on scan\nsay {\"event\":\"error\",\"cmd\":\"scan\",\"message\":\"No way "
                     "into the home folder.\"}\n"),
        "No way into the home folder.");
    expectFailure(snapshotWith(kFake, "on scan\nsay {\"event\":\"cancelled\",\"cmd\":\"scan\"}\n"),
                  "Scan cancelled. Nothing was deleted.");
}

// The same run with a result takes its pictures and passes: the verdict waits
// for the result instead of judging the scan's first moments.
TEST(SnapshotEnds, ResultAfterProgressIsPictured) {
    const Ended run = snapshotWith(
        kFake,
        "on scan\nsay {\"event\":\"progress\",\"pct\":40}\nsleep 300\nitems 3\n"
        "say {\"event\":\"done\",\"free_bytes\":1000000000,\"total_bytes\":5000000000}\n");
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.pictures.size(), 2) << run.errors;
}

}  // namespace
