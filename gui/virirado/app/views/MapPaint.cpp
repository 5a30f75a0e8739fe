/*
 * Draws the pieces of the largest-files map: cushion tile bodies, their rings and labels, the
 * keyboard's focus mark, the hover card and the scan band. Tile bodies are not drawn with the
 * painter: `shadeTile` turns the tile's shape from map points into device pixels and writes
 * straight into a premultiplied image. Everything else goes through QPainter on top of that
 * picture. `TileInk` is built once per scheme and prepares, for each cushion case, the colours the
 * other functions look up. `tooltipSize` and `paintTooltip` use the same fonts and gaps, so the
 * painted card fills exactly the size reported for it.
 */
#include "MapPaint.hpp"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "DazuPaint.hpp"
#include "FocusRing.hpp"
#include "Format.hpp"
#include "Glow.hpp"
#include "Palette.hpp"
#include "Symbols.hpp"
#include "Theme.hpp"

namespace virirado {

namespace {

using map::CushionCase;

// The cases whose slots `TileInk` fills; its arrays hold six entries indexed by each case's
// integer value.
constexpr std::array<CushionCase, 6> kCases{CushionCase::ticked,   CushionCase::lookOnly,
                                            CushionCase::safe,     CushionCase::developer,
                                            CushionCase::machines, CushionCase::plain};

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// A rounded rectangle's outline stroked inside its edge, as a border of `width`.
void strokeInside(QPainter& p, const QRectF& r, double radius, const QBrush& brush, double width) {
    // The pen is centred on the path, so the rectangle is inset by half the width to keep the
    // whole stroke inside `r`. For example, a width of 3 insets by 1.5, and the stroke then covers
    // 0 to 3 points from the edge.
    const double half = width / 2;
    const QRectF inner = r.adjusted(half, half, -half, -half);
    // A border as wide as the rectangle's smaller side leaves no inner rectangle, and nothing is
    // drawn.
    if (inner.width() <= 0 || inner.height() <= 0) return;
    p.setPen(QPen(brush, width));
    p.setBrush(Qt::NoBrush);
    // The radius shrinks with the inset so the stroke's outer curve still meets the corner; it
    // stops at zero.
    const double rr = std::max(0.0, radius - half);
    p.drawRoundedRect(inner, rr, rr);
}

void paintLabels(QPainter& p, const map::CushionTile& tile, const QRectF& r, CushionCase which,
                 const TileInk& ink) {
    // The tile's size and tick state decide which labels fit. With no title, neither the size line
    // nor the subtitle is drawn.
    const map::TileLabels labels = map::tileLabels(r.width(), r.height(), tile.row->ticked);
    if (!labels.title) return;
    const QRectF box = r.adjusted(6, 4, -6, -4);
    p.save();
    // The clip keeps elided text from spilling onto neighbouring tiles. `restore` later drops the
    // clip, font and pen together.
    p.setClipRect(r, Qt::IntersectClip);
    const QFontMetricsF tm(ink.title());
    const double titleHeight = tm.height();
    double titleRight = box.right();
    if (labels.check) {
        // An 11-point glyph centred vertically on the title line. The title then gives up 15
        // points: the glyph plus a 4-point gap.
        const QRectF glyph(box.right() - 11, box.top() + (titleHeight - 11) / 2, 11, 11);
        Symbols::paint(p, QStringLiteral("checkmark.circle.fill"), glyph,
                       withAlpha(ink.ink(which), 0.9));
        titleRight -= 11 + 4;
    }
    p.setFont(ink.title());
    p.setPen(ink.ink(which));
    // The width is floored at zero so a check mark that fills a narrow box leaves an empty title
    // rather than a negative width.
    const double titleWidth = std::max(0.0, titleRight - box.left());
    p.drawText(QRectF(box.left(), box.top(), titleWidth, titleHeight),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               tm.elidedText(qs(tile.title), Qt::ElideRight, titleWidth));
    if (labels.size) {
        const QFontMetricsF sm(ink.size());
        p.setFont(ink.size());
        p.setPen(ink.subInk(which));
        // The size line sits 1 point below the title line.
        p.drawText(QRectF(box.left(), box.top() + titleHeight + 1, box.width(), sm.height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   sm.elidedText(qs(finderSize(tile.listed)), Qt::ElideRight, box.width()));
    }
    if (labels.subtitle) {
        const QFontMetricsF bm(ink.subtitle());
        p.setFont(ink.subtitle());
        p.setPen(withAlpha(ink.subInk(which), 0.85));
        // The subtitle is anchored to the bottom of the box, not placed under the size line.
        p.drawText(QRectF(box.left(), box.bottom() - bm.height(), box.width(), bm.height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   bm.elidedText(qs(tile.subtitle), Qt::ElideRight, box.width()));
    }
    p.restore();
}

// The card's fonts are shared by `tooltipLines`, `tooltipSize` and `paintTooltip`, so measuring
// and painting use the same metrics.
struct TooltipFonts {
    QFont title = Dazu::text(12, FontWeight::bold);
    QFont figures = Dazu::mono(11, Dazu::MonoFace::semibold);
    QFont footer = Dazu::text(10.5, FontWeight::regular);
};

// The card's text width, and the title's after its dot.
constexpr double kTooltipText = map::kTooltipWidth - 20;
// The 13 points are the 7-point dot plus a 6-point gap, matching the `left + 13` where
// `paintTooltip` draws the title.
constexpr double kTooltipTitle = kTooltipText - 13;

// A line of the hover card as it fits `width`: cut after a word, never inside
// one that fits.
QString fitted(const QFont& font, const std::string& text, double width) {
    // `fitToWidth` is given a test that measures each candidate with this font's advance.
    const QFontMetricsF fm(font);
    return qs(map::fitToWidth(
        text, [&fm, width](const std::string& t) { return fm.horizontalAdvance(qs(t)) <= width; }));
}

}  // namespace

TileInk::TileInk(bool dark)
    : m_dark(dark),
      m_title(Dazu::text(11.5, FontWeight::bold)),
      m_size(Dazu::mono(10.5, Dazu::MonoFace::semibold)),
      m_subtitle(Dazu::text(9.5, FontWeight::semibold)) {
    // For each case: plain and hovered shading, the title ink, the sub-ink with its opacity
    // already applied, and the focus ring colours.
    for (CushionCase c : kCases) {
        const map::CushionPalette pal = map::cushionPalette(c);
        m_plain[index(c)] = map::cushionColours(c, dark, false);
        m_hovered[index(c)] = map::cushionColours(c, dark, true);
        m_ink[index(c)] = hexColor(pal.ink, dark);
        m_subInk[index(c)] = withAlpha(hexColor(pal.subInk, dark), pal.subInkOpacity);
        m_ring[index(c)] = mark::tileRing(c, dark);
    }
}

void shadeTile(QImage& image, qreal ratio, QPointF origin, const map::CushionTile& tile,
               CushionCase which, const TileInk& ink, bool hovered) {
    // Shading writes 32-bit premultiplied pixels directly into the image; an image in any other
    // format is left untouched.
    if (image.format() != QImage::Format_ARGB32_Premultiplied) return;
    const map::TileShape s = map::tileShape(tile.rect);
    // Map points become device pixels by subtracting `origin` and scaling by `ratio`. For example,
    // x 100 with origin 40 at ratio 2 gives pixel 120.
    const map::TileShape device{(s.x - origin.x()) * ratio, (s.y - origin.y()) * ratio, s.w * ratio,
                                s.h * ratio, s.radius * ratio};
    // The row stride in pixels is `bytesPerLine / 4`, which may exceed the width when rows are
    // padded.
    const map::PixelBuffer buffer{reinterpret_cast<std::uint32_t*>(image.bits()),
                                  static_cast<int>(image.bytesPerLine() / 4), image.width(),
                                  image.height()};
    map::shadeCushion(buffer, device, ink.shading(which, hovered));
}

void paintTileDecor(QPainter& p, const map::CushionTile& tile, CushionCase which,
                    const TileInk& ink, bool selected, bool hovered) {
    const map::TileShape s = map::tileShape(tile.rect);
    const QRectF r(s.x, s.y, s.w, s.h);
    switch (map::tileRing(selected, hovered)) {
        case map::TileRing::selected:
            paintSelectionRing(p, tile, ink);
            break;
        case map::TileRing::hover:
            strokeInside(p, r, s.radius, withAlpha(Qt::white, 0.85), 1.6);
            break;
        case map::TileRing::none:
            break;
    }
    // A tile without a row gets its ring but no labels.
    if (tile.row != nullptr) paintLabels(p, tile, r, which, ink);
}

void paintSelectionRing(QPainter& p, const map::CushionTile& tile, const TileInk& ink) {
    const map::TileShape s = map::tileShape(tile.rect);
    const QRectF r(s.x, s.y, s.w, s.h);
    // The 3-point contrast band covers 0 to 3 points in from the edge. The teal ring, inset 1 with
    // width 2, covers 1 to 3, so a 1-point contrast edge stays outside it.
    strokeInside(p, r, s.radius, Color(QString::fromLatin1(ink.dark() ? "#07192B" : "#FFFFFF")), 3);
    const QRectF ring = r.adjusted(1, 1, -1, -1);
    // The teal ring's radius is floored at 2 so tiny tiles keep a rounded ring.
    strokeInside(p, ring, std::max(s.radius - 1, 2.0), Color(QStringLiteral("#19B5C9")), 2);
}

void paintTileFocus(QPainter& p, const map::CushionTile& tile, CushionCase which,
                    const TileInk& ink, bool selected) {
    const map::TileShape s = map::tileShape(tile.rect);
    const QRectF r(s.x, s.y, s.w, s.h);
    // Along the fill's own diagonal, so the line turns where the fill does.
    const QLineF axis(r.topLeft(), r.bottomRight());
    QPainterPath shape;
    if (std::min(s.w, s.h) < kTileRoomForRing) {
        // A tile of a few points (a map of thousands) has no room inside for
        // the ring, nor inside its selection ring for the line: the ring goes
        // around it, over its neighbours, the line against the tile.
        const double d = mark::kDepth;
        // The ring's shape grows by `kDepth` on every side, and its radius grows by the same
        // amount so the outline stays concentric with the tile.
        shape.addRoundedRect(r.adjusted(-d, -d, d, d), s.radius + d, s.radius + d);
        paintFocusRing(p, shape, ink.ring(which), axis);
        return;
    }
    if (!selected) {
        shape.addRoundedRect(r, s.radius, s.radius);
        paintFocusRing(p, shape, ink.ring(which), axis);
        return;
    }
    // On a selected tile, only the line is drawn, inset past the selection ring's depth.
    const double in = mark::kSelectedRingDepth;
    const QRectF inner = r.adjusted(in, in, -in, -in);
    // If the inset uses up the tile, no mark is drawn.
    if (inner.width() <= 0 || inner.height() <= 0) return;
    const double radius = std::max(0.0, s.radius - in);
    shape.addRoundedRect(inner, radius, radius);
    paintFocusLine(p, shape, mark::kSelectedLineWidth, ink.ring(which), axis);
}

QStringList tooltipLines(const map::TooltipTexts& texts) {
    const TooltipFonts f;
    // The title's width is narrower because the dot comes before it.
    return {fitted(f.title, texts.title, kTooltipTitle),
            fitted(f.figures, texts.figures, kTooltipText),
            fitted(f.footer, texts.footer, kTooltipText)};
}

// The texts are not used: every card has the same height. The title line is at least 7 points so
// the dot fits. The height is 7 + title + 3 + figures + 3 + footer + 7, rounded up.
QSizeF tooltipSize(const map::TooltipTexts&) {
    const TooltipFonts f;
    const double first = std::max(7.0, QFontMetricsF(f.title).height());
    const double height = 7 + first + 3 + QFontMetricsF(f.figures).height() + 3 +
                          QFontMetricsF(f.footer).height() + 7;
    return {map::kTooltipWidth, std::ceil(height)};
}

void paintTooltip(QPainter& p, const map::TooltipTexts& texts, QPointF origin, bool dark) {
    const TooltipFonts f;
    const Palette& pal = Palette::of(dark);
    const QSizeF size = tooltipSize(texts);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(origin);
    QPainterPath card;
    card.addRoundedRect(QRectF(QPointF(), size), 10, 10);
    // The glow is drawn before the fill so the card covers the shadow under itself; the shadow is
    // offset 4 points down.
    paintGlow(p, card, withAlpha(Qt::black, 0.24), 10, QPointF(0, 4));
    p.fillPath(card, Color(QString::fromLatin1(dark ? "#12304B" : "#FFFFFF")));
    strokeInside(p, QRectF(QPointF(), size), 10, withAlpha(pal.accent, 0.55), 1);

    const QStringList lines = tooltipLines(texts);
    const double left = 10;
    const double width = kTooltipText;
    double y = 7;
    const QFontMetricsF tm(f.title);
    const double first = std::max(7.0, tm.height());
    // The dot has no outline and is centred on the title line.
    p.setPen(Qt::NoPen);
    p.setBrush(hexColor(texts.dot, dark));
    p.drawEllipse(QRectF(left, y + (first - 7) / 2, 7, 7));
    p.setFont(f.title);
    p.setPen(pal.text);
    p.drawText(QRectF(left + 13, y, width - 13, first),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, lines[0]);
    // `y` advances by the same gaps `tooltipSize` adds, so the footer ends 7 points above the
    // card's bottom.
    y += first + 3;
    const QFontMetricsF fm(f.figures);
    p.setFont(f.figures);
    p.drawText(QRectF(left, y, width, fm.height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, lines[1]);
    y += fm.height() + 3;
    const QFontMetricsF om(f.footer);
    p.setFont(f.footer);
    p.setPen(hexColor(texts.footerColour, dark));
    p.drawText(QRectF(left, y, width, om.height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, lines[2]);
    p.restore();
}

void paintScanBand(QPainter& p, double width, double height, double t) {
    // The light palette is used whatever the scheme.
    const Palette& pal = Palette::of(false);
    const QRectF band(map::scanBandX(width, t), 0, map::kBandWidth, height);
    // The gradient runs across the band: transparent at both edges, with accent at one third and
    // orange at two thirds.
    QLinearGradient g(band.topLeft(), band.topRight());
    g.setColorAt(0, Qt::transparent);
    g.setColorAt(1.0 / 3, withAlpha(pal.accent, 0.18));
    g.setColorAt(2.0 / 3, withAlpha(pal.orange, 0.16));
    g.setColorAt(1, Qt::transparent);
    p.fillRect(band, g);
}

}  // namespace virirado
