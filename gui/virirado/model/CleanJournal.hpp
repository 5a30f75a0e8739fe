// The record of rows sent: every row of a real clean, written and synced
// before the clean goes to the engine, until its line is in the deletion log.
// An app killed outright (SIGKILL) logs nothing; what the engine removed
// meanwhile would then be recorded nowhere. The next start finds the rows
// still recorded and logs each once as "unknown", with the sentence that the
// app ended before the engine answered, and the record goes.
//
// Where: beside the deletion log, "clean-journal-<pid>-<n>" in
// ~/Library/Logs/Virirado; where that folder cannot take it (a full disk, a
// link planted in its place), in the session's runtime folder
// ($XDG_RUNTIME_DIR/virirado), which lives as long as the session does. Where
// neither can, the clean is not sent. Each run of the app has a record of its
// own, locked while the run lives ("<record>.lock", flock), so a second window
// of the same home never takes a living run's rows for left over.
//
// Every change rewrites the whole record into "<record>.new", syncs it,
// renames it into place and syncs the folder: a record is never seen half
// written, and the usual clean (one out at a time, its report emptying the
// record, which is then simply removed) writes it once. Appending answered
// rows instead would save nothing there, and needs identities for rows and a
// compaction of its own.
//
// Format, one line each, fields separated by a tab, tab, line feed, carriage
// return and backslash in a field written as \t, \n, \r and \\:
//   virirado clean journal 1
//   home <home>
//   row <realistic size> <id> <label> <path: "=" and the path, or "-"> <kind> <safety> <action>
//   end <number of rows>
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Model.hpp"

namespace virirado {

class CleanJournal {
public:
    // A row sent: the clean's number and the row's place in it.
    using Key = std::pair<uint64_t, std::size_t>;
    using Rows = std::map<Key, PreviewRow>;

    // The record for `home`'s deletion log; `runtime` is the session's runtime
    // folder, empty when there is none.
    CleanJournal(std::string home, std::string runtime);
    // Lets go of this run's record: what it still holds stays for the next
    // start; an empty one leaves no file.
    ~CleanJournal();
    CleanJournal(const CleanJournal&) = delete;
    CleanJournal& operator=(const CleanJournal&) = delete;

    // Makes the record hold exactly `rows`, on disk and synced, before it
    // returns. None when it does; otherwise why not, and the record holds what
    // it held.
    std::optional<std::string> keep(Rows rows);
    const Rows& kept() const { return m_rows; }

    // What the records of earlier runs came to.
    struct Settled {
        // Rows logged "unknown".
        std::size_t rows = 0;
        // Why a record was left where it is, or set aside, one sentence each.
        std::vector<std::string> problems;
    };
    // Logs the rows of every record of this home that no living run holds,
    // each once as "unknown", and removes the record. A record the deletion
    // log does not take stays for the next start; one that cannot be read is
    // set aside as "<record>.unreadable", never read again.
    Settled settle(std::time_t now);

    // The record's text for `rows`, and the rows and home read back from one.
    static std::string format(const std::string& home, const Rows& rows);
    struct Parsed {
        std::string home;
        std::vector<PreviewRow> rows;
    };
    // None, with why in `problem`, when the text is not a whole record.
    static std::optional<Parsed> parse(std::string_view text, std::string* problem = nullptr);

    // The sentence an "unknown" line of a row left over carries.
    static constexpr const char* kSentence =
        "The app ended before the engine answered; the item may be gone.";

private:
    // The two folders a record may stand in.
    enum Place : std::size_t { logFolder = 0, runtimeFolder = 1 };
    // This run's name in one folder, the lock that says it lives, and the
    // folder as it was when claimed: a record is removed from where it was
    // written, whatever its path names now.
    struct Claim {
        int folder = -1;
        int lock = -1;
        std::string name;
    };

    // The folder, opened; why not in `problem`. `create` makes it when missing.
    int openPlace(Place place, bool create, std::string& problem) const;
    // Claims this run's name in the folder, once; false with why.
    bool claim(Place place, int folder, std::string& problem);
    void removeFrom(Place place);
    void settleIn(Place place, std::time_t now, Settled& settled);
    // `shown`: the folder as the person knows it, with its trailing slash.
    void settleOne(int folder, const std::string& shown, const std::string& name, std::time_t now,
                   Settled& settled);

    std::string m_home;
    std::string m_runtime;
    Rows m_rows;
    Claim m_claims[2];
    // Where the record stands, while it holds rows.
    std::optional<Place> m_where;
};

}  // namespace virirado
