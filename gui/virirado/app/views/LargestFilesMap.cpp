/*
 * Draws the largest-files treemap as cushion tiles and keeps it in step with the rows, selection,
 * scheme, motion and appear settings, while answering pointer, menu and assistive-tool requests.
 * relayout builds the tiles for the current width, derives each tile's case and labels, finds the
 * hovered and keys' tiles again, invalidates the cached picture and tells tools what changed.
 * paintEvent lays out again if the width moved, redraws m_base when invalid, then layers on the
 * hovered tile, the fading selection rings, the keys' ring, the scan band, the empty text and the
 * hover card. Tiles point into rows that m_store keeps alive, so a hidden map drops its tiles
 * instead of keeping stale ones.
 */
#include "LargestFilesMap.hpp"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <cmath>
#include <utility>

#include "FrameTicker.hpp"
#include "MapPaint.hpp"
#include "Palette.hpp"
#include "RowActions.hpp"
#include "SelectionFade.hpp"
#include "Theme.hpp"
#include "VornFish.hpp"

namespace virirado {

namespace {

// Shared by paintEmpty and placeMascot, so the text and the mascot above it are placed from the
// same text height.
QFont emptyFont() {
    return Dazu::text(12.5, FontWeight::medium);
}

// More renamed tiles than this at once (a whole group ticked) are told as new
// tiles: one event instead of an element made for every tile.
constexpr std::size_t kMostRenamed = 32;

// Each coordinate is truncated toward zero, so a tile at x 10.7 with width 20.6 becomes x 10,
// width 20.
QRect rectOf(const durozizo::MapRect& r) {
    return {static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.w),
            static_cast<int>(r.h)};
}

}  // namespace

// The ticker starts unwanted and is wanted only while scanning; the mascot lets mouse events
// through so hover and clicks still reach the tiles beneath it.
LargestFilesMap::LargestFilesMap(AreaContext context, QWidget* parent)
    : QWidget(parent),
      m_context(context),
      m_ink(std::make_unique<TileInk>(false)),
      m_ticker(new FrameTicker(this, 30)),
      m_mascot(new VornMascot(context.clock, this)),
      m_fade(new SelectionFade(context.clock, this, [this] { update(); })) {
    setObjectName(QStringLiteral("largestFilesMap"));
    setMouseTracking(true);
    m_ticker->setWanted(false);
    m_mascot->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_mascot->hide();
}

LargestFilesMap::~LargestFilesMap() = default;

void LargestFilesMap::setRows(std::shared_ptr<const RowStore> store, const RowRefs& rows) {
    // Same store and same rows: no relayout, no repaint and no announcements.
    if (store == m_store && rows == m_rows) return;
    // The old rows live until the new tiles have been compared with them.
    const std::shared_ptr<const RowStore> before = std::exchange(m_store, std::move(store));
    m_rows = rows;
    // A folded map lays its tiles out when it is next shown; until then it keeps
    // no tiles, which would point into rows that may be gone.
    if (isVisible()) {
        relayout();
        update();
    } else {
        m_tiles.clear();
        m_cases.clear();
        // Width is never -1, so the next show or paint lays the tiles out again.
        m_layoutWidth = -1;
        m_focusTile = -1;
    }
}

void LargestFilesMap::setSelection(const std::optional<std::string>& selection) {
    if (selection == m_selection) return;
    const std::optional<std::string> before = std::exchange(m_selection, selection);
    // The fade starts from the old selection before tools are told, and the repaint then shows its
    // first step.
    m_fade->moveTo(selection);
    announceSelection(before);
    update();
}

void LargestFilesMap::setScanning(bool scanning) {
    if (scanning == m_scanning) return;
    m_scanning = scanning;
    m_ticker->setWanted(scanning);
    update();
}

void LargestFilesMap::setScheme(bool dark) {
    if (dark == m_dark) return;
    m_dark = dark;
    m_ink = std::make_unique<TileInk>(dark);
    m_mascot->setDark(dark);
    // A new ink changes every tile's colours, so the cached picture is redrawn at the next paint.
    m_baseValid = false;
    update();
}

