// The largest-files map from the keys: where they come in, how the arrows, Home
// and End move them from tile to tile, and how they keep their item's tile when
// the map is laid out anew. A click gives them to the clicked tile.
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>

#include "FocusRing.hpp"
#include "LargestFilesMap.hpp"
#include "RowActions.hpp"

namespace virirado {

std::string LargestFilesMap::itemKey(const map::CushionTile& tile) {
    // Ids are the engine's, and a new scan may hand out others for the same
    // item; its path stays.
    if (tile.row != nullptr && tile.row->path && !tile.row->path->empty())
        return "path:" + *tile.row->path;
    return "id:" + tile.rowID;
}

void LargestFilesMap::followTiles(const std::vector<map::CushionTile>& before) {
    // A reader keeps the element it was told has the focus: dropped, it reads
    // as a bare "push button" though the keys stayed on their item's tile. So
    // that element follows its item to its new tile while its words stay;
    // every other one is dropped, as a tool caches what it read of them.
    const bool keysOnTheirItem =
        hasFocus() && m_focusTile >= 0 && m_focusTile < itemCount() &&
        itemKey(m_tiles[static_cast<std::size_t>(m_focusTile)]) == m_focusItem;
    const PartId keys{m_focusTile, -1};
    bool keysKept = false;
    m_access.partsMoved([&](PartId id) -> std::optional<PartId> {
        if (!keysOnTheirItem || keysKept || id.part != -1 || id.item < 0 ||
            static_cast<std::size_t>(id.item) >= before.size())
            return std::nullopt;
        const map::CushionTile& was = before[static_cast<std::size_t>(id.item)];
        if (itemKey(was) != m_focusItem ||
            !map::sameAccessibleName(was, m_tiles[static_cast<std::size_t>(m_focusTile)]))
            return std::nullopt;
        keysKept = true;
        return keys;
    });
    // A rescan empties the map and brings the items back: the keys' tile,
    // back as a new element, is told as focused once (not the tile they wait
    // on meanwhile), as is one whose words changed.
    if (keysOnTheirItem && !keysKept) m_access.notify(keys, QAccessible::Focus);
}

int LargestFilesMap::entryTile() const {
    if (m_tiles.empty()) return -1;
    const int selected = m_selection ? tileOf(*m_selection) : -1;
    return selected >= 0 ? selected : 0;
}

bool LargestFilesMap::showsKeysRing() const {
    return m_focusTile >= 0 && static_cast<std::size_t>(m_focusTile) < m_tiles.size() &&
           hasFocus() && (m_keysMoved || showsFocusRing(this));
}

void LargestFilesMap::focusTile(int index, bool byKeys) {
    if (index < 0 || static_cast<std::size_t>(index) >= m_tiles.size()) return;
    if (byKeys && !m_keysMoved) update(tileBounds(index));
    m_keysMoved = m_keysMoved || byKeys;
    m_focusItem = itemKey(m_tiles[static_cast<std::size_t>(index)]);
    if (index == m_focusTile) return;
    update(tileBounds(m_focusTile).united(tileBounds(index)));
    m_focusTile = index;
    if (hasFocus() && index < itemCount()) m_access.notify({index, -1}, QAccessible::Focus);
}

void LargestFilesMap::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    if (m_tiles.empty()) return;
    int to = m_focusTile;
    switch (event->reason()) {
        case Qt::ActiveWindowFocusReason:
        case Qt::PopupFocusReason:
            // The window or a menu gives the keys back as they left.
            break;
        case Qt::MouseFocusReason:
            // The press that brought the focus puts them on its tile; one
            // between tiles leaves them where they come in.
            if (m_focusTile >= 0) return;
            to = entryTile();
            break;
        default:
            to = entryTile();
            break;
    }
    if (to < 0) to = entryTile();
    update(tileBounds(m_focusTile).united(tileBounds(to)));
    m_focusTile = to;
    m_focusItem = itemKey(m_tiles[static_cast<std::size_t>(to)]);
    if (!QAccessible::isActive()) return;
    // As the list does: the tile is told after Qt has told tools of the map.
    QTimer::singleShot(0, this, [this] {
        if (hasFocus() && m_focusTile >= 0 && m_focusTile < itemCount())
            m_access.notify({m_focusTile, -1}, QAccessible::Focus);
    });
}

void LargestFilesMap::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // Another window or a menu takes the keys for a while: they come back to
    // this tile as they left it.
    const Qt::FocusReason reason = event->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
        m_keysMoved = false;
    update(tileBounds(m_focusTile));
}

void LargestFilesMap::keyPressEvent(QKeyEvent* event) {
    if (RowActions::openMenuFromKeys(this, event)) return;
    const int count = static_cast<int>(m_tiles.size());
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (count == 0 || mods != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int from = std::clamp(m_focusTile, 0, count - 1);
    std::optional<int> to;
    switch (event->key()) {
        case Qt::Key_Left:
            to = map::neighbourTile(m_tiles, from, map::MapStep::left);
            break;
        case Qt::Key_Right:
            to = map::neighbourTile(m_tiles, from, map::MapStep::right);
            break;
        case Qt::Key_Up:
            to = map::neighbourTile(m_tiles, from, map::MapStep::up);
            break;
        case Qt::Key_Down:
            to = map::neighbourTile(m_tiles, from, map::MapStep::down);
            break;
        case Qt::Key_Home:
            to = 0;
            break;
        case Qt::Key_End:
            to = count - 1;
            break;
        case Qt::Key_Space:
            // Presses the tile as a click does; Return belongs to the window.
            event->accept();
            act({from, -1}, QAccessibleActionInterface::pressAction());
            return;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    // Consumed at the edges too: the keys stay on the tile.
    event->accept();
    focusTile(*to, true);
}

void LargestFilesMap::mousePressEvent(QMouseEvent* event) {
    // The keys go where the click went, without the ring.
    const int i = event->button() == Qt::LeftButton ? tileAt(event->position()) : -1;
    if (i >= 0) {
        m_keysMoved = false;
        focusTile(i, false);
    }
    QWidget::mousePressEvent(event);
}

}  // namespace virirado
