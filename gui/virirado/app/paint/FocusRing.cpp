/*
 * Decides whether a widget shows the keyboard's focus ring and paints that ring. An
 * application-wide event filter marks each widget on FocusIn with a dynamic property that says
 * whether Tab, Backtab or a shortcut brought the focus. showsFocusRing reads that mark together
 * with hasFocus, and giveFocus writes it before it moves the focus. The ring's colours come from
 * mark::ringInk, fed either the control's surface laid over the palette's window colour or the
 * backdrops of a dark or light scheme. Painting fills bands that lie inside the shape's outline.
 */
#include "FocusRing.hpp"

#include <QApplication>
#include <QFocusEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPen>
#include <QWidget>
#include <algorithm>

namespace virirado {

namespace {

constexpr const char* kKeyFocus = "viriradoKeyFocus";

mark::Rgba rgbaOf(const QColor& c) {
    const QColor rgb = c.toRgb();
    return {rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()};
}

QColor colourOf(const mark::Rgba& c) {
    return QColor::fromRgbF(c.r, c.g, c.b, c.a);
}

// The part of `shape` within `depth` of its outline.
QPainterPath insideBand(const QPainterPath& shape, double depth) {
    QPainterPathStroker stroker;
    stroker.setWidth(2 * depth);
    return stroker.createStroke(shape).intersected(shape);
}

QBrush lineBrush(const mark::RingInk& ink, const QLineF& axis) {
    // A gradient needs at least two stops and a direction; otherwise the line is the first stop's
    // solid colour.
    if (ink.line.size() < 2 || axis.isNull()) {
        return colourOf(ink.line.empty() ? mark::Rgba{} : ink.line.front().colour);
    }
    QLinearGradient g(axis.p1(), axis.p2());
    QGradientStops stops;
    for (const mark::Stop& s : ink.line)
        stops.append({s.at, colourOf(s.colour)});
    g.setStops(stops);
    return g;
}

bool darkBackdrop(const QWidget* widget) {
    // The palette's window colour with a relative luminance under 0.5 counts as a dark backdrop.
    return mark::relativeLuminance(rgbaOf(widget->palette().color(QPalette::Window))) < 0.5;
}

// Sees every focus change before the widget does, so the widget's own repaint
// on focus already knows how the focus came.
class FocusReasons : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Always false: the filter only records the reason and never takes an event away from its
        // widget.
        if (event->type() != QEvent::FocusIn || !watched->isWidgetType()) return false;
        switch (static_cast<QFocusEvent*>(event)->reason()) {
            case Qt::TabFocusReason:
            case Qt::BacktabFocusReason:
            case Qt::ShortcutFocusReason:
                watched->setProperty(kKeyFocus, true);
                break;
            // These reasons keep the last mark, so a widget that was ringed before its window lost
            // activation or a popup opened is ringed again.
            case Qt::ActiveWindowFocusReason:
            case Qt::PopupFocusReason:
                break;
            // A click and any other reason clear the mark.
            default:
                watched->setProperty(kKeyFocus, false);
                break;
        }
        return false;
    }
};

}  // namespace

void installFocusRingTracking() {
    auto* app = qApp;
    const QString name = QStringLiteral("viriradoFocusReasons");
    // The object's name guards against a second filter, and nothing is installed before a
    // QApplication exists.
    if (app == nullptr || app->findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) return;
    auto* reasons = new FocusReasons(app);
    reasons->setObjectName(name);
    app->installEventFilter(reasons);
}

bool showsFocusRing(const QWidget* widget) {
    return widget->hasFocus() && keysBroughtFocus(widget);
}

bool keysBroughtFocus(const QWidget* widget) {
    return widget->property(kKeyFocus).toBool();
}

void giveFocus(QWidget* widget, bool byKeys) {
    // The mark is set before the move, so it already holds while the window is inactive and the
    // focus event comes later.
    widget->setProperty(kKeyFocus, byKeys);
    widget->setFocus(byKeys ? Qt::TabFocusReason : Qt::OtherFocusReason);
}

mark::RingInk ringInkOn(const QWidget* widget, const QColor& surface) {
    const mark::Rgba backdrop = rgbaOf(widget->palette().color(QPalette::Window));
    // A translucent surface is laid over the opaque backdrop to give the colour actually seen; a
    // fully transparent one leaves the backdrop itself.
    const mark::Rgba under = mark::over(rgbaOf(surface), {backdrop.r, backdrop.g, backdrop.b, 1});
    return mark::ringInk(std::span(&under, 1));
}

mark::RingInk ringInkBehind(const QWidget* widget) {
    return mark::ringInk(mark::backdrops(darkBackdrop(widget)));
}

void paintFocusRing(QPainter& painter, const QPainterPath& shape, const mark::RingInk& ink,
                    const QLineF& axis) {
    // Inside the outline, over whatever the control painted: the line's whole
    // depth first, then the accent band over its outer part.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The line fills the whole depth, then the band covers the outer kBandWidth of it; the order
    // keeps the band on top.
    painter.fillPath(insideBand(shape, mark::kDepth), lineBrush(ink, axis));
    painter.fillPath(insideBand(shape, mark::kBandWidth), colourOf(ink.band));
    painter.restore();
}

void paintFocusRing(QPainter& painter, const QRectF& box, double radius, const mark::RingInk& ink) {
    // A negative radius gives a capsule, and a positive one is capped at half the height.
    const double r = radius < 0 ? box.height() / 2 : std::min(radius, box.height() / 2);
    QPainterPath shape;
    shape.addRoundedRect(box, r, r);
    paintFocusRing(painter, shape, ink);
}

void paintFocusLine(QPainter& painter, const QPainterPath& shape, double width,
                    const mark::RingInk& ink, const QLineF& axis) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The line alone, with no band over it.
    painter.fillPath(insideBand(shape, width), lineBrush(ink, axis));
    painter.restore();
}

}  // namespace virirado