void LargestFilesMap::setReduceMotion(bool reduce) {
    // Unlike the other setters this one has no early return, so every call reaches the ticker,
    // fade and mascot.
    m_reduceMotion = reduce;
    m_ticker->setMotion(!reduce);
    m_fade->setMotion(!reduce);
    m_mascot->setReduceMotion(reduce);
    update();
}

void LargestFilesMap::setHome(const std::string& home) {
    // Read only when a row menu is built in menuFor, so no repaint is needed.
    m_home = home;
}

void LargestFilesMap::setAppear(double progress) {
    // A non-finite progress counts as fully shown; other values are clamped, so -0.5 gives 0 and
    // 1.3 gives 1.
    const double clamped = std::clamp(std::isfinite(progress) ? progress : 1.0, 0.0, 1.0);
    if (clamped == m_appear) return;
    m_appear = clamped;
    update();
}

void LargestFilesMap::setClipShape(const QPainterPath& shape) {
    if (shape == m_clip) return;
    m_clip = shape;
    // The clip only bounds the scan band, which is painted only while scanning.
    if (m_scanning) update();
}

void LargestFilesMap::relayout() {
    m_layoutWidth = width();
    // The treemap gets a width of at least 1, while m_layoutWidth keeps the raw width so itemCount
    // compares it with width() directly.
    const double w = std::max(1, width());
    const std::vector<map::CushionTile> before =
        std::exchange(m_tiles, map::buildTreemap(m_rows, durozizo::MapRect(w, map::kSlotHeight)));
    // The keys stay on their item's tile wherever it went, and come back to it
    // when it is laid out again (a rescan brings the items in one by one);
    // meanwhile they wait on the tile they come in on.
    m_focusTile = -1;
    // The last tile whose key matches wins; with no remembered item the loop does nothing and the
    // keys' tile stays -1.
    for (std::size_t i = 0; !m_focusItem.empty() && i < m_tiles.size(); ++i) {
        if (itemKey(m_tiles[i]) == m_focusItem) m_focusTile = static_cast<int>(i);
    }
    // Only a focused map needs a keys' tile at once; an unfocused one gets it in focusInEvent.
    if (m_focusTile < 0 && hasFocus()) m_focusTile = entryTile();
    // A map without tiles is no stop for Tab.
    setFocusPolicy(m_tiles.empty() ? Qt::NoFocus : Qt::StrongFocus);
    m_cases.clear();
    m_cases.reserve(m_tiles.size());
    m_hovered = -1;
    for (std::size_t i = 0; i < m_tiles.size(); ++i) {
        map::CushionTile& tile = m_tiles[i];
        // m_cases runs parallel to m_tiles, index for index; renderBase and the paint code read
        // both with the same index.
        m_cases.push_back(map::cushionCase(*tile.row));
        const map::TileShape s = map::tileShape(tile.rect);
        // Only tiles big enough for a title get their texts, and renderBase draws decor only where
        // the title is non-empty.
        if (map::tileLabels(s.w, s.h, false).title) map::withTexts(tile);
        // The hover is found again by tile id (first match), so it stays on its tile across a new
        // layout while m_hoverPoint is kept.
        if (m_hoveredID && tile.id == *m_hoveredID && m_hovered < 0)
            m_hovered = static_cast<int>(i);
    }
    m_baseValid = false;
    placeMascot();
    // Announced last, since face and followTiles read the new m_tiles and m_focusTile.
    announceTiles(before);
}

void LargestFilesMap::announceTiles(const std::vector<map::CushionTile>& before) {
    // A refresh hands out new rows for the same tiles (a tick, a new scan
    // figure): the elements tools hold stay, and only renamed ones are told.
    if (!map::sameLayout(before, m_tiles)) {
        followTiles(before);
        return;
    }
    if (!QAccessible::isActive()) return;
    std::vector<int> renamed;
    for (std::size_t i = 0; i < m_tiles.size(); ++i) {
        if (map::sameAccessibleName(before[i], m_tiles[i])) continue;
        // The 33rd rename found turns the whole change into one partsChanged; 32 renames still
        // send 32 NameChanged events.
        if (renamed.size() == kMostRenamed) {
            m_access.partsChanged();
            return;
        }
        renamed.push_back(static_cast<int>(i));
    }
    for (int i : renamed)
        m_access.notify({i, -1}, QAccessible::NameChanged);
}

