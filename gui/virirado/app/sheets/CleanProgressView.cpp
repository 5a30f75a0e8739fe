/*
 * Shows a clean run inside a sheet: while it runs, a bar, counts, the current item and a ticking
 * elapsed time; once finished, a headline, optional notes and a scrolling failure list. build()
 * makes every part once, and present() is the one way a new progress comes in: it restyles on a
 * scheme change, skips an unchanged progress, swaps the running part for the result part, and
 * shows either Done or the can't-stop line. Each real change ends with tellReader(), which puts
 * the result on Done, moves the keys there once at the end, and announces what changed. The
 * elapsed time is kept by a single-shot timer that arms itself again on each tick while the run is
 * running.
 */
#include "CleanProgressView.hpp"

#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "Announcer.hpp"
#include "CapsuleButton.hpp"
#include "ClampedLabel.hpp"
#include "CleanBar.hpp"
#include "CleanReport.hpp"
#include "Clock.hpp"
#include "FailureList.hpp"
#include "LivePill.hpp"
#include "LogFolder.hpp"
#include "Palette.hpp"
#include "ReadAs.hpp"
#include "SheetParts.hpp"
#include "Theme.hpp"

namespace virirado {

namespace {

using Phase = durozizo::CleanProgress::Phase;

QFont secondaryFont() {
    return Dazu::text(13.5, FontWeight::regular);
}

// Sentences joined as a reader should hear them, each closed by a stop.
void addSentence(QString& to, const QString& sentence) {
    // A blank or all-space sentence adds nothing, not even a stray stop; joining "Done" and "3
    // failed" gives "Done. 3 failed", while "Done!" and "3 failed" give "Done! 3 failed".
    if (sentence.trimmed().isEmpty()) return;
    if (!to.isEmpty()) {
        static const QString closers = QStringLiteral(".!?\u2026");
        if (!closers.contains(to.back())) to += u'.';
        to += u' ';
    }
    to += sentence;
}

// An absent text only hides the label; the text it showed before stays in it.
void setOptionalText(ClampedLabel* label, const std::optional<std::string>& text) {
    if (text) label->setText(qs(*text));
    showForReaders(label, text.has_value());
}

// The default for m_openFolder: the system's handler for a local file URL.
void openInFileManager(const QString& folder) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

}  // namespace

CleanProgressView::CleanProgressView(const WindowClock& clock, QWidget* parent)
    : QWidget(parent), m_clock(clock), m_openFolder(openInFileManager) {
    setObjectName(QStringLiteral("cleanProgress"));
    build();
}

void CleanProgressView::build() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    buildHeader(column);
    buildRunning(column);
    buildResult(column);
    column->addStretch(1);
    buildButtons(column);

    // Single-shot rather than repeating: each timeout updates the text and then arms the next wait
    // to the coming second boundary, so the ticks keep in step with the run's start.
    m_elapsedTimer = new QTimer(this);
    m_elapsedTimer->setSingleShot(true);
    connect(m_elapsedTimer, &QTimer::timeout, this, [this] {
        updateElapsed();
        armElapsed();
    });
}

void CleanProgressView::buildHeader(QVBoxLayout* column) {
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    m_title = sheetLabel(this, "progressTitle", Dazu::text(17, FontWeight::semibold));
    m_pill = new LivePill(this);
    m_elapsed = sheetLabel(this, "elapsed", Dazu::mono(13, Dazu::MonoFace::medium));
    // Fixed, so the stretch before it keeps the elapsed time at the right edge at its own width.
    m_elapsed->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    header->addWidget(m_title);
    header->addWidget(m_pill, 0, Qt::AlignVCenter);
    header->addStretch(1);
    header->addWidget(m_elapsed, 0, Qt::AlignVCenter);
    column->addLayout(header);
}

