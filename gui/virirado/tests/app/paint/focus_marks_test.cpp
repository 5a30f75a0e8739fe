// The keyboard's mark in the real window and its sheets, read from pictures:
// seen at 3:1 or more on what it is drawn on (the tiles of every colour set,
// the strip's water, orange buttons), at least two points deep on the code
// field, clear of the texts it surrounds and of the controls beside it.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <cmath>
#include <set>

#include "../sheets/SheetTesting.hpp"
#include "CheckList.hpp"
#include "ClampedLabel.hpp"
#include "DemoBar.hpp"
#include "FocusMark.hpp"
#include "SheetHost.hpp"
#include "SheetKeys.hpp"
#include "WindowHarness.hpp"

namespace virirado {
namespace {

using testing::DemoBar;
using testing::WindowHarness;

mark::Rgba rgba(const QColor& c) {
    return {c.redF(), c.greenF(), c.blueF(), 1};
}

double contrastAt(const QImage& with, const QImage& without, QPoint p) {
    return mark::contrastRatio(rgba(with.pixelColor(p)), rgba(without.pixelColor(p)));
}

// The pixels from `from`, `steps` of them in the direction `step`, where the
// keys' mark changed the picture by at least 3:1.
int markedPixels(const QImage& with, const QImage& without, QPoint from, QPoint step, int steps) {
    int marked = 0;
    for (int i = 0; i < steps; ++i) {
        const QPoint p = from + step * i;
        if (with.rect().contains(p) && contrastAt(with, without, p) >= mark::kLeastContrast)
            ++marked;
    }
    return marked;
}

// How many pixels the mark changed inside `box`.
int changedInside(const QImage& with, const QImage& without, const QRect& box) {
    int changed = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            if (with.rect().contains(x, y) && with.pixel(x, y) != without.pixel(x, y)) ++changed;
        }
    }
    return changed;
}

// From each edge's middle inward, the mark is seen.
void expectSeenOnEveryEdge(const QImage& with, const QImage& without, const QRect& shape,
                           const std::string& what) {
    const QPoint c = shape.center();
    const int depth = static_cast<int>(std::ceil(mark::kDepth)) + 1;
    EXPECT_GT(markedPixels(with, without, {c.x(), shape.top()}, {0, 1}, depth), 0)
        << what << " top";
    EXPECT_GT(markedPixels(with, without, {c.x(), shape.bottom()}, {0, -1}, depth), 0)
        << what << " bottom";
    EXPECT_GT(markedPixels(with, without, {shape.left(), c.y()}, {1, 0}, depth), 0)
        << what << " left";
    EXPECT_GT(markedPixels(with, without, {shape.right(), c.y()}, {-1, 0}, depth), 0)
        << what << " right";
}

TEST(FocusMarks, EveryTileShowsTheKeysRingClearOfItsLabels) {
    testing::useAppFonts();
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        DemoBar b([dark](WindowServices& s) { s.dark = dark; });
        b.open();
        b.model().select("fresh");
        b.h.settle();
        LargestFilesMap* map = b.map();
        // The largest tile of each colour set.
        std::map<map::CushionCase, int> largest;
        for (std::size_t i = 0; i < map->tiles().size(); ++i) {
            const map::CushionCase c = map::cushionCase(*map->tiles()[i].row);
            if (!largest.contains(c)) largest[c] = static_cast<int>(i);
        }
        ASSERT_GE(largest.size(), 4u);
        for (const auto& [which, tile] : largest) {
            const std::string what = "colour set " + std::to_string(static_cast<int>(which));
            map->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(b.keysTo(tile)) << what;
            if (tile == 0) {
                QTest::keyClick(map, Qt::Key_End);
                QTest::keyClick(map, Qt::Key_Home);
            }
            ASSERT_TRUE(map->showsKeysRing());
            const QImage with = map->grab().toImage();
            map->clearFocus();
            const QImage without = map->grab().toImage();
            const map::TileShape s =
                map::tileShape(map->tiles()[static_cast<std::size_t>(tile)].rect);
            const QRect shape = QRectF(s.x, s.y, s.w, s.h).toAlignedRect().adjusted(0, 0, -1, -1);
            expectSeenOnEveryEdge(with, without, shape, what);
            // The labels stand 6 and 4 points inside the tile: untouched.
            const QRect labels = QRectF(s.x + 6, s.y + 4, s.w - 12, s.h - 8).toAlignedRect();
            EXPECT_EQ(changedInside(with, without, labels.adjusted(1, 1, -1, -1)), 0) << what;
        }
    }
}

// A control with the keys, from Tab, and without them.
std::pair<QImage, QImage> withAndWithout(WindowHarness& h, QWidget* control) {
    // A focus the program gave shows no ring: the keys come anew.
    control->clearFocus();
    control->setFocus(Qt::TabFocusReason);
    h.settle();
    EXPECT_TRUE(control->hasFocus()) << control->objectName().toStdString();
    const QImage with = control->grab().toImage();
    control->clearFocus();
    h.settle();
    return {with, control->grab().toImage()};
}