void LargestFilesMap::announceSelection(const std::optional<std::string>& before) {
    // itemCount is 0 while hidden or laid out for another width, so nothing is told then.
    if (!QAccessible::isActive() || itemCount() == 0) return;
    const auto tile = [this](const std::optional<std::string>& rowID) -> std::optional<PartId> {
        // A row without a tile, or no selection at all, becomes no element.
        const int i = rowID ? tileOf(*rowID) : -1;
        return i >= 0 ? std::optional(PartId{i, -1}) : std::nullopt;
    };
    m_access.selectionMoved(tile(before), tile(m_selection));
}

// Linear search; the first tile with that row id wins.
int LargestFilesMap::tileOf(const std::string& rowID) const {
    for (std::size_t i = 0; i < m_tiles.size(); ++i) {
        if (m_tiles[i].rowID == rowID) return static_cast<int>(i);
    }
    return -1;
}

int LargestFilesMap::itemCount() const {
    // Tiles are current only while shown at the width they were laid out for.
    if (!isVisible() || m_layoutWidth != width()) return 0;
    return static_cast<int>(m_tiles.size());
}

PartFace LargestFilesMap::face(PartId id) const {
    // Indexes m_tiles without a bounds check; the id must name an existing tile.
    const map::CushionTile& tile = m_tiles[static_cast<std::size_t>(id.item)];
    PartFace f;
    f.role = QAccessible::Button;
    f.name = QString::fromStdString(map::tileAccessibleName(tile));
    f.rect = rectOf(tile.rect);
    f.state.focusable = true;
    f.state.focused = hasFocus() && id.item == m_focusTile;
    f.state.selectable = true;
    f.state.selected = m_selection && *m_selection == tile.rowID;
    f.actions = {QAccessibleActionInterface::pressAction()};
    return f;
}

void LargestFilesMap::act(PartId id, const QString& action) {
    if (action != QAccessibleActionInterface::pressAction()) return;
    // A copy: selecting may hand out new rows before this returns.
    const std::string rowID = m_tiles[static_cast<std::size_t>(id.item)].rowID;
    // Selection goes through the window's actions rather than setSelection, so the map learns of
    // it as any other view does.
    m_context.actions.select(rowID);
}

std::optional<PartId> LargestFilesMap::partAt(QPoint point) const {
    if (itemCount() == 0) return std::nullopt;
    const int i = tileAt(point);
    return i >= 0 ? std::optional(PartId{i, -1}) : std::nullopt;
}

std::optional<PartId> LargestFilesMap::focusedPart() const {
    // itemCount is 0 while hidden or stale, so no element is focused then even if m_focusTile is
    // set.
    if (m_focusTile < 0 || m_focusTile >= itemCount()) return std::nullopt;
    return PartId{m_focusTile, -1};
}

void LargestFilesMap::renderBase() {
    const qreal dpr = devicePixelRatioF();
    // The pixel size is the logical size times the device pixel ratio, rounded up: width 301 at
    // 1.25 gives ceil(376.25) = 377.
    const QSize size(static_cast<int>(std::ceil(std::max(1, m_layoutWidth) * dpr)),
                     static_cast<int>(std::ceil(map::kSlotHeight * dpr)));
    // A new image is made only when the size changed; otherwise the old one is cleared and reused.
    if (m_base.size() != size) m_base = QImage(size, QImage::Format_ARGB32_Premultiplied);
    m_base.setDevicePixelRatio(dpr);
    m_base.fill(Qt::transparent);
    for (std::size_t i = 0; i < m_tiles.size(); ++i)
        shadeTile(m_base, dpr, QPointF(), m_tiles[i], m_cases[i], *m_ink, false);
    // Only the labelled tiles need the painter. The selection ring is drawn over
    // the picture, so it can fade from one tile to another.
    QPainter p(&m_base);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    for (std::size_t i = 0; i < m_tiles.size(); ++i) {
        const map::CushionTile& tile = m_tiles[i];
        if (!tile.title.empty()) paintTileDecor(p, tile, m_cases[i], *m_ink, false, false);
    }
    m_baseValid = true;
}

