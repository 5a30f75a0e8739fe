/*
 * Paints a line edit as a rounded field: a card-coloured fill and a 1-point outline first, the
 * line edit's own text and cursor over them, and a focus ring on top when showsFocusRing allows.
 * setDark() makes the palette's base transparent so the style's own fill never covers the painted
 * card, and the focus handlers repaint so the ring comes and goes with the keys.
 */
#include "CodeField.hpp"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "FocusRing.hpp"
#include "Palette.hpp"

namespace virirado {

namespace {

constexpr double kRadius = 6;

}  // namespace

CodeField::CodeField(QWidget* parent) : QLineEdit(parent) {
    setFrame(false);
    // The text stands clear of the ring inside the edge.
    const int clear = static_cast<int>(std::ceil(mark::kOutset));
    // Top and bottom take one less than the sides; with a ring outset of 2.5, for instance, the
    // margins are 3, 2, 3, 2.
    setTextMargins(clear, clear - 1, clear, clear - 1);
    setDark(false);
}

void CodeField::setDark(bool dark) {
    m_dark = dark;
    const Palette& pal = Palette::of(dark);
    QPalette p = palette();
    // The fill is drawn under the text here; the style draws none.
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Text, pal.text);
    p.setColor(QPalette::Highlight, withAlpha(pal.accent, 0.35));
    p.setColor(QPalette::HighlightedText, pal.text);
    setPalette(p);
    update();
}

QRectF CodeField::fieldBox() const {
    return QRectF(rect());
}

void CodeField::paintEvent(QPaintEvent* event) {
    const Palette& pal = Palette::of(m_dark);
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = fieldBox();
        p.setPen(Qt::NoPen);
        p.setBrush(pal.card);
        p.drawRoundedRect(box, kRadius, kRadius);
        p.setPen(QPen(pal.outline, 1));
        p.setBrush(Qt::NoBrush);
        // Inset by half a point, so the 1-point line falls on pixel centres inside the box; the
        // radius shrinks to match.
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kRadius - 0.5, kRadius - 0.5);
    }
    QLineEdit::paintEvent(event);
    if (!showsFocusRing(this)) return;
    QPainter p(this);
    // Drawn last, so the ring lies over the text.
    paintFocusRing(p, fieldBox(), kRadius, ringInkOn(this, pal.card));
}

void CodeField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    update();
}

void CodeField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    update();
}

}  // namespace virirado