TEST(FocusMarks, TheStripAndFilledButtonsShowTheRingOnTheirOwnColours) {
    testing::useAppFonts();
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        WindowHarness h([dark](WindowServices& s) { s.dark = dark; });
        h.show();
        h.loadDemo();
        // Along the whole folded strip, over every segment and the water.
        QWidget* strip = h.find("dazuStrip");
        const auto [stripWith, stripWithout] = withAndWithout(h, strip);
        for (int x = 16; x < strip->width() - 16; x += 16) {
            EXPECT_GT(markedPixels(stripWith, stripWithout, {x, 0}, {0, 1}, 5), 0) << "x " << x;
            EXPECT_GT(markedPixels(stripWith, stripWithout, {x, strip->height() - 1}, {0, -1}, 5),
                      0)
                << "x " << x;
        }
        // The orange button, the chosen scope (the accent itself in the dark)
        // and one not chosen.
        for (const char* name : {"cleanButton", "scope:everything", "scope:developer"}) {
            QWidget* button = h.find(name);
            const auto [with, without] = withAndWithout(h, button);
            expectSeenOnEveryEdge(with, without, button->rect().adjusted(0, 0, -1, -1), name);
        }
    }
}

TEST(FocusMarks, TheCodeFieldsMarkIsTwoPointsDeep) {
    testing::useAppFonts();
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        WindowHarness h([dark](WindowServices& s) { s.dark = dark; });
        h.show();
        PreviewPayload p;
        p.token = "t";
        PreviewRow row;
        row.id = row.label = "sim";
        row.realisticSize = 3'000'000;
        row.safety = "review";
        row.action = "trash";
        p.rows = {row};
        h.engine.value.preview = p;
        h.engine.announce();
        h.settle();
        SheetDialog* sheet = h.content->sheets().current();
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(testing::activateSheet(sheet));
        auto* field = sheet->findChild<QLineEdit*>("codeField");
        ASSERT_NE(field, nullptr);
        const auto [with, without] = withAndWithout(h, field);
        const int x = field->width() / 2;
        EXPECT_GE(markedPixels(with, without, {x, 0}, {0, 1}, 6), 2);
        EXPECT_GE(markedPixels(with, without, {x, field->height() - 1}, {0, -1}, 6), 2);
        EXPECT_GE(
            markedPixels(with, without, {field->width() - 1, field->height() / 2}, {-1, 0}, 6), 2);
    }
}

TEST(FocusMarks, TheCheckListsRingLeavesItsLineAlone) {
    testing::useAppFonts();
    WindowHarness h;
    h.show();
    h.loadDemo();
    const VadeRow* review = nullptr;
    for (const VadeRow& r : h.content->model().rows()->rows) {
        if (r.safety == "review" && r.tickable && !r.ticked) review = &r;
    }
    ASSERT_NE(review, nullptr);
    h.content->model().toggle(*review);
    h.settle();
    SheetDialog* sheet = h.content->sheets().current();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(testing::activateSheet(sheet));
    auto* list = sheet->findChild<CheckList*>();
    ASSERT_NE(list, nullptr);
    list->clearFocus();
    list->setFocus(Qt::TabFocusReason);
    const QImage with = list->grab().toImage();
    list->clearFocus();
    const QImage without = list->grab().toImage();
    QAccessibleInterface* line = QAccessible::queryAccessibleInterface(list)->child(0);
    const QRect texts(list->mapFromGlobal(line->rect().topLeft()), line->rect().size());
    // The ring shows, and not a pixel of the line's texts changed under it.
    EXPECT_GT(changedInside(with, without, with.rect()), 0);
    EXPECT_EQ(changedInside(with, without, texts), 0);
}

// The widgets a ring must keep clear of: other controls and texts.
bool isControlOrText(QWidget* w) {
    return (w->focusPolicy() & Qt::TabFocus) != 0 || qobject_cast<QLabel*>(w) != nullptr ||
           qobject_cast<ClampedLabel*>(w) != nullptr;
}

const QMargins kClear(2, 2, 2, 2);

// Every ring drawn around a control, over every Tab stop of the window.
void expectRingsClear(WindowHarness& h, const char* face) {
    QWidget* root = h.window.get();
    QWidget* start = QApplication::focusWidget();
    ASSERT_NE(start, nullptr) << face;
    int rings = 0;
    for (int i = 0; i < 60; ++i) {
        QWidget* stop = QApplication::focusWidget();
        for (QWidget* ring : root->findChildren<QWidget*>(QStringLiteral("focusRing"))) {
            if (!ring->isVisible()) continue;
            ++rings;
            const QRect around(ring->mapTo(root, QPoint()), ring->size());
            for (QWidget* w : root->findChildren<QWidget*>()) {
                if (!w->isVisible() || w == ring || w == stop || !isControlOrText(w)) continue;
                if (w->isAncestorOf(stop) || stop->isAncestorOf(w) || w->isAncestorOf(ring))
                    continue;
                const QRect box(w->mapTo(root, QPoint()), w->size());
                // Clear of it by the room a ring keeps from its own control.
                EXPECT_FALSE(around.marginsAdded(kClear).intersects(box))
                    << face << ": the ring around " << stop->objectName().toStdString()
                    << " touches " << w->objectName().toStdString() << " ("
                    << w->metaObject()->className() << ")";
            }
        }
        QTest::keyClick(stop, Qt::Key_Tab);
        h.settle();
        if (QApplication::focusWidget() == start) break;
    }
    EXPECT_GT(rings, 0) << face;
}

TEST(FocusMarks, RingsAroundControlsTouchNoOtherControl) {
    testing::useAppFonts();
    WindowHarness h;
    h.show();
    h.loadDemo();
    h.engine.setBanner(std::string("Scan cancelled. Nothing was deleted."));
    h.content->model().select("npm");
    h.settle();
    h.find("searchField")->setFocus(Qt::TabFocusReason);
    expectRingsClear(h, "a result");
    h.engine.value.scanning = true;
    h.engine.announce();
    h.settle();
    h.find("searchField")->setFocus(Qt::TabFocusReason);
    expectRingsClear(h, "scanning");
}

}  // namespace
}  // namespace virirado
