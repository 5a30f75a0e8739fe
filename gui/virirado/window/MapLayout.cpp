/*
 * Builds and describes the largest-files map. `buildTreemap` weighs each row, lays the weights out
 * with the core treemap inside a margin and maps each laid tile back to its row by id; tiles keep
 * pointers to their rows, so the rows must outlive them. `withTexts` names tiles only when asked,
 * and the accessible name and hover card rely on it or on `shortName`. `hitTile` and
 * `neighbourTile` serve the pointer and the arrow keys. The rest picks colours, shape, labels,
 * highlight and ring for drawing, fits and places the hover card, and moves the scan band.
 */
#include "MapLayout.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <unordered_map>

#include "Format.hpp"

namespace virirado::map {

int64_t mapWeight(const VadeRow& row) {
    // Realistic 500 over size 300 weighs 500; realistic 200 under size 300 weighs 300; realistic 0
    // falls back to the size.
    return row.realistic > 0 && row.realistic > row.size ? row.realistic : row.size;
}

std::vector<CushionTile> buildTreemap(const RowRefs& rows, const durozizo::MapRect& area) {
    // The margin takes 6 points off each side, so the laid area is 12 narrower and 12 lower than
    // `area`; with less than a point left there are no tiles.
    const auto inner = durozizo::MapRect(area.x + 6, area.y + 6, area.w - 12, area.h - 12);
    if (inner.w < 1 || inner.h < 1) return {};
    std::vector<durozizo::MapWeight> weights;
    // Keyed by views of the rows' own ids: nothing is copied to find a row again.
    std::unordered_map<std::string_view, const VadeRow*> byId;
    weights.reserve(rows.size());
    byId.reserve(rows.size());
    for (const VadeRow* row : rows) {
        // A row needs a size or a realistic size of at least 1 to get a tile.
        if (row->size < 1 && row->realistic < 1) continue;
        weights.push_back({row->id, mapWeight(*row)});
        // `emplace` keeps the first row of an id, so a later row with the same id is never found
        // again.
        byId.emplace(row->id, row);
    }
    if (weights.empty()) return {};
    const std::vector<durozizo::MapTile> laid = durozizo::Treemap::layout(weights, inner);
    std::vector<CushionTile> tiles;
    tiles.reserve(laid.size());
    for (const durozizo::MapTile& t : laid) {
        auto it = byId.find(t.id);
        // A laid tile whose id matches no row is dropped.
        if (it == byId.end()) continue;
        const VadeRow& row = *it->second;
        CushionTile tile;
        tile.id = row.id;
        tile.rowID = row.id;
        tile.row = &row;
        tile.back = getsBack(row);
        // `listed` is the larger of what comes back and the row's size, the figure the card and
        // name show.
        tile.listed = std::max(tile.back, row.size);
        tile.rect = t.rect;
        tiles.push_back(std::move(tile));
    }
    return tiles;
}

void withTexts(CushionTile& tile) {
    // Returns at once when the tile has no row or is already named, so repeated calls cost little
    // and never overwrite texts.
    if (tile.row == nullptr || !tile.title.empty()) return;
    const VadeRow& row = *tile.row;
    tile.title = shortName(row);
    const std::string group = groupTitle(groupKey(row));
    // One file, or none, gives the group's title alone.
    tile.subtitle =
        row.fileCount < 2 ? group : formatCount(row.fileCount) + " files \u00B7 " + group;
}

int hitTile(const std::vector<CushionTile>& tiles, double x, double y) {
    // The first tile in vector order wins the point.
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        if (tiles[i].rect.contains(x, y)) return static_cast<int>(i);
    }
    return -1;
}

