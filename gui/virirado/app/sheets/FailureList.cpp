/*
 * Paints clean failures one per line, with the label at the left and the message right-aligned on
 * the same baseline. ReadingLines supplies the keys, the reader's list items and the ring.
 * setFailures replaces the list and calls linesChanged, which puts the keys back on the first
 * line. lineBox, sizeHint and paintEvent all place line n at ringMargins().top() + n × (lineHeight
 * + kSpacing), so a change to that spacing must be made in all three.
 */
#include "FailureList.hpp"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "CleanReport.hpp"
#include "Palette.hpp"
#include "SheetParts.hpp"
#include "Theme.hpp"

namespace virirado {

namespace {

// Room between lines; it also caps how far the ring reaches above and below a line (see
// ringMargins).
constexpr double kSpacing = 4;
// The least room between a label and its message.
constexpr double kGap = 8;

QFont labelFont() {
    return Dazu::text(13, FontWeight::regular);
}

QFont messageFont() {
    return Dazu::text(13.5, FontWeight::regular);
}

// Newlines and carriage returns become spaces, so a label or message never leaves its line.
QString oneLine(const std::string& text) {
    QString flat = qs(text);
    flat.replace(u'\n', u' ').replace(u'\r', u' ');
    return flat;
}

}  // namespace

FailureList::FailureList(QWidget* parent) : ReadingLines(kSpacing, parent) {
    setObjectName(QStringLiteral("failureList"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void FailureList::setFailures(const std::vector<durozizo::CleanProgress::Failure>& failures) {
    // An equal list changes nothing, so a refresh that brings the same failures leaves the keys on
    // their line.
    if (failures == m_failures) return;
    m_failures = failures;
    // The height hint depends on the count, so the layout is asked to measure again.
    updateGeometry();
    linesChanged();
}

void FailureList::setDark(bool dark) {
    if (dark == m_dark) return;
    m_dark = dark;
    update();
}

double FailureList::lineHeight() const {
    return std::max(QFontMetricsF(labelFont()).height(), QFontMetricsF(messageFont()).height());
}

QRectF FailureList::lineBox(int line) const {
    const QMarginsF room = ringMargins();
    return {room.left(), room.top() + line * (lineHeight() + kSpacing),
            std::max(0.0, width() - room.left() - room.right()), lineHeight()};
}

QString FailureList::spokenLine(int line) const {
    return qs(failureSpoken(m_failures.at(static_cast<std::size_t>(line))));
}

QSize FailureList::sizeHint() const {
    const auto n = static_cast<double>(m_failures.size());
    const QMarginsF room = ringMargins();
    const double h = n < 1 ? 0 : n * lineHeight() + (n - 1) * kSpacing + room.top() + room.bottom();
    return {100, static_cast<int>(std::ceil(h))};
}

void FailureList::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const Palette& palette = Palette::of(m_dark);
    const QFontMetricsF lm(labelFont());
    const QFontMetricsF mm(messageFont());
    const double line = lineHeight();
    // Both texts stand on one baseline, the first one of the line.
    const double ascent = std::max(lm.ascent(), mm.ascent());
    const QMarginsF room = ringMargins();
    const double left = room.left();
    const double width = std::max(0.0, this->width() - room.left() - room.right());
    double y = room.top();
    for (const auto& failure : m_failures) {
        // Lines below the repainted area end the loop; lines above it are stepped over without
        // drawing.
        if (y > event->rect().bottom()) break;
        if (y + line >= event->rect().top()) {
            const QString label = oneLine(failure.label);
            const QString message = oneLine(failure.message);
            const double labelWidth = lm.horizontalAdvance(label);
            double messageWidth = mm.horizontalAdvance(message);
            // When both do not fit, the message gives way down to half the line.
            if (labelWidth + kGap + messageWidth > width) {
                // With width 300, label 200 and message 180, the total of 388 is over 300, so the
                // message gets min(180, max(150, 92)) = 150.
                messageWidth =
                    std::min(messageWidth, std::max(width / 2, width - labelWidth - kGap));
            }
            const QString shownMessage = mm.elidedText(message, Qt::ElideRight, messageWidth);
            const double shownMessageWidth = mm.horizontalAdvance(shownMessage);
            // The label gets what the message leaves as actually shown, which may be narrower than
            // its allowance once elided.
            const double labelRoom = std::max(0.0, width - shownMessageWidth - kGap);
            const QString shownLabel = lm.elidedText(label, Qt::ElideRight, labelRoom);
            p.setFont(labelFont());
            p.setPen(palette.text);
            p.drawText(QPointF(left, y + ascent), shownLabel);
            p.setFont(messageFont());
            p.setPen(palette.secondary);
            p.drawText(QPointF(left + width - shownMessageWidth, y + ascent), shownMessage);
        }
        y += line + kSpacing;
    }
    paintKeysLine(p);
}

}  // namespace virirado
