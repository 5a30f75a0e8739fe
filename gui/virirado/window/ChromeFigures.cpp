/*
 * Turns the engine's figures (volume total, free bytes, ticked bytes, row lists, scan counters)
 * into the strings and small numbers that the window's top and bottom rows show and speak. Every
 * function is free-standing and holds no state, so the same inputs always give the same text. Byte
 * sums use saturating addition, so large totals pin to the 64-bit range instead of wrapping.
 * scanNews compares two ScanMoment snapshots taken at successive looks to decide what, if
 * anything, to announce.
 */
#include "ChromeFigures.hpp"

#include <array>
#include <charconv>

#include "Format.hpp"
#include "Numeric.hpp"

namespace virirado {

std::string volumeLine(int64_t totalBytes, const std::string& volumeName, bool scanning,
                       std::size_t rowCount) {
    // Only a total of exactly 0 falls through to the scanning or read-only text.
    if (totalBytes != 0) return volumeName + " \u00B7 " + std::to_string(rowCount) + " things";
    return scanning ? "Scanning\u2026" : "Read-only";
}

std::string statValue(int64_t totalBytes, int64_t bytes) {
    if (totalBytes < 1) return kNoFigure;
    return finderSize(bytes);
}

int64_t bytesAfter(int64_t freeBytes, int64_t tickedBack) {
    return durozizo::saturatingAdd(freeBytes, tickedBack);
}

std::array<HeroStat, 2> heroStats(int64_t totalBytes, int64_t freeBytes, int64_t tickedBack) {
    return {HeroStat{"Free now", statValue(totalBytes, freeBytes)},
            HeroStat{"After", statValue(totalBytes, bytesAfter(freeBytes, tickedBack))}};
}

std::string statSpoken(const HeroStat& stat) {
    return stat.title + ", " + stat.value;
}

std::string searchCountText(const RowRefs& rows) {
    int64_t bytes = 0;
    // An empty list sums to 0, giving "0 · " followed by finderSize(0).
    for (const VadeRow* row : rows)
        bytes = durozizo::saturatingAdd(bytes, getsBack(*row));
    return std::to_string(rows.size()) + " \u00B7 " + finderSize(bytes);
}

std::vector<durozizo::VadeScope> scopeBarScopes() {
    std::vector<durozizo::VadeScope> out;
    // The bar keeps the order of allCases, with network dropped from wherever it stands.
    for (durozizo::VadeScope scope : durozizo::VadeScope::allCases()) {
        if (scope != durozizo::VadeScope::network) out.push_back(scope);
    }
    return out;
}

int64_t scopeTickedBytes(const std::vector<durozizo::SearchItem>& items,
                         durozizo::VadeScope scope) {
    int64_t sum = 0;
    for (const durozizo::SearchItem& item : items) {
        // Only items that are both ticked and inside the scope count, each by its rankBytes.
        if (item.ticked && scope.contains(item))
            sum = durozizo::saturatingAdd(sum, item.rankBytes());
    }
    return sum;
}

std::string scopeFigure(int64_t bytes) {
    if (bytes == 0) return "0";
    // Written with a full stop whatever the locale, as every figure of the window.
    std::array<char, 48> buffer{};
    // Decimal gigabytes: 1,300,000,000 bytes gives 1.3 and "1.3", while 40,000,000 gives 0.04,
    // which one fixed decimal writes as "0.0". to_chars ignores the locale, so the point is always
    // a full stop.
    const double gigabytes = static_cast<double>(bytes) / 1e9;
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), gigabytes,
                                   std::chars_format::fixed, 1);
    // If the conversion fails, the figure falls back to "0" rather than showing a partial buffer.
    if (ec != std::errc()) return "0";
    return std::string(buffer.data(), end);
}

std::string tickedText(int64_t tickedCount) {
    return std::to_string(tickedCount) + " ticked";
}

std::string safetyLine(int64_t trashCount) {
    if (trashCount < 1) return {};
    return " \u00B7 " + std::to_string(trashCount) + " to Trash";
}

std::string scanButtonTitle(bool hasScanned) {
    return hasScanned ? "Scan again" : "Start scan";
}

std::optional<std::string> scanNews(ScanMoment before, ScanMoment now, std::size_t rowCount,
                                    int64_t tickedBack) {
    const bool startedSince = now.started != before.started;
    // A scan is announced when one is running now and either none was running at the last look or
    // a new one started in between.
    if (now.scanning && (!before.scanning || startedSince)) return "Scanning\u2026";
    // A clean's removals raise the generation too, with no scan running. A
    // scan the engine finishes at once (nothing changed on disk) may start and
    // end before the window looks again: unseen running, it ran all the same.
    if (!(before.scanning || startedSince) || now.scanning || now.generation == before.generation)
        return std::nullopt;
    // The start is prefixed only when the last look did not see it running. Example: before
    // {false, 3, 4} and now {false, 4, 5} gives "Scanning… Scan done: …".
    return std::string(before.scanning ? "" : "Scanning\u2026 ") +
           "Scan done: " + std::to_string(rowCount) + " things, " + finderSize(tickedBack) +
           " comes back.";
}

std::string searchFoundSpoken(std::size_t rows) {
    if (rows == 0) return "No matches";
    return std::to_string(rows) + (rows == 1 ? " item" : " items");
}

std::string choicePlace(std::size_t position, std::size_t count) {
    return std::to_string(position) + " of " + std::to_string(count);
}

}  // namespace virirado
