/*
 * Draws the Dazu bar's pieces with QPainter: the band of segments, the scanning forms that move
 * over it, the water texture and the open header under the bar. Shapes, widths and positions come
 * from dazu:: functions, and this code turns them into paths, gradients and fills, with colours
 * picked from the palette by dark or light. paintSegments depends only on the state, so a caller
 * can paint it once and keep the picture. paintScanOverlay also takes a frame time t, so its
 * output changes from frame to frame. The open value, clamped to 0..1, sets the bar's height
 * between 26 and 10.
 */
#include "DazuPaint.hpp"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "Glow.hpp"
#include "Palette.hpp"
#include "Theme.hpp"
#include "VornFish.hpp"

namespace virirado {

namespace {

// Joins the points in order into one open path, each shifted by (dx, dy). An empty list gives an
// empty path, and a single point gives only a moveTo, which strokes nothing.
QPainterPath polyline(const std::vector<dazu::PlotPoint>& points, double dx = 0, double dy = 0) {
    QPainterPath path;
    if (points.empty()) return path;
    path.moveTo(points.front().x + dx, points.front().y + dy);
    for (std::size_t i = 1; i < points.size(); ++i)
        path.lineTo(points[i].x + dx, points[i].y + dy);
    return path;
}

QColor lineColour(bool dark) {
    return Color(QString::fromLatin1(dark ? "#19B5C9" : "#FFFFFF"));
}

QColor waveColour(bool dark) {
    return Color(QString::fromLatin1(dark ? "#19B5C9" : "#5CCFDD"));
}

QFont headerTitleFont() {
    // Used both to paint the title and to measure openHeaderHeight, so the two agree only while
    // both take their font from here.
    return Dazu::kerned(Dazu::text(10, FontWeight::bold), 0.8);
}

// The swimming fish with its glow, centred on the origin of the painter.
void paintSwimmer(QPainter& p, const dazu::SwimmingFish& fish, bool dark) {
    const QColor orange = Palette::of(dark).orange;
    // The translate and rotate place the fish's own origin at its centre and turn it by its angle;
    // restore undoes both for the caller.
    p.save();
    p.translate(fish.centre.x, fish.centre.y);
    p.rotate(fish.angleDegrees);
    // The glow follows the fish's body; blurred six points, its exact outline
    // does not show, and one shape at the origin is blurred once and reused.
    QPainterPath body;
    // 12.5 and 3.6 are radii, so the glow shape is 25 by 7.2, set 0.6 below the origin.
    body.addEllipse(QPointF(0, 0.6), 12.5, 3.6);
    paintGlow(p, body, withAlpha(orange, 0.55), 6);
    // A 28 by 14 box centred on the origin, so the fish turns about its middle.
    paintVornFish(p, QRectF(-14, -7, 28, 14), dark);
    p.restore();
}

// A 48 by 4 capsule centred on the wake point, fading from transparent at its left through orange
// to the wave colour at its right. It is never rotated, so it stays level whatever the fish's
// angle.
void paintWake(QPainter& p, const dazu::SwimmingFish& fish, bool dark) {
    QRectF wake(0, 0, 48, 4);
    wake.moveCenter(QPointF(fish.wakeCentre.x, fish.wakeCentre.y));
    QLinearGradient g(wake.topLeft(), wake.topRight());
    g.setColorAt(0, Qt::transparent);
    g.setColorAt(0.5, withAlpha(Palette::of(dark).orange, 0.55));
    g.setColorAt(1, withAlpha(waveColour(dark), 0.75));
    QPainterPath capsule;
    capsule.addRoundedRect(wake, 2, 2);
    p.fillPath(capsule, g);
}

}  // namespace

// A NaN or infinite open counts as 0, then the value is held to 0..1: 1.7 gives 1 and -0.2 gives
// 0.
double DazuBarState::openClamped() const {
    return std::clamp(std::isfinite(open) ? open : 0.0, 0.0, 1.0);
}

double DazuBarState::barHeight() const {
    // Linear from 26 when folded to 10 when fully open: open 0.5 gives 26 - 16 * 0.5 = 18.
    return 26 + (10 - 26) * openClamped();
}

QColor hexColor(const dazu::HexPair& pair, bool dark) {
    return Color(QString::fromLatin1(pair.pick(dark)));
}

// True as soon as one segment has a positive width fraction at the current widthProgress; an empty
// list gives false.
bool hasSegments(const DazuBarState& state) {
    for (const MorphSegment& s : state.segments) {
        if (s.at(state.widthProgress) > 0) return true;
    }
    return false;
}

void paintSegments(QPainter& p, const DazuBarState& s, double width, double height) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QColor separator = Color(QString::fromLatin1(s.dark ? "#07192B" : "#FFFFFF"));
    const QColor accent = Palette::of(s.dark).accent;
    // x is where the next segment starts. last and lastWidth remember the final segment actually
    // drawn, for the resting fish.
    double x = 0;
    const MorphSegment* last = nullptr;
    double lastWidth = 0;
    for (const MorphSegment& seg : s.segments) {
        // The fraction times the bar's width, never below 0: 0.25 of a 400-wide bar is 100.
        const double w = std::max(0.0, width * seg.at(s.widthProgress));
        // Zero-width segments take no room, get no separator and never become `last`.
        if (!(w > 0)) continue;
        const QRectF r(x, 0, w, height);
        const dazu::SegmentFill fill = dazu::segmentFill(seg.piece.role);
        // Gradient roles get the water texture only while neither scanning nor expanded; flat
        // roles never get it.
        if (fill.fillEnd) {
            QLinearGradient g(r.topLeft(), r.topRight());
            g.setColorAt(0, hexColor(fill.fill, s.dark));
            g.setColorAt(1, hexColor(*fill.fillEnd, s.dark));
            p.fillRect(r, g);
            if (!s.scanning && !s.expanded) paintWaterTexture(p, r, s.dark);
        } else {
            p.fillRect(r, hexColor(fill.fill, s.dark));
        }
        const double sep = dazu::separatorWidth(seg.piece.role, w);
        // The separator lies inside the segment's right edge, over its fill, so it adds no width.
        if (sep > 0) p.fillRect(QRectF(r.right() - sep, 0, sep, height), separator);
        const double ring = dazu::segmentRingWeight(seg.piece, s.selectionFrom, s.selection,
                                                    s.selectionProgress, s.expanded);
        if (ring > 0) {
            // The ring's weight is the accent's alpha. The rect is inset by 1, so the 2-wide pen
            // stays inside the segment.
            p.setPen(QPen(withAlpha(accent, ring), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRect(r.adjusted(1, 1, -1, -1));
            p.setPen(Qt::NoPen);
        }
        last = &seg;
        lastWidth = w;
        x += w;
    }
    if (last != nullptr) {
        // The resting fish is placed from the last drawn segment alone, passed as one span from 0
        // to its width. No result means no fish; otherwise a 26 by 13 fish is centred on the
        // returned point.
        const auto fish = dazu::restingFish({last->piece}, {{0, lastWidth}}, s.expanded, s.scanning,
                                            width, height);
        if (fish) paintVornFish(p, QRectF(fish->x - 13, fish->y - 6.5, 26, 13), s.dark);
    }
    p.restore();
}

void paintScanningEmptyBar(QPainter& p, const QRectF& bar, bool dark) {
    QLinearGradient g(bar.topLeft(), bar.topRight());
    // Each stop's colour is faded to that stop's opacity. This is the bar's only fill while
    // scanning with no segment of any width.
    for (const dazu::FadedStop& stop : dazu::scanningEmptyStops())
        g.setColorAt(stop.at, withAlpha(hexColor(stop.colour, dark), stop.opacity));
    p.fillRect(bar, g);
}

void paintScanOverlay(QPainter& p, const QRectF& bar, const DazuBarState& s, double t) {
    const double w = bar.width();
    const double h = bar.height();
    const Palette& pal = Palette::of(s.dark);
    p.save();
    // From here on, all dazu geometry is in the bar's own coordinates.
    p.translate(bar.topLeft());
    p.setRenderHint(QPainter::Antialiasing);
    // Reduced motion shows only a static accent block whose width follows pct. restore must come
    // before the early return to balance save.
    if (s.reduceMotion) {
        p.fillRect(QRectF(0, 0, dazu::staticBlockWidth(w, s.pct), h), withAlpha(pal.accent, 0.22));
        p.restore();
        return;
    }
    // An expanded bar is compact: no wave lines and no fish, only a sweep band at its compact
    // width.
    const bool compact = s.expanded;
    if (!compact) {
        QPen pen(withAlpha(lineColour(s.dark), s.dark ? 0.34 : 0.42), 1.1);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        for (int i = 0; i < 3; ++i)
            p.drawPath(polyline(dazu::waveLine(i, w, h, t)));
        p.setPen(Qt::NoPen);
    }
    const double band = dazu::sweepBandWidth(w, compact);
    // The band's x follows t. Its gradient is clear at both ends, the wave colour at the quarters
    // and orange in the middle.
    const QRectF sweep(dazu::sweepBandX(w, t, compact), 0, band, h);
    QLinearGradient g(sweep.topLeft(), sweep.topRight());
    g.setColorAt(0, Qt::transparent);
    g.setColorAt(0.25, withAlpha(waveColour(s.dark), 0.38));
    g.setColorAt(0.5, withAlpha(pal.orange, 0.42));
    g.setColorAt(0.75, withAlpha(waveColour(s.dark), 0.38));
    g.setColorAt(1, Qt::transparent);
    p.fillRect(sweep, g);
    if (!compact) {
        const dazu::SwimmingFish fish = dazu::swimmingFish(w, h, s.pct, t);
        // The wake goes first so the fish lies over it.
        paintWake(p, fish, s.dark);
        paintSwimmer(p, fish, s.dark);
    }
    p.restore();
}

void paintWaterTexture(QPainter& p, const QRectF& segment, bool dark) {
    QPainterPath path;
    // Texture lines come in segment coordinates and are shifted by the segment's top-left, then
    // merged so one stroke draws them all.
    for (const auto& line : dazu::waterTexture(segment.width(), segment.height(), dark))
        path.addPath(polyline(line, segment.left(), segment.top()));
    p.save();
    // IntersectClip keeps any clip already set, such as the card's shape, and stops strokes from
    // bleeding into the next segment.
    p.setClipRect(segment, Qt::IntersectClip);
    p.setPen(QPen(withAlpha(lineColour(dark), dark ? 0.45 : 0.35), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.restore();
}

// The tallest of the three fonts paintOpenHeader uses, rounded up, plus 10 for its 5-point top and
// bottom insets: tallest 15.2 gives 16 + 10 = 26.
int openHeaderHeight() {
    const double tallest =
        std::max({QFontMetricsF(headerTitleFont()).height(),
                  QFontMetricsF(Dazu::mono(11.5, Dazu::MonoFace::semibold)).height(),
                  QFontMetricsF(Dazu::text(11, FontWeight::bold)).height()});
    return 10 + static_cast<int>(std::ceil(tallest));
}

void paintOpenHeader(QPainter& p, const QRectF& box, const DazuBarState& s) {
    const Palette& pal = Palette::of(s.dark);
    // 12 points in from each side and 5 from top and bottom.
    const QRectF row = box.adjusted(12, 5, -12, -5);
    p.save();
    p.setRenderHint(QPainter::TextAntialiasing);
    double x = row.left();
    // Draws one run at x, then moves x past its measured width plus an 8-point gap. The box
    // shrinks to the room left, never below 0.
    auto run = [&](const QString& text, const QFont& font, const QColor& colour) {
        const double w = QFontMetricsF(font).horizontalAdvance(text);
        p.setFont(font);
        p.setPen(colour);
        p.drawText(QRectF(x, row.top(), std::max(0.0, row.right() - x), row.height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        x += w + 8;
    };
    // Title, a middle dot, then the count, left to right.
    run(QString::fromLatin1(dazu::kHeaderTitle), headerTitleFont(), pal.text);
    run(QStringLiteral("\u00B7"), Dazu::text(11, FontWeight::bold), pal.secondary);
    run(s.headerCount, Dazu::mono(11.5, Dazu::MonoFace::semibold), pal.secondary);

    const QFont hintFont = Dazu::text(11, FontWeight::medium);
    const QFontMetricsF hm(hintFont);
    // The fold hint gets whatever room is left, is cut with an ellipsis when too long, and is
    // right-aligned so it ends at the row's right edge.
    const double room = std::max(0.0, row.right() - x);
    const QString hint =
        hm.elidedText(QString::fromLatin1(dazu::kHeaderFold), Qt::ElideRight, room);
    p.setFont(hintFont);
    p.setPen(pal.secondary);
    p.drawText(QRectF(x, row.top(), room, row.height()),
               Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, hint);
    p.restore();
}

}  // namespace virirado
