// How fast the app gets out of an engine's way: the engine client over the
// real process layer and the tests' scripted engine, each ending timed from
// the moment it is asked for until the engine and its helper no longer run.
//
//   build/bench/window_ways_out_bench [rounds]
//
// - at once: a second close during a clean, or logout (`endEngineNow`), with
//   an engine that ignores SIGTERM and a helper holding its output;
// - the app's end with that stubborn engine (the client destroyed): its input
//   closed, then SIGTERM, then SIGKILL;
// - the app's end with an engine that ends when its input closes;
// - holding the engine's group: its holder started (a copy of this program
//   started afresh) and let go, and the memory the holder takes;
// - the record of rows sent: written and synced before a clean of N rows
//   goes out, emptied by its report, and N rows left over by a killed run
//   logged at the next start.
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "CleanJournal.hpp"
#include "EngineClientObject.hpp"
#include "EngineGroup.hpp"
#include "Processes.hpp"
#include "Settled.hpp"

namespace {

using namespace virirado;
using Clock = std::chrono::steady_clock;
using virirado::testing::kHangMs;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One engine client over the scripted engine in `folder`, started.
struct Round {
    std::string folder;
    std::unique_ptr<EngineClientObject> object;
    std::vector<pid_t> pids;
    pid_t group = 0;

    Round(const std::string& root, const std::string& script) : folder(root) {
        std::ofstream(folder + "/script") << script;
        std::remove((folder + "/pid").c_str());
        ClientServices s = ClientServices::system(folder);
        s.launch = LaunchContext::current();
        s.launch.arguments = {"--no-autoscan"};
        s.launch.environment["VIRIRADO_ENGINE"] = VIRIRADO_FAKE_ENGINE;
        s.launch.environment["VIRIRADO_FAKE_SCRIPT"] = folder + "/script";
        s.launch.environment["VIRIRADO_FAKE_PIDFILE"] = folder + "/pid";
        object = std::make_unique<EngineClientObject>(std::move(s));
        object->client().start();
    }
    // The engine and its helper, once both run.
    bool running() {
        const bool both = QTest::qWaitFor(
            [&] {
                pids.clear();
                std::ifstream in(folder + "/pid");
                for (long pid; in >> pid;)
                    pids.push_back(static_cast<pid_t>(pid));
                return pids.size() == 2;
            },
            kHangMs);
        group = both ? testing::groupOf(pids.front()) : 0;
        return both && group > 0;
    }
    bool allEnded() { return testing::allEnd(pids, group, kHangMs); }
};

// A figure of a process's memory, in KiB, as /proc says it: "Rss" or
// "Private_Dirty" (pages no other process shares).
long memoryKiB(pid_t pid, const std::string& figure) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(figure + ":")) return std::atol(line.c_str() + figure.size() + 1);
    }
    return -1;
}

// Holds the engine's group `rounds` times; prints the median time to hold it
// and let it go, and the holder's memory once it runs as itself.
bool benchHolder(int rounds) {
    std::vector<double> held, released;
    long holderKiB = -1;
    long holderOwnKiB = -1;
    for (int i = 0; i < rounds; ++i) {
        EngineGroup group;
        auto start = Clock::now();
        if (group.start()) return false;
        held.push_back(msSince(start));
        const pid_t holder = group.id();
        // Started afresh once it runs under its own name.
        const bool afresh = QTest::qWaitFor(
            [&] {
                std::ifstream in("/proc/" + std::to_string(holder) + "/comm");
                std::string name;
                return std::getline(in, name) && name == "virirado-hold";
            },
            testing::kHangMs);
        if (!afresh) return false;
        holderKiB = memoryKiB(holder, "Rss");
        holderOwnKiB = memoryKiB(holder, "Private_Dirty");
        start = Clock::now();
        group.release();
        released.push_back(msSince(start));
    }
    std::printf("engine's group held / let go:                    %.2f / %.2f ms\n", median(held),
                median(released));
    std::printf("holder's memory: %ld KiB resident, %ld KiB its own (this process: %ld, %ld)\n",
                holderKiB, holderOwnKiB, memoryKiB(::getpid(), "Rss"),
                memoryKiB(::getpid(), "Private_Dirty"));
    return true;
}

