// What the engine client takes from the platform: the process, background
// work, settings, logs and the clock. Tests hand in fakes, so the whole
// protocol runs without a child.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CleanJournal.hpp"
#include "CleanLedger.hpp"
#include "DeleteLog.hpp"
#include "EngineLocator.hpp"
#include "EngineProcess.hpp"
#include "Model.hpp"
#include "MountPoints.hpp"

namespace virirado {

struct ClientServices {
    // The deletion log: the rows a report named, each with its result; with
    // none, the rows to log as "unknown"; and the refusals of held rows. `kept`
    // holds lines an earlier write could not write, which go first. What is not
    // on disk comes back, with why.
    using WriteDeleteLog = std::function<std::optional<DeleteLog::Unwritten>(
        const std::vector<CleanLedger::Taken>& results, const std::vector<PreviewRow>& fallback,
        std::string_view kept)>;
    using WriteRefusedLog = std::function<std::optional<DeleteLog::Unwritten>(
        const std::vector<HeldRow>& held, std::string_view kept)>;

    std::function<std::unique_ptr<EngineProcess>()> makeProcess;
    Executor* executor = nullptr;
    LaunchContext launch;
    // The home folder the guards and the deletion log use.
    std::string home;
    // The engine traffic log.
    std::function<void(std::string_view prefix, std::string_view text)> log;
    WriteDeleteLog writeDeleteLog;
    WriteRefusedLog writeRefusedLog;
    // The record of rows sent, kept before each real clean goes out and read
    // at the first start; none, and cleans go out unrecorded.
    std::shared_ptr<CleanJournal> journal;
    // Free bytes of the home folder's volume, none when unreadable.
    std::function<std::optional<int64_t>()> freeSpace;
    // The stored "includePrivate" choice, none when absent or not a Bool.
    std::function<std::optional<bool>()> loadIncludePrivate;
    std::function<void(bool)> storeIncludePrivate;
    // The moment the demo data is dated from (seconds since 1970); the system
    // clock when unset. Snapshot pictures fix it so that they never change.
    std::function<TimePoint()> now;
    // The longest line taken from the engine. A scan's result of 300,000 items
    // as the stand-in writes them, explanations and all, is one line of 130 MB
    // (430 bytes an item), and a preview of them 52 MB: those fit with room for
    // 600 bytes an item. A longer line is refused whole as soon as it passes the
    // bound, and skipped unread up to its line feed, so an engine that never
    // ends a line cannot fill the memory, and what is read stays within a few
    // times this on its worker.
    std::size_t maxLineBytes = 180'000'000;
    // The mount table the preview checks judge rows' places by, read in the
    // background: this process's own unless a test hands in another.
    mountpoints::Reader readMountTable = mountpoints::readOwnTable;

    // This machine: the real logs and the record of rows sent under `home`,
    // statvfs for free space, no stored settings. The process, executor and launch context are left
    // to the caller.
    static ClientServices system(std::string home);
};

}  // namespace virirado
