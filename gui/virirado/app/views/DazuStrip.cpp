/*
 * Implements the strip widget that paints the Dazu bar and serves as the card's button, together
 * with MapHeading and CardEdge. DazuStrip reads a DazuBarState and a WindowClock by reference, so
 * its owner changes the state and then calls refresh. refresh updates the ticker, tooltip and
 * accessible name, announces an opening or folding, and schedules a repaint. A paint draws the
 * segments from a cached pixmap, then the scan overlay, the open header and the focus ring on top.
 * A click, Space and the accessible press action all end in onClick.
 */
#include "DazuStrip.hpp"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "Announcer.hpp"
#include "FocusRing.hpp"
#include "FrameTicker.hpp"
#include "PlainText.hpp"

namespace virirado {

DazuStrip::DazuStrip(const DazuBarState& state, const WindowClock& clock, QWidget* parent)
    : QWidget(parent), m_state(state), m_clock(clock), m_ticker(new FrameTicker(this, 60)) {
    setObjectName(QStringLiteral("dazuStrip"));
    // Tab and a click give it the keys and Space presses it, as a button.
    setFocusPolicy(Qt::StrongFocus);
    // The ticker starts unwanted; refresh below sets it from the scanning flag.
    m_ticker->setWanted(false);
    // Set before the first refresh, so building the strip announces nothing.
    m_toldExpanded = m_state.expanded;
    refresh(true);
}

void DazuStrip::setCardShape(const QPainterPath& shape) {
    // An equal shape returns early and causes no repaint.
    if (shape == m_shape) return;
    m_shape = shape;
    update();
}

void DazuStrip::refresh(bool segments) {
    // false keeps the cached segment picture, so a caller whose change alters the segments or
    // their colours must pass true.
    if (segments) m_segmentsValid = false;
    // The ticker is wanted only while scanning, and runs without motion when reduceMotion is set.
    m_ticker->setMotion(!m_state.reduceMotion);
    m_ticker->setWanted(m_state.scanning);
    const QString help = plainToolTip(dazu::stripHelp(m_state.expanded));
    // The tooltip and name are set only when they differ, so a refresh that changes nothing leaves
    // them alone.
    if (toolTip() != help) setToolTip(help);
    const QString name = QString::fromStdString(dazu::stripAccessibleName(m_state.expanded));
    if (accessibleName() != name) setAccessibleName(name);
    tellChanges();
    update();
}

void DazuStrip::tellChanges() {
    if (m_state.expanded == m_toldExpanded) return;
    // Recorded even without focus, so gaining focus later cannot announce an old change.
    m_toldExpanded = m_state.expanded;
    // Qt 6.4 tells tools no new name nor expanded state: the strip the keys
    // are on says what its press did.
    if (!hasFocus()) return;
    const QString heading =
        QString::fromStdString(dazu::headerHeading(m_state.headerCount.toStdString()));
    // Expanding says "expanded, " and the same heading MapHeading carries; folding says only
    // "collapsed".
    announce(window(), m_state.expanded ? QStringLiteral("expanded, ") + heading
                                        : QStringLiteral("collapsed"));
}

QStringList DazuStrip::widgetActions() const {
    return {QAccessibleActionInterface::pressAction()};
}

void DazuStrip::actOnWidget(const QString& action) {
    // Any other action name, or a missing onClick, does nothing.
    if (action == QAccessibleActionInterface::pressAction() && onClick) onClick();
}

bool DazuStrip::animating() const {
    return m_ticker->running();
}

void DazuStrip::paintBar(QPainter& p, const QRectF& bar) {
    // With no segment of any width, the bar is the scanning gradient or nothing, and the pixmap is
    // left as it is.
    if (!hasSegments(m_state)) {
        if (m_state.scanning) paintScanningEmptyBar(p, bar, m_state.dark);
        return;
    }
    // The segments are drawn once per change; the overlay moves over the picture.
    if (!m_segmentsValid || m_segmentsSize != bar.size()) {
        // The pixmap is sized in device pixels, rounded up: a 300.3-wide bar at ratio 2 takes 601
        // pixels. The ratio is then set on it so it draws at logical size.
        const qreal dpr = devicePixelRatioF();
        const QSize pixels(static_cast<int>(std::ceil(bar.width() * dpr)),
                           static_cast<int>(std::ceil(bar.height() * dpr)));
        // It is allocated again only when its pixel size changes; otherwise it is reused and
        // cleared to transparent.
        if (m_segments.size() != pixels) m_segments = QPixmap(pixels);
        m_segments.setDevicePixelRatio(dpr);
        m_segments.fill(Qt::transparent);
        // sp ends with the block, so painting onto the pixmap is finished before it is drawn.
        QPainter sp(&m_segments);
        paintSegments(sp, m_state, bar.width(), bar.height());
        m_segmentsSize = bar.size();
        m_segmentsValid = true;
    }
    p.drawPixmap(bar.topLeft(), m_segments);
}

void DazuStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // With a shape set, nothing is drawn outside the card's outline.
    if (!m_shape.isEmpty()) p.setClipPath(m_shape);
    const QRectF bar(0, 0, width(), m_state.barHeight());
    paintBar(p, bar);
    // The overlay is drawn on every paint at the clock's frame time, over the cached segments.
    if (m_state.scanning) paintScanOverlay(p, bar, m_state, m_clock.frameTime());
    const double open = m_state.openClamped();
    if (open > 0) {
        const QRectF header(0, bar.bottom(), width(), openHeaderHeight());
        // The header sits under the bar and fades in with open, using the fill cardLook gives.
        p.setOpacity(open);
        p.fillRect(header, hexColor(dazu::cardLook(true, false, m_state.dark).fill, m_state.dark));
        paintOpenHeader(p, header, m_state);
    }
    if (showsFocusRing(this)) {
        // Resets the opacity the header may have lowered, so the ring is always drawn opaque.
        p.setOpacity(1);
        // Along the card's outline where the strip lies: the whole folded
        // card, the top of an open one.
        QPainterPath area;
        area.addRect(rect());
        const mark::RingInk ink = mark::ringInk(mark::stripSurfaces(m_state.dark));
        if (m_shape.isEmpty()) {
            // Without a card shape, the ring follows the widget's rect with a radius of 13.
            paintFocusRing(p, QRectF(rect()), 13, ink);
        } else {
            paintFocusRing(p, m_shape.intersected(area), ink);
        }
    }
}

