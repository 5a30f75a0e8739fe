// The bookkeeping of the cleans this window sent: the rows that went out and
// are still open, the reports taken for them, and the deletion-log lines they
// come to. Every row sent gets exactly one line, as its report said, or
// "unknown" when no report will name it.
//
// Events name no command, so a report is never matched to a clean by its "id":
// each result is taken for an open row with the id it names, whichever clean
// sent that row (the newest first), and the report answers the cleans whose
// rows it named. Rows are told apart by place: the lexically normalised form
// of a result's "path" (`placeOf`) against that of each row sent. A result is,
// in this order, the open row at its place; the same row again when this
// report took the row at its place already; nothing when its place names a row
// an earlier report answered; else the first open row of its id, in order,
// that no result of this report names by place. The engine reports its cleans
// in the order it took them, so a report that names no open row answers the
// oldest clean still open; one whose results name only rows already closed (a
// report sent twice) answers nothing. Rows of an answered clean that its report
// left out are "unknown": the engine said it was done, so no later report will
// name them. Rows of a clean no report answers stay open until one does or the
// engine ends.
//
// Each call costs in proportion to what it names: the open rows are indexed by
// id, and each clean counts the labels whose progress is still to come.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Json.hpp"
#include "Model.hpp"

namespace virirado {

class CleanLedger {
public:
    using Number = uint64_t;

    // What a result says became of its row.
    enum class Outcome { deleted, wouldGo, failed };

    // One result taken for one row sent.
    struct Taken {
        Number clean = 0;
        // The row as it was sent: the deletion log names its path, the one the
        // guards checked, never a path the engine supplies.
        PreviewRow row;
        // The engine's result for it, as reported.
        Json result;
        // As `Report::outcome` reads it: the deletion log, the banner and the
        // sheet all take this one reading.
        Outcome outcome = Outcome::failed;
    };

    // A clean a report answers, and whether it was sent as a dry run.
    struct Answered {
        Number clean = 0;
        bool dry = false;
    };

    // What one "clean" report comes to.
    struct Report {
        // One result per row, in the report's order.
        std::vector<Taken> taken;
        // Rows of the answered cleans sent for real that no result names, in
        // the order sent.
        std::vector<PreviewRow> unknown;
        std::vector<Answered> answered;
        // The report's own "dry_run", else whether every clean it answers was
        // sent as a dry run.
        bool saidDry = false;

        bool answers(Number clean) const;
        bool sentDry(Number clean) const;
        // The row was sent for real and its result says it was deleted. A clean
        // sent as a dry run deleted nothing, whatever its report claims.
        bool went(const Taken& t) const;
        // Every clean the report answers was sent as a dry run: nothing was
        // deleted, whatever the report claims.
        bool readsDry() const;
        // A clean sent for real was answered as a dry run: the engine's answer
        // cannot be trusted. Its rows are read as a real clean's all the same.
        bool doubted() const;
        // The one reading of a result: deleted when it went; "would go" when
        // its clean was sent as a dry run and its "ok" is true; else failed.
        // Neither "ok" nor the report's "dry_run" makes a real clean's row
        // anything but deleted or failed.
        Outcome outcome(const Taken& t) const;
    };

    // A clean went out with these rows; returns its number.
    Number sent(std::vector<PreviewRow> rows, bool dry);
    // The clean never reached the engine: nothing will answer it.
    void unsent(Number clean);
    // Some row sent still waits for its report.
    bool awaiting() const { return !m_cleans.empty(); }
    // The rows of one clean that no report has named yet, in the order sent.
    std::vector<PreviewRow> openRows(Number clean) const;
    // Every row still open of the cleans sent for real, by its clean and its
    // place there: what the record of rows sent holds.
    using RowKey = std::pair<Number, std::size_t>;
    std::map<RowKey, PreviewRow> openSentForReal() const;

    // Takes one "clean" event; none when it answers no clean this window sent
    // that is still open.
    std::optional<Report> take(const Json& event);

    // A "clean_progress" for `label` during clean `clean`: true when a row of
    // that clean bears the label and its progress may count. A finished item
    // counts once per row: its label is then used up.
    bool progress(Number clean, const std::string& label, bool finished);

    // The engine is gone and can report no more: the rows still open of every
    // clean that was not a dry run, for the log as "unknown". Nothing stays open.
    std::vector<PreviewRow> ended();

private:
    struct Clean {
        bool dry = false;
        std::vector<PreviewRow> rows;
        // Each open row's id and place as one key (`placeKey` in the source),
        // empty for a row without a path.
        std::vector<std::string> keys;
        std::vector<bool> open;
        std::size_t openCount = 0;
        // Labels of rows whose progress has not finished yet, with how many
        // rows bear each.
        std::unordered_map<std::string, std::size_t> labelsLeft;
    };
    struct Place {
        Number clean = 0;
        std::size_t row = 0;
    };
    // A result with the id it names, its id and place as one key (empty
    // without a path), and the open row it is taken for.
    struct Named {
        const Json* result = nullptr;
        std::string id;
        std::string key;
        std::optional<Place> took;
    };

    // Closes the newest open row with `id` and key `key` and gives its clean
    // and row; none when no such row is open.
    std::optional<Place> takeAt(const std::string& id, const std::string& key);
    // Closes the first open row with `id`, the newest clean first, whose key
    // no result of this report names (`named`); none when no such row is open.
    std::optional<Place> takeInOrder(const std::string& id,
                                     const std::unordered_set<std::string_view>& named);
    // The results of a "clean" event that name an id, each taken for a row.
    std::vector<Named> takeRows(const Json& event);
    // A result naming again a row this report took (`took`: those of its id):
    // the one at its place, or without a place the only one; "deleted" then
    // wins over a failure.
    static void namedAgain(const Named& again, const std::vector<std::size_t>& took,
                           Report& report);
    // Closes what the answered cleans have left open, and forgets them.
    void closeAnswered(Report& report);
    void closeRow(Number number, Clean& clean, std::size_t row);
    void unindex(const std::string& id, Number clean, std::size_t row);

    Number m_next = 0;
    // Oldest first; a clean leaves once none of its rows is open.
    std::map<Number, Clean> m_cleans;
    // Open rows by id: the newest clean's last, and within one clean the first
    // sent last, so the row a result takes is at the back.
    std::unordered_map<std::string, std::vector<Place>> m_open;
    // Rows closed since the engine started, by id and by key, so a result
    // naming one changes nothing and a report naming only those is known for
    // one already taken.
    std::unordered_set<std::string> m_closed;
    std::unordered_set<std::string> m_closedPlaces;
};

// The place a path names, compared as text: repeated and trailing separators
// and "." names left out. Nothing is looked up on disk, so ".." stays as
// written (after a link it leads elsewhere than the text says). None for an
// empty path.
std::optional<std::string> placeOf(std::string_view path);

}  // namespace virirado
