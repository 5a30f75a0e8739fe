#include "CleanLedger.hpp"

#include <algorithm>
#include <utility>

#include "Protocol.hpp"

namespace virirado {

namespace {

bool saysDeleted(const Json& result) {
    return jsonBool(jsonField(result, "deleted"), false);
}

bool saysOk(const Json& result) {
    return jsonBool(jsonField(result, "ok"), false);
}

// Appends the place `path` names (`placeOf`) to `out`.
void appendPlace(std::string& out, std::string_view path) {
    const std::size_t start = out.size();
    const bool absolute = path.front() == '/';
    std::size_t from = 0;
    while (from <= path.size()) {
        std::size_t end = path.find('/', from);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view name = path.substr(from, end - from);
        if (!name.empty() && name != ".") {
            if (absolute || out.size() > start) out.push_back('/');
            out.append(name);
        }
        from = end + 1;
    }
    if (out.size() == start) out.push_back(absolute ? '/' : '.');
}

// One key for a row's id and the place its path names, empty without a path.
// The NUL between them stands in no path, so two keys are one only when both
// the id and the place are.
std::string placeKey(const std::string& id, const std::optional<std::string>& path) {
    if (!path || path->empty()) return {};
    std::string key;
    key.reserve(id.size() + 1 + path->size());
    key.append(id).push_back('\0');
    appendPlace(key, *path);
    return key;
}

}  // namespace

std::optional<std::string> placeOf(std::string_view path) {
    if (path.empty()) return std::nullopt;
    std::string place;
    place.reserve(path.size());
    appendPlace(place, path);
    return place;
}

bool CleanLedger::Report::answers(Number clean) const {
    return std::any_of(answered.begin(), answered.end(),
                       [clean](const Answered& a) { return a.clean == clean; });
}

bool CleanLedger::Report::sentDry(Number clean) const {
    return std::any_of(answered.begin(), answered.end(),
                       [clean](const Answered& a) { return a.clean == clean && a.dry; });
}

bool CleanLedger::Report::went(const Taken& t) const {
    return !sentDry(t.clean) && saysDeleted(t.result);
}

bool CleanLedger::Report::readsDry() const {
    return std::all_of(answered.begin(), answered.end(), [](const Answered& a) { return a.dry; });
}

bool CleanLedger::Report::doubted() const {
    return saidDry && !readsDry();
}

CleanLedger::Outcome CleanLedger::Report::outcome(const Taken& t) const {
    if (went(t)) return Outcome::deleted;
    // A dry run deleted nothing: a row it would have removed is "ok".
    if (sentDry(t.clean) && saysOk(t.result)) return Outcome::wouldGo;
    return Outcome::failed;
}

CleanLedger::Number CleanLedger::sent(std::vector<PreviewRow> rows, bool dry) {
    const Number number = ++m_next;
    // A clean of no rows waits for nothing.
    if (rows.empty()) return number;
    Clean& c = m_cleans[number];
    c.dry = dry;
    c.open.assign(rows.size(), true);
    c.openCount = rows.size();
    c.keys.reserve(rows.size());
    for (const PreviewRow& row : rows)
        c.keys.push_back(placeKey(row.id, row.path));
    for (std::size_t i = rows.size(); i-- > 0;) {
        m_open[rows[i].id].push_back({number, i});
        ++c.labelsLeft[rows[i].label];
    }
    c.rows = std::move(rows);
    return number;
}

void CleanLedger::unsent(Number clean) {
    const auto it = m_cleans.find(clean);
    if (it == m_cleans.end()) return;
    const Clean& c = it->second;
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
        if (c.open[i]) unindex(c.rows[i].id, clean, i);
    }
    m_cleans.erase(it);
}