void CleanProgressView::buildRunning(QVBoxLayout* column) {
    m_running = new QWidget(this);
    m_running->setObjectName(QStringLiteral("runningPart"));
    auto* running = new QVBoxLayout(m_running);
    running->setContentsMargins(0, 0, 0, 0);
    running->setSpacing(8);
    m_bar = new CleanBar(m_clock, m_running);
    m_counts = sheetLabel(m_running, "counts", Dazu::mono(15, Dazu::MonoFace::semibold));
    m_current = sheetLabel(m_running, "current", secondaryFont());
    // A long name keeps both its start and its end.
    m_current->setElide(Qt::ElideMiddle);
    running->addWidget(m_bar);
    running->addWidget(m_counts);
    running->addWidget(m_current);
    column->addWidget(m_running);
}

void CleanProgressView::buildResult(QVBoxLayout* column) {
    m_result = new QWidget(this);
    m_result->setObjectName(QStringLiteral("resultPart"));
    auto* result = new QVBoxLayout(m_result);
    result->setContentsMargins(0, 0, 0, 0);
    result->setSpacing(8);
    m_headline = sheetLabel(m_result, "headline", Dazu::mono(18, Dazu::MonoFace::semibold));
    m_error = sheetLabel(m_result, "error", secondaryFont(), 4);
    m_logLine = sheetLabel(m_result, "logProblem", secondaryFont(), 3);
    m_trashNote = sheetLabel(m_result, "trashNote", secondaryFont(), 2);
    m_notTried = sheetLabel(m_result, "notTried", secondaryFont());
    m_failurePanel = new PanelBox(m_result);
    m_failurePanel->setObjectName(QStringLiteral("failurePanel"));
    auto* panel = new QVBoxLayout(m_failurePanel);
    m_failureScroll = new QScrollArea(m_failurePanel);
    m_failureScroll->setObjectName(QStringLiteral("failureScroll"));
    m_failureScroll->setFrameShape(QFrame::NoFrame);
    m_failureScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_failureScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_failureScroll->setWidgetResizable(true);
    m_failureScroll->setFocusPolicy(Qt::NoFocus);
    m_failureScroll->viewport()->setAutoFillBackground(false);
    // Made without a parent: setWidget below hands it to the scroll area.
    m_failures = new FailureList;
    // The list keeps room for the keys' ring around its lines: with that room
    // its texts stand 10 points inside the panel, as the panel's padding says.
    const QMarginsF room = m_failures->ringMargins();
    // With a ring margin of 3 on each side, for instance, the panel's margins become 7, and the
    // list's own 3 brings its texts to 10.
    panel->setContentsMargins(QMarginsF(10, 10, 10, 10).toMargins() - room.toMargins());
    m_failureScroll->setWidget(m_failures);
    // The scroll area fills its widget by default; the panel's tint shows through.
    m_failures->setAutoFillBackground(false);
    panel->addWidget(m_failureScroll);
    // The order added is the order shown, top to bottom.
    for (QWidget* w : {static_cast<QWidget*>(m_headline), static_cast<QWidget*>(m_error),
                       static_cast<QWidget*>(m_logLine), static_cast<QWidget*>(m_trashNote),
                       static_cast<QWidget*>(m_notTried), static_cast<QWidget*>(m_failurePanel)}) {
        result->addWidget(w);
    }
    column->addWidget(m_result);
}

