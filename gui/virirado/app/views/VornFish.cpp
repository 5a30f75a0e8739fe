/*
 * Draws the app's sailfish from the path steps that vornParts supplies, scaled to fit a box, and
 * reuses that drawing for the app icon, a static widget and a bobbing mascot. paintVornFish does
 * the fitting and colouring; the icon builder paints it on a tile at each icon size. VornMascot
 * offsets its box by vornBob of the shared clock's frame time, unless reduced motion is on, and
 * its FrameTicker's motion is switched together with that setting.
 */
#include "VornFish.hpp"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "FrameTicker.hpp"
#include "Palette.hpp"
#include "VornShape.hpp"

namespace virirado {

namespace {

QPainterPath outline(const VornPart& part) {
    QPainterPath p;
    // Winding fill keeps overlapping subpaths of one part filled instead of cutting holes where
    // they cross.
    p.setFillRule(Qt::WindingFill);
    for (const ShapeStep& step : part.steps) {
        // Move and line read one point, quad two, cubic three; close reads none.
        const auto at = [&step](std::size_t i) {
            return QPointF(step.points[i].x, step.points[i].y);
        };
        switch (step.kind) {
            case ShapeStep::Kind::move:
                p.moveTo(at(0));
                break;
            case ShapeStep::Kind::line:
                p.lineTo(at(0));
                break;
            case ShapeStep::Kind::quad:
                p.quadTo(at(0), at(1));
                break;
            case ShapeStep::Kind::cubic:
                p.cubicTo(at(0), at(1), at(2));
                break;
            case ShapeStep::Kind::close:
                p.closeSubpath();
                break;
        }
    }
    return p;
}

}  // namespace

void paintVornFish(QPainter& painter, const QRectF& box, bool dark) {
    // The smaller ratio makes the fish fit both ways: a box 200 × 50 for a fish whose width ratio
    // is 2 and height ratio 1 gives s = 1.
    const double s = std::min(box.width() / kVornWidth, box.height() / kVornHeight);
    // A zero, negative or NaN scale draws nothing; the negated test also catches NaN.
    if (!(s > 0) || !std::isfinite(s)) return;
    const Palette& pal = Palette::of(dark);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Half the unused space goes on each side, e.g. a box 100 wide holding a fish 80 wide starts
    // it 10 in.
    painter.translate(box.left() + (box.width() - kVornWidth * s) / 2,
                      box.top() + (box.height() - kVornHeight * s) / 2);
    painter.scale(s, s);
    painter.setPen(Qt::NoPen);
    for (const VornPart& part : vornParts()) {
        painter.fillPath(outline(part), pal.pick(part.light.c_str(), part.dark.c_str()));
    }
    painter.restore();
}

QIcon vornAppIcon() {
    using namespace vornIcon;
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // Drawing happens in canvas units; the scale maps the canvas onto each pixmap size.
        p.scale(size / kCanvas, size / kCanvas);
        p.setPen(QPen(QColor(kTileLine), kTileLineWidth));
        p.setBrush(QColor(kTileFill));
        const double tile = kCanvas - 2 * kTileInset;
        p.drawRoundedRect(QRectF(kTileInset, kTileInset, tile, tile), kTileRadius, kTileRadius);
        // Height derived from the width keeps the fish's own proportions on the tile.
        const double fishHeight = kVornHeight * kFishWidth / kVornWidth;
        paintVornFish(
            p,
            QRectF((kCanvas - kFishWidth) / 2, (kCanvas - fishHeight) / 2, kFishWidth, fishHeight),
            false);
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QPointF vornBob(double t) {
    return {std::sin(1.3 * t) * 2.5, std::sin(0.8 * t) * 1.2};
}

VornFish::VornFish(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void VornFish::setDark(bool dark) {
    if (dark == m_dark) return;
    m_dark = dark;
    update();
}

void VornFish::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintVornFish(p, QRectF(rect()), m_dark);
}

VornMascot::VornMascot(const WindowClock& clock, QWidget* parent)
    : QWidget(parent), m_clock(clock), m_ticker(new FrameTicker(this, 20)) {
    setFixedSize(sizeHint());
    setAccessibleName(QStringLiteral("Vorn, the sailfish"));
}

void VornMascot::setDark(bool dark) {
    if (dark == m_dark) return;
    m_dark = dark;
    update();
}

void VornMascot::setReduceMotion(bool reduce) {
    m_reduceMotion = reduce;
    m_ticker->setMotion(!reduce);
    update();
}

void VornMascot::setScale(double scale) {
    // A non-positive or non-finite scale falls back to 1.
    m_scale = scale > 0 && std::isfinite(scale) ? scale : 1.0;
    setFixedSize(sizeHint());
    update();
}

QSize VornMascot::sizeHint() const {
    // At scale 1 this is 70 × 34; the extra 6 and 4 points leave room for the bob's ±2.5 and ±1.2
    // swing.
    return {static_cast<int>(std::ceil(64 * m_scale)) + 6,
            static_cast<int>(std::ceil(30 * m_scale)) + 4};
}

void VornMascot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // With reduced motion the fish stays exactly centred.
    const QPointF shift = m_reduceMotion ? QPointF() : vornBob(m_clock.frameTime());
    QRectF box(QPointF(), QSizeF(64, 30) * m_scale);
    box.moveCenter(QRectF(rect()).center() + shift);
    paintVornFish(p, box, m_dark);
}

}  // namespace virirado
