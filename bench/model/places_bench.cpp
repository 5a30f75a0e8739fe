// A preview of every item judged by the folders on disk they name: 10,000 build
// folders with two members each, in a temporary home made once. What the
// background checks spend before the sheet opens and before the clean is sent:
// with this process's own mount table, and with one of 2,000 more mounts, a
// hundred of them inside rows.
#include <benchmark/benchmark.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "AsScanned.hpp"
#include "MountPoints.hpp"
#include "ScannedPlaces.hpp"

namespace {

using namespace virirado;
namespace fs = std::filesystem;

ItemRecord record(const std::string& id, const std::string& path) {
    ItemRecord r;
    r.id = id;
    r.label = id;
    r.path = path;
    r.safety = "safe";
    r.action = "trash";
    return r;
}

// Projects in 100 folders of 100: ~/src/g{k}/p{i}/target with debug and release.
struct Scan {
    fs::path home;
    std::vector<ItemRecord> records;
    std::vector<PreviewRow> rows;

    explicit Scan(int count) {
        std::string pattern = (fs::temp_directory_path() / "vplaces-XXXXXX").string();
        home = ::mkdtemp(pattern.data());
        for (int i = 0; i < count; ++i) {
            const std::string n = std::to_string(i);
            const fs::path target =
                home / "src" / ("g" + std::to_string(i / 100)) / ("p" + n) / "target";
            fs::create_directories(target / "debug");
            fs::create_directories(target / "release");
            ItemRecord r = record("x" + n, target.string());
            r.members = {record("x" + n + "/d", (target / "debug").string()),
                         record("x" + n + "/r", (target / "release").string())};
            records.push_back(r);
            PreviewRow row;
            row.id = r.id;
            row.label = r.label;
            row.path = r.path;
            row.safety = "safe";
            row.action = "trash";
            rows.push_back(row);
        }
    }
    ~Scan() { fs::remove_all(home); }
};

const Scan& scanOf(int count) {
    static const Scan scan(count);
    return scan;
}

// This process's table and, after it, 2,000 mounts elsewhere and, in every
// hundredth row's debug folder, the next project's build folder bound.
std::string crowdedTable(const Scan& scan) {
    std::string text = mountpoints::readOwnTable().value_or("");
    const mountpoints::Table own = mountpoints::parse(text);
    int top = 0;
    for (const mountpoints::Mount& m : own.mounts)
        top = m.point == "/" ? m.id : top;
    const auto line = [&](int id, dev_t device, const std::string& root, const std::string& at) {
        text += std::to_string(id) + " " + std::to_string(top) + " " +
                std::to_string(major(device)) + ":" + std::to_string(minor(device)) + " " + root +
                " " + at + " rw - ext4 bench rw\n";
    };
    for (int i = 0; i < 2000; ++i)
        line(900000 + i, makedev(0, 5000 + i), "/", "/run/vbench/" + std::to_string(i));
    for (std::size_t i = 0; i + 1 < scan.records.size(); i += 100) {
        const auto next = mountpoints::above(own, *scan.records[i + 1].path);
        if (next.empty()) continue;
        line(950000 + static_cast<int>(i), next.front().first->device, next.front().second,
             *scan.records[i].path + "/debug");
    }
    return text;
}

void judgeAll(benchmark::State& state, const mountpoints::Reader& table) {
    const Scan& scan = scanOf(static_cast<int>(state.range(0)));
    std::size_t lookups = 0;
    int notChecked = 0;
    for (auto _ : state) {
        const AsScanned scanned(scan.records, scan.home.string());
        ScannedPlaces places(scanned, table);
        int stricter = 0;
        notChecked = 0;
        for (const PreviewRow& row : scan.rows) {
            const AsScanned::Judgement judged = scanned.judge(row, places);
            stricter += AsScanned::tightened(row, judged).safety != "safe";
            notChecked += judged.notChecked.has_value();
        }
        benchmark::DoNotOptimize(stricter);
        lookups = places.lookups();
    }
    state.counters["lookups"] = static_cast<double>(lookups);
    // Rows whose place could not be checked: none when the table was read.
    state.counters["notChecked"] = notChecked;
}

void BM_PreviewJudgedByPlace(benchmark::State& state) {
    judgeAll(state, mountpoints::readOwnTable);
}

void BM_PreviewJudgedByPlaceAmongManyMounts(benchmark::State& state) {
    const std::string table = crowdedTable(scanOf(static_cast<int>(state.range(0))));
    judgeAll(state, [&table] { return table; });
}

void BM_PreviewJudgedByText(benchmark::State& state) {
    const Scan& scan = scanOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const AsScanned scanned(scan.records, scan.home.string());
        int stricter = 0;
        for (const PreviewRow& row : scan.rows)
            stricter += scanned.tightened(row).safety != "safe";
        benchmark::DoNotOptimize(stricter);
    }
}

}  // namespace

BENCHMARK(BM_PreviewJudgedByPlace)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewJudgedByPlaceAmongManyMounts)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewJudgedByText)->Arg(10000)->Unit(benchmark::kMillisecond);
