/*
 * Exposes a widget's painted parts to Qt's accessibility layer as a two-level tree: the widget's
 * interface has one child per item, and each item's interface has one child per sub-part.
 * PartAccessible holds only a PaintedAccess and a PartId, and it asks the widget's PaintedParts
 * for its words, role, state, box and actions on every call. PaintedAccess makes those interfaces,
 * registers each one with Qt, and keeps each Qt id under its PartId. partsChanged, partsMoved and
 * drop prune that map as the layout changes. paintedFactory, installed once, gives any object that
 * is both a QWidget and PaintedParts a PaintedWidgetAccessible.
 */
#include "PaintedAccessible.hpp"

#include <QWidget>
#include <QWindow>

namespace virirado {

namespace {

// One painted part. It names no object of its own, as the cells of Qt's item
// views do: a part is a place in its widget, not a QObject.
class PartAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // Keeps no copy of the part's face: every query below goes back to the widget, so a part stays
    // current across repaints as long as its id stays in range.
    PartAccessible(PaintedAccess* access, PartId id) : m_access(access), m_id(id) {}

    // False once the widget is gone (the QPointer in PaintedAccess reads null) or once the parts
    // shrank below this id. The other methods check it before they touch the widget.
    bool isValid() const override {
        return m_access->widget() != nullptr && m_access->inRange(m_id);
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        QWidget* w = m_access->widget();
        return w != nullptr ? w->window()->windowHandle() : nullptr;
    }

    // A sub-part hangs under its item's interface, and an item under the widget's. Both come
    // through the caches, so a tool walking up meets the same elements it walked down.
    QAccessibleInterface* parent() const override {
        if (m_id.part >= 0) return m_access->interfaceFor({m_id.item, -1});
        return QAccessible::queryAccessibleInterface(m_access->widget());
    }
    // Only a live item has children; a sub-part, or a part out of range, reports none.
    int childCount() const override {
        if (m_id.part >= 0 || !isValid()) return 0;
        return m_access->parts()->partCount(m_id.item);
    }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        return m_access->interfaceFor({m_id.item, index});
    }
    // Answers only for a sub-part of this same item in this same widget. An item asked about an
    // item or about another widget's part gets -1, and so does a sub-part asked about anything.
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* part = dynamic_cast<const PartAccessible*>(child);
        if (part == nullptr || part->m_access != m_access || m_id.part >= 0) return -1;
        return part->m_id.item == m_id.item ? part->m_id.part : -1;
    }
    // Which part this is, for the widget's interface.
    static std::optional<PartId> idOf(const QAccessibleInterface* iface,
                                      const PaintedAccess* access) {
        const auto* part = dynamic_cast<const PartAccessible*>(iface);
        if (part == nullptr || part->m_access != access) return std::nullopt;
        return part->m_id;
    }
    // Walks the sub-parts in order and returns the first whose screen box holds the point, giving
    // each one it looks at an interface. A sub-part has no children, so it always answers none.
    QAccessibleInterface* childAt(int x, int y) const override {
        for (int i = 0; i < childCount(); ++i) {
            QAccessibleInterface* c = child(i);
            if (c != nullptr && c->rect().contains(x, y)) return c;
        }
        return nullptr;
    }

    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        switch (t) {
            case QAccessible::Name:
                return face().name;
            case QAccessible::Description:
                return face().description;
            default:
                return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    // The face gives the box in widget coordinates; only its top-left is mapped to the screen, and
    // the size is kept. An empty box reads as no box.
    QRect rect() const override {
        QWidget* w = m_access->widget();
        if (!isValid()) return {};
        const QRect r = face().rect;
        if (r.isEmpty()) return {};
        return QRect(w->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override {
        return isValid() ? m_access->parts()->partRole(m_id) : QAccessible::NoRole;
    }
    // A stale part reads only as invalid. Otherwise the widget's state is laid over the face's: a
    // hidden widget makes every part invisible, and a part with no box, or one wholly outside the
    // widget's rectangle, is off screen.
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        const PartFace f = face();
        s = f.state;
        QWidget* w = m_access->widget();
        if (!w->isVisible()) s.invisible = true;
        if (f.rect.isEmpty() || !w->rect().intersects(f.rect)) s.offscreen = true;
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }
    QStringList actionNames() const override { return isValid() ? face().actions : QStringList(); }
    // Runs only actions the face lists at this moment, so a tool holding an old action name cannot
    // act on a part that no longer offers it.
    void doAction(const QString& action) override {
        if (isValid() && face().actions.contains(action)) m_access->parts()->act(m_id, action);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    // The same part, laid out at another place among its widget's parts.
    void moveTo(PartId id) { m_id = id; }

private:
    PartFace face() const { return m_access->parts()->face(m_id); }

    PaintedAccess* m_access;
    PartId m_id;
};

// Only an object that is both a QWidget and PaintedParts is answered; returning null leaves every
// other object to other factories and to Qt's own interfaces.
QAccessibleInterface* paintedFactory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    auto* parts = dynamic_cast<PaintedParts*>(object);
    if (widget == nullptr || parts == nullptr) return nullptr;
    return new PaintedWidgetAccessible(widget, &parts->paintedAccess(), parts->widgetRole());
}

}  // namespace