std::map<CleanLedger::RowKey, PreviewRow> CleanLedger::openSentForReal() const {
    std::map<RowKey, PreviewRow> rows;
    for (const auto& [number, clean] : m_cleans) {
        if (clean.dry) continue;
        for (std::size_t i = 0; i < clean.rows.size(); ++i) {
            if (clean.open[i]) rows.emplace(RowKey{number, i}, clean.rows[i]);
        }
    }
    return rows;
}

std::vector<PreviewRow> CleanLedger::openRows(Number clean) const {
    std::vector<PreviewRow> rows;
    const auto it = m_cleans.find(clean);
    if (it == m_cleans.end()) return rows;
    const Clean& c = it->second;
    rows.reserve(c.openCount);
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
        if (c.open[i]) rows.push_back(c.rows[i]);
    }
    return rows;
}

void CleanLedger::unindex(const std::string& id, Number clean, std::size_t row) {
    const auto it = m_open.find(id);
    if (it == m_open.end()) return;
    std::vector<Place>& places = it->second;
    // The row asked for is nearly always the last.
    for (std::size_t i = places.size(); i-- > 0;) {
        if (places[i].clean != clean || places[i].row != row) continue;
        places.erase(places.begin() + static_cast<std::ptrdiff_t>(i));
        break;
    }
    if (places.empty()) m_open.erase(it);
}

void CleanLedger::closeRow(Number number, Clean& clean, std::size_t row) {
    clean.open[row] = false;
    --clean.openCount;
    m_closed.insert(clean.rows[row].id);
    // A closed row is never compared again: its key moves to the closed ones.
    if (!clean.keys[row].empty()) m_closedPlaces.insert(std::move(clean.keys[row]));
    unindex(clean.rows[row].id, number, row);
}

std::optional<CleanLedger::Place> CleanLedger::takeAt(const std::string& id,
                                                      const std::string& key) {
    const auto it = m_open.find(id);
    if (it == m_open.end()) return std::nullopt;
    // The newest clean first: an earlier one that an error ended may never be
    // reported, and the clean on the sheet must not wait behind it.
    const std::vector<Place>& places = it->second;
    for (std::size_t i = places.size(); i-- > 0;) {
        const Place at = places[i];
        Clean& clean = m_cleans.at(at.clean);
        if (clean.keys[at.row] != key) continue;
        closeRow(at.clean, clean, at.row);
        return at;
    }
    return std::nullopt;
}

std::optional<CleanLedger::Place> CleanLedger::takeInOrder(
    const std::string& id, const std::unordered_set<std::string_view>& named) {
    const auto it = m_open.find(id);
    if (it == m_open.end()) return std::nullopt;
    const std::vector<Place>& places = it->second;
    for (std::size_t i = places.size(); i-- > 0;) {
        const Place at = places[i];
        Clean& clean = m_cleans.at(at.clean);
        const std::string& key = clean.keys[at.row];
        if (!key.empty() && named.contains(key)) continue;
        closeRow(at.clean, clean, at.row);
        return at;
    }
    return std::nullopt;
}

std::vector<CleanLedger::Named> CleanLedger::takeRows(const Json& event) {
    std::vector<Named> named;
    const Json* results = jsonField(event, "results");
    if (!protocol::isArrayOfObjects(results)) return named;
    for (const Json& r : *results) {
        auto id = jsonString(jsonField(r, "id"));
        if (!id) continue;
        std::string key = placeKey(*id, jsonString(jsonField(r, "path")));
        named.push_back({&r, std::move(*id), std::move(key), {}});
    }
    // A result naming the place of an open row with its id is that row's,
    // wherever it stands in the report.
    std::unordered_set<std::string_view> byPlace;
    for (Named& n : named) {
        if (n.key.empty()) continue;
        n.took = takeAt(n.id, n.key);
        if (n.took) byPlace.insert(n.key);
    }
    // The others take the rows left in order, but a result naming the place of
    // a row taken already, by this report or an earlier one, names that row
    // again and takes none: never a row that another result names, nor one the
    // report left unnamed.
    for (Named& n : named) {
        if (n.took) continue;
        if (!n.key.empty() && (byPlace.contains(n.key) || m_closedPlaces.contains(n.key))) continue;
        n.took = takeInOrder(n.id, byPlace);
    }
    return named;
}

