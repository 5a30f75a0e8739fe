/*
 * Derives every text and number the clean progress and result view shows from a CleanProgress
 * record, plus the clock where time matters. Nothing is stored. The view calls these functions
 * again on each update and passes startedSeconds' result into elapsedText and msToNextSecond, so
 * the elapsed label can be redrawn just as it changes. Negative counts read as 0, and engine text
 * is flattened to one line before it is spoken.
 */
#include "CleanReport.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "DeleteLog.hpp"
#include "Format.hpp"
#include "Numeric.hpp"

namespace virirado {

namespace {

using Phase = CleanProgress::Phase;

constexpr const char* kDot = " \u00B7 ";

// Counts kept by the client are never negative; a stray one still reads as 0.
int64_t atLeastZero(int64_t n) {
    return std::max<int64_t>(n, 0);
}

// Line breaks of an engine's text read as spaces.
std::string oneLine(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return text;
}

}  // namespace

std::string progressTitle(const CleanProgress& p) {
    switch (p.phase) {
        case Phase::checking:
            return "Checking\u2026";
        case Phase::deleting:
            return p.readsDry() ? "Dry run\u2026" : "Deleting\u2026";
        case Phase::finished:
            // The finished phase leaves the switch, so every other phase has returned above.
            break;
    }
    // An error outranks the dry-run wording: a stopped dry run reads "Stopped".
    if (p.error) return "Stopped";
    return p.readsDry() ? "Dry run done" : "Done";
}

int64_t itemNumber(const CleanProgress& p) {
    int64_t n = atLeastZero(p.doneCount);
    // Example: 2 done, one current and a total of 3 gives 3. With 3 done, one still current and a
    // total of 3, the clamp keeps it at 3. A negative total clamps everything to 0.
    if (p.current) n = durozizo::saturatingAdd(n, 1);
    return std::clamp<int64_t>(n, 0, atLeastZero(p.totalCount));
}

std::string countsLine(const CleanProgress& p) {
    return std::to_string(itemNumber(p)) + " of " + std::to_string(atLeastZero(p.totalCount)) +
           kDot + finderSize(p.doneBytes) + " of " + finderSize(p.totalBytes);
}

std::string currentLine(const CleanProgress& p) {
    if (p.current) return *p.current;
    if (p.phase == Phase::checking) return "Re-checking each item";
    return " ";
}

double barFraction(const CleanProgress& p) {
    const double f = p.fraction();
    // A NaN or infinite fraction shows an empty bar instead of reaching the clamp.
    if (!std::isfinite(f)) return 0;
    return std::clamp(f, 0.0, 1.0);
}

std::pair<double, double> indeterminateSpan(double t, bool motion) {
    constexpr double kWidth = 0.3;
    if (!motion || !std::isfinite(t)) return {0.5 - kWidth / 2, 0.5 + kWidth / 2};
    // The lit part enters at the left and leaves at the right every 1.6 s.
    constexpr double kPeriod = 1.6;
    // phase runs from 0 up to 1 each period, and head moves from -0.3 to 1.0. Example: at t = 0.8,
    // phase is 0.5 and head is 0.35, so the span is 0.35 to 0.65. At t = 0, head is -0.3 and the
    // span is {0, 0}.
    const double phase = t / kPeriod - std::floor(t / kPeriod);
    const double head = phase * (1 + kWidth) - kWidth;
    // The clamp lets the lit part grow in at the left edge and shrink out at the right instead of
    // painting past the bar.
    return {std::max(0.0, head), std::min(1.0, head + kWidth)};
}

double startedSeconds(const CleanProgress& p) {
    using namespace std::chrono;
    // The start becomes fractional seconds so it can be subtracted from a `now` given in the same
    // units.
    return duration<double>(p.started.time_since_epoch()).count();
}

std::string elapsedText(double started, double now) {
    const double span = now - started;
    // A NaN or infinite span, or a negative one, reads as 0 seconds. Example: 65 seconds gives
    // "1:05".
    const int64_t s = std::isfinite(span) ? atLeastZero(durozizo::clampToInt64(span)) : 0;
    const int64_t seconds = s % 60;
    return std::to_string(s / 60) + ":" + (seconds < 10 ? "0" : "") + std::to_string(seconds);
}

int msToNextSecond(double started, double now) {
    const double span = now - started;
    if (!std::isfinite(span)) return 1000;
    // left is the time until the span reaches its next whole second. Example: a span of 2.3 gives
    // 0.7, so 700 ms. A span of exactly 2.0 gives 1000. A negative span such as -0.5 gives 1.5,
    // which the clamp holds to 1000.
    const double left = span < 0 ? 1 - span : 1 - (span - std::floor(span));
    return static_cast<int>(std::clamp(std::ceil(left * 1000), 1.0, 1000.0));
}

std::string resultHeadline(const CleanProgress& p) {
    const std::string deleted = std::to_string(atLeastZero(p.deletedCount));
    if (p.readsDry()) return "Would free " + finderSize(p.freedBytes) + kDot + deleted + " items";
    return "Freed " + finderSize(p.freedBytes) + kDot + deleted + " deleted" + kDot +
           std::to_string(p.failures.size()) + " failed";
}

std::optional<std::string> errorLine(const CleanProgress& p) {
    // An error wins over a doubt, and with neither the result is empty.
    return p.error ? p.error : p.doubt;
}

std::optional<std::string> trashNote(const CleanProgress& p, int64_t trashed) {
    // A dry run sent nothing to the Trash, whatever the list would have sent.
    if (p.readsDry() || trashed < 1 || p.deletedCount < 1) return std::nullopt;
    return "Empty the Trash to free what went there.";
}

std::optional<std::string> notTriedLine(const CleanProgress& p) {
    if (p.notTried < 1) return std::nullopt;
    return std::to_string(p.notTried) + " not tried";
}

std::optional<std::string> logProblemLine(const CleanProgress& p,
                                          const std::optional<std::string>& problem) {
    // The log line appears only with a problem and only where the Show log button would, that is,
    // after a finished real run.
    if (!problem || !showsLog(p)) return std::nullopt;
    return DeleteLog::notWritten(*problem);
}

std::string stopLine(bool closeWaiting) {
    return closeWaiting ? "Closes when done \u00B7 close again to stop now"
                        : "Can't stop mid-clean";
}

std::string failureSpoken(const CleanProgress::Failure& failure) {
    return oneLine(failure.label) + ", " + oneLine(failure.message);
}

std::optional<std::string> moreFailuresSpoken(std::size_t failures) {
    if (failures <= kSpokenFailures) return std::nullopt;
    // Example: 8 failures gives "and 3 more failed".
    return "and " + std::to_string(failures - kSpokenFailures) + " more failed";
}

int failureListHeight(std::size_t failures) {
    if (failures == 0) return 0;
    constexpr std::size_t kCap = 110;
    // Past five lines the cap holds, and the multiplication cannot overflow.
    if (failures >= 5) return static_cast<int>(kCap);
    return static_cast<int>(std::min<std::size_t>(22 * failures + 4, kCap));
}

}  // namespace virirado
