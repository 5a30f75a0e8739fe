// The cleans this window sent and what their reports come to, and the one run
// the sheet shows. The ledger keeps every row sent open until a report names it
// or the engine ends; the run on the sheet follows the clean confirmed last; a
// report is logged (one line per row it answers, `log`), its deleted records
// leave the list and the banner sums it up in the words the sheet takes too.
//
// The run on the sheet is the published `EngineState::cleanProgress`, and this
// is its one owner: only these calls make, move, finish or drop it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "CleanLedger.hpp"
#include "CleanProgress.hpp"
#include "DeletionLogKeeper.hpp"
#include "Json.hpp"
#include "Model.hpp"

namespace virirado {

class CleanRun {
public:
    using Progress = durozizo::CleanProgress;

    // `sheet`: where the run on the sheet is published.
    CleanRun(DeletionLogKeeper& log, std::optional<Progress>& sheet) : m_log(log), m_sheet(sheet) {}

    // The user confirmed `rows`: the sheet shows their run while the disk is
    // re-checked.
    void confirmed(const std::vector<PreviewRow>& rows);
    // The confirmation lapsed or was refused before a clean went out.
    void dropped() { m_sheet.reset(); }
    // A clean of `rows` went out: the sheet follows its run.
    void sent(std::vector<PreviewRow> rows, bool dry);
    // That clean never reached the engine (`why`): no report will come for it.
    void unsent(const std::string& why);
    // The engine reported an error for the clean: the run stops, and its rows
    // stay open for a report that may still come.
    void failed(const std::string& message);
    // The engine ended: no report can come, and a run still going stops.
    void engineEnded();

    // Some row sent still waits for its report.
    bool awaiting() const { return m_ledger.awaiting(); }
    // The rows of the run's clean that no report has named yet, while it runs.
    std::vector<PreviewRow> pendingRows() const;

    // A "clean_progress": moves the run for rows of its own clean only, each
    // finished once.
    void progress(const Json& event);

    // What a "clean" event comes to besides its deletion-log lines and the
    // run on the sheet: the records that leave the list, and the banner.
    struct Summary {
        std::unordered_set<std::string> gone;
        std::string banner;
        bool readsDry = false;
    };
    // Takes a "clean" event: logs it and finishes the run when the report is
    // its clean's. None when it answers no clean this window sent that is open.
    std::optional<Summary> take(const Json& event);

    // Every row still open of the cleans sent for real.
    std::map<CleanLedger::RowKey, PreviewRow> openSentForReal() const {
        return m_ledger.openSentForReal();
    }

    // No report can come any more: the rows still open go to the deletion log
    // as "unknown", since the engine may have removed any of them.
    void noMoreReports();
    // The user closed the finished run. True when it did items of a clean
    // made as a real one, so the list is read again.
    bool closed();

private:
    // Every deletion-log line a report comes to is written here.
    void log(const CleanLedger::Report& report);
    std::unordered_set<std::string> gone(const CleanLedger::Report& report) const;
    void finish(const CleanLedger::Report& report);

    DeletionLogKeeper& m_log;
    std::optional<Progress>& m_sheet;
    // Every clean sent whose rows still wait for a report.
    CleanLedger m_ledger;
    // The clean whose run the sheet shows.
    std::optional<CleanLedger::Number> m_runClean;
};

}  // namespace virirado