PaintedAccess::PaintedAccess(QWidget* widget, PaintedParts* parts)
    : m_widget(widget), m_parts(parts) {}

PaintedAccess::~PaintedAccess() {
    dropAll();
}

// The item must lie in [0, itemCount). The part only has to be below the item's partCount, so -1,
// the item itself, passes for any item with zero or more parts.
bool PaintedAccess::inRange(PartId id) const {
    if (id.item < 0 || id.item >= m_parts->itemCount()) return false;
    return id.part < m_parts->partCount(id.item);
}

// A cached id is checked before use because Qt may already have deleted that interface. A live one
// is returned as it is; a dead one is erased and a fresh interface made. Qt owns what is
// registered, and the map keeps only its id.
QAccessibleInterface* PaintedAccess::interfaceFor(PartId id) {
    if (m_widget == nullptr || id.part < -1 || !inRange(id)) return nullptr;
    if (const auto known = m_given.find(id); known != m_given.end()) {
        if (QAccessibleInterface* iface = QAccessible::accessibleInterface(known->second)) {
            return iface;
        }
        m_given.erase(known);
    }
    auto* iface = new PartAccessible(this, id);
    m_given.emplace(id, QAccessible::registerAccessibleInterface(iface));
    return iface;
}

// Deleting through Qt frees each interface. The map is then emptied so that no old id is looked up
// again.
void PaintedAccess::dropAll() {
    for (const auto& [id, given] : m_given)
        QAccessible::deleteAccessibleInterface(given);
    m_given.clear();
}

void PaintedAccess::partsChanged() {
    dropAll();
    // The interfaces are dropped even while no tool listens; only the reorder news is skipped
    // then.
    if (m_widget == nullptr || !QAccessible::isActive()) return;
    QAccessibleEvent event(m_widget.data(), QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&event);
}

// Builds a new map instead of editing m_given in place, because the keys change while the old map
// is walked.
void PaintedAccess::partsMoved(const std::function<std::optional<PartId>(PartId)>& placeOf) {
    std::map<PartId, QAccessible::Id> kept;
    for (const auto& [id, given] : m_given) {
        auto* part = static_cast<PartAccessible*>(QAccessible::accessibleInterface(given));
        // An interface Qt already deleted is simply left out of the new map, with no second
        // delete.
        if (part == nullptr) continue;
        // placeOf is asked with the old id. The map is walked in ascending PartId order, so when
        // two old parts land on one place the lower old id keeps its element. If {2,-1} and {3,-1}
        // both map to {0,-1}, {2,-1}'s element moves to {0,-1} and {3,-1}'s is deleted.
        const std::optional<PartId> to = placeOf(id);
        // Two parts cannot become one: the second is a new element.
        if (!to || !inRange(*to) || kept.contains(*to)) {
            QAccessible::deleteAccessibleInterface(given);
            continue;
        }
        // The same Qt id now answers for the new place, and that is what lets an element a tool
        // holds live through the move.
        part->moveTo(*to);
        kept.emplace(*to, given);
    }
    m_given = std::move(kept);
    if (m_widget == nullptr || !QAccessible::isActive()) return;
    QAccessibleEvent event(m_widget.data(), QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&event);
}

// Ids with no entry are skipped. An entry whose interface Qt already deleted is only erased, not
// deleted again.
void PaintedAccess::drop(const std::vector<PartId>& ids) {
    for (const PartId& id : ids) {
        const auto given = m_given.find(id);
        if (given == m_given.end()) continue;
        if (QAccessible::accessibleInterface(given->second) != nullptr)
            QAccessible::deleteAccessibleInterface(given->second);
        m_given.erase(given);
    }
}