void LargestFilesMap::paintHovered(QPainter& p) {
    // Called only while m_hovered >= 0.
    const auto index = static_cast<std::size_t>(m_hovered);
    const map::CushionTile& tile = m_tiles[index];
    const qreal dpr = devicePixelRatioF();
    const QRectF area(static_cast<double>(tile.rect.x), static_cast<double>(tile.rect.y),
                      static_cast<double>(tile.rect.w), static_cast<double>(tile.rect.h));
    // The hovered tile is shaded into an image its own size, with its top-left as origin, then
    // placed where its resting picture was clipped out.
    QImage body(static_cast<int>(std::ceil(area.width() * dpr)),
                static_cast<int>(std::ceil(area.height() * dpr)),
                QImage::Format_ARGB32_Premultiplied);
    body.setDevicePixelRatio(dpr);
    body.fill(Qt::transparent);
    shadeTile(body, dpr, area.topLeft(), tile, m_cases[index], *m_ink, true);
    p.drawImage(area.topLeft(), body);
    // A selected tile shows its ring, never the hover border.
    const bool selected = m_selection && *m_selection == tile.rowID;
    paintTileDecor(p, tile, m_cases[index], *m_ink, false, !selected);
}

void LargestFilesMap::paintSelectionRings(QPainter& p) {
    std::vector<std::string> ids;
    // The new ring comes first and the old one only if it differs, so during a fade both tiles can
    // show a ring.
    if (m_fade->to()) ids.push_back(*m_fade->to());
    if (m_fade->from() && m_fade->from() != m_fade->to()) ids.push_back(*m_fade->from());
    // Ring opacity multiplies the appear opacity: appear 0.5 with weight 0.4 paints at 0.2; the
    // old opacity is restored afterwards.
    const double opacity = p.opacity();
    for (const std::string& id : ids) {
        const double weight = m_fade->weight(id);
        if (weight <= 0) continue;
        // Only the first tile of that row id gets the ring.
        for (const map::CushionTile& tile : m_tiles) {
            if (tile.rowID != id) continue;
            p.setOpacity(opacity * weight);
            paintSelectionRing(p, tile, *m_ink);
            break;
        }
    }
    p.setOpacity(opacity);
}

double LargestFilesMap::ringWeight(const std::string& rowID) const {
    return m_fade->weight(rowID);
}

void LargestFilesMap::paintEvent(QPaintEvent*) {
    // Layout comes first because renderBase sizes the picture from m_layoutWidth.
    if (m_layoutWidth != width()) relayout();
    if (!m_baseValid) renderBase();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (m_appear < 1) {
        p.setOpacity(m_appear);
        // Scale runs from 0.98 at progress 0 to 1 at 1 (0.99 at 0.5), about the horizontal centre
        // with the top edge fixed.
        const double scale = 0.98 + 0.02 * m_appear;
        p.translate(width() / 2.0, 0);
        p.scale(scale, scale);
        p.translate(-width() / 2.0, 0);
    }
    if (m_hovered >= 0) {
        // The hovered tile replaces its resting picture rather than lying on it.
        const durozizo::MapRect& r = m_tiles[static_cast<std::size_t>(m_hovered)].rect;
        p.save();
        // The resting picture is drawn everywhere except the hovered tile's truncated rectangle,
        // which paintHovered fills.
        p.setClipRegion(QRegion(rect()) - QRect(static_cast<int>(r.x), static_cast<int>(r.y),
                                                static_cast<int>(r.w), static_cast<int>(r.h)));
        p.drawImage(0, 0, m_base);
        p.restore();
        paintHovered(p);
    } else {
        p.drawImage(0, 0, m_base);
    }
    paintSelectionRings(p);
    if (showsKeysRing()) {
        const auto i = static_cast<std::size_t>(m_focusTile);
        const bool selected = m_selection && *m_selection == m_tiles[i].rowID;
        paintTileFocus(p, m_tiles[i], m_cases[i], *m_ink, selected);
    }
    // The band runs only while scanning with motion allowed, and an outline set by setClipShape
    // narrows it further.
    if (m_scanning && !m_reduceMotion) {
        p.save();
        if (!m_clip.isEmpty()) p.setClipPath(m_clip, Qt::IntersectClip);
        paintScanBand(p, width(), map::kSlotHeight, m_context.clock.frameTime());
        p.restore();
    }
    // The empty text is drawn over the picture; placeMascot shows the mascot above it.
    if (m_tiles.empty()) paintEmpty(p);
    // The hover card is drawn last, over everything else; tooltipRect computes the same rectangle.
    if (m_hovered >= 0 && m_hoverPoint) {
        const map::CushionTile& tile = m_tiles[static_cast<std::size_t>(m_hovered)];
        const map::PlotPoint origin =
            map::tooltipOrigin({m_hoverPoint->x(), m_hoverPoint->y()}, width(), map::kSlotHeight);
        paintTooltip(p, map::tooltipTexts(tile), QPointF(origin.x, origin.y), m_dark);
    }
}

