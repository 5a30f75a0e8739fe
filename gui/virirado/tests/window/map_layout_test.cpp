/*
 * Exercises the map view's treemap. buildTreemap turns row references and a rectangle into
 * CushionTile entries, largest weight first, each holding a pointer back to its row. Later calls
 * read texts, palette case, tooltip and accessible name through that pointer, so changing a row
 * after layout changes what those calls return without a rebuild. neighbourTile walks tiles for
 * the arrow keys, and sameLayout and sameAccessibleName compare two builds. The remaining tests
 * pin tooltip placement, word-cut fitting of tooltip lines and the sweep of the scanning band.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include "Format.hpp"

#include "MapLayout.hpp"

namespace virirado::map {
namespace {

// A tile's extent, to tell whether another lies wholly beyond it one way.
struct Oriented {
    // The tile's rectangle, whose edges are compared against another tile's.
    durozizo::MapRect r;
    // True when `o` lies wholly beyond this rectangle in the step's direction; touching edges
    // count, so a tile spanning x 0 to 30 has one starting at x 30 to its right.
    bool before(const Oriented& o, MapStep step) const {
        switch (step) {
            case MapStep::right:
                return o.r.x >= r.maxX();
            case MapStep::left:
                return o.r.maxX() <= r.x;
            case MapStep::down:
                return o.r.y >= r.maxY();
            case MapStep::up:
                // Up falls out of the switch so the final return covers it and every path yields a
                // value.
                break;
        }
        return o.r.maxY() <= r.y;
    }
};

// The defaults matter to later tests: category "caches" yields the "Caches" subtitle, and action
// "trash" with safety "review" yields "Goes to Trash" in the footer and accessible name.
// `realistic` defaults to 0.
VadeRow row(std::string id, int64_t size, int64_t realistic = 0) {
    VadeRow r;
    r.id = std::move(id);
    r.name = r.id;
    r.size = size;
    r.realistic = realistic;
    r.category = "caches";
    r.safety = "review";
    r.tickable = true;
    r.action = "trash";
    return r;
}

// Five rows give three tiles: "none" (0 and 0) and "negative" (-4 and -1) have no positive weight
// and are dropped.
TEST(MapTiles, WeightsAndFigures) {
    std::vector<VadeRow> rows{row("big", 900, 300), row("grown", 0, 5), row("none", 0, 0),
                              row("negative", -4, -1), row("small", 100)};
    const auto tiles = buildTreemap(refsOf(rows), durozizo::MapRect(400.0, 140.0));
    ASSERT_EQ(tiles.size(), 3u);
    // Largest first, as the layout sorts them.
    EXPECT_EQ(tiles[0].id, "big");
    EXPECT_EQ(tiles[0].rowID, "big");
    EXPECT_EQ(tiles[0].row, &rows[0]);
    // `listed` carries the weight and `back` carries the realistic figure, here 900 and 300.
    EXPECT_EQ(tiles[0].listed, 900);
    EXPECT_EQ(tiles[0].back, 300);
    EXPECT_EQ(tiles[1].id, "small");
    EXPECT_EQ(tiles[2].id, "grown");
    // "grown" has size 0 yet is listed as 5, because its weight comes from the realistic figure.
    EXPECT_EQ(tiles[2].listed, 5);
    EXPECT_EQ(tiles[2].back, 5);
    // The weight is the larger of size and realistic: 900 over 300, 5 over 0, 2000 over 100.
    EXPECT_EQ(mapWeight(rows[0]), 900);
    EXPECT_EQ(mapWeight(rows[1]), 5);
    EXPECT_EQ(mapWeight(row("r", 100, 2000)), 2000);

    // Inside the 6-point margin, without overlap, areas by weight.
    int64_t area = 0;
    for (const CushionTile& t : tiles) {
        // A 400 by 140 rectangle less a 6-point margin on each side leaves x 6 to 394 and y 6 to
        // 134.
        EXPECT_GE(t.rect.x, 6);
        EXPECT_GE(t.rect.y, 6);
        EXPECT_LE(t.rect.maxX(), 394);
        EXPECT_LE(t.rect.maxY(), 134);
        area += t.rect.area();
    }
    // The tiles should fill the inner 388 by 128 area, 49,664 points, within 2% to allow for
    // rounding.
    EXPECT_NEAR(static_cast<double>(area), 388.0 * 128, 388.0 * 128 * 0.02);
    // "big" weighs 900 against 100 for "small", nine times as much; the bound of 8 leaves room for
    // rounding.
    EXPECT_GT(tiles[0].rect.area(), 8 * tiles[1].rect.area());
}

TEST(MapTiles, NoRoomOrNoRowsGiveNoTiles) {
    std::vector<VadeRow> rows{row("a", 10)};
    // A side of 12 is used up by the two 6-point margins; 13 leaves one point, enough for a tile.
    EXPECT_TRUE(buildTreemap(refsOf(rows), durozizo::MapRect(12.0, 140.0)).empty());
    EXPECT_TRUE(buildTreemap(refsOf(rows), durozizo::MapRect(400.0, 12.0)).empty());
    EXPECT_FALSE(buildTreemap(refsOf(rows), durozizo::MapRect(13.0, 13.0)).empty());
    EXPECT_TRUE(buildTreemap({}, durozizo::MapRect(400.0, 140.0)).empty());
    // A NaN width yields no tiles rather than tiles with undefined rectangles.
    EXPECT_TRUE(buildTreemap(refsOf(rows), durozizo::MapRect(NAN, 140.0)).empty());
}

TEST(MapTiles, SharedIdsDrawTheFirstRow) {
    // Both rows share an id; every tile resolves to the first of them.
    std::vector<VadeRow> rows{row("same", 10), row("same", 20)};
    rows[0].name = "first";
    rows[1].name = "second";
    const auto tiles = buildTreemap(refsOf(rows), durozizo::MapRect(400.0, 140.0));
    ASSERT_FALSE(tiles.empty());
    for (const CushionTile& t : tiles)
        EXPECT_EQ(t.row, &rows[0]);
}

TEST(MapTiles, TextsAndHits) {
    std::vector<VadeRow> rows{row("a", 10), row("b", 10)};
    rows[0].name = "Report (2).pdf";
    rows[0].fileCount = 1;
    rows[1].fileCount = 1200;
    auto tiles = buildTreemap(refsOf(rows), durozizo::MapRect(200.0, 100.0));
    ASSERT_EQ(tiles.size(), 2u);
    // buildTreemap leaves the texts blank; withTexts fills them in.
    EXPECT_TRUE(tiles[0].title.empty());
    for (CushionTile& t : tiles)
        withTexts(t);
    // The title drops the " (2)" copy mark and the extension; one file shows no count, while 1200
    // files put the formatted count before the category.
    EXPECT_EQ(tiles[0].title, "Report");
    EXPECT_EQ(tiles[0].subtitle, "Caches");
    EXPECT_EQ(tiles[1].subtitle, formatCount(1200) + " files \u00B7 Caches");

    const durozizo::MapRect r = tiles[1].rect;
    // The top-left corner belongs to the tile.
    EXPECT_EQ(hitTile(tiles, static_cast<double>(r.x), static_cast<double>(r.y)), 1);
    // Half-open: the right edge belongs to the neighbour, the margin to nobody.
    EXPECT_NE(hitTile(tiles, static_cast<double>(r.maxX()), static_cast<double>(r.y)), 1);
    // A point inside the margin, or a NaN coordinate, hits no tile.
    EXPECT_EQ(hitTile(tiles, 2, 2), -1);
    EXPECT_EQ(hitTile(tiles, NAN, 20), -1);
}

// The checks run in order and the first match wins: ticked beats blocked; blocked, "info" or
// untickable rows are look-only; "safe" beats a machine category; then the developer and machine
// category keys; everything else is plain.
TEST(MapPalette, FirstMatchWins) {
    VadeRow r = row("x", 1);
    r.ticked = true;
    r.blocked = "in use";
    EXPECT_EQ(cushionCase(r), CushionCase::ticked);
    r.ticked = false;
    EXPECT_EQ(cushionCase(r), CushionCase::lookOnly);
    r.blocked.clear();
    r.safety = "info";
    EXPECT_EQ(cushionCase(r), CushionCase::lookOnly);
    r.safety = "safe";
    r.tickable = false;
    EXPECT_EQ(cushionCase(r), CushionCase::lookOnly);
    r.tickable = true;
    r.category = "vms";
    EXPECT_EQ(cushionCase(r), CushionCase::safe);
    r.safety = "review";
    EXPECT_EQ(cushionCase(r), CushionCase::machines);
    for (const char* key : {"sims", "runtimes", "derived", "devbuild", "devsupport", "android"}) {
        r.category = key;
        EXPECT_EQ(cushionCase(r), CushionCase::developer) << key;
    }
    r.category = "docker";
    EXPECT_EQ(cushionCase(r), CushionCase::machines);
    // Case-sensitive, and every file-type key is plain.
    r.category = "Sims";
    EXPECT_EQ(cushionCase(r), CushionCase::plain);
    r.category = "devbuild";
    // A biggest-file row is plain even when its category is a developer key.
    r.kind = "biggest-file";
    r.ext = "dmg";
    EXPECT_EQ(cushionCase(r), CushionCase::plain);

    // Each colour is a pair chosen by the flag given to pick; these pin one side of each case.
    const CushionPalette ticked = cushionPalette(CushionCase::ticked);
    EXPECT_STREQ(ticked.top.pick(true), "#FF9A5A");
    EXPECT_STREQ(ticked.ink.pick(false), "#241000");
    EXPECT_DOUBLE_EQ(ticked.subInkOpacity, 0.78);
    EXPECT_STREQ(cushionPalette(CushionCase::lookOnly).mid.pick(false), "#0F2A47");
    EXPECT_STREQ(cushionPalette(CushionCase::safe).bottom.pick(true), "#0A5F6C");
    EXPECT_STREQ(cushionPalette(CushionCase::developer).subInk.pick(false), "#124554");
    EXPECT_STREQ(cushionPalette(CushionCase::machines).ink.pick(true), "#EBF4FA");
    EXPECT_STREQ(cushionPalette(CushionCase::plain).mid.pick(true), "#2F6D7D");
    EXPECT_DOUBLE_EQ(cushionPalette(CushionCase::plain).subInkOpacity, 1);
}

TEST(MapTileDrawing, ShapeLabelsAndRings) {
    // A 63 by 43 rectangle is inset 1.5 on each side, giving 60 by 40 at 11.5, 21.5 with radius 7.
    const TileShape big = tileShape(durozizo::MapRect(10, 20, 63, 43));
    EXPECT_DOUBLE_EQ(big.w, 60);
    EXPECT_DOUBLE_EQ(big.h, 40);
    EXPECT_DOUBLE_EQ(big.x, 11.5);
    EXPECT_DOUBLE_EQ(big.y, 21.5);
    EXPECT_DOUBLE_EQ(big.radius, 7);
    // The 5-point-wide tile is inset less, keeping 4 points with radius 1.
    const TileShape small = tileShape(durozizo::MapRect(0, 0, 5, 40));
    EXPECT_DOUBLE_EQ(small.w, 4);
    EXPECT_DOUBLE_EQ(small.radius, 1);
    // A one-point sliver is not inset at all and stays at x 3.
    const TileShape sliver = tileShape(durozizo::MapRect(3, 0, 1, 1));
    EXPECT_DOUBLE_EQ(sliver.w, 1);
    EXPECT_DOUBLE_EQ(sliver.x, 3);

    // Thresholds for each label: width 50 against 60 drops the third, the check appears from width
    // 54, height 19.9 shows nothing, and height 54 against 53 decides the subtitle.
    EXPECT_EQ(tileLabels(60, 40, false), (TileLabels{true, false, true, false}));
    EXPECT_EQ(tileLabels(50, 40, false), (TileLabels{true, false, false, false}));
    EXPECT_EQ(tileLabels(40, 40, true), (TileLabels{}));
    EXPECT_EQ(tileLabels(44, 19.9, true), (TileLabels{}));
    EXPECT_FALSE(tileLabels(53, 40, true).check);
    EXPECT_TRUE(tileLabels(54, 40, true).check);
    EXPECT_EQ(tileLabels(92, 54, false), (TileLabels{true, false, true, true}));
    EXPECT_FALSE(tileLabels(92, 53, false).subtitle);

    EXPECT_EQ(highlightOpacity(true, true), 0.30);
    EXPECT_EQ(highlightOpacity(false, true), 0.15);
    EXPECT_EQ(highlightOpacity(false, false), 0.22);
    // A selected tile under the pointer keeps its ring, not the hover border.
    EXPECT_EQ(tileRing(true, true), TileRing::selected);
    EXPECT_EQ(tileRing(false, true), TileRing::hover);
    EXPECT_EQ(tileRing(false, false), TileRing::none);
}

TEST(MapTooltip, TextsAndColours) {
    std::vector<VadeRow> rows{row("r", 900, 300)};
    rows[0].ticked = true;
    rows[0].name = "Old backup";
    rows[0].fileCount = 3;
    auto tiles = buildTreemap(refsOf(rows), durozizo::MapRect(300.0, 140.0));
    ASSERT_EQ(tiles.size(), 1u);
    // The figures join size, file count and category; a ticked row's footer adds the 300 B its
    // realistic figure brings back.
    TooltipTexts t = tooltipTexts(tiles[0]);
    EXPECT_EQ(t.title, "Old backup");
    EXPECT_EQ(t.figures, "900 B \u00B7 3 files \u00B7 Caches");
    EXPECT_EQ(t.footer, "Ticked to clean \u00B7 300 B comes back");
    EXPECT_STREQ(t.footerColour.pick(false), "#B8440C");
    EXPECT_STREQ(t.dot.pick(true), "#FF7A2F");

    // The tile points at rows[0], so these edits show in the next tooltipTexts call without
    // rebuilding the tiles.
    rows[0].ticked = false;
    rows[0].safety = "safe";
    t = tooltipTexts(tiles[0]);
    EXPECT_EQ(t.footer, "Goes to Trash \u00B7 Double-click to toggle");
    EXPECT_STREQ(t.footerColour.pick(true), "#9DB7CC");
    EXPECT_STREQ(t.dot.pick(false), "#19B5C9");
    rows[0].safety = "review";
    EXPECT_STREQ(tooltipTexts(tiles[0]).dot.pick(true), "#2F6D7D");
}

TEST(MapAccess, TileNamesAndWhenTheyChange) {
    std::vector<VadeRow> rows{row("r", 900, 300), row("q", 50)};
    // The name loses the "Caches: " prefix as well as the copy mark and extension.
    rows[0].name = "Caches: Report (2).pdf";
    auto tiles = buildTreemap(refsOf(rows), durozizo::MapRect(300.0, 140.0));
    ASSERT_EQ(tiles.size(), 2u);
    // A tile too small for labels is named all the same.
    ASSERT_TRUE(tiles[0].title.empty());
    // The third part follows the row's state: where it goes, ticked, or blocked.
    EXPECT_EQ(tileAccessibleName(tiles[0]), "Report, 900 B, Goes to Trash");
    rows[0].ticked = true;
    EXPECT_EQ(tileAccessibleName(tiles[0]), "Report, 900 B, Ticked to clean");
    rows[0].ticked = false;
    rows[0].blocked = "in use";
    EXPECT_EQ(tileAccessibleName(tiles[0]), "Report, 900 B, Blocked now");
    // A default tile has no row and gets an empty name.
    EXPECT_EQ(tileAccessibleName(CushionTile{}), "");
    rows[0].blocked.clear();

    // The same layout over fresh copies of the rows, as after every refresh:
    // whatever changes a tile's name must be seen without naming it.
    const std::vector<VadeRow> before = rows;
    // Each change must keep the geometry, so sameLayout holds, yet alter the name, and
    // sameAccessibleName must notice it.
    auto check = [&](const char* what, const std::function<void(VadeRow&)>& change) {
        std::vector<VadeRow> after = before;
        change(after[0]);
        const auto old = buildTreemap(refsOf(before), durozizo::MapRect(300.0, 140.0));
        const auto now = buildTreemap(refsOf(after), durozizo::MapRect(300.0, 140.0));
        ASSERT_TRUE(sameLayout(old, now)) << what;
        EXPECT_NE(tileAccessibleName(old[0]), tileAccessibleName(now[0])) << what;
        EXPECT_FALSE(sameAccessibleName(old[0], now[0])) << what;
    };
    check("tick", [](VadeRow& r) { r.ticked = true; });
    check("name", [](VadeRow& r) { r.name = "Other.pdf"; });
    check("kind", [](VadeRow& r) {
        r.kind = "trash";
        r.action = "rm";
    });
    check("tier", [](VadeRow& r) { r.safety = "info"; });
    check("action", [](VadeRow& r) { r.action = "cmd"; });
    check("block", [](VadeRow& r) { r.blocked = "in use"; });
    check("tickable", [](VadeRow& r) { r.tickable = false; });
    check("category", [](VadeRow& r) { r.category = "logs"; });

    std::vector<VadeRow> same = before;
    // The reason text is not part of the name.
    same[0].why = "another reason";
    const auto a = buildTreemap(refsOf(before), durozizo::MapRect(300.0, 140.0));
    const auto b = buildTreemap(refsOf(same), durozizo::MapRect(300.0, 140.0));
    EXPECT_TRUE(sameAccessibleName(a[0], b[0]));
    // A new figure moves the tiles: the layout is new, not the name alone.
    same[0].size = 100;
    EXPECT_FALSE(sameLayout(a, buildTreemap(refsOf(same), durozizo::MapRect(300.0, 140.0))));
    EXPECT_FALSE(sameLayout(a, {}));
}

TEST(MapTooltip, PlacementFlipsAndClamps) {
    // Room to the right and below: 12 points from the pointer.
    EXPECT_EQ(tooltipOrigin({100, 20}, 800, 140), (PlotPoint{112, 32}));
    // Near the right or bottom edge: on the other side of the pointer.
    EXPECT_EQ(tooltipOrigin({700, 100}, 800, 140), (PlotPoint{700 - 12 - 236, 100 - 12 - 68}));
    // Near the top left after a flip: kept 6 points in.
    EXPECT_DOUBLE_EQ(tooltipAxis(10, 80, 68), 6);
    // A map narrower than 248 points pins the left edge at 6.
    EXPECT_DOUBLE_EQ(tooltipAxis(100, 240, 236), 6);
    EXPECT_DOUBLE_EQ(tooltipAxis(0, 240, 236), 6);
    EXPECT_DOUBLE_EQ(tooltipAxis(239, 240, 236), 6);
    // A card that just fits beside the pointer is still kept 6 points off the edge.
    EXPECT_DOUBLE_EQ(tooltipAxis(100, 348, 236), 106);
}

// Tiles laid out by hand: a row of three on top, two below.
//   +---+-----+--+
//   | 0 |  1  |2 |
//   +---+--+--+--+
//   |  3   |  4  |
//   +------+-----+
std::vector<CushionTile> grid() {
    // Top row edges at x 30 and 80, bottom row split at 55, all 100 wide.
    const durozizo::MapRect rects[] = {
        {0, 0, 30, 20}, {30, 0, 50, 20}, {80, 0, 20, 20}, {0, 20, 55, 30}, {55, 20, 45, 30}};
    std::vector<CushionTile> tiles;
    for (const durozizo::MapRect& r : rects) {
        CushionTile t;
        t.id = std::to_string(tiles.size());
        t.rect = r;
        tiles.push_back(t);
    }
    return tiles;
}

TEST(MapKeys, ArrowsGoToTheNearestTileThatWay) {
    const std::vector<CushionTile> tiles = grid();
    const auto go = [&tiles](int from, MapStep step) { return neighbourTile(tiles, from, step); };
    EXPECT_EQ(go(0, MapStep::right), 1);
    EXPECT_EQ(go(1, MapStep::right), 2);
    EXPECT_EQ(go(2, MapStep::left), 1);
    // Down from a tile over two: the one straight below its middle (on the
    // border between them, the first).
    EXPECT_EQ(go(1, MapStep::down), 3);
    // Tile 2's middle at 90 lies over 4; up from 3 (middle 27.5) is 0, up from 4 (middle 77.5) is
    // 1.
    EXPECT_EQ(go(2, MapStep::down), 4);
    EXPECT_EQ(go(3, MapStep::up), 0);
    EXPECT_EQ(go(4, MapStep::up), 1);
    EXPECT_EQ(go(3, MapStep::right), 4);
    // At an edge the keys stay.
    EXPECT_EQ(go(2, MapStep::right), 2);
    EXPECT_EQ(go(0, MapStep::up), 0);
    EXPECT_EQ(go(3, MapStep::down), 3);
    // An index of -1, or an empty tile list, returns the given index unchanged.
    EXPECT_EQ(go(-1, MapStep::down), -1);
    EXPECT_EQ(neighbourTile({}, 0, MapStep::left), 0);
}

TEST(MapKeys, EveryTileOfALargeMapIsReachedFromTheFirst) {
    // Sizes spread by multiplying by 7919 modulo 100,000 over a slot-high strip, then a
    // depth-first search from tile 0 follows all four arrows.
    for (int count : {27, 2000}) {
        std::vector<VadeRow> rows;
        for (int i = 0; i < count; ++i)
            rows.push_back(row("r" + std::to_string(i), 1000 + (i * 7919) % 100'000));
        const auto tiles = buildTreemap(refsOf(rows), durozizo::MapRect(1232.0, kSlotHeight));
        ASSERT_GT(tiles.size(), 10u);
        std::vector<bool> seen(tiles.size());
        std::vector<int> todo{0};
        seen[0] = true;
        while (!todo.empty()) {
            const int at = todo.back();
            todo.pop_back();
            for (MapStep step : {MapStep::left, MapStep::right, MapStep::up, MapStep::down}) {
                const int to = neighbourTile(tiles, at, step);
                const Oriented a{tiles[static_cast<std::size_t>(at)].rect};
                const Oriented b{tiles[static_cast<std::size_t>(to)].rect};
                // Each step goes wholly that way, or stays.
                if (to != at) {
                    // Every move the arrows make must land wholly beyond the start in that
                    // direction, as Oriented::before checks.
                    EXPECT_TRUE(a.before(b, step)) << at << " to " << to;
                }
                if (!seen[static_cast<std::size_t>(to)]) {
                    seen[static_cast<std::size_t>(to)] = true;
                    todo.push_back(to);
                }
            }
        }
        // Every tile must have been reached from the first.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), true), static_cast<long>(tiles.size()))
            << count << " rows";
    }
}

TEST(MapTooltip, LinesAreCutAfterAWord) {
    // Fits up to `n` characters (a middle dot or an ellipsis counts as one).
    const auto upTo = [](std::size_t n) {
        return [n](const std::string& t) {
            std::size_t chars = 0;
            for (unsigned char c : t)
                chars += (c & 0xC0) != 0x80;
            return chars <= n;
        };
    };
    const std::string footer = "Removed \u00B7 rebuildable \u00B7 Double-click to toggle";
    EXPECT_EQ(fitToWidth(footer, upTo(46)), footer);
    // The cut falls after a whole word, with an ellipsis counted as one character.
    EXPECT_EQ(fitToWidth(footer, upTo(44)),
              "Removed \u00B7 rebuildable \u00B7 Double-click to\u2026");
    // No separator is left hanging before the ellipsis.
    EXPECT_EQ(fitToWidth(footer, upTo(30)), "Removed \u00B7 rebuildable\u2026");
    // A single word longer than the line is cut inside, between characters.
    EXPECT_EQ(fitToWidth("node_modules_cache_\u00E9t\u00E9", upTo(8)), "node_mo\u2026");
    EXPECT_EQ(fitToWidth("\u00E9t\u00E9 backup", upTo(3)), "\u00E9t\u2026");
    EXPECT_EQ(fitToWidth("anything", upTo(0)), "\u2026");
}

TEST(MapBand, SweepsAcross) {
    // p = 0 at sin = -1, 1 at sin = 1.
    const double low = -std::asin(1.0) / 1.6;
    const double high = std::asin(1.0) / 1.6;
    // At width 800 the band runs from 70 before the left edge to 70 beyond the right, crossing the
    // middle at 400.
    EXPECT_NEAR(scanBandX(800, low), -70, 1e-9);
    EXPECT_NEAR(scanBandX(800, high), 870, 1e-9);
    EXPECT_NEAR(scanBandX(800, 0), 400, 1e-9);
    // The flag chooses between the text shown while mapping and the one for an empty view.
    EXPECT_EQ(emptyText(true), "Mapping largest files as they arrive\u2026");
    EXPECT_EQ(emptyText(false), "No files to map in this view.");
}

}  // namespace
}  // namespace virirado::map
