// What a tool that holds the list's elements is told when many lines change
// at once (a group tick, a scan's new item), and what it reads afterwards.
#include <gtest/gtest.h>

#include <QAccessible>
#include <memory>

#include "AccessRecorder.hpp"
#include "ListElements.hpp"
#include "ListHarness.hpp"

namespace virirado {
namespace {

using testing::AccessRecorder;
using testing::ListHarness;
using namespace testing::elements;

// Space on a group of hundreds of rows, with a tool that has read every line
// and tick (as a reader asks each row back after a flood): the group's line,
// where the keys are, tells its change and its words; no row tells anything,
// since hundreds of changes at once are a flood a reader drops, the group's
// words with it. A row's element is read afresh when a tool comes to it.
TEST(CleanupListAccess, AGroupTickIsOneChangeOfTheGroupLine) {
    if (!AccessRecorder::canListen()) GTEST_SKIP() << "built without Qt's private headers";
    ListHarness h;
    std::vector<ItemRecord> records;
    for (int i = 0; i < 300; ++i) {
        ItemRecord r = h.engine.items.front();
        r.id = "c" + std::to_string(i);
        r.category = "caches";
        r.label = "cache " + std::to_string(i);
        r.path = "~/.cache/c" + std::to_string(i);
        r.size = 1'000'000 + i;
        r.realisticSize = 0;
        r.safety = "safe";
        r.ticked = false;
        r.blocked.clear();
        records.push_back(r);
    }
    h.engine.load(records, 240'400'000'000, 506'300'000'000);
    h.model().setExpanded({"caches"});
    h.model().setSelection("group:caches");
    h.settle();
    h.list->setFocus();
    h.settle();
    AccessRecorder tool;
    QAccessibleInterface* list = listElement(h);
    ASSERT_EQ(list->childCount(), 301);
    std::vector<QAccessible::Id> rows;
    for (int i = 1; i < list->childCount(); ++i) {
        rows.push_back(QAccessible::uniqueId(list->child(i)));
        (void)list->child(i)->child(0)->state();
    }
    QAccessibleInterface* group = lineElement(h, "group:caches");
    QAccessibleInterface* groupTick = group->child(0);

    tool.clear();
    h.press(Qt::Key_Space);
    ASSERT_TRUE(h.engine.calls.back().starts_with("tick c"));
    // No row says anything (a row's line and its tick are check boxes, as the
    // group's tick is); the list's events are about its group's line and tick
    // only, a handful.
    std::size_t aboutTheGroup = 0;
    for (const auto& e : tool.events) {
        if (e.role == QAccessible::CheckBox) {
            EXPECT_EQ(e.name, "All ticked") << static_cast<int>(e.type);
        }
        if (e.role == QAccessible::ListItem || e.role == QAccessible::CheckBox) ++aboutTheGroup;
    }
    EXPECT_GE(aboutTheGroup, 2u);
    EXPECT_LE(aboutTheGroup, 5u);
    EXPECT_TRUE(told(tool.stateChanges(groupTick), checkedState()));
    EXPECT_EQ(tool.announced(), std::vector<std::string>{"All ticked"});
    EXPECT_EQ(lineElement(h, "group:caches"), group);
    EXPECT_TRUE(group->text(QAccessible::Description).startsWith("All ticked, "));
    // The rows' elements went without a word; asked again, each is new and
    // reads its row ticked.
    for (const QAccessible::Id id : rows)
        ASSERT_EQ(QAccessible::accessibleInterface(id), nullptr);
    QAccessibleInterface* last = list->child(300);
    EXPECT_TRUE(nameOf(last).ends_with(", Clean it")) << nameOf(last);
    EXPECT_TRUE(last->state().checked);
    EXPECT_TRUE(last->child(0)->state().checked);
}

// A bridge that is on before the window is made, reading along with every
// event, as a screen reader on the desktop's bus does.
TEST(CleanupListAccess, ElementsHoldWhileAToolListensFromTheStart) {
    if (!AccessRecorder::canListen()) GTEST_SKIP() << "built without Qt's private headers";
    AccessRecorder tool;
    auto h = std::make_unique<ListHarness>();
    h->openEveryGroup();
    h->model().setSelection("group:android");
    h->settle();
    QAccessibleInterface* list = listElement(*h);
    ASSERT_EQ(list->role(), QAccessible::Tree);
    ASSERT_EQ(list->childCount(), static_cast<int>(h->list->lines().size()));
    std::vector<std::pair<QAccessible::Id, QAccessibleInterface*>> held;
    for (int i = 0; i < list->childCount(); ++i)
        held.emplace_back(QAccessible::uniqueId(list->child(i)), list->child(i));

    // A new item arrives. Lines that say the same keep their elements; the
    // caches group's line and rows, whose count changed, are let go without a
    // word (the keys are on none of them), and are read afresh when asked.
    std::vector<ItemRecord> records = h->engine.items;
    ItemRecord fresh = records.front();
    fresh.id = "yarn";
    fresh.category = "caches";
    fresh.label = "Yarn cache";
    fresh.path = "~/.cache/yarn";
    fresh.ticked = false;
    records.push_back(fresh);
    tool.clear();
    h->engine.load(records, 240'400'000'000, 506'300'000'000);
    h->settle();
    ASSERT_TRUE(h->lineOf("yarn").has_value());
    EXPECT_EQ(list->childCount(), static_cast<int>(h->list->lines().size()));
    EXPECT_EQ(tool.about(list, QAccessible::ObjectReorder).size(), 1u);
    std::size_t kept = 0;
    for (const auto& [id, line] : held) {
        QAccessibleInterface* now = QAccessible::accessibleInterface(id);
        if (now == nullptr) continue;
        ++kept;
        ASSERT_EQ(now, line);
        ASSERT_TRUE(line->isValid());
        const int i = list->indexOfChild(line);
        ASSERT_GE(i, 0);
        EXPECT_EQ(list->child(i), line);
        EXPECT_EQ(nameOf(line), h->list->spokenLine(static_cast<std::size_t>(i)).toStdString());
        EXPECT_FALSE(h->list->lines()[static_cast<std::size_t>(i)].group ==
                     h->list->lines()[*h->lineOf("group:caches")].group)
            << nameOf(line);
    }
    EXPECT_GT(kept, 0u);
    EXPECT_LT(kept, held.size());
    for (const auto& e : tool.events) {
        const bool line = e.role == QAccessible::CheckBox || e.role == QAccessible::ListItem;
        EXPECT_FALSE(line && e.type == QAccessible::NameChanged) << e.name.toStdString();
    }
    EXPECT_TRUE(nameOf(lineElement(*h, "group:caches")).starts_with("Caches, 4 items"));
    for (int i = 0; i < list->childCount(); ++i)
        EXPECT_EQ(nameOf(list->child(i)),
                  h->list->spokenLine(static_cast<std::size_t>(i)).toStdString());

    // The engine chooses its ids: one may read as its own group's. That row's
    // line and the group's line keep an element each across a new layout.
    ItemRecord odd = fresh;
    odd.id = "group:caches";
    odd.label = "Odd cache";
    records.push_back(odd);
    h->engine.load(records, 240'400'000'000, 506'300'000'000);
    h->settle();
    const auto oddLine = [&h, &odd]() -> int {
        const auto& lines = h->list->lines();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].kind == ListLine::Kind::child && lines[i].row->id == odd.id)
                return static_cast<int>(i);
        }
        return -1;
    };
    ASSERT_GE(oddLine(), 0);
    QAccessibleInterface* oddElement = list->child(oddLine());
    QAccessibleInterface* caches = lineElement(*h, "group:caches");
    ASSERT_NE(oddElement, caches);
    (void)oddElement->child(0);
    h->model().setExpanded({"caches"});
    h->settle();
    ASSERT_GE(oddLine(), 0);
    EXPECT_EQ(list->child(oddLine()), oddElement);
    EXPECT_EQ(oddElement->role(), QAccessible::CheckBox);
    EXPECT_EQ(nameOf(oddElement),
              h->list->spokenLine(static_cast<std::size_t>(oddLine())).toStdString());
    EXPECT_EQ(lineElement(*h, "group:caches"), caches);
    EXPECT_EQ(caches->role(), QAccessible::ListItem);

    // The window goes while the tool reads along.
    tool.clear();
    h.reset();
    EXPECT_TRUE(tool.any(QAccessible::ObjectHide));
}

}  // namespace
}  // namespace virirado
