// The largest-files map from the keys on a home of real size: one Tab stop
// whatever the number of tiles, and the keys kept on their item's tile when a
// rescan lays the map out anew.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "AccessRecorder.hpp"
#include "DazuBar.hpp"
#include "DazuStrip.hpp"
#include "FocusMark.hpp"
#include "LargestFilesMap.hpp"
#include "MapPaint.hpp"
#include "WindowHarness.hpp"

namespace virirado {
namespace {

using testing::AccessRecorder;
using testing::WindowHarness;

// `count` items of the home, each with a path, sizes spread over three orders.
std::vector<ItemRecord> home(int count, const std::string& idPrefix = "item") {
    std::vector<ItemRecord> out;
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        ItemRecord r;
        r.id = idPrefix + std::to_string(i);
        r.label = "cache " + std::to_string(i);
        r.path = "/home/tester/.cache/c" + std::to_string(i);
        r.category = "caches";
        r.safety = "safe";
        r.size = 1'000'000 + (static_cast<int64_t>(i) * 7919 % 1000) * 1'000'000;
        out.push_back(std::move(r));
    }
    return out;
}

struct OpenMap {
    WindowHarness h;
    DazuStrip* strip = nullptr;
    LargestFilesMap* map = nullptr;

    explicit OpenMap(int count, bool dark = false)
        : h([dark](WindowServices& s) { s.dark = dark; }) {
        h.show();
        h.engine.load(home(count), 100'000'000'000, 500'000'000'000);
        h.content->model().setMapExpanded(true);
        h.settle();
        strip = h.find<DazuStrip>("dazuStrip");
        map = h.find<LargestFilesMap>("largestFilesMap");
    }
    std::string focusedPath() const {
        const int i = map->focusedTile();
        if (i < 0) return "no tile";
        const VadeRow* row = map->tiles()[static_cast<std::size_t>(i)].row;
        return row->path.value_or("no path");
    }
};

TEST(MapKeys, OneTabLeavesTheOpenMapWhateverItsSize) {
    for (int rows : {2000, 10000}) {
        OpenMap m(rows);
        ASSERT_GT(m.map->tiles().size(), 100u) << rows;
        m.strip->setFocus(Qt::TabFocusReason);
        QTest::keyClick(m.strip, Qt::Key_Tab);
        ASSERT_TRUE(m.map->hasFocus()) << rows;
        QTest::keyClick(m.map, Qt::Key_Tab);
        EXPECT_NE(QApplication::focusWidget(), m.map) << rows << " rows";
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        ASSERT_TRUE(m.map->hasFocus()) << rows;
        QTest::keyClick(m.map, Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), m.strip) << rows << " rows";
    }
}

TEST(MapKeys, ARescanKeepsTheKeysOnTheirItemsTile) {
    OpenMap m(5000);
    m.strip->setFocus(Qt::TabFocusReason);
    QTest::keyClick(m.strip, Qt::Key_Tab);
    ASSERT_TRUE(m.map->hasFocus());
    QTest::keyClick(m.map, Qt::Key_Right);
    QTest::keyClick(m.map, Qt::Key_Down);
    ASSERT_GT(m.map->focusedTile(), 0);
    const std::string kept = m.focusedPath();

    // The scan starts from nothing and its items come in, the one the keys
    // were on among the last; the finished result names every item anew.
    m.h.engine.value.scanning = true;
    m.h.engine.items.clear();
    m.h.engine.rebuild();
    m.h.engine.announce();
    m.h.settle();
    std::vector<ItemRecord> later = home(5000, "next");
    std::vector<ItemRecord> early;
    for (const ItemRecord& r : later) {
        if (r.path != kept && early.size() < 2500) early.push_back(r);
    }
    m.h.engine.items = early;
    m.h.engine.rebuild();
    m.h.engine.announce();
    m.h.settle();
    ASSERT_TRUE(m.map->hasFocus());
    m.h.engine.value.scanning = false;
    m.h.engine.load(later, 100'000'000'000, 500'000'000'000);
    m.h.settle();
    ASSERT_TRUE(m.map->hasFocus());
    EXPECT_EQ(m.focusedPath(), kept);

    // An item gone from the home leaves the keys where they come in.
    std::vector<ItemRecord> without;
    for (const ItemRecord& r : later) {
        if (r.path != kept) without.push_back(r);
    }
    m.h.engine.load(without, 100'000'000'000, 500'000'000'000);
    m.h.settle();
    EXPECT_NE(m.focusedPath(), kept);
    EXPECT_GE(m.map->focusedTile(), 0);
}