void LargestFilesMap::paintEmpty(QPainter& p) {
    const QFont font = emptyFont();
    const double textHeight = QFontMetricsF(font).height();
    // A 30-high mascot band, a gap of 6 and one text line are centred together; with a 140 slot
    // and a text height of 16, top is 44, the text starts at 80 and placeMascot centres the mascot
    // at 59.
    const double top = (map::kSlotHeight - (30 + 6 + textHeight)) / 2;
    p.setFont(font);
    p.setPen(Palette::of(m_dark).secondary);
    p.drawText(QRectF(0, top + 36, width(), textHeight), Qt::AlignCenter | Qt::TextSingleLine,
               QString::fromStdString(map::emptyText(m_scanning)));
}

void LargestFilesMap::placeMascot() {
    const bool empty = m_tiles.empty();
    if (!empty) {
        m_mascot->hide();
        return;
    }
    const double textHeight = QFontMetricsF(emptyFont()).height();
    const double top = (map::kSlotHeight - (30 + 6 + textHeight)) / 2;
    QRect box(QPoint(), m_mascot->size());
    // Centred on the map's horizontal middle and on the middle of the 30-high band.
    box.moveCenter(QPoint(width() / 2, static_cast<int>(std::lround(top + 15))));
    m_mascot->setGeometry(box);
    m_mascot->show();
}

void LargestFilesMap::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A hidden map is laid out again in showEvent instead.
    if (isVisible() && width() != m_layoutWidth) relayout();
}

void LargestFilesMap::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Tiles dropped while hidden, with m_layoutWidth at -1, are rebuilt here.
    if (width() != m_layoutWidth) relayout();
    // The tiles come back for tools whether or not they were laid out anew.
    m_access.partsChanged();
}

int LargestFilesMap::tileAt(QPointF point) const {
    return map::hitTile(m_tiles, point.x(), point.y());
}

QRect LargestFilesMap::tileBounds(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m_tiles.size()) return {};
    // A small tile's keys ring lies around it.
    const int ring = static_cast<int>(std::ceil(mark::kDepth)) + 1;
    return rectOf(m_tiles[static_cast<std::size_t>(index)].rect).adjusted(-ring, -ring, ring, ring);
}

QRectF LargestFilesMap::tooltipRect() const {
    // No card without a hovered tile and a pointer position.
    if (m_hovered < 0 || !m_hoverPoint) return {};
    const map::CushionTile& tile = m_tiles[static_cast<std::size_t>(m_hovered)];
    const map::PlotPoint origin =
        map::tooltipOrigin({m_hoverPoint->x(), m_hoverPoint->y()}, width(), map::kSlotHeight);
    return {QPointF(origin.x, origin.y), tooltipSize(map::tooltipTexts(tile))};
}