namespace {

// One axis of a rectangle: where it starts and ends.
struct Span {
    double lo = 0;
    double hi = 0;
};

// The tile's extent along the step's axis and across it, each as the step sees
// it: `along.lo` is the edge the step leaves by, larger values lie further on.
struct Oriented {
    Span along;
    Span across;
};

// Mirrors each direction so every step reads as moving towards larger `along` values. Stepping
// left from x 10, width 20 gives along -30 to -10; a tile at x 0, width 10 gives -10 to 0 and so
// lies beyond with distance 0.
Oriented oriented(const durozizo::MapRect& r, MapStep step) {
    const double x = static_cast<double>(r.x);
    const double y = static_cast<double>(r.y);
    const double w = static_cast<double>(r.w);
    const double h = static_cast<double>(r.h);
    switch (step) {
        case MapStep::right:
            return {{x, x + w}, {y, y + h}};
        case MapStep::left:
            return {{-(x + w), -x}, {y, y + h}};
        case MapStep::down:
            return {{y, y + h}, {x, x + w}};
        case MapStep::up:
            break;
    }
    // Up is the case left after the switch: y is mirrored as x is for left.
    return {{-(y + h), -y}, {x, x + w}};
}

}  // namespace

int neighbourTile(const std::vector<CushionTile>& tiles, int from, MapStep step) {
    // An index out of range, such as -1, comes back unchanged.
    if (from < 0 || static_cast<std::size_t>(from) >= tiles.size()) return from;
    const Oriented f = oriented(tiles[static_cast<std::size_t>(from)].rect, step);
    const double middle = (f.across.lo + f.across.hi) / 2;
    // While `best` is `from`, the first candidate is taken whatever its key, so the zeroed
    // `bestKey` never decides.
    int best = from;
    // Lexicographic: not in line, distance along, gap across, how far the
    // line straight out from its middle misses the tile.
    std::array<double, 4> bestKey{};
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const Oriented c = oriented(tiles[i].rect, step);
        // Wholly beyond the edge the step leaves by; tiles touch, never overlap.
        if (static_cast<int>(i) == from || c.along.lo < f.along.hi) continue;
        // Zero when the two spans overlap or touch; from 0 to 10 against 12 to 20 gives a gap of
        // 2.
        const double gap = std::max({0.0, c.across.lo - f.across.hi, f.across.lo - c.across.hi});
        // How far the line straight out from the middle passes the tile.
        const double apart = std::max({0.0, c.across.lo - middle, middle - c.across.hi});
        // std::array compares element by element, so being in line beats any distance; an equal
        // key keeps the earlier tile, as the test is strict.
        const std::array<double, 4> key{gap > 0 ? 1.0 : 0.0, c.along.lo - f.along.hi, gap, apart};
        if (best == from || key < bestKey) {
            best = static_cast<int>(i);
            bestKey = key;
        }
    }
    return best;
}

std::string tileFate(const VadeRow& row) {
    return row.ticked ? kTickedToClean : row.fate();
}

std::string tileAccessibleName(const CushionTile& tile) {
    if (tile.row == nullptr) return {};
    const std::string title = tile.title.empty() ? shortName(*tile.row) : tile.title;
    // `withTexts` sets the title to `shortName`, so the name reads the same before and after the
    // tile is named.
    return title + ", " + finderSize(tile.listed) + ", " + tileFate(*tile.row);
}

bool sameAccessibleName(const CushionTile& a, const CushionTile& b) {
    // Two tiles without rows say the same; one without a row never matches one with a row.
    if (a.row == nullptr || b.row == nullptr) return a.row == b.row;
    const VadeRow& x = *a.row;
    const VadeRow& y = *b.row;
    // The short name reads the name, category and kind; the fate the tick, the
    // tier, the action, whether the row can be ticked, its block and its kind.
    return a.listed == b.listed && x.ticked == y.ticked && x.name == y.name &&
           x.category == y.category && x.kind == y.kind && x.safety == y.safety &&
           x.action == y.action && x.tickable == y.tickable && x.blocked == y.blocked;
}

bool sameLayout(const std::vector<CushionTile>& a, const std::vector<CushionTile>& b) {
    // The four-iterator `std::equal` answers false when the sizes differ; only id and rectangle
    // are compared.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const CushionTile& x, const CushionTile& y) {
                          return x.id == y.id && x.rect == y.rect;
                      });
}

