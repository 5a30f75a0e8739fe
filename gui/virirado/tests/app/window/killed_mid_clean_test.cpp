// The app killed outright (SIGKILL) in the middle of a clean, after its engine
// removed the row: nothing of the app ends, yet the engine and the helper it
// started go with it, and the next start logs the row the engine may have
// removed, once, as "unknown", and says so; the start after adds nothing.
//
// The app is the window over the real engine client and process layer, run
// in a child of the test (a death test), whose temporary files all lie in one
// folder the test reads afterwards.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "HostileWindow.hpp"
#include "OneRowClean.hpp"
#include "Processes.hpp"

namespace virirado {
namespace {

namespace fs = std::filesystem;
using namespace testing::hostile;
using testing::kHangMs;

// The first file named `name` somewhere under `folder`.
std::optional<fs::path> findUnder(const fs::path& folder, const std::string& name) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path().filename() == name) return entry.path();
    }
    return std::nullopt;
}

// Starts the app's engine client over `home` as the app does, and returns the
// banner its start shows.
std::optional<std::string> startAt(const fs::path& home, const fs::path& script) {
    ClientServices s = ClientServices::system(home.string());
    s.launch = LaunchContext::current();
    s.launch.arguments = {"--no-autoscan"};
    s.launch.environment["HOME"] = home.string();
    s.launch.environment["VIRIRADO_ENGINE"] = VIRIRADO_FAKE_ENGINE;
    s.launch.environment["VIRIRADO_FAKE_SCRIPT"] = script.string();
    EngineClientObject object(std::move(s));
    object.client().start();
    return object.state().banner;
}

TEST(KilledMidClean, TheEngineGoesWithTheAppAndTheNextStartLogsTheRowOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const fs::path dir = fs::temp_directory_path() / ("vkilled-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const char* tmp = std::getenv("TMPDIR");
    const std::optional<std::string> wasTmp = tmp ? std::optional<std::string>(tmp) : std::nullopt;
    ::setenv("TMPDIR", dir.c_str(), 1);
    EXPECT_EXIT(
        {
            ScratchRow d("row");
            // A helper that would outlive every wait of this test.
            HostileWindow w("spawn-child " + std::to_string(3 * kHangMs) + "\n" + scanOf(d) +
                            "on preview\n" + previewOfRow(d) + "on clean\nremove " +
                            d.folder.string() + "\n" + kStartD);
            if (startClean(w) == nullptr || fs::exists(d.folder)) std::_Exit(3);
            ::raise(SIGKILL);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    wasTmp ? ::setenv("TMPDIR", wasTmp->c_str(), 1) : ::unsetenv("TMPDIR");

    // Its engine and the helper the engine started are gone.
    const std::optional<fs::path> pidFile = findUnder(dir, "pid");
    ASSERT_TRUE(pidFile);
    std::vector<pid_t> pids;
    std::ifstream in(*pidFile);
    for (long pid; in >> pid;)
        pids.push_back(static_cast<pid_t>(pid));
    ASSERT_EQ(pids.size(), 2u);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !testing::running(pids[0]) && !testing::running(pids[1]); }, kHangMs));

    // The next start logs the row, once, as "unknown", with why, and says so.
    const fs::path home = pidFile->parent_path() / "home";
    const fs::path quiet = dir / "quiet";
    std::ofstream(quiet) << "";
    EXPECT_EQ(deletionLogs(home), "");
    EXPECT_EQ(startAt(home, quiet),
              "The app ended before the engine answered on 1 items of a clean: they may be gone, "
              "and are logged as \"unknown\". Log: ~/Library/Logs/Virirado/");
    const std::string logged = deletionLogs(home);
    EXPECT_EQ(logLines(home, "unknown"), 1) << logged;
    EXPECT_NE(logged.find("\tunknown\t4096\t" + dir.string() + "/"), std::string::npos) << logged;
    EXPECT_NE(logged.find("\tThe app ended before the engine answered; the item may be gone.\n"),
              std::string::npos)
        << logged;
    // The start after adds nothing and says nothing.
    EXPECT_EQ(startAt(home, quiet), std::nullopt);
    EXPECT_EQ(deletionLogs(home), logged);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace virirado