TEST(MapKeys, AReaderIsToldTheKeysTileOnceARescanBringsItBack) {
    if (!AccessRecorder::canListen()) GTEST_SKIP() << "built without Qt's private headers";
    AccessRecorder tool;
    OpenMap m(5000);
    m.strip->setFocus(Qt::TabFocusReason);
    QTest::keyClick(m.strip, Qt::Key_Tab);
    m.h.settle();
    tool.clear();
    QTest::keyClick(m.map, Qt::Key_Right);
    ASSERT_TRUE(m.map->hasFocus());
    ASSERT_GT(m.map->focusedTile(), 0);
    const std::string kept = m.focusedPath();
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(m.map);
    const auto focusTold = [&] {
        std::vector<AccessRecorder::Event> out;
        for (const AccessRecorder::Event& e : tool.events) {
            if (e.type == QAccessible::Focus && e.element != access) out.push_back(e);
        }
        return out;
    };
    ASSERT_EQ(focusTold().size(), 1u) << "the arrow told the tile it reached";

    // The scan empties the map; its items come back under new ids.
    tool.clear();
    m.h.engine.value.scanning = true;
    m.h.engine.items.clear();
    m.h.engine.rebuild();
    m.h.engine.announce();
    m.h.settle();
    m.h.engine.value.scanning = false;
    m.h.engine.load(home(5000, "next"), 100'000'000'000, 500'000'000'000);
    m.h.settle();
    ASSERT_EQ(m.focusedPath(), kept);
    // The element a reader held went with the empty map: the one it holds now
    // is the keys' tile, not a bare button.
    const std::vector<AccessRecorder::Event> told = focusTold();
    ASSERT_EQ(told.size(), 1u);
    QAccessibleInterface* now = access->child(m.map->focusedTile());
    EXPECT_EQ(told[0].element, now);
    EXPECT_EQ(told[0].name, now->text(QAccessible::Name));
    EXPECT_EQ(told[0].name.toStdString().rfind("cache ", 0), 0u) << told[0].name.toStdString();

    // A layout that keeps the item keeps its element: nothing more is told.
    tool.clear();
    m.h.engine.load(home(5000, "again"), 100'000'000'000, 500'000'000'000);
    m.h.settle();
    ASSERT_EQ(m.focusedPath(), kept);
    EXPECT_TRUE(focusTold().empty());
    EXPECT_EQ(access->child(m.map->focusedTile()), now);
}

// Whether some pixel of `box`, clipped to the picture, changed to one that
// stands out 3:1 against what was there.
bool markedAt(const QImage& with, const QImage& without, const QRect& box) {
    const QRect in = box.intersected(with.rect());
    for (int y = in.top(); y <= in.bottom(); ++y) {
        for (int x = in.left(); x <= in.right(); ++x) {
            const QColor a = with.pixelColor(x, y);
            const QColor b = without.pixelColor(x, y);
            const mark::Rgba ra{a.redF(), a.greenF(), a.blueF(), 1};
            const mark::Rgba rb{b.redF(), b.greenF(), b.blueF(), 1};
            if (mark::contrastRatio(ra, rb) >= 3) return true;
        }
    }
    return false;
}

TEST(MapKeys, TheRingShowsAroundATileOfAFewPoints) {
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        OpenMap m(5000, dark);
        m.strip->setFocus(Qt::TabFocusReason);
        QTest::keyClick(m.strip, Qt::Key_Tab);
        ASSERT_TRUE(m.map->hasFocus());
        // The tile the keys come in on is the selected one; then one that is not.
        for (int move : {0, 1}) {
            if (move == 1) {
                QTest::keyClick(m.map, Qt::Key_Down);
                QTest::keyClick(m.map, Qt::Key_Right);
            }
            ASSERT_TRUE(m.map->showsKeysRing());
            const int i = m.map->focusedTile();
            const map::TileShape s =
                map::tileShape(m.map->tiles()[static_cast<std::size_t>(i)].rect);
            ASSERT_LT(std::min(s.w, s.h), kTileRoomForRing) << "a tile of a few points";
            const QImage with = m.map->grab().toImage();
            m.map->clearFocus();
            const QImage without = m.map->grab().toImage();
            const QRect tile = QRectF(s.x, s.y, s.w, s.h).toAlignedRect();
            // Just outside each edge the mark stands out.
            const int d = static_cast<int>(mark::kDepth);
            EXPECT_TRUE(markedAt(with, without, {tile.left(), tile.top() - d, tile.width(), d}))
                << "above tile " << i;
            EXPECT_TRUE(markedAt(with, without, {tile.left(), tile.bottom() + 1, tile.width(), d}))
                << "below tile " << i;
            EXPECT_TRUE(markedAt(with, without, {tile.left() - d, tile.top(), d, tile.height()}))
                << "left of tile " << i;
            EXPECT_TRUE(markedAt(with, without, {tile.right() + 1, tile.top(), d, tile.height()}))
                << "right of tile " << i;
            m.map->setFocus(Qt::TabFocusReason);
            m.h.settle();
        }
    }
}

}  // namespace
}  // namespace virirado