void DazuStrip::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    if (onHover) onHover(true);
}

void DazuStrip::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // Leaving clears the press, so pressing, leaving, coming back and releasing is no click.
    m_pressed = false;
    if (onHover) onHover(false);
}

void DazuStrip::mousePressEvent(QMouseEvent* event) {
    m_pressed = event->button() == Qt::LeftButton;
}

void DazuStrip::mouseReleaseEvent(QMouseEvent* event) {
    // A click needs a left press on the strip and a left release inside its rect.
    const bool click = m_pressed && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click && onClick) onClick();
}

void DazuStrip::keyPressEvent(QKeyEvent* event) {
    // Space only: Return belongs to the window, where it asks for the clean.
    if (event->key() != Qt::Key_Space) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Accepted so Space goes no further than the strip.
    event->accept();
    if (onClick) onClick();
}

void DazuStrip::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // Repaints so the focus ring appears, or disappears on focus out.
    update();
}

void DazuStrip::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

namespace {

QAccessibleInterface* headingFactory(const QString&, QObject* object) {
    auto* heading = qobject_cast<MapHeading*>(object);
    // Only MapHeading gets the Heading role; nullptr for other objects leaves them to Qt's other
    // factories.
    return heading != nullptr ? new QAccessibleWidget(heading, QAccessible::Heading) : nullptr;
}

}  // namespace

MapHeading::MapHeading(QWidget* parent) : QWidget(parent) {
    // A function-local static, so the factory is installed once per process, when the first
    // MapHeading is built.
    static const bool installed = [] {
        QAccessible::installFactory(headingFactory);
        return true;
    }();
    (void)installed;
    setObjectName(QStringLiteral("mapHeading"));
    // Takes no clicks and no focus; it exists only for assistive tools.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void MapHeading::setCount(const QString& count) {
    // The same heading text the strip announces on expanding.
    const QString name = QString::fromStdString(dazu::headerHeading(count.toStdString()));
    if (accessibleName() != name) setAccessibleName(name);
}

CardEdge::CardEdge(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("dazuCardEdge"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void CardEdge::setEdge(const QRectF& card, double radius, const QColor& color, double width) {
    // Nothing unchanged is repainted.
    if (card == m_card && radius == m_radius && color == m_color && width == m_width) return;
    m_card = card;
    m_radius = radius;
    m_color = color;
    m_width = width;
    update();
}

void CardEdge::paintEvent(QPaintEvent*) {
    const double half = m_width / 2;
    // The pen is centred on a rect inset by half its width, so the whole stroke falls inside the
    // card. A rect too small, or a fully transparent colour, draws nothing.
    const QRectF inner = m_card.adjusted(half, half, -half, -half);
    if (inner.width() <= 0 || inner.height() <= 0 || m_color.alpha() == 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(m_color, m_width));
    p.setBrush(Qt::NoBrush);
    // The radius is capped at half the card's shorter side, then reduced by half the pen: a 100 by
    // 20 card, radius 16 and width 2 give min(16, 10) - 1 = 9.
    const double r =
        std::max(0.0, std::min(m_radius, std::min(m_card.width(), m_card.height()) / 2) - half);
    p.drawRoundedRect(inner, r, r);
}

}  // namespace virirado