CushionCase cushionCase(const VadeRow& row) {
    if (row.ticked) return CushionCase::ticked;
    // Info rows are drawn as look only, even when they can be ticked.
    if (!row.blocked.empty() || !row.tickable || row.safety == "info") return CushionCase::lookOnly;
    if (row.safety == "safe") return CushionCase::safe;
    const std::string key = groupKey(row);
    auto has = [&key](const char* part) { return key.find(part) != std::string::npos; };
    // Each part is a substring match anywhere in the group key.
    if (has("sims") || has("runtimes") || has("derived") || has("dev") || has("android")) {
        return CushionCase::developer;
    }
    if (has("vms") || has("docker")) return CushionCase::machines;
    return CushionCase::plain;
}

// Each set lists top, middle and bottom fills, then ink and sub-ink; only the ticked set lowers
// the sub-ink opacity, the others keep 1.
CushionPalette cushionPalette(CushionCase which) {
    switch (which) {
        case CushionCase::ticked:
            return {{"#FFA166", "#FF9A5A"}, {"#FF7A2F", "#FF7A2F"}, {"#D9560F", "#C44908"},
                    {"#241000", "#241000"}, {"#241000", "#241000"}, 0.78};
        case CushionCase::lookOnly:
            return {{"#234973", "#2A547E"},
                    {"#0F2A47", "#1C3D5E"},
                    {"#091B30", "#10253B"},
                    {"#FFFFFF", "#E6F1F8"},
                    {"#C7D3DE", "#9DB7CC"}};
        case CushionCase::safe:
            return {{"#7CE6F2", "#34CBE0"},
                    {"#19B5C9", "#1293A6"},
                    {"#0E7F90", "#0A5F6C"},
                    {"#05252D", "#F0FAFC"},
                    {"#083B47", "#BEEAF2"}};
        case CushionCase::developer:
            return {{"#9CE7F2", "#3689A8"},
                    {"#55C1D4", "#246A85"},
                    {"#2A93A8", "#164B61"},
                    {"#072833", "#E8F6FA"},
                    {"#124554", "#B3DCE8"}};
        case CushionCase::machines:
            return {{"#A6D4EE", "#3D739E"},
                    {"#6CAED6", "#2B5980"},
                    {"#4284B0", "#1B3E5C"},
                    {"#092438", "#EBF4FA"},
                    {"#18405E", "#B5D2E8"}};
        case CushionCase::plain:
            break;
    }
    return {{"#C5F2F7", "#418B9C"},
            {"#BFEEF4", "#2F6D7D"},
            {"#7CD2DE", "#1F4F5C"},
            {"#082A33", "#EBF8FA"},
            {"#174C59", "#B8E2EB"}};
}

TileShape tileShape(const durozizo::MapRect& rect) {
    // A rectangle 20 by 4 is too thin for the wider gutter: inset 0.5 gives 19 by 3, centred, with
    // radius 0.75, a quarter of the shorter side; the radius never passes 7.
    const double inset = rect.w > 5 && rect.h > 5 ? 1.5 : 0.5;
    TileShape s;
    s.w = std::max(1.0, static_cast<double>(rect.w) - 2 * inset);
    s.h = std::max(1.0, static_cast<double>(rect.h) - 2 * inset);
    s.x = static_cast<double>(rect.x) + static_cast<double>(rect.w) / 2 - s.w / 2;
    s.y = static_cast<double>(rect.y) + static_cast<double>(rect.h) / 2 - s.h / 2;
    s.radius = std::min(std::min(s.w, s.h) / 4, 7.0);
    return s;
}

TileLabels tileLabels(double w, double h, bool ticked) {
    TileLabels l;
    // No other label is shown without the title. A ticked tile 60 by 40 shows title, check and
    // size, but needs 92 by 54 for the subtitle.
    l.title = w >= 44 && h >= 20;
    if (!l.title) return l;
    l.check = ticked && w >= 54;
    l.size = w >= 52 && h >= 36;
    l.subtitle = w >= 92 && h >= 54;
    return l;
}

double highlightOpacity(bool hovered, bool dark) {
    if (hovered) return 0.30;
    return dark ? 0.15 : 0.22;
}

