// A screen reader inside a benchmark: while it lives Qt counts a tool as
// listening, and each event is answered as Orca 43 answers it (its debug log):
// the element's role, states, name and description, its children and its place
// in its parent, then the same of each ancestor up to the window. Every event
// is counted; focus events on their own too. Needs Qt's private headers
// (virirado_tools_can_listen in CMake).
#pragma once

#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <QAccessible>

namespace virirado::bench {

struct ReaderAsks {
    static void read(QAccessibleInterface* element) {
        for (QAccessibleInterface* e = element; e != nullptr; e = e->parent()) {
            (void)e->role();
            (void)e->state();
            (void)e->text(QAccessible::Name);
            (void)e->text(QAccessible::Description);
            (void)e->childCount();
            (void)e->rect();
            if (QAccessibleInterface* up = e->parent()) (void)up->indexOfChild(e);
            if (e->role() == QAccessible::Window) break;
        }
    }
    static void handle(QAccessibleEvent* event) {
        ++events();
        if (event->type() == QAccessible::Focus) ++focusEvents();
        QAccessibleInterface* element = event->accessibleInterface();
        if (element != nullptr && element->isValid()) read(element);
    }
    static int& events() {
        static int count = 0;
        return count;
    }
    static int& focusEvents() {
        static int count = 0;
        return count;
    }
    ReaderAsks() {
        previous = QAccessible::installUpdateHandler(&ReaderAsks::handle);
        platform()->setActive(true);
    }
    ~ReaderAsks() {
        platform()->setActive(false);
        QAccessible::installUpdateHandler(previous);
    }
    ReaderAsks(const ReaderAsks&) = delete;
    ReaderAsks& operator=(const ReaderAsks&) = delete;
    static QPlatformAccessibility* platform() {
        return QGuiApplicationPrivate::platformIntegration()->accessibility();
    }
    QAccessible::UpdateHandler previous = nullptr;
};

}  // namespace virirado::bench
