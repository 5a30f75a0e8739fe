// The cleanup list's elements as a tool reaches them, for the tests of what
// assistive tools read and hear of the list.
#pragma once

#include <QAccessible>
#include <algorithm>
#include <string>
#include <vector>

#include "ListHarness.hpp"

namespace virirado::testing::elements {

inline QAccessibleInterface* listElement(const ListHarness& h) {
    return QAccessible::queryAccessibleInterface(h.list);
}

inline QAccessibleInterface* lineElement(const ListHarness& h, const std::string& id) {
    const auto i = h.lineOf(id);
    EXPECT_TRUE(i.has_value()) << id;
    return i ? listElement(h)->child(static_cast<int>(*i)) : nullptr;
}

inline QAccessibleInterface* tickElement(const ListHarness& h, const std::string& id) {
    QAccessibleInterface* line = lineElement(h, id);
    return line != nullptr ? line->child(0) : nullptr;
}

inline std::string nameOf(const QAccessibleInterface* element) {
    return element != nullptr ? element->text(QAccessible::Name).toStdString() : "(none)";
}

// Whether one of the changes of state told is of the states `which` marks.
inline bool told(const std::vector<QAccessible::State>& changes, QAccessible::State which) {
    return std::any_of(changes.begin(), changes.end(), [&](const QAccessible::State& c) {
        return (which.checked && c.checked) || (which.checkStateMixed && c.checkStateMixed) ||
               (which.expanded && c.expanded);
    });
}

inline QAccessible::State checkedState() {
    QAccessible::State s;
    s.checked = true;
    return s;
}

inline QAccessible::State expandedState() {
    QAccessible::State s;
    s.expanded = true;
    return s;
}

}  // namespace virirado::testing::elements