TileRing tileRing(bool selected, bool hovered) {
    if (selected) return TileRing::selected;
    return hovered ? TileRing::hover : TileRing::none;
}

TooltipTexts tooltipTexts(const CushionTile& tile) {
    // Names a copy, so the caller's tile stays unnamed.
    CushionTile named = tile;
    withTexts(named);
    TooltipTexts t;
    t.title = named.title;
    t.figures = finderSize(tile.listed) + " \u00B7 " + named.subtitle;
    const bool ticked = tile.row != nullptr && tile.row->ticked;
    if (ticked) {
        t.footer = std::string(kTickedToClean) + " \u00B7 " + finderSize(tile.back) + " comes back";
        t.footerColour = {"#B8440C", "#FFA552"};
    } else {
        // Without a row the fate is empty and the footer starts at the separator.
        t.footer = (tile.row ? tile.row->fate() : std::string()) + " \u00B7 Double-click to toggle";
        t.footerColour = {"#4F6B82", "#9DB7CC"};
    }
    if (ticked) {
        t.dot = {"#FF7A2F", "#FF7A2F"};
    } else if (tile.row != nullptr && tile.row->safety == "safe") {
        t.dot = {"#19B5C9", "#19B5C9"};
    } else {
        t.dot = {"#BFEEF4", "#2F6D7D"};
    }
    return t;
}

namespace {

// `text` without the spaces and separators it ends with.
std::string withoutTrailingSeparators(std::string text) {
    static const std::string_view separators[] = {" ", "\u00B7", ":", ",", ";", "-"};
    // Repeats until no separator ends the text, so "Logs · " loses the space, the dot and the
    // space before it. The dot is two bytes in UTF-8, hence cutting by the separator's own size.
    for (bool cut = true; cut && !text.empty();) {
        cut = false;
        for (std::string_view s : separators) {
            if (!text.ends_with(s)) continue;
            text.resize(text.size() - s.size());
            cut = true;
        }
    }
    return text;
}

}  // namespace

std::string fitToWidth(const std::string& text,
                       const std::function<bool(const std::string&)>& fits) {
    if (fits(text)) return text;
    static const std::string ellipsis = "\u2026";
    // After a word: the text before a space, longest first.
    for (std::size_t space = text.rfind(' '); space != std::string::npos && space > 0;
         space = text.rfind(' ', space - 1)) {
        const std::string head = withoutTrailingSeparators(text.substr(0, space));
        if (!head.empty() && fits(head + ellipsis)) return head + ellipsis;
    }
    // One word longer than the line: cut between characters.
    for (std::size_t end = text.size() - 1; end > 0; --end) {
        if ((static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) continue;
        const std::string head = text.substr(0, end) + ellipsis;
        if (fits(head)) return head;
    }
    return ellipsis;
}

double tooltipAxis(double pointer, double bounds, double cardSize) {
    // Pointer 300 in 400 with a 236-point card: 312 + 236 runs past, so the card goes to 300 - 12
    // - 236 = 52. A card larger than the bounds ends at 6.
    double c = pointer + 12;
    if (c + cardSize > bounds) c = pointer - 12 - cardSize;
    c = std::max(c, 6.0);
    return std::min(c, std::max(bounds - cardSize - 6, 6.0));
}

PlotPoint tooltipOrigin(PlotPoint pointer, double width, double height) {
    return {tooltipAxis(pointer.x, width, kTooltipWidth),
            tooltipAxis(pointer.y, height, kTooltipHeight)};
}

double scanBandX(double width, double t) {
    // Width and time that are not finite count as 0, and a negative width as 0.
    const double w = std::isfinite(width) ? std::max(width, 0.0) : 0;
    // The sine swings `p` between 0 and 1, so with width 400 the edge sweeps from -70 to 470 and
    // back.
    const double p = (std::sin(1.6 * (std::isfinite(t) ? t : 0)) + 1) / 2;
    return (w + kBandWidth) * p - 70;
}

std::string emptyText(bool scanning) {
    return scanning ? "Mapping largest files as they arrive\u2026"
                    : "No files to map in this view.";
}

}  // namespace virirado::map
