/*
 * Lays out and paints a label's text in at most m_maxLines lines. Each setter stores its rule and,
 * where that rule changes the lines, drops the cached layout with forget(), then asks for new
 * geometry or a repaint. lines() lays the text out again only when the width asked for differs
 * from the last one, and sizeHint, heightForWidth and paintEvent all read through it. A layout
 * takes one of three ways: keep-last hands the text to fitMessage with wrap and cut callbacks, one
 * line flattens breaks and elides by m_elide, and any other count wraps with QTextLayout and gives
 * the last allowed line all the rest, elided.
 */
#include "ClampedLabel.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

#include "MessageLines.hpp"
#include "ReadAs.hpp"

namespace virirado {

ClampedLabel::ClampedLabel(QWidget* parent) : QWidget(parent) {
    // The height is fixed to what sizeHint or heightForWidth gives, so a layout never stretches
    // the label to add empty lines.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    readAsText(this);
}

void ClampedLabel::setText(const QString& text) {
    if (text == m_text) return;
    m_text = text;
    forget();
    // A reader hears the whole text, not the cut lines that are drawn.
    setAccessibleName(text);
    updateGeometry();
    update();
}

void ClampedLabel::setTextFont(const QFont& font) {
    m_font = font;
    forget();
    // The widget's own font follows too, although painting uses m_font.
    setFont(font);
    updateGeometry();
    update();
}

void ClampedLabel::setColor(const QColor& color) {
    if (color == m_color) return;
    m_color = color;
    update();
}

void ClampedLabel::setMaxLines(int lines) {
    // 0 or a negative count becomes 1, a one-line label.
    m_maxLines = std::max(1, lines);
    forget();
    QSizePolicy policy = sizePolicy();
    // Height follows width only while wrapping: one line is one line high at any width.
    policy.setHeightForWidth(m_maxLines > 1);
    setSizePolicy(policy);
    updateGeometry();
}

void ClampedLabel::setKeepLastLines(bool keep) {
    if (keep == m_keepLast) return;
    m_keepLast = keep;
    forget();
    updateGeometry();
    update();
}

void ClampedLabel::setElide(Qt::TextElideMode elide) {
    m_elide = elide;
    // No new geometry: the elide mode changes a line's words, not the number of lines.
    forget();
    update();
}

void ClampedLabel::setAlignment(Qt::Alignment alignment) {
    m_alignment = alignment;
    // Alignment moves lines but never changes them, so the cache stays.
    update();
}

void ClampedLabel::setIdealWidth(int width) {
    m_idealWidth = width;
    // Only sizeHint reads the ideal width, so the cached lines stay valid.
    updateGeometry();
}

namespace {

// One line of text broken at word boundaries (anywhere within a word too long
// for a line) to `width`.
std::vector<std::string> wrapOneLine(const std::string& line, const QFont& font, double width) {
    const QString text = QString::fromStdString(line);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    std::vector<std::string> out;
    layout.beginLayout();
    while (true) {
        QTextLine part = layout.createLine();
        if (!part.isValid()) break;
        part.setLineWidth(width);
        // Each wrapped line, trimmed of the spaces left at its break, goes to fitMessage as a
        // std::string.
        out.push_back(text.mid(part.textStart(), part.textLength()).trimmed().toStdString());
    }
    layout.endLayout();
    // At least one line comes back, even when the layout made none.
    if (out.empty()) out.emplace_back();
    return out;
}

}  // namespace

QStringList ClampedLabel::lines(double width) const {
    // The cache is keyed on width alone; forget() sets -1, which no real width matches, so the
    // next call lays out again.
    if (width != m_laidWidth) {
        m_laid = layOut(width);
        m_laidWidth = width;
    }
    return m_laid;
}

void ClampedLabel::forget() {
    m_laidWidth = -1;
    m_laid.clear();
}

QStringList ClampedLabel::layOut(double width) const {
    const QFontMetricsF fm(m_font);
    if (m_keepLast) {
        QStringList out;
        // The wrap callback breaks a line to the width; the cut callback shortens one with an
        // ellipsis at its end.
        const auto wrap = [&](const std::string& line) { return wrapOneLine(line, m_font, width); };
        const auto cut = [&](const std::string& line) {
            return fm.elidedText(QString::fromStdString(line), Qt::ElideRight, width).toStdString();
        };
        for (const std::string& line :
             fitMessage(m_text.toStdString(), static_cast<std::size_t>(m_maxLines), wrap, cut))
            out << QString::fromStdString(line);
        return out;
    }
    // Line breaks in the text are shown as spaces in a one-line label, so a name
    // can never push text into a second line.
    if (m_maxLines == 1) {
        QString flat = m_text;
        flat.replace(u'\n', u' ').replace(u'\r', u' ');
        return {fm.elidedText(flat, m_elide, width)};
    }
    QStringList out;
    QTextLayout layout(m_text, m_font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        // Reached on the last line allowed: with 3 lines, the first two are taken as wrapped, and
        // the third (out.size() 2) takes everything from its start, line breaks made spaces,
        // elided at the right.
        if (out.size() + 1 == m_maxLines) {
            QString rest = m_text.mid(line.textStart());
            rest.replace(u'\n', u' ');
            out << fm.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        out << m_text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return out;
}

QSize ClampedLabel::sizeHint() const {
    const QFontMetricsF fm(m_font);
    double natural = fm.horizontalAdvance(m_text);
    // The text's one-line width, capped by the ideal width: a text 300 wide with an ideal of 200
    // asks for 200, and when it wraps, its height is that of its lines at 200.
    if (m_idealWidth > 0) natural = std::min<double>(natural, m_idealWidth);
    const int w = static_cast<int>(std::ceil(natural));
    return {w, m_maxLines > 1 ? heightForWidth(w) : static_cast<int>(std::ceil(fm.height()))};
}

QSize ClampedLabel::minimumSizeHint() const {
    const QFontMetricsF fm(m_font);
    // No least width: the label may shrink to any width and cut its text; it keeps one line's
    // height.
    return {0, static_cast<int>(std::ceil(fm.height()))};
}

int ClampedLabel::heightForWidth(int width) const {
    const QFontMetricsF fm(m_font);
    // Empty text still gets one line's height. Three lines with a line spacing of 18 and a height
    // of 16 give 18 × 2 + 16 = 52.
    const auto count = std::max<qsizetype>(1, lines(width).size());
    return static_cast<int>(
        std::ceil(fm.lineSpacing() * static_cast<double>(count - 1) + fm.height()));
}

void ClampedLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(m_font);
    p.setPen(m_color);
    const QFontMetricsF fm(m_font);
    const QStringList shown = lines(width());
    const double total = fm.lineSpacing() * static_cast<double>(shown.size() - 1) + fm.height();
    // Only AlignTop starts at the top; every other vertical alignment, AlignBottom included,
    // centres the block.
    double y = (m_alignment & Qt::AlignTop) ? 0 : (height() - total) / 2;
    for (const QString& line : shown) {
        const QRectF box(0, y, width(), fm.height());
        p.drawText(box,
                   static_cast<int>((m_alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter),
                   line);
        y += fm.lineSpacing();
    }
}

}  // namespace virirado