void CleanProgressView::buildButtons(QVBoxLayout* column) {
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_showLog = sheetButton(this, "showLogButton");
    connect(m_showLog, &QAbstractButton::clicked, this, &CleanProgressView::showLog);
    m_done = sheetButton(this, "doneButton");
    connect(m_done, &QAbstractButton::clicked, this, &CleanProgressView::pressDone);
    m_cantStop = sheetLabel(this, "cantStop", secondaryFont());
    // The line starts as the not-waiting one; setCloseWaiting() changes only its text.
    m_cantStop->setText(qs(stopLine(false)));
    m_cantStop->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    buttons->addWidget(m_showLog, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    buttons->addWidget(m_done, 0, Qt::AlignVCenter);
    buttons->addWidget(m_cantStop, 0, Qt::AlignVCenter);
    column->addLayout(buttons);
}

void CleanProgressView::present(const durozizo::CleanProgress& progress, int64_t trashed, bool dark,
                                bool reduceMotion, const std::string& home,
                                const std::optional<std::string>& logProblem) {
    // The first call always applies a scheme; after that, only a change of dark does.
    const bool schemeChanged = !m_schemeSet || dark != m_dark;
    // Home and the scheme are left out of this test: a repeat with only those changed restyles and
    // returns below without telling a reader anything again.
    const bool same =
        m_progress && *m_progress == progress && trashed == m_trashed && logProblem == m_logProblem;
    m_dark = dark;
    m_schemeSet = true;
    m_home = home;
    m_bar->setMotion(!reduceMotion);
    if (schemeChanged) applyScheme();
    // An unchanged run leaves the timer and the reader alone, so repeated presents never repeat an
    // announcement.
    if (same) return;
    m_progress = progress;
    m_trashed = trashed;
    m_logProblem = logProblem;

    const bool finished = progress.phase == Phase::finished;
    m_title->setText(qs(progressTitle(progress)));
    showForReaders(m_pill, !progress.readsDry());
    showForReaders(m_elapsed, !finished);
    showForReaders(m_running, !finished);
    showForReaders(m_result, finished);
    if (finished) {
        updateResult();
    } else {
        updateRunning();
    }
    // Done and the can't-stop line are shown on opposite conditions, so exactly one of them stands
    // at the right.
    showForReaders(m_showLog, showsLog(progress));
    showForReaders(m_done, showsDone(progress));
    showForReaders(m_cantStop, !showsDone(progress));
    updateElapsed();
    armElapsed();
    tellReader();
}

// Null until Done is shown, leaving the choice of focus to the caller.
QWidget* CleanProgressView::firstFocus() const {
    return m_progress && showsDone(*m_progress) ? m_done : nullptr;
}

QString CleanProgressView::title() const {
    return m_title->text();
}

// While running, only the title; once finished, the title, then each result line its label has not
// hidden, then at most kSpokenFailures failures, then a line for the rest if moreFailuresSpoken
// gives one.
QString CleanProgressView::spokenState() const {
    QString words = m_title->text();
    if (!m_progress || m_progress->phase != Phase::finished) return words;
    for (const ClampedLabel* line : {m_headline, m_error, m_logLine, m_trashNote, m_notTried}) {
        if (line->isVisibleTo(m_result)) addSentence(words, line->text());
    }
    // Each failure by its item and its reason, as the list says it.
    const auto& failures = m_progress->failures;
    for (std::size_t i = 0; i < failures.size() && i < kSpokenFailures; ++i)
        addSentence(words, qs(failureSpoken(failures[i])));
    if (const auto more = moreFailuresSpoken(failures.size())) addSentence(words, qs(*more));
    return words;
}

// Nothing else tells a reader how the run goes: no key brings it, and the
// sheet's new name never reaches it. At the end the keys come to Done (as its
// Return does), and the result is read with Done, in the words a reader says
// for the focus: said apart, one cut the other off.
void CleanProgressView::tellReader() {
    // Needs m_progress set; present() sets it before calling here.
    const bool finished = showsDone(*m_progress);
    const QString words = spokenState();
    // Before the keys come, so the reader reads it with them.
    if (finished && m_done->accessibleDescription() != words)
        m_done->setAccessibleDescription(words);
    // A sheet that opens on a finished run gets its keys from the sheet host.
    const bool keysCome = finished && !m_doneFocused && window()->isVisible();
    if (keysCome) m_done->setFocus();
    // Cleared while the run is not finished, so a later finish moves the keys to Done again.
    m_doneFocused = finished;
    // m_told keeps the last words, so the same words are announced only once.
    if (words == m_told) return;
    m_told = words;
    // A finished run is not announced when its window is hidden, nor when the keys just landed on
    // Done, which then reads the description set above.
    if (finished && (!window()->isVisible() || (keysCome && m_done->hasFocus()))) return;
    // Told from the window behind the sheet: a reader brings in a notification
    // of the sheet's own with the sheet's name and all its lines, which would
    // say the result twice.
    QWidget* from =
        window()->parentWidget() != nullptr ? window()->parentWidget()->window() : window();
    announce(from, words);
}

// Only the words change; whether the line shows is settled in present().
void CleanProgressView::setCloseWaiting(bool waiting) {
    m_cantStop->setText(qs(stopLine(waiting)));
}

void CleanProgressView::updateRunning() {
    const durozizo::CleanProgress& p = *m_progress;
    // No value makes the bar indeterminate.
    m_bar->setValue(barIndeterminate(p) ? std::nullopt : std::optional(barFraction(p)));
    m_counts->setText(qs(countsLine(p)));
    m_current->setText(qs(currentLine(p)));
}

void CleanProgressView::updateResult() {
    const durozizo::CleanProgress& p = *m_progress;
    m_headline->setText(qs(resultHeadline(p)));
    setOptionalText(m_error, errorLine(p));
    setOptionalText(m_logLine, logProblemLine(p, m_logProblem));
    setOptionalText(m_trashNote, trashNote(p, m_trashed));
    setOptionalText(m_notTried, notTriedLine(p));
    m_failures->setFailures(p.failures);
    // A height of zero hides the panel and leaves the scroll area's last fixed height as it was.
    const int height = failureListHeight(p.failures.size());
    const QMarginsF room = m_failures->ringMargins();
    if (height > 0)
        m_failureScroll->setFixedHeight(height + static_cast<int>(room.top() + room.bottom()));
    showForReaders(m_failurePanel, height > 0);
}

void CleanProgressView::updateElapsed() {
    // Once the run stops, the last time shown is left as it is.
    if (!m_progress || !m_progress->isRunning()) return;
    m_elapsed->setText(qs(elapsedText(startedSeconds(*m_progress), m_clock.now())));
}

// The elapsed time is text, not motion: it ticks with reduce motion on too, and
// stops with the run.
void CleanProgressView::armElapsed() {
    if (!m_progress || !m_progress->isRunning()) {
        m_elapsedTimer->stop();
        return;
    }
    // The timeout handler gets here after its single-shot timer has stopped, so it re-arms; a call
    // from present() leaves a waiting timer untouched.
    if (m_elapsedTimer->isActive()) return;
    m_elapsedTimer->start(msToNextSecond(startedSeconds(*m_progress), m_clock.now()));
}

// Sets every part's colours and restyles both buttons, labels included, from the palette for
// m_dark.
void CleanProgressView::applyScheme() {
    const Palette& palette = Palette::of(m_dark);
    m_title->setColor(palette.text);
    m_elapsed->setColor(palette.secondary);
    m_bar->setDark(m_dark);
    m_counts->setColor(palette.text);
    m_current->setColor(palette.secondary);
    m_headline->setColor(palette.text);
    m_error->setColor(palette.liveRed);
    m_logLine->setColor(palette.liveRed);
    m_trashNote->setColor(palette.secondary);
    m_notTried->setColor(palette.secondary);
    m_failurePanel->setDark(m_dark);
    m_failures->setDark(m_dark);
    m_cantStop->setColor(palette.secondary);
    styleButton(m_showLog, QStringLiteral("Show log"),
                {Dazu::text(13, FontWeight::regular), palette.accentText, Qt::transparent, 0, 4});
    styleButton(m_done, QStringLiteral("Done"),
                {Dazu::text(15, FontWeight::semibold), palette.ink, palette.orange, 16, 8});
}

// The button and Return both come here; before Done is shown, nothing happens, and an unset
// m_onDone is skipped.
void CleanProgressView::pressDone() {
    if (!m_progress || !showsDone(*m_progress)) return;
    if (m_onDone) m_onDone();
}

void CleanProgressView::showLog() {
    // The button is hidden in these cases, yet each is checked again here; an empty home gives no
    // log path to look up.
    if (!m_progress || !showsLog(*m_progress) || m_home.empty()) return;
    const std::optional<std::string> where = logfolder::path(m_home);
    if (!where) return;
    const QString folder = qs(*where);
    // Only the log folder itself: never a link planted in its place.
    const QFileInfo info(folder);
    // A path that does not exist, or is not a directory, opens nothing.
    if (!info.exists() || info.isSymLink() || !info.isDir()) return;
    if (m_openFolder) m_openFolder(folder);
}

}  // namespace virirado
