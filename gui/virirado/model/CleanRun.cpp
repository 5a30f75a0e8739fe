#include "CleanRun.hpp"

#include <algorithm>
#include <iterator>

#include "CleanWords.hpp"
#include "Numeric.hpp"

namespace virirado {

void CleanRun::confirmed(const std::vector<PreviewRow>& rows) {
    int64_t totalBytes = 0;
    for (const PreviewRow& row : rows) {
        totalBytes = durozizo::saturatingAdd(totalBytes, std::max<int64_t>(row.realisticSize, 0));
    }
    m_sheet.emplace(static_cast<int64_t>(rows.size()), totalBytes, false, Progress::Clock::now());
    // A late report of an earlier clean must not finish this run.
    m_runClean.reset();
}

void CleanRun::sent(std::vector<PreviewRow> rows, bool dry) {
    if (m_sheet) m_sheet->startDeleting();
    m_runClean = m_ledger.sent(std::move(rows), dry);
}

void CleanRun::unsent(const std::string& why) {
    if (m_runClean) m_ledger.unsent(*m_runClean);
    if (m_sheet) m_sheet->fail(why);
}

void CleanRun::failed(const std::string& message) {
    if (m_sheet && m_sheet->isRunning()) m_sheet->fail(message);
}

void CleanRun::engineEnded() {
    noMoreReports();
    if (m_sheet && m_sheet->isRunning()) m_sheet->fail("The engine stopped.");
}

std::vector<PreviewRow> CleanRun::pendingRows() const {
    if (!m_runClean || !m_sheet || !m_sheet->isRunning()) return {};
    return m_ledger.openRows(*m_runClean);
}

void CleanRun::progress(const Json& event) {
    if (!m_sheet || !m_runClean) return;
    const std::string label = jsonText(jsonField(event, "label")).value_or("?");
    const bool started = jsonString(jsonField(event, "phase")) == "start";
    // Only rows of the run's own clean move it, each finished once.
    if (!m_ledger.progress(*m_runClean, label, !started)) return;
    if (started) {
        m_sheet->itemStarted(label);
        return;
    }
    const bool ok = jsonBool(jsonField(event, "ok"), false);
    m_sheet->itemFinished(
        label, jsonInt(jsonField(event, "realistic_size")), ok,
        ok ? jsonText(jsonField(event, "msg")).value_or("") : cleanWords::reason(event));
}

std::optional<CleanRun::Summary> CleanRun::take(const Json& event) {
    // A report that answers no clean of this window still open deletes nothing
    // here and logs nothing: it stands in the traffic log alone. Otherwise it
    // is taken for the rows it names, whatever its "id" says: events name no
    // command.
    const std::optional<CleanLedger::Report> report = m_ledger.take(event);
    if (!report) return std::nullopt;
    log(*report);
    // Counted from the ledger's reading of each result, never the engine's own
    // "clean_count": the banner, the sheet and the log tell one story.
    Summary summary{gone(*report), cleanWords::banner(*report, m_log.problem()),
                    report->readsDry()};
    finish(*report);
    return summary;
}

void CleanRun::log(const CleanLedger::Report& report) {
    // Each row sent for real gets one line: as its result said, whatever the
    // report says of "dry_run", or "unknown" when the report that ends its
    // clean left it out. A clean sent as a dry run is logged nowhere.
    const auto real = [&report](const CleanLedger::Taken& t) { return !report.sentDry(t.clean); };
    // Nearly always every row was sent for real: the report's own rows are
    // logged then, without a copy of a result each.
    std::vector<CleanLedger::Taken> someReal;
    const std::vector<CleanLedger::Taken>* logged = &report.taken;
    if (!std::all_of(report.taken.begin(), report.taken.end(), real)) {
        std::copy_if(report.taken.begin(), report.taken.end(), std::back_inserter(someReal), real);
        logged = &someReal;
    }
    m_log.results(*logged);
    m_log.unknown(report.unknown);
    // A report is a chance for lines an earlier one could not write.
    if (logged->empty() && report.unknown.empty()) m_log.retry();
}

std::unordered_set<std::string> CleanRun::gone(const CleanLedger::Report& report) const {
    // A record leaves the list only when every row sent with its id that the
    // report answers went: its file may stay where only its member's folder
    // went, and a row left out may not have been tried.
    std::unordered_set<std::string> went;
    std::unordered_set<std::string> stayed;
    for (const CleanLedger::Taken& t : report.taken) {
        (t.outcome == CleanLedger::Outcome::deleted ? went : stayed).insert(t.row.id);
    }
    for (const PreviewRow& row : report.unknown)
        stayed.insert(row.id);
    for (const std::string& id : stayed)
        went.erase(id);
    return went;
}

void CleanRun::finish(const CleanLedger::Report& report) {
    // The sheet follows the report of its own clean only; an earlier clean's
    // late report reaches the log, the list and the banner.
    if (!m_runClean || !report.answers(*m_runClean) || !m_sheet) return;
    std::vector<Progress::Result> results = cleanWords::sheetResults(report, *m_runClean);
    // A run an error ended early takes its own later report too, so the
    // sheet says what the banner and the log say.
    if (m_sheet->isRunning()) {
        m_sheet->finish(results, report.readsDry(), cleanWords::doubt(report));
    } else {
        m_sheet->finishAfterError(results, report.readsDry(), cleanWords::doubt(report));
    }
}

void CleanRun::noMoreReports() {
    m_log.unknown(m_ledger.ended());
}

bool CleanRun::closed() {
    const bool rescan = m_sheet && !m_sheet->dryRun && m_sheet->doneCount >= 1;
    m_sheet.reset();
    m_runClean.reset();
    return rescan;
}

}  // namespace virirado
