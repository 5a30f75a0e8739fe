/*
 * Tracks a clean run's phase and counts as item events arrive, then lets the engine's closing
 * report overwrite them. All sums saturate, so huge or negative byte counts cannot overflow. The
 * phase moves from checking to deleting to finished. Finished ends every mutation except
 * finishAfterError, which reopens a run that an error ended so the engine's report can apply.
 * HonestTotals sums the ticked and tickable rows of a search list.
 */
#include "CleanProgress.hpp"

#include <algorithm>

#include "Numeric.hpp"

namespace durozizo {
namespace {

int64_t nonNegative(int64_t bytes) {
    return std::max<int64_t>(bytes, 0);
}

// max(total - done, 0); the difference is taken exactly, then clamped.
int64_t remaining(int64_t total, int64_t done) {
    return std::max<int64_t>(saturatingSub(total, done), 0);
}

}  // namespace

CleanProgress::CleanProgress(int64_t totalCount_, int64_t totalBytes_, bool dryRun_,
                             Clock::time_point started_)
    : dryRun(dryRun_), totalCount(totalCount_), totalBytes(totalBytes_), started(started_) {}

double CleanProgress::fraction() const {
    if (phase == Phase::finished) return 1.0;
    if (totalBytes >= 1) {
        // Done bytes may pass the estimate: 150 done of 100 gives 1.0, not 1.5.
        return std::min(static_cast<double>(doneBytes) / static_cast<double>(totalBytes), 1.0);
    }
    // Falls back to items when the byte total is zero or negative.
    if (totalCount >= 1) {
        return std::min(static_cast<double>(doneCount) / static_cast<double>(totalCount), 1.0);
    }
    return 0.0;
}

void CleanProgress::startDeleting() {
    // Only checking advances; the call does nothing while deleting or once finished.
    if (phase == Phase::checking) phase = Phase::deleting;
}

void CleanProgress::itemStarted(const std::string& label) {
    if (phase == Phase::finished) return;
    // An item event implies deleting even if startDeleting was never called.
    phase = Phase::deleting;
    current = label;
}

void CleanProgress::itemFinished(const std::string& label, int64_t bytes, bool ok,
                                 const std::string& message) {
    if (phase == Phase::finished) return;
    phase = Phase::deleting;
    // doneCount is capped at totalCount; doneBytes has no cap.
    doneCount = std::min(saturatingAdd(doneCount, 1), totalCount);
    const int64_t b = nonNegative(bytes);
    doneBytes = saturatingAdd(doneBytes, b);
    if (ok) {
        deletedCount = saturatingAdd(deletedCount, 1);
        freedBytes = saturatingAdd(freedBytes, b);
    } else {
        // A failed item still adds to doneBytes but not to freedBytes or deletedCount.
        failures.push_back({label, message});
    }
}

void CleanProgress::finish(const std::vector<Result>& results, bool dry,
                           std::optional<std::string> doubtful) {
    if (phase == Phase::finished) return;
    ranDry = dry;
    doubt = std::move(doubtful);
    // Counts are rebuilt from the results alone, so item events seen earlier are not counted
    // twice.
    int64_t deleted = 0;
    int64_t freed = 0;
    int64_t done = 0;
    std::vector<Failure> failed;
    for (const Result& r : results) {
        const int64_t b = nonNegative(r.bytes);
        if (r.ok) {
            deleted = saturatingAdd(deleted, 1);
            freed = saturatingAdd(freed, b);
        } else {
            failed.push_back({r.label, r.message});
        }
        // done includes the bytes of failed items too.
        done = saturatingAdd(done, b);
    }
    const int64_t count = clampToInt64(static_cast<uint64_t>(results.size()));
    deletedCount = deleted;
    freedBytes = freed;
    failures = std::move(failed);
    doneCount = count;
    doneBytes = done;
    // With totalCount 10 and 7 results, notTried is 3; more results than totalCount gives 0.
    notTried = remaining(totalCount, count);
    current.reset();
    phase = Phase::finished;
}

void CleanProgress::finishAfterError(const std::vector<Result>& results, bool dry,
                                     std::optional<std::string> doubtful) {
    // Acts only on a finished run that carries an error.
    if (phase != Phase::finished || !error) return;
    error.reset();
    // Going back to deleting lets finish get past its finished guard.
    phase = Phase::deleting;
    finish(results, dry, std::move(doubtful));
}

void CleanProgress::fail(const std::string& message) {
    if (phase == Phase::finished) return;
    error = message;
    current.reset();
    // Items not yet finished when the error arrives count as not tried.
    notTried = remaining(totalCount, doneCount);
    phase = Phase::finished;
}

HonestTotals HonestTotals::of(const std::vector<SearchItem>& items) {
    HonestTotals t;
    for (const SearchItem& item : items) {
        // The "back" totals use rankBytes, while tickedListed uses item.size, so the two can
        // differ.
        const int64_t r = item.rankBytes();
        if (item.tickable) t.cleanableBack = saturatingAdd(t.cleanableBack, r);
        if (!item.ticked) continue;
        t.tickedCount = saturatingAdd(t.tickedCount, 1);
        t.tickedBack = saturatingAdd(t.tickedBack, r);
        t.tickedListed = saturatingAdd(t.tickedListed, item.size);
        // Any action other than "trash" counts as a removal.
        if (item.action == "trash") {
            t.trashCount = saturatingAdd(t.trashCount, 1);
        } else {
            t.removeCount = saturatingAdd(t.removeCount, 1);
        }
    }
    return t;
}

bool HonestTotals::listedOverstates() const {
    // Exact in 128 bits: tickedListed - tickedBack can exceed the 64-bit range.
    const Int128 over = static_cast<Int128>(tickedListed) - tickedBack;
    // With tickedBack 1000, a listed 1100 overstates (100 > 50) but 1040 does not (40 ≤ 50); the
    // division truncates.
    return tickedBack < tickedListed && over > tickedBack / 20;
}

}  // namespace durozizo

std::size_t std::hash<durozizo::HonestTotals>::operator()(
    const durozizo::HonestTotals& t) const noexcept {
    // Mixes the six fields in a fixed order, the same fields operator== compares, so equal totals
    // hash equal.
    std::size_t seed = 0;
    for (int64_t v : {t.tickedCount, t.tickedBack, t.tickedListed, t.trashCount, t.removeCount,
                      t.cleanableBack}) {
        durozizo::detail::hashAdd(seed, v);
    }
    return seed;
}
