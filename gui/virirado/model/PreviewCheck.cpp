#include "PreviewCheck.hpp"

#include <algorithm>

#include "DeleteGuard.hpp"
#include "ScannedPlaces.hpp"

namespace virirado {

namespace {

namespace guard = durozizo::DeleteGuard;

std::optional<std::string> rowStaticReason(const PreviewRow& row,
                                           const AsScanned::Judgement& judged,
                                           const AsScanned& scanned, const std::string& home) {
    if (auto reason =
            guard::staticReason(row.path, row.action, row.safety, scanned.pathsOf(row.id), home)) {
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

}  // namespace

CheckedPreview previewCheck(PreviewPayload payload, const AsScanned& scanned,
                            const std::string& home, const mountpoints::Reader& readTable) {
    ScannedPlaces places(scanned, readTable);
    std::vector<HeldRow> held;
    for (PreviewRow& row : payload.rows) {
        AsScanned::Judgement judged = scanned.judge(row, places);
        row = AsScanned::tightened(std::move(row), judged);
        if (auto reason = rowStaticReason(row, judged, scanned, home)) {
            held.emplace_back(row, *reason);
        } else if (judged.notChecked && !payload.notChecked) {
            payload.notChecked = std::move(judged.notChecked);
        }
    }
    return {std::move(payload), std::move(held)};
}

std::vector<HeldRow> recheck(const PreviewPayload& payload, const AsScanned& scanned,
                             const std::string& home, const mountpoints::Reader& readTable) {
    ScannedPlaces places(scanned, readTable);
    std::vector<HeldRow> held;
    // The sizes of the rows that pass, as the sheet showed them and as the disk
    // has them now, and the rows the disk has bigger.
    std::vector<int64_t> shown;
    std::vector<int64_t> onDisk;
    std::vector<const PreviewRow*> grown;
    for (const PreviewRow& row : payload.rows) {
        const AsScanned::Judgement judged = scanned.judge(row, places);
        auto reason = rowStaticReason(row, judged, scanned, home);
        if (!reason) reason = AsScanned::changedSince(row, judged);
        // The sheet asked no code for a place it could not check.
        if (!reason && judged.notChecked && !payload.notChecked)
            reason = "could not be checked: " + *judged.notChecked;
        if (reason) {
            held.emplace_back(row, *reason);
            continue;
        }
        const int64_t size = std::max<int64_t>(row.realisticSize, 0);
        if (!row.path || row.action == "cmd") {
            shown.push_back(size);
            onDisk.push_back(size);
            continue;
        }
        // The same file the guards just passed: "~" stands for this client's home.
        const int64_t measured = guard::measure(expandTilde(*row.path, home));
        if (auto sized = guard::sizeReason(row.realisticSize, measured)) {
            held.emplace_back(row, *sized);
            continue;
        }
        shown.push_back(size);
        onDisk.push_back(std::max(size, measured));
        if (measured > size) grown.push_back(&row);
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