void CleanLedger::namedAgain(const Named& again, const std::vector<std::size_t>& took,
                             Report& report) {
    if (!saysDeleted(*again.result)) return;
    // Without a place the result can only be read as the row of its id the
    // report took, when it took one only.
    std::optional<std::size_t> same;
    if (again.key.empty()) {
        if (took.size() == 1) same = took.front();
    } else {
        for (std::size_t i : took) {
            const PreviewRow& row = report.taken[i].row;
            if (placeKey(row.id, row.path) == again.key) same = i;
        }
    }
    if (!same || saysDeleted(report.taken[*same].result)) return;
    report.taken[*same].result = *again.result;
}

void CleanLedger::closeAnswered(Report& report) {
    for (const Answered& a : report.answered) {
        const auto it = m_cleans.find(a.clean);
        if (it == m_cleans.end()) continue;
        Clean& c = it->second;
        for (std::size_t i = 0; c.openCount > 0 && i < c.rows.size(); ++i) {
            if (!c.open[i]) continue;
            if (!c.dry) report.unknown.push_back(c.rows[i]);
            closeRow(a.clean, c, i);
        }
        m_cleans.erase(it);
    }
}

std::optional<CleanLedger::Report> CleanLedger::take(const Json& event) {
    if (m_cleans.empty()) return std::nullopt;
    const std::vector<Named> named = takeRows(event);
    Report report;
    // The rows this report took, by id.
    std::unordered_map<std::string, std::vector<std::size_t>> tookById;
    for (const Named& n : named) {
        if (!n.took) continue;
        const Clean& clean = m_cleans.at(n.took->clean);
        if (!report.answers(n.took->clean)) report.answered.push_back({n.took->clean, clean.dry});
        tookById[n.id].push_back(report.taken.size());
        report.taken.push_back({n.took->clean, clean.rows[n.took->row], *n.result});
    }
    // A row named again is still one line: the result saying it was deleted
    // wins over one saying it failed.
    bool namesClosed = false;
    for (const Named& n : named) {
        if (n.took) continue;
        if (const auto took = tookById.find(n.id); took != tookById.end()) {
            namedAgain(n, took->second, report);
        } else {
            namesClosed = namesClosed || m_closed.contains(n.id);
        }
    }
    if (report.taken.empty()) {
        // A report sent again, or late for a clean already closed: its rows
        // have their lines, and no open clean is its to answer.
        if (namesClosed) return std::nullopt;
        const auto& [oldest, clean] = *m_cleans.begin();
        report.answered.push_back({oldest, clean.dry});
    }
    const bool allDry = std::all_of(report.answered.begin(), report.answered.end(),
                                    [](const Answered& a) { return a.dry; });
    report.saidDry = jsonBool(jsonField(event, "dry_run"), allDry);
    closeAnswered(report);
    for (Taken& t : report.taken)
        t.outcome = report.outcome(t);
    return report;
}

bool CleanLedger::progress(Number clean, const std::string& label, bool finished) {
    const auto c = m_cleans.find(clean);
    if (c == m_cleans.end()) return false;
    auto& labels = c->second.labelsLeft;
    const auto it = labels.find(label);
    if (it == labels.end()) return false;
    if (finished && --it->second == 0) labels.erase(it);
    return true;
}

std::vector<PreviewRow> CleanLedger::ended() {
    std::vector<PreviewRow> unknown;
    for (const auto& [number, c] : m_cleans) {
        if (c.dry) continue;
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            if (c.open[i]) unknown.push_back(c.rows[i]);
        }
    }
    m_cleans.clear();
    m_open.clear();
    // A later engine cannot have taken these cleans.
    m_closed.clear();
    m_closedPlaces.clear();
    return unknown;
}

}  // namespace virirado
