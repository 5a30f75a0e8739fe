/*
 * Tracks the preview requests still open and the engine's answers to them, and turns a "preview"
 * event into a payload. `asked` merges each request into one set of open asks, and `takeAnswer`
 * hands that whole set to each answer, clearing it after the last one. Checks of answers are
 * numbered by `checkStarted`; `checkWanted` and `drop` raise a settled mark so that an older or
 * dropped check is never shown.
 */
#include "PreviewRequests.hpp"

#include <algorithm>
#include <climits>
#include <unordered_map>

#include "Protocol.hpp"

namespace virirado {

namespace {

// A row sent again exactly is the same item: counted twice it would inflate the
// count, the bytes and "not tried". Rows that share an id but differ all stay,
// so the guards judge each.
void addRow(std::vector<PreviewRow>& rows,
            std::unordered_map<std::string, std::vector<std::size_t>>& byId, PreviewRow row) {
    // Indexes are grouped by id, so a new row is compared only with earlier rows of the same id,
    // not with every row.
    auto& same = byId[row.id];
    for (std::size_t i : same)
        if (rows[i] == row) return;
    same.push_back(rows.size());
    rows.push_back(std::move(row));
}

}  // namespace

void PreviewRequests::asked(bool quickDelete, const std::set<std::string>& ids,
                            const std::set<std::string>& ticked) {
    ++m_asks.unanswered;
    m_asks.ids.insert(ids.begin(), ids.end());
    m_asks.quickDelete = m_asks.quickDelete || quickDelete;
    // Any request that was not a quick delete makes the open asks a tank ask, so an unasked row is
    // then refused as "not ticked".
    m_asks.tank = m_asks.tank || !quickDelete;
    if (quickDelete) m_asks.tickedAtQuickAsk.insert(ticked.begin(), ticked.end());
}

PreviewRequests::Asks PreviewRequests::takeAnswer() {
    // While any request is open, an answer may be any of them.
    const Asks asked = m_asks;
    // With two requests open, the first answer returns both asks and leaves one open; the second
    // returns both again and resets them.
    if (--m_asks.unanswered <= 0) m_asks = Asks{};
    return asked;
}

void PreviewRequests::drop() {
    m_asks = Asks{};
    // Every check started so far has a number at or below the settled mark, so `checkWanted`
    // refuses each of them.
    m_answersSettled = m_answers;
}

bool PreviewRequests::checkWanted(uint64_t answer) {
    // Once answer 5 is shown the mark is 5, so answer 4 finishing later is refused, and no answer
    // passes twice.
    if (answer <= m_answersSettled) return false;
    m_answersSettled = answer;
    return true;
}

std::optional<PreviewRow> PreviewRequests::previewRow(const Json& entry) {
    auto id = jsonString(jsonField(entry, "id"));
    if (!id) return std::nullopt;
    PreviewRow row;
    row.id = *id;
    row.label = displaySafe(jsonString(jsonField(entry, "label")).value_or(*id));
    row.path = jsonString(jsonField(entry, "path"));
    row.realisticSize = jsonInt(jsonField(entry, "realistic_size"));
    row.kind = jsonString(jsonField(entry, "kind")).value_or("");
    row.safety = jsonString(jsonField(entry, "safety")).value_or("");
    row.action = jsonString(jsonField(entry, "action")).value_or("");
    return row;
}

PreviewPayload PreviewRequests::payloadOf(const Json& event,
                                          std::optional<std::vector<PreviewRow>> read) {
    PreviewPayload payload;
    std::unordered_map<std::string, std::vector<std::size_t>> byId;
    if (read) {
        payload.rows = std::move(*read);
    } else if (const Json* items = jsonField(event, "items"); protocol::isArrayOfObjects(items)) {
        for (const Json& entry : *items) {
            if (auto row = previewRow(entry)) addRow(payload.rows, byId, std::move(*row));
        }
    }
    payload.token = jsonString(jsonField(event, "confirm_token")).value_or("");
    payload.cleanBytes = jsonInt(jsonField(event, "clean_bytes"));
    const Json* blockedList = jsonField(event, "blocked");
    const std::size_t blocked = protocol::isArrayOfObjects(blockedList) ? blockedList->size() : 0;
    // The count is capped at INT_MAX so a huge list cannot overflow the int.
    payload.blockedCount = static_cast<int>(std::min<std::size_t>(blocked, INT_MAX));
    return payload;
}

std::vector<PreviewRow> PreviewRequests::distinctRows(std::vector<PreviewRow> rows) {
    std::vector<PreviewRow> out;
    out.reserve(rows.size());
    std::unordered_map<std::string, std::vector<std::size_t>> byId;
    byId.reserve(rows.size());
    for (PreviewRow& row : rows)
        addRow(out, byId, std::move(row));
    return out;
}

std::vector<HeldRow> PreviewRequests::unaskedRows(const PreviewPayload& payload,
                                                  const Asks& asked) {
    std::vector<HeldRow> unasked;
    for (const PreviewRow& row : payload.rows) {
        if (asked.ids.contains(row.id)) continue;
        unasked.emplace_back(row, asked.tank ? "not ticked" : "not asked for");
    }
    return unasked;
}

}  // namespace virirado
