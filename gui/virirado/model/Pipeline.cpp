// The engine client's clean pipeline: a preview answered, checked and shown;
// the confirmation re-checked and the clean sent, or held back; the report
// taken; the result closed. The parts it wires: PreviewRequests and
// PreviewCheck for the preview, CleanRun for the clean and its report, the
// deletion-log keeper for the refusals.
#include <algorithm>

#include "EngineClient.hpp"

namespace virirado {

bool EngineClient::runOwnsSheet() const {
    return m_state.cleanProgress &&
           m_state.cleanProgress->phase != durozizo::CleanProgress::Phase::checking;
}

void EngineClient::askForPreview(bool quickDelete, const std::set<std::string>& ids) {
    Json cmd = command("preview");
    if (quickDelete) cmd["ids"] = Json(std::vector<std::string>(ids.begin(), ids.end()));
    m_state.quickDeleteMode = quickDelete;
    // Nothing reached the engine, so nothing will answer.
    if (send(cmd)) return;
    m_previews.asked(quickDelete, ids, m_ticked);
}

void EngineClient::onPreview(EngineEvent&& read) {
    if (runOwnsSheet()) return;
    // Only an answer to the window's own request is a preview. Anything else (a
    // preview nobody asked for, more answers than requests, a flood of fresh
    // ones) opens no sheet, logs nothing and sends nothing.
    if (m_previews.unanswered() == 0) return;
    const PreviewRequests::Asks asked = m_previews.takeAnswer();
    PreviewPayload payload = PreviewRequests::payloadOf(read.object, std::move(read.rows));
    if (payload.rows.empty() || payload.token.empty()) {
        setPreview(std::nullopt);
        m_state.banner = "Nothing is in clean the tank.";
        return;
    }
    payload.quickDelete = asked.quickDelete;
    // The engine's token confirms its whole list, so a row the user did not ask
    // for cannot be left out of the clean: the whole answer is refused.
    if (auto unasked = PreviewRequests::unaskedRows(payload, asked); !unasked.empty()) {
        holdBack(unasked, asked.tickedAtQuickAsk);
        return;
    }
    if (snapshotMode()) {
        // The demo's rows are judged by their text alone: no disk holds them.
        const AsScanned scanned(*m_records, m_services.home);
        for (PreviewRow& row : payload.rows)
            row = scanned.tightened(std::move(row));
        setPreview(payload);
        return;
    }

    // Even the text of a path is judged on disk where ".." follows a link, so
    // the records are lent here and judged in the background.
    auto records = m_records.lend();
    auto checked = std::make_shared<CheckedPreview>();
    std::weak_ptr<int> alive = m_alive;
    const uint64_t answer = m_previews.checkStarted();
    const int64_t generation = m_state.scanGeneration;
    // The rows go to the check and come back in its result, never copied.
    m_services.executor->run(
        [checked, payload = std::move(payload), records, home = m_services.home,
         table = m_services.readMountTable]() mutable {
            *checked = previewCheck(std::move(payload), AsScanned(*records, home), home, table);
        },
        [this, alive, checked, answer, generation, kept = asked.tickedAtQuickAsk] {
            if (alive.expired()) return;
            finishPreviewCheck(std::move(*checked), answer, generation, kept);
        });
}

void EngineClient::finishPreviewCheck(CheckedPreview&& checked, uint64_t answer, int64_t generation,
                                      const std::set<std::string>& ticksKept) {
    Batch batch(*this);
    // A later answer was shown already, or the requests were dropped since (a
    // new scan, the engine's end): this answer is no longer wanted.
    if (!m_previews.checkWanted(answer)) return;
    // The rows were proposed for a list that a clean has replaced.
    if (generation != m_state.scanGeneration) return;
    if (runOwnsSheet()) return;
    if (!checked.held.empty()) {
        holdBack(checked.held, ticksKept);
    } else {
        setPreview(std::move(checked.payload));
        m_previews.shown(ticksKept);
    }
}

void EngineClient::confirmClean() {
    Batch batch(*this);
    // A clean that is out has its run: no second one starts beside it.
    if (!m_state.preview || m_state.verifying || m_state.cleanProgress) return;
    const PreviewPayload p = *m_state.preview;
    if (snapshotMode()) {
        setPreview(std::nullopt);
        return;
    }
    m_run.confirmed(p.rows);
    if (p.deletableRows().size() < p.rows.size()) {
        m_run.dropped();
        setPreview(std::nullopt);
        m_state.banner = "Refused: the list had Look only items.";
        return;
    }
    m_state.verifying = true;
    auto held = std::make_shared<std::vector<HeldRow>>();
    std::weak_ptr<int> alive = m_alive;
    // The records as they are now: the sheet showed the rows judged against
    // those of the preview, and a re-listing since may ask more of them.
    auto records = m_records.lend();
    m_services.executor->run(
        [held, p, records, home = m_services.home, table = m_services.readMountTable] {
            *held = recheck(p, AsScanned(*records, home), home, table);
        },
        [this, alive, held, p] {
            if (alive.expired()) return;
            finishRecheck(p, *held);
        });
}

void EngineClient::finishRecheck(const PreviewPayload& payload, const std::vector<HeldRow>& held) {
    Batch batch(*this);
    m_state.verifying = false;
    // The list on show is no longer the one confirmed and checked: a new answer
    // lapses the confirmation, under the same token too, which would confirm
    // the engine's new list with rows nobody confirmed, checked or recorded.
    if (!m_state.preview || *m_state.preview != payload) {
        m_run.dropped();
        return;
    }
    // The engine ended or failed the run while the disk was being checked: the
    // failed run stays on show and nothing is sent.
    if (!m_state.cleanProgress ||
        m_state.cleanProgress->phase != durozizo::CleanProgress::Phase::checking) {
        return;
    }
    if (!held.empty()) {
        holdBack(held, m_previews.ticksKeptByShown());
    } else {
        sendClean(payload, false);
    }
}

void EngineClient::holdBack(const std::vector<HeldRow>& held,
                            const std::set<std::string>& keepTicked) {
    m_run.dropped();
    setPreview(std::nullopt);
    m_deletionLog.refused(held);
    // Kept lines the refusal's write took along free their rows.
    recordRowsSent();
    std::vector<std::string> ids;
    for (const HeldRow& h : held) {
        if (!keepTicked.contains(h.first.id)) ids.push_back(h.first.id);
    }
    untick(ids);
    m_state.banner = m_deletionLog.withProblem(
        "Held back " + std::to_string(held.size()) + ": " + held.front().first.label + " (" +
        displaySafe(held.front().second) + ")" + (held.size() != 1 ? " and more" : "") +
        ". Nothing deleted. Preview again.");
}

void EngineClient::sendClean(const PreviewPayload& payload, bool dry) {
    const bool sentDry = dry || snapshotMode();
    m_run.sent(payload.rows, sentDry);
    // On disk before the engine hears of it: an app killed mid-clean leaves
    // its rows for the next start to log. Unrecorded, it is not sent.
    if (auto unrecorded = recordRowsSent()) {
        m_run.unsent("Nothing was sent: the rows could not be recorded first (" + *unrecorded +
                     ").");
        return;
    }
    Json cmd = command("clean");
    cmd["confirm_token"] = payload.token;
    cmd["dry_run"] = sentDry;
    if (auto failure = send(cmd)) {
        // Nothing reached the engine, so no result will ever come for these rows.
        m_run.unsent(failure->empty() ? "The engine is not running." : *failure);
        recordRowsSent();
    }
}

void EngineClient::onClean(const Json& event) {
    const std::optional<CleanRun::Summary> report = m_run.take(event);
    if (!report) return;
    // Its rows are in the deletion log now.
    recordRowsSent();
    if (!m_state.cleanProgress) setPreview(std::nullopt);
    removeRecords(report->gone);
    m_state.banner = report->banner;
    if (!report->readsDry) refreshFree();
}

void EngineClient::removeRecords(const std::unordered_set<std::string>& ids) {
    if (ids.empty()) return;
    std::erase_if(m_records.edit(), [&](const ItemRecord& r) { return ids.contains(r.id); });
    for (const std::string& id : ids)
        m_ticked.erase(id);
    rebuild();
    ++m_state.scanGeneration;
}

void EngineClient::dismissPreview() {
    Batch batch(*this);
    if (!m_state.cleanProgress) {
        setPreview(std::nullopt);
        return;
    }
    if (m_state.cleanProgress->isRunning()) return;
    const bool rescan = m_run.closed();
    setPreview(std::nullopt);
    if (rescan) scan();
}

std::optional<DeleteLog::Unwritten> EngineClient::finishDeletionLog() {
    Batch batch(*this);
    m_run.noMoreReports();
    std::optional<DeleteLog::Unwritten> left = m_deletionLog.finish();
    recordRowsSent(!left);
    return left;
}

}  // namespace virirado
