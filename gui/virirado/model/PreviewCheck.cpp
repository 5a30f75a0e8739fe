#include "PreviewCheck.hpp"

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <algorithm>

#include "DeleteGuard.hpp"
#include "ScannedPlaces.hpp"

namespace virirado {

namespace {

namespace guard = durozizo::DeleteGuard;

// Rows handed to a thread at once: enough that sharing them out costs little
// beside the look at the disk each row needs.
constexpr std::size_t kRowsAtOnce = 256;

// What one thread keeps while it judges rows: its own looks at the disk and
// its own folders resolved. What the threads share (the records, their
// places, the homes) no thread changes while they judge.
struct ThreadLooks {
    PlaceLooks places;
    guard::ResolvedFolders folders;
};

// `judgeRow(i, looks)` for each row index below `count`, the rows shared out
// among the threads; each call may change only what belongs to its own row.
template <typename JudgeRow>
void eachRow(std::size_t count, const ScannedPlaces& places, const JudgeRow& judgeRow) {
    tbb::enumerable_thread_specific<ThreadLooks> looks([&places] {
        return ThreadLooks{places.looks(), {}};
    });
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, kRowsAtOnce),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                          ThreadLooks& mine = looks.local();
                          for (std::size_t i = range.begin(); i != range.end(); ++i)
                              judgeRow(i, mine);
                      });
}

std::optional<std::string> rowStaticReason(const PreviewRow& row,
                                           const AsScanned::Judgement& judged,
                                           const AsScanned& scanned, const guard::Homes& homes,
                                           guard::ResolvedFolders& folders) {
    const guard::InScan named = [&scanned, &row](const std::string& p) {
        return scanned.mayName(row.id, p);
    };
    if (auto reason =
            guard::staticReason(row.path, row.action, row.safety, named, homes, &folders)) {
        return reason;
    }
    if (judged.refused) return judged.refused;
    return AsScanned::reason(row, judged);
}

// The sheet asks the typed code whatever the sizes.
bool asksForCode(const PreviewPayload& payload) {
    return payload.quickDelete || payload.notChecked ||
           std::any_of(payload.rows.begin(), payload.rows.end(),
                       [](const PreviewRow& row) { return row.safety == "review"; });
}

// One row at the re-check: why it is held, or its sizes as shown and on disk.
struct Rechecked {
    std::optional<std::string> reason;
    int64_t shown = 0;
    int64_t onDisk = 0;
};

Rechecked recheckRow(const PreviewRow& row, const PreviewPayload& payload, const AsScanned& scanned,
                     const ScannedPlaces& places, const guard::Homes& homes, ThreadLooks& looks) {
    const AsScanned::Judgement judged = scanned.judge(row, places, looks.places);
    auto reason = rowStaticReason(row, judged, scanned, homes, looks.folders);
    if (!reason) reason = AsScanned::changedSince(row, judged);
    // The sheet asked no code for a place it could not check.
    if (!reason && judged.notChecked && !payload.notChecked)
        reason = "could not be checked: " + *judged.notChecked;
    if (reason) return {std::move(reason)};
    const int64_t size = std::max<int64_t>(row.realisticSize, 0);
    if (!row.path || row.action == "cmd") return {std::nullopt, size, size};
    // The same file the guards just passed: "~" stands for this client's home.
    const int64_t measured = guard::measure(expandTilde(*row.path, homes.given()));
    if (auto sized = guard::sizeReason(row.realisticSize, measured)) return {std::move(sized)};
    return {std::nullopt, size, std::max(size, measured)};
}

}  // namespace

CheckedPreview previewCheck(PreviewPayload payload, const AsScanned& scanned,
                            const std::string& home, const mountpoints::Reader& readTable) {
    const ScannedPlaces places(scanned, readTable);
    const guard::Homes homes(home);
    std::vector<std::optional<std::string>> reasons(payload.rows.size());
    std::vector<std::optional<std::string>> unchecked(payload.rows.size());
    eachRow(payload.rows.size(), places, [&](std::size_t i, ThreadLooks& looks) {
        PreviewRow& row = payload.rows[i];
        AsScanned::Judgement judged = scanned.judge(row, places, looks.places);
        row = AsScanned::tightened(std::move(row), judged);
        reasons[i] = rowStaticReason(row, judged, scanned, homes, looks.folders);
        if (!reasons[i]) unchecked[i] = std::move(judged.notChecked);
    });
    // In the rows' order, as the sheet and the log show them.
    std::vector<HeldRow> held;
    for (std::size_t i = 0; i < payload.rows.size(); ++i) {
        if (reasons[i]) {
            held.emplace_back(payload.rows[i], *reasons[i]);
        } else if (unchecked[i] && !payload.notChecked) {
            payload.notChecked = std::move(unchecked[i]);
        }
    }
    return {std::move(payload), std::move(held)};
}

std::vector<HeldRow> recheck(const PreviewPayload& payload, const AsScanned& scanned,
                             const std::string& home, const mountpoints::Reader& readTable) {
    const ScannedPlaces places(scanned, readTable);
    const guard::Homes homes(home);
    std::vector<Rechecked> rows(payload.rows.size());
    eachRow(payload.rows.size(), places, [&](std::size_t i, ThreadLooks& looks) {
        rows[i] = recheckRow(payload.rows[i], payload, scanned, places, homes, looks);
    });
    std::vector<HeldRow> held;
    // The sizes of the rows that pass, as the sheet showed them and as the disk
    // has them now, and the rows the disk has bigger.
    std::vector<int64_t> shown;
    std::vector<int64_t> onDisk;
    std::vector<const PreviewRow*> grown;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].reason) {
            held.emplace_back(payload.rows[i], *rows[i].reason);
            continue;
        }
        shown.push_back(rows[i].shown);
        onDisk.push_back(rows[i].onDisk);
        if (rows[i].onDisk > rows[i].shown) grown.push_back(&payload.rows[i]);
    }
    // The sheet asked the code by the sizes the engine gave. Within the leeway
    // of the size check a row may be bigger on disk than the code allows
    // without one: it goes only with the code, after a new preview.
    if (!asksForCode(payload) && !guard::needsTypedCode(shown, false) &&
        guard::needsTypedCode(onDisk, false)) {
        for (const PreviewRow* row : grown)
            held.emplace_back(*row, "bigger than scanned");
    }
    return held;
}

}  // namespace virirado
