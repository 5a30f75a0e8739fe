/*
 * Lays out and paints a list of check lines inside the margins that ringMargins leaves. Each line
 * has a title with its size at the right on one row, up to two wrapped detail lines below, and a
 * one-point rule under them. A line's height depends on the width, so tops works out every line's
 * top for a given width and caches them. heightForWidth, lineBox and paintEvent all read that
 * cache, and setLines clears it. spokenLine gives the words a reader hears for one line.
 */
#include "CheckList.hpp"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "Palette.hpp"
#include "SheetParts.hpp"
#include "Theme.hpp"

namespace virirado {

namespace {

// The gap between one line's rule and the next line's top; it is also handed to ReadingLines.
constexpr double kLineSpacing = 8;
// Separates the title row, the details and the rule.
constexpr double kInner = 2;
// Pads the top and bottom of each line.
constexpr double kPadY = 2;
// Detail past this many wrapped lines is cut, and the last kept line is elided.
constexpr int kDetailLines = 2;

QFont titleFont() {
    return Dazu::text(13, FontWeight::regular);
}
QFont sizeFont() {
    return Dazu::mono(14, Dazu::MonoFace::medium);
}
QFont detailFont() {
    return Dazu::text(13.5, FontWeight::regular);
}

// Line breaks become spaces, so a title or detail paints and reads as one run of text.
QString flat(const std::string& text) {
    QString out = qs(text);
    out.replace(u'\n', u' ').replace(u'\r', u' ');
    return out;
}

// The title and the size share a row, so the row is as tall as the taller font.
double titleRowHeight() {
    return std::max(QFontMetricsF(titleFont()).height(), QFontMetricsF(sizeFont()).height());
}

}  // namespace

CheckList::CheckList(QWidget* parent) : ReadingLines(kLineSpacing, parent) {
    setObjectName(QStringLiteral("checkList"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void CheckList::setLines(std::vector<CheckLine> lines) {
    // Equal lines change nothing. Otherwise the width -1 marks the cached tops stale, and
    // updateGeometry makes the layout ask heightForWidth again.
    if (lines == m_lines) return;
    m_lines = std::move(lines);
    m_topsWidth = -1;
    updateGeometry();
    linesChanged();
}

void CheckList::setDark(bool dark) {
    if (dark == m_dark) return;
    m_dark = dark;
    update();
}

// Wraps at word boundaries, or inside a word too long for the width. The first line is kept as
// laid out. The second takes all the text left from its start, elided to the width, so a long
// detail ends in an ellipsis. An empty detail gives no lines.
QStringList CheckList::detailLines(const CheckLine& line, double width) const {
    QStringList out;
    if (line.detail.empty()) return out;
    const QString text = flat(line.detail);
    const QFont font = detailFont();
    const QFontMetricsF fm(font);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine l = layout.createLine();
        if (!l.isValid()) break;
        l.setLineWidth(width);
        if (out.size() + 1 == kDetailLines) {
            out << fm.elidedText(text.mid(l.textStart()), Qt::ElideRight, width);
            break;
        }
        out << text.mid(l.textStart(), l.textLength());
    }
    layout.endLayout();
    return out;
}

// For n detail lines this adds kInner, n-1 line spacings and one font height, then kInner, the
// one-point rule and the bottom pad; paintEvent walks the same steps. With a 17-point title row,
// spacing 18 and height 17, two detail lines give 2+17+2+18+17+2+1+2 = 61.
double CheckList::lineHeight(const CheckLine& line, double width) const {
    double h = kPadY + titleRowHeight();
    const auto details = detailLines(line, width).size();
    if (details > 0) {
        const QFontMetricsF fm(detailFont());
        h += kInner + fm.lineSpacing() * static_cast<double>(details - 1) + fm.height();
    }
    return h + kInner + 1 + kPadY;
}

double CheckList::textWidth(double width) const {
    const QMarginsF room = ringMargins();
    return std::max(0.0, width - room.left() - room.right());
}

// Holds one top per line, plus a last entry for the whole height: the last bottom plus the bottom
// margin, or 0 when there are no lines. Only the last width asked is cached, so any other width
// recomputes everything.
const std::vector<double>& CheckList::tops(double width) const {
    if (width == m_topsWidth) return m_tops;
    m_tops.clear();
    m_tops.reserve(m_lines.size() + 1);
    const double room = ringMargins().top();
    double y = room;
    for (const CheckLine& line : m_lines) {
        m_tops.push_back(y);
        y += lineHeight(line, textWidth(width)) + kLineSpacing;
    }
    m_tops.push_back(m_lines.empty() ? 0 : y - kLineSpacing + ringMargins().bottom());
    m_topsWidth = width;
    return m_tops;
}

int CheckList::heightForWidth(int width) const {
    return static_cast<int>(std::ceil(tops(width).back()));
}

// `line` must be in range, since it is not checked. The box ends at the next line's top less the
// gap, or for the last line at the total less the bottom margin, so it covers the rule but not the
// gap.
QRectF CheckList::lineBox(int line) const {
    const std::vector<double>& at = tops(width());
    const auto i = static_cast<std::size_t>(line);
    const double next =
        i + 1 < m_lines.size() ? at[i + 1] - kLineSpacing : at.back() - ringMargins().bottom();
    return {ringMargins().left(), at[i], textWidth(width()), next - at[i]};
}

// Title, size and detail joined by commas. Neither the title's eliding nor the two-line cut
// applies here, so a reader hears all of it.
QString CheckList::spokenLine(int line) const {
    const CheckLine& l = m_lines.at(static_cast<std::size_t>(line));
    QString words = flat(l.title) + QStringLiteral(", ") + qs(l.size);
    if (!l.detail.empty()) words += QStringLiteral(", ") + flat(l.detail);
    return words;
}

void CheckList::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const Palette& palette = Palette::of(m_dark);
    const double left = ringMargins().left();
    const double width = textWidth(this->width());
    const QFontMetricsF tm(titleFont());
    const QFontMetricsF sm(sizeFont());
    const QFontMetricsF dm(detailFont());
    const double row = titleRowHeight();
    const std::vector<double>& at = tops(this->width());
    // The first line that reaches into the part to paint.
    const auto first =
        std::upper_bound(at.begin(), at.end() - 1, static_cast<double>(event->rect().top()));
    // upper_bound skips the total entry and finds the first top below the area's top; the line
    // before that one may still reach into the area. With tops 4, 70 and 140 and an area starting
    // at 100, it finds 140 and painting starts at the line at 70. With no lines the start is 0 and
    // the loop does not run.
    for (auto i = static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, first - at.begin() - 1));
         i < m_lines.size(); ++i) {
        const CheckLine& line = m_lines[i];
        const double y = at[i];
        if (y > event->rect().bottom()) break;
        // Baselines sit at mid + (ascent - descent) / 2, which centres each font's glyphs on the
        // row's middle.
        const double mid = y + kPadY + row / 2;
        const QString size = qs(line.size);
        const double sizeWidth = sm.horizontalAdvance(size);
        p.setFont(sizeFont());
        p.setPen(palette.text);
        p.drawText(QPointF(left + width - sizeWidth, mid + (sm.ascent() - sm.descent()) / 2), size);
        // The title gets what the size leaves, less an 8-point gap, and is elided to fit.
        const double room = std::max(0.0, width - sizeWidth - 8);
        p.setFont(titleFont());
        p.drawText(QPointF(left, mid + (tm.ascent() - tm.descent()) / 2),
                   tm.elidedText(flat(line.title), Qt::ElideRight, room));
        double ty = y + kPadY + row + kInner;
        const QStringList details = detailLines(line, width);
        p.setFont(detailFont());
        p.setPen(palette.secondary);
        for (const QString& d : details) {
            p.drawText(QPointF(left, ty + dm.ascent()), d);
            ty += dm.lineSpacing();
        }
        // The last detail line takes only its font height, not a full line spacing, so this
        // matches lineHeight.
        if (!details.isEmpty()) ty += dm.height() - dm.lineSpacing() + kInner;
        p.fillRect(QRectF(left, ty, width, 1), palette.outline);
    }
    // Called after the lines, so what it draws lies over them.
    paintKeysLine(p);
}

}  // namespace virirado