// Read from the map, so the ids come in ascending PartId order, item first and then part. Ids
// whose interface Qt deleted are left out of the list but stay in the map.
std::vector<PartId> PaintedAccess::givenParts() const {
    std::vector<PartId> ids;
    ids.reserve(m_given.size());
    for (const auto& [id, given] : m_given) {
        if (QAccessible::accessibleInterface(given) != nullptr) ids.push_back(id);
    }
    return ids;
}

// Asking for the interface gives the part one if it had none, so a part told of becomes a given
// part. A part out of range is skipped without a word.
void PaintedAccess::notify(PartId id, QAccessible::Event type) {
    if (!QAccessible::isActive()) return;
    QAccessibleInterface* iface = interfaceFor(id);
    if (iface == nullptr) return;
    QAccessibleEvent event(iface, type);
    QAccessible::updateAccessibility(&event);
}

void PaintedAccess::notifyState(PartId id, const QAccessible::State& changed) {
    if (!QAccessible::isActive()) return;
    QAccessibleInterface* iface = interfaceFor(id);
    if (iface == nullptr) return;
    QAccessibleStateChangeEvent event(iface, changed);
    QAccessible::updateAccessibility(&event);
}

void PaintedAccess::selectionMoved(std::optional<PartId> from, std::optional<PartId> to) {
    // Nothing is sent when nothing moved, and that includes both being none.
    if (!QAccessible::isActive() || from == to) return;
    QAccessible::State selected;
    selected.selected = true;
    // Qt 6.4's desktop bridge reads no selected flag from a change of states:
    // only the selection events tell a tool that keeps what it read which part
    // is selected now, so both are sent, as Qt's item views do.
    if (from) {
        notify(*from, QAccessible::SelectionRemove);
        notifyState(*from, selected);
    }
    if (to) {
        notify(*to, QAccessible::SelectionAdd);
        notifyState(*to, selected);
    }
}

// The static's initializer runs once per process, and C++ makes that single run thread-safe, so
// later calls install nothing more.
void installPaintedAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(paintedFactory);
        return true;
    }();
    (void)installed;
}

PaintedWidgetAccessible::PaintedWidgetAccessible(QWidget* widget, PaintedAccess* access,
                                                 QAccessible::Role role)
    : QAccessibleWidget(widget, role), m_access(access) {}

// One child per item; sub-parts are reached only through their item.
int PaintedWidgetAccessible::childCount() const {
    return m_access->parts()->itemCount();
}

// An index out of range gives none, through interfaceFor's range check.
QAccessibleInterface* PaintedWidgetAccessible::child(int index) const {
    return m_access->interfaceFor({index, -1});
}

int PaintedWidgetAccessible::indexOfChild(const QAccessibleInterface* child) const {
    // A part knows its own place, so a list of ten thousand lines is not
    // walked (nor given ten thousand interfaces) to find one.
    const auto id = PartAccessible::idOf(child, m_access);
    return id && id->part < 0 ? id->item : -1;
}

// Tools ask in screen coordinates, so the point is mapped into the widget for partAt. Even when
// partAt names a sub-part, the item is returned, because only items are direct children here.
QAccessibleInterface* PaintedWidgetAccessible::childAt(int x, int y) const {
    QWidget* w = widget();
    const auto part = m_access->parts()->partAt(w->mapFromGlobal(QPoint(x, y)));
    if (!part) return nullptr;
    return m_access->interfaceFor({part->item, -1});
}

// Nothing inside counts as focused unless the widget has the keyboard focus. The focused part may
// be a sub-part, and it is returned as such.
QAccessibleInterface* PaintedWidgetAccessible::focusChild() const {
    if (!widget()->hasFocus()) return nullptr;
    const auto part = m_access->parts()->focusedPart();
    return part ? m_access->interfaceFor(*part) : nullptr;
}

QStringList PaintedWidgetAccessible::actionNames() const {
    // The widget's own press comes first: a tool that acts without choosing
    // (a switch, a voice command) takes the first action, which must not be
    // the focus a focusable widget also offers.
    QStringList names;
    if (widget()->isEnabled()) names = m_access->parts()->widgetActions();
    for (const QString& name : QAccessibleWidget::actionNames()) {
        if (!names.contains(name)) names << name;
    }
    return names;
}

// A disabled widget's own actions, and any name not among them, go to QAccessibleWidget's handling
// instead.
void PaintedWidgetAccessible::doAction(const QString& action) {
    if (widget()->isEnabled() && m_access->parts()->widgetActions().contains(action)) {
        m_access->parts()->actOnWidget(action);
        return;
    }
    QAccessibleWidget::doAction(action);
}

}  // namespace virirado
