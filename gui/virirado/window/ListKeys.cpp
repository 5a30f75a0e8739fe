/*
 * Turns one key and a snapshot of the list's state into a ListIntent, leaving all data alone.
 * `listKeyIntent` hands each key to a helper: the arrows, Home, End and the page keys answer with
 * a select intent naming a line's id, Left folds a group or climbs to its line, Right opens a
 * group or steps into it, and Space asks for a tick. The helpers find the selection's line through
 * `lineIndex` and its group through `groupOf`. A default ListIntent, of kind none, means the key
 * does nothing.
 */
#include "ListKeys.hpp"

#include <algorithm>

namespace virirado {

namespace {

using Kind = ListIntent::Kind;

ListIntent selectIntent(std::string id) {
    return {Kind::select, std::move(id), nullptr, 0};
}

std::optional<std::size_t> selectedLine(const ListKeyState& s) {
    if (!s.selection) return std::nullopt;
    return lineIndex(s.lines, s.groups, *s.selection);
}

ListIntent move(const ListKeyState& s, int step) {
    if (s.lines.empty()) return {};
    const std::optional<std::size_t> at = selectedLine(s);
    if (!at) return selectIntent(lineId(s.lines.front(), s.groups));
    const auto last = static_cast<long long>(s.lines.size()) - 1;
    const long long to = std::clamp(static_cast<long long>(*at) + step, 0LL, last);
    return selectIntent(lineId(s.lines[static_cast<std::size_t>(to)], s.groups));
}

// Home and End: the first or the last line, wherever the selection is.
ListIntent moveToEnd(const ListKeyState& s, bool last) {
    if (s.lines.empty()) return {};
    return selectIntent(lineId(last ? s.lines.back() : s.lines.front(), s.groups));
}

// A screen of lines on, as the view is high; from no selection, the first line.
ListIntent page(const ListKeyState& s, bool down) {
    if (s.lines.empty()) return {};
    const std::optional<std::size_t> at = selectedLine(s);
    // A layout whose size differs from the lines was made for other lines, so its indices would
    // not match; the key then moves one line.
    if (!at || s.layout == nullptr || s.layout->size() != s.lines.size())
        return move(s, down ? +1 : -1);
    return selectIntent(lineId(s.lines[s.layout->pageFrom(*at, s.viewHeight, down)], s.groups));
}

// The selection's group, and whether the selection is that group's own line.
struct Resolved {
    std::size_t group = 0;
    bool onGroupLine = false;
};

std::optional<Resolved> resolve(const ListKeyState& s) {
    if (!s.selection) return std::nullopt;
    const std::optional<std::size_t> g = groupOf(s.groups, *s.selection);
    if (!g) return std::nullopt;
    // The selection is the group's own line when it equals the group's id; otherwise it is one of
    // the group's rows.
    return Resolved{*g, *s.selection == s.groups[*g].id()};
}

ListIntent collapseOrParent(const ListKeyState& s) {
    const auto r = resolve(s);
    if (!r) return {};
    const TreeGroup& group = s.groups[r->group];
    // Left on a row selects its group's line rather than folding the group.
    if (!r->onGroupLine) return selectIntent(group.id());
    // A closed group, or one held open by `forceOpen`, cannot fold, so Left on its line does
    // nothing.
    if (s.forceOpen || !s.expanded.contains(group.key)) return {};
    return {Kind::fold, {}, nullptr, r->group};
}

ListIntent expandSelected(const ListKeyState& s) {
    const auto r = resolve(s);
    if (!r || !r->onGroupLine) return {};
    const TreeGroup& group = s.groups[r->group];
    // Right opens a closed group first; a second Right, once it is open, steps to its first row.
    // An empty open group goes nowhere.
    if (!s.forceOpen && !s.expanded.contains(group.key)) return {Kind::open, {}, nullptr, r->group};
    if (group.rows.empty()) return {};
    return selectIntent(group.rows.front()->id);
}

ListIntent tickSelected(const ListKeyState& s) {
    const auto r = resolve(s);
    if (!r) return {};
    const TreeGroup& group = s.groups[r->group];
    if (r->onGroupLine) return {Kind::tickGroup, {}, nullptr, r->group};
    // A selected id that matches none of the group's rows asks for nothing.
    for (const VadeRow* row : group.rows) {
        if (row->id == *s.selection) return {Kind::tickRow, {}, row, r->group};
    }
    return {};
}

}  // namespace

ListIntent listKeyIntent(ListKey key, const ListKeyState& state) {
    switch (key) {
        case ListKey::up:
            return move(state, -1);
        case ListKey::down:
            return move(state, +1);
        case ListKey::left:
            return collapseOrParent(state);
        case ListKey::right:
            return expandSelected(state);
        case ListKey::space:
            return tickSelected(state);
        case ListKey::home:
            return moveToEnd(state, false);
        case ListKey::end:
            return moveToEnd(state, true);
        case ListKey::pageUp:
            return page(state, false);
        case ListKey::pageDown:
            return page(state, true);
    }
    // Reached only for a value outside the enumeration.
    return {};
}

}  // namespace virirado