CleanJournal::Rows rowsOf(std::size_t n, const std::string& folder) {
    CleanJournal::Rows rows;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string id = "item-" + std::to_string(i);
        rows.emplace(
            CleanJournal::Key{1, i},
            PreviewRow{id, "Cache " + id, folder + "/.cache/" + id, 4096, "cache", "safe", "rm"});
    }
    return rows;
}

// The record of rows sent for a clean of `n` rows in a fresh home: written
// before the clean, emptied after its report; and the same rows left by a
// run killed mid-clean, logged at the next start.
bool benchRecord(const std::string& root, std::size_t n, int rounds) {
    std::vector<double> written, emptied, settled;
    for (int i = 0; i < rounds; ++i) {
        const std::string home = root + "/record-" + std::to_string(n) + "-" + std::to_string(i);
        std::filesystem::create_directories(home);
        const CleanJournal::Rows rows = rowsOf(n, home);
        {
            CleanJournal journal(home, "");
            auto start = Clock::now();
            if (journal.keep(rows)) return false;
            written.push_back(msSince(start));
            start = Clock::now();
            if (journal.keep({})) return false;
            emptied.push_back(msSince(start));
        }
        const pid_t killed = ::fork();
        if (killed == 0) {
            CleanJournal journal(home, "");
            ::_exit(journal.keep(rows) ? 1 : 0);
        }
        int status = 0;
        if (::waitpid(killed, &status, 0) != killed || status != 0) return false;
        const auto start = Clock::now();
        if (CleanJournal(home, "").settle(std::time(nullptr)).rows != n) return false;
        settled.push_back(msSince(start));
    }
    std::printf(
        "record of %6zu rows: written and synced %.2f ms, emptied %.2f ms, "
        "logged at the next start %.2f ms\n",
        n, median(written), median(emptied), median(settled));
    return true;
}

const std::string kStubborn = "ignore-term\nspawn-child\nstall " + std::to_string(kHangMs) + "\n";
const char* const kWellBehaved = "spawn-child\n";

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication qt(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir home;
    if (!home.isValid()) return 1;
    const std::string root = home.path().toStdString();

    std::vector<double> atOnce, atOnceAll, stubborn, stubbornAll, polite, politeAll;
    for (int i = 0; i < rounds; ++i) {
        {
            Round r(root, kStubborn);
            if (!r.running()) return 1;
            const auto start = Clock::now();
            r.object->client().endEngineNow();
            atOnce.push_back(msSince(start));
            if (!r.allEnded()) return 1;
            atOnceAll.push_back(msSince(start));
        }
        for (const bool ignoresTerm : {true, false}) {
            Round r(root, ignoresTerm ? kStubborn : kWellBehaved);
            if (!r.running()) return 1;
            const auto start = Clock::now();
            r.object.reset();
            (ignoresTerm ? stubborn : polite).push_back(msSince(start));
            if (!r.allEnded()) return 1;
            (ignoresTerm ? stubbornAll : politeAll).push_back(msSince(start));
        }
    }
    std::printf("medians of %d rounds, to the call's return / to nothing of the engine running\n",
                rounds);
    std::printf("at once (second close, logout), stubborn engine: %.1f / %.1f ms\n", median(atOnce),
                median(atOnceAll));
    std::printf("app's end, engine ignores SIGTERM:               %.1f / %.1f ms\n",
                median(stubborn), median(stubbornAll));
    std::printf("app's end, engine ends on its input:             %.1f / %.1f ms\n", median(polite),
                median(politeAll));
    if (!benchHolder(rounds)) return 1;
    for (const std::size_t n : {std::size_t{1}, std::size_t{1000}, std::size_t{25000}}) {
        if (!benchRecord(root, n, rounds)) return 1;
    }
    return 0;
}
