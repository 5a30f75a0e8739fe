/*
 * Turns rows and groups into what a cleanup-list line shows and says: the badge's word, tone and
 * tip, text and fill colours by tone for both schemes, the gets-back figures, the tick looks, and
 * the sentences a screen reader hears. The badge's tone is the first match of blocked, not
 * tickable, then safety. `spokenAlike` compares the very inputs these words are built from, so a
 * refresh can tell whether any line needs new words without building them.
 */
#include "ListLooks.hpp"

#include <algorithm>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "ChromeFigures.hpp"
#include "Format.hpp"

namespace virirado {

namespace {

constexpr TintPair kQuietText{{"#4F6B82"}, {"#9DB7CC"}};

}  // namespace

std::string upperCased(std::string_view text) {
    // Upper-casing works on Unicode text, not on bytes, so the result can be longer than the
    // input, as when one letter becomes two.
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // The root locale keeps out language-specific rules, such as a dotted capital I.
    u.toUpper(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

Badge badgeOf(const VadeRow& row) {
    Badge b;
    b.tip = row.blocked.empty() ? row.fate() : row.blocked;
    // A blocked row shows Blocked even when it also cannot be ticked.
    if (!row.blocked.empty()) {
        b.word = "Blocked";
        b.tone = BadgeTone::blocked;
    } else if (!row.tickable) {
        b.word = "Look only";
        b.tone = BadgeTone::lookOnly;
    } else if (row.safety == "review") {
        b.word = "Check";
        b.tone = BadgeTone::check;
    } else if (row.safety == "safe") {
        b.word = "Safe";
        b.tone = BadgeTone::safe;
    } else {
        // An unknown safety value is shown as written. For example, safety "review" gives spoken
        // "Check" and drawn word "CHECK".
        b.word = row.safety == "info" ? std::string("Info") : row.safety;
        b.tone = BadgeTone::neutral;
    }
    b.spoken = b.word;
    b.word = upperCased(b.word);
    return b;
}

TintPair badgeText(BadgeTone tone) {
    switch (tone) {
        case BadgeTone::blocked:
            return {{"#FFFFFF"}, {"#E6F1F8"}};
        case BadgeTone::check:
            return {{"#B8440C"}, {"#FFD2B3"}};
        case BadgeTone::safe:
            return {{"#0E7F90"}, {"#BFEEF4"}};
        case BadgeTone::lookOnly:
        case BadgeTone::neutral:
            break;
    }
    // Look only and neutral badges share the quiet text colours.
    return kQuietText;
}

TintPair badgeFill(BadgeTone tone) {
    switch (tone) {
        case BadgeTone::blocked:
            return {{"#0F2A47"}, {"#1C3D5E"}};
        case BadgeTone::check:
            return {{"#FFE3D1"}, {"#FF7A2F", 0.24}};
        case BadgeTone::safe:
            return {{"#BFEEF4"}, {"#19B5C9", 0.22}};
        case BadgeTone::lookOnly:
        case BadgeTone::neutral:
            break;
    }
    // The quiet fill is the quiet text colour of each scheme at 0.16 opacity.
    return {{kQuietText.light.hex, 0.16}, {kQuietText.dark.hex, 0.16}};
}

Figure rowFigure(const VadeRow& row) {
    // Only a row with no realistic size and no size gets the quiet dash; a row of size 0 with a
    // realistic size of 5 still shows a figure.
    if (row.realistic <= 0 && row.size < 1) return {"\u2014", true};
    return {finderSize(getsBack(row)), false};
}

Figure groupFigure(const TreeGroup& group) {
    const int64_t back = group.back();
    if (back < 1) return {"\u2014", false};
    return {finderSize(back), false};
}

TickLook rowTick(const VadeRow& row) {
    TickLook t;
    t.on = row.ticked;
    t.enabled = row.tickable;
    // The spoken word follows the tick even when the row cannot be ticked; only the tip changes
    // then.
    t.spoken = row.ticked ? "Clean it" : "Keep it";
    if (row.tickable) {
        t.tip = row.ticked ? "Clean" : "Keep";
    } else {
        t.tip = row.blocked.empty() ? std::string("Look only") : row.blocked;
    }
    return t;
}

TickLook groupTick(const TreeGroup& group) {
    TickLook t;
    const TreeGroup::State state = group.state();
    t.on = state == TreeGroup::State::all;
    t.partial = state == TreeGroup::State::partial;
    // The group's tick is enabled when it has at least one tickable row.
    t.enabled = !group.tickable().empty();
    switch (state) {
        case TreeGroup::State::all:
            t.spoken = "All ticked";
            break;
        case TreeGroup::State::partial:
            t.spoken = "Some ticked";
            break;
        case TreeGroup::State::none:
            t.spoken = "None ticked";
            break;
    }
    // A partly ticked group offers Untick all, as a fully ticked one does.
    t.tip = state == TreeGroup::State::none ? "Tick the Safe ones" : "Untick all";
    return t;
}

std::string groupLineSpoken(const TreeGroup& group, bool open) {
    // The item count is every row of the group, tickable or not.
    return group.title + ", " + std::to_string(group.rows.size()) + " items, gets back " +
           finderSize(group.back()) + ", " + (open ? "open" : "closed");
}

std::string childLineSpoken(const VadeRow& row) {
    return row.name + ", gets back " + finderSize(getsBack(row)) + ", " +
           (row.ticked ? "Clean it" : "Keep it");
}

std::string treePlaceSpoken(std::size_t position, std::size_t count, int level) {
    return choicePlace(position, count) + ", level " + std::to_string(level);
}

bool spokenAlike(const VadeRow& a, const VadeRow& b) {
    // Compares the gets-back values, not their formatted text, together with each field the line,
    // badge and tick words read.
    return a.ticked == b.ticked && a.tickable == b.tickable && getsBack(a) == getsBack(b) &&
           a.name == b.name && a.safety == b.safety && a.blocked == b.blocked;
}

bool spokenAlike(const TreeGroup& a, bool aOpen, const TreeGroup& b, bool bOpen) {
    // Whether any row can be ticked stands beside the tick state, since the tick's enabled state
    // depends on tickable rows.
    auto anyTickable = [](const TreeGroup& g) {
        return std::any_of(g.rows.begin(), g.rows.end(),
                           [](const VadeRow* r) { return r->tickable; });
    };
    return aOpen == bOpen && a.rows.size() == b.rows.size() && a.state() == b.state() &&
           a.back() == b.back() && anyTickable(a) == anyTickable(b) && a.title == b.title;
}

}  // namespace virirado
