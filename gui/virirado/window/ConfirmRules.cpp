/*
 * Decides whether a delete confirmation needs a typed code and whether the confirm button may act,
 * and builds the confirm sheet's texts from a preview payload. ConfirmFacts::of gathers the
 * deletable rows, their total, the trash count and the code flags once. The view then passes those
 * flags and the field's live state as ConfirmInputs to confirmed. codeMatches compares the typed
 * field against the code from codeFromDraw after trimming spaces and tabs with ICU. Large previews
 * are never copied whole: the code check reads rows in place and panelRows sorts only indexes.
 */
#include "ConfirmRules.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

#include "DeleteGuard.hpp"
#include "Format.hpp"
#include "Numeric.hpp"

namespace virirado {

namespace {

bool isSpaceOrTab(UChar32 c) {
    // The c >= 0 test matters because ICU's U8_NEXT yields a negative value for ill-formed bytes,
    // so such bytes stop the trim instead of being looked up. Space separators cover U+0020,
    // U+00A0 and similar spaces, but not line breaks.
    return c == u'\t' || (c >= 0 && u_charType(c) == U_SPACE_SEPARATOR);
}

// A size as the rules count it: what the engine reports, never below nothing.
int64_t counted(int64_t size) {
    return std::max<int64_t>(size, 0);
}

}  // namespace

namespace ConfirmRules {

bool needsTypedCode(const PreviewPayload& payload) {
    // A payload whose place could not be checked always asks for the code.
    if (payload.notChecked) return true;
    std::vector<int64_t> sizes;
    bool anyCheckFirst = false;
    // The rows a clean may act on, looked at where they are: a copy of each
    // took a tenth of a second at 300,000 rows.
    for (const PreviewRow& row : payload.rows) {
        // Only deletable rows feed the decision; a single "review" row among them sets the
        // check-first flag.
        if (!PreviewPayload::deletable(row)) continue;
        sizes.push_back(counted(row.realisticSize));
        if (row.safety == "review") anyCheckFirst = true;
    }
    return durozizo::DeleteGuard::needsTypedCode(sizes, anyCheckFirst);
}

}  // namespace ConfirmRules

ConfirmFacts ConfirmFacts::of(const PreviewPayload& payload) {
    ConfirmFacts f;
    f.rows = payload.deletableRows();
    for (const PreviewRow& row : f.rows) {
        // Negative sizes count as 0 and the sum saturates, so the headline total never goes below
        // 0 or wraps.
        f.total = durozizo::saturatingAdd(f.total, counted(row.realisticSize));
        if (row.action == "trash") ++f.trashCount;
    }
    f.blockedCount = std::max<int64_t>(payload.blockedCount, 0);
    f.needsCode = ConfirmRules::needsTypedCode(payload);
    // Quick Delete forces the code even when the size rules would not ask for one.
    f.forceCode = payload.quickDelete;
    f.notChecked = notCheckedLine(payload.notChecked);
    return f;
}

bool confirmed(const ConfirmInputs& in) {
    // Order matters: with no rows, or while verifying, even a dry run is refused. A dry run then
    // needs no code, and otherwise a code is required when either flag is set.
    if (!in.hasRows) return false;
    if (in.verifying) return false;
    if (in.dryRun) return true;
    if (!in.forceCode && !in.needsCode) return true;
    return codeMatches(in.typed, in.code);
}

std::string_view trimSpacesAndTabs(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    // ICU's macros index with int32_t, so longer text is only scanned up to INT32_MAX bytes.
    const auto length = static_cast<int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    int32_t begin = 0;
    while (begin < length) {
        int32_t next = begin;
        UChar32 c = 0;
        U8_NEXT(bytes, next, length, c);
        if (!isSpaceOrTab(c)) break;
        begin = next;
    }
    int32_t end = length;
    while (end > begin) {
        int32_t previous = end;
        UChar32 c = 0;
        // U8_PREV takes begin as its lower bound, so the backward scan never steps into the part
        // already trimmed from the front.
        U8_PREV(bytes, begin, previous, c);
        if (!isSpaceOrTab(c)) break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

bool codeMatches(std::string_view typed, std::string_view code) {
    // An empty code would be matched by an empty field: never a confirmation.
    if (code.empty()) return false;
    // After trimming, the comparison is byte-exact: " 42\t" matches "42", but "4 2" does not.
    return trimSpacesAndTabs(typed) == code;
}

std::string codeFromDraw(uint32_t draw) {
    // draw % 90 lies from 0 to 89, so the code is always two digits from 10 to 99. Example: a draw
    // of 1000 gives 10, so "20".
    return std::to_string(draw % 90 + 10);
}

std::string confirmTitle(bool dryRun, bool forceCode) {
    if (dryRun) return "Dry run";
    if (!forceCode) return "Delete for real";
    return "Quick Delete \u00B7 Final confirmation (2 of 2)";
}

std::string confirmHeadline(const ConfirmFacts& facts) {
    return std::to_string(facts.rows.size()) + " items \u00B7 " + finderSize(facts.total);
}

std::string confirmSplitLine(const ConfirmFacts& facts) {
    const auto count = static_cast<int64_t>(facts.rows.size());
    // Rows not sent to the Trash are counted as removed for good.
    return std::to_string(facts.trashCount) + " to Trash \u00B7 " +
           std::to_string(count - facts.trashCount) + " removed for good";
}

std::string primaryText(bool verifying, bool dryRun, int64_t total) {
    if (verifying) return "Checking\u2026";
    if (dryRun) return "Run the dry run";
    return "Delete " + finderSize(total);
}

std::string codePrompt(std::string_view code) {
    return "Type " + std::string(code) + " to delete";
}

std::string codeMatchedSpoken(std::string_view deleteText, std::string_view key) {
    return "The code matches. " + std::string(deleteText) + " is ready: " + std::string(key) + ".";
}

std::string destinationWord(const std::string& action) {
    return action == "trash" ? "Trash" : "gone";
}

std::string spokenPreviewRow(const PreviewRow& row) {
    std::string words = row.label + ", " + finderSize(row.realisticSize) + ", " +
                        (row.action == "trash" ? "to Trash" : "removed for good");
    if (row.safety == "review") words += ", Check first";
    return words;
}

std::optional<std::string> heldBackLine(int64_t blockedCount) {
    if (blockedCount < 1) return std::nullopt;
    return std::to_string(blockedCount) + " held back by guards";
}

std::optional<std::string> notCheckedLine(const std::optional<std::string>& why) {
    if (!why) return std::nullopt;
    return "This place could not be checked: " + *why + ".";
}

std::vector<PreviewRow> panelRows(const std::vector<PreviewRow>& rows) {
    // Only the few shown are picked and copied: the whole list copied and
    // sorted took a seventh of a second at 150,000 rows.
    std::vector<std::size_t> order(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        order[i] = i;
    const std::size_t shown = std::min(rows.size(), kPanelRows);
    // Biggest first; equal sizes keep the preview's order.
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(shown),
                      order.end(), [&rows](std::size_t a, std::size_t b) {
                          if (rows[a].realisticSize != rows[b].realisticSize)
                              return rows[a].realisticSize > rows[b].realisticSize;
                          return a < b;
                      });
    std::vector<PreviewRow> out;
    out.reserve(shown);
    for (std::size_t i = 0; i < shown; ++i)
        out.push_back(rows[order[i]]);
    return out;
}

std::optional<std::string> moreLine(std::size_t rowCount) {
    if (rowCount <= kPanelRows) return std::nullopt;
    // The count beyond the panel's rows, e.g. "+ 3 more" when three rows are not shown.
    return "+ " + std::to_string(rowCount - kPanelRows) + " more";
}

}  // namespace virirado