QRect LargestFilesMap::tooltipBounds() const {
    const QRectF card = tooltipRect();
    if (card.isEmpty()) return {};
    const double room = kTooltipShadowRoom;
    // Widened by the shadow room on every side and rounded out to whole pixels, so the repaint
    // covers the shadow.
    return card.adjusted(-room, -room, room, room).toAlignedRect();
}

void LargestFilesMap::setHover(int index, std::optional<QPointF> point) {
    // The old card is taken before the change and the new one after, while tiles count only when
    // the index changes, so moving within a tile repaints only the card.
    QRegion dirty = tooltipBounds();
    if (index != m_hovered) {
        dirty += tileBounds(m_hovered);
        dirty += tileBounds(index);
    }
    m_hovered = index;
    // Off the tiles the point is dropped, so no card shows.
    m_hoverPoint = index >= 0 ? point : std::nullopt;
    m_hoveredID =
        index >= 0 ? std::optional(m_tiles[static_cast<std::size_t>(index)].id) : std::nullopt;
    dirty += tooltipBounds();
    if (!dirty.isEmpty()) update(dirty);
}

void LargestFilesMap::mouseMoveEvent(QMouseEvent* event) {
    setHover(tileAt(event->position()), event->position());
}

void LargestFilesMap::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // Leaving clears the hover, repainting the tile and the card that were shown.
    setHover(-1, std::nullopt);
}

void LargestFilesMap::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Tools are told the parts changed, since itemCount drops to 0 while hidden.
    setHover(-1, std::nullopt);
    m_access.partsChanged();
}

void LargestFilesMap::mouseReleaseEvent(QMouseEvent* event) {
    // A left release on a tile selects it; the press before it moved the keys there.
    if (event->button() != Qt::LeftButton) return;
    const int i = tileAt(event->position());
    if (i < 0) return;
    // A copy: selecting may hand out new rows before this returns.
    const std::string id = m_tiles[static_cast<std::size_t>(i)].rowID;
    m_context.actions.select(id);
}

void LargestFilesMap::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const int i = tileAt(event->position());
    if (i < 0) return;
    // A copy, since selecting may replace the rows before toggle uses this one.
    const VadeRow row = *m_tiles[static_cast<std::size_t>(i)].row;
    m_context.actions.select(row.id);
    m_context.actions.toggle(row);
}

std::unique_ptr<QMenu> LargestFilesMap::menuFor(std::size_t index) {
    if (index >= m_tiles.size()) return nullptr;
    const VadeRow row = *m_tiles[index].row;
    // Delete is offered only for a tickable row with nothing blocking it.
    const bool canDelete = row.tickable && row.blocked.empty();
    WindowActions* actions = &m_context.actions;
    return RowActions::build(
        RowMenu::make(row.path, row.name, canDelete, true, m_home), m_context.files,
        [actions, row] { actions->quickDelete(row); }, this);
}

void LargestFilesMap::contextMenuEvent(QContextMenuEvent* event) {
    // Pointer menus use the tile under the pointer; a right click between tiles shows no menu.
    if (event->reason() != QContextMenuEvent::Keyboard) {
        const int i = tileAt(event->pos());
        if (i >= 0) popupMenu(static_cast<std::size_t>(i), event->globalPos(), false);
        return;
    }
    // Asked from the keys: the tile the keys are on, else the selected one,
    // wherever the pointer is.
    int i = hasFocus() ? m_focusTile : -1;
    if (i < 0 && m_selection) i = tileOf(*m_selection);
    if (i < 0 || static_cast<std::size_t>(i) >= m_tiles.size()) return;
    const QRect tile = rectOf(m_tiles[static_cast<std::size_t>(i)].rect);
    // A menu opened from the keys pops up at the tile's centre.
    popupMenu(static_cast<std::size_t>(i), mapToGlobal(tile.center()), true);
}

void LargestFilesMap::popupMenu(std::size_t index, QPoint globalPos, bool fromKeys) {
    std::unique_ptr<QMenu> menu = menuFor(index);
    // menuFor gives nullptr for an index past the tiles, and then no menu shows.
    if (menu) RowActions::show(std::move(menu), globalPos, fromKeys);
}

}  // namespace virirado
