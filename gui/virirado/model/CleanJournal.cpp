/*
 * Keeps a file of preview rows whose clean is not yet logged, so a later start can log them if
 * this run ends first. `keep` writes the whole row set as one text record: a header, a home line,
 * one tab-separated line per row and an end line with the count. It goes under a per-run name
 * claimed through an flock-held lock file, in the log folder first and the runtime folder second,
 * and once one write succeeds the copy in the other place is removed. `settle` lists both folders,
 * takes each record whose lock no live run holds, and hands its rows to `DeleteLog::unanswered`
 * before deleting it, or sets it aside when it is unreadable. The destructor deletes this run's
 * files, except a record that still holds rows.
 */
#include "CleanJournal.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <new>
#include <set>

#include "DeleteLog.hpp"
#include "LogFolder.hpp"

namespace virirado {

namespace {

// The first line of every record; `parse` rejects any text that does not begin with it and a
// newline.
constexpr std::string_view kHeader = "virirado clean journal 1";
// Record names are this prefix, the process id, a dash and a counter, as built in `claim`.
constexpr std::string_view kPrefix = "clean-journal-";
// Far more than the rows of any clean (300,000 rows take about 45 MB): a
// larger file is no record of ours.
constexpr std::size_t kMaxRecordBytes = std::size_t{512} << 20;
// How each place is named in messages, indexed by the Place value in `settleIn`.
constexpr const char* kShown[] = {"~/Library/Logs/Virirado", "$XDG_RUNTIME_DIR/virirado"};

// Escapes backslash, tab, newline and carriage return, so a field never holds the tab that
// separates fields or the newline that ends a line. A tab inside a label becomes a backslash
// followed by "t".
std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Reverses `escaped`. A lone backslash at the end, or a backslash before any other character,
// makes the whole field invalid rather than being kept as it is.
std::optional<std::string> unescaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size()) return std::nullopt;
        switch (text[i]) {
            case '\\':
                out += '\\';
                break;
            case 't':
                out += '\t';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            default:
                return std::nullopt;
        }
    }
    return out;
}

// Splits on every tab without unescaping. An empty line gives one empty field, and a trailing tab
// gives an empty last field, which `rowOf` requires as f[8].
std::vector<std::string_view> fieldsOf(std::string_view line) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string_view::npos) return fields;
        start = tab + 1;
    }
}

// Accepts only text that is a whole number: "12" gives 12, while "", "12x" or a value out of range
// give none.
template <typename Number>
std::optional<Number> numberOf(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Fields in order: "row", size, id, label, path, kind, safety, action, then the empty field after
// the trailing tab. The path field is "-" for no path, or "=" before the escaped path, so an empty
// path ("=") stays distinct from none.
std::optional<PreviewRow> rowOf(const std::vector<std::string_view>& f) {
    if (f.size() != 9 || f[0] != "row") return std::nullopt;
    const auto size = numberOf<int64_t>(f[1]);
    auto id = unescaped(f[2]);
    auto label = unescaped(f[3]);
    auto kind = unescaped(f[5]);
    auto safety = unescaped(f[6]);
    auto action = unescaped(f[7]);
    if (!size || !id || !label || !kind || !safety || !action || f[4].empty() || !f[8].empty())
        return std::nullopt;
    PreviewRow row{std::move(*id),   std::move(*label),  std::nullopt,      *size,
                   std::move(*kind), std::move(*safety), std::move(*action)};
    if (f[4] == "-") return row;
    if (f[4][0] != '=') return std::nullopt;
    row.path = unescaped(f[4].substr(1));
    if (!row.path) return std::nullopt;
    return row;
}

// "clean-journal-<digits>-<digits>", from the record's name or its lock's or
// its temporary file's; none for any other name.
std::optional<std::string> recordNameOf(std::string_view name) {
    // Only one suffix is removed: "clean-journal-1-2.new.lock" keeps ".new" and then fails the
    // number check.
    for (std::string_view suffix : {".lock", ".new"}) {
        if (name.ends_with(suffix)) {
            name.remove_suffix(suffix.size());
            break;
        }
    }
    if (!name.starts_with(kPrefix)) return std::nullopt;
    const std::string_view numbers = name.substr(kPrefix.size());
    const std::size_t dash = numbers.find('-');
    // Both parts must be whole numbers, and only digits and dashes may follow the prefix.
    // "clean-journal-412-3.lock" gives "clean-journal-412-3"; "clean-journal-412" has no dash and
    // gives none; "clean-journal-1-2-3" fails on "2-3".
    if (dash == std::string_view::npos || !numberOf<uint64_t>(numbers.substr(0, dash)) ||
        !numberOf<uint64_t>(numbers.substr(dash + 1)) ||
        numbers.find_first_not_of("0123456789-") != std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(name);
}

// Compares device and inode, so a folder replaced at the same path compares unequal.
bool sameFolder(int a, int b) {
    struct stat first {};
    struct stat second {};
    return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// Compares the entry now at `name`, without following a link, with the open file. A lock file
// unlinked and made anew after this one was opened therefore does not match.
bool sameFile(int folder, const std::string& name, int fd) {
    struct stat there {};
    struct stat held {};
    return ::fstatat(folder, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstat(fd, &held) == 0 && there.st_dev == held.st_dev && there.st_ino == held.st_ino;
}

// Writes `text` to "<name>.new", syncs it, renames it to `name` and syncs the
// folder. None when all of it is done; else why, and `name` is as it was.
std::optional<std::string> writeWhole(int folder, const std::string& name,
                                      const std::string& text) {
    // Writing beside the record and renaming means that a reader finds either the old whole record
    // or the new whole one.
    const std::string temporary = name + ".new";
    // A file a killed run left there, or anything planted: never written through.
    ::unlinkat(folder, temporary.c_str(), 0);
    // With O_EXCL and O_NOFOLLOW, the open fails rather than writing through anything that
    // appeared at the name after the unlink.
    const int fd = ::openat(folder, temporary.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return std::string(std::strerror(errno));
    bool done = logfolder::writeAll(fd, text) && ::fsync(fd) == 0;
    // errno is kept before `close`, which can change it.
    int error = errno;
    done = ::close(fd) == 0 && done;
    if (done && ::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
        done = false;
        error = errno;
    }
    if (!done) {
        ::unlinkat(folder, temporary.c_str(), 0);
        return std::string(std::strerror(error));
    }
    // Syncing the folder makes the rename itself durable.
    if (::fsync(folder) != 0) return std::string(std::strerror(errno));
    return std::nullopt;
}

// The whole text of an open record, or none with why in `problem`.
std::optional<std::string> readOpen(int fd, std::string& problem) {
    // The size is checked from `fstat` here and again while reading, since the file can grow
    // between the two.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        problem = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        problem = "it is not a regular file";
    } else if (st.st_uid != ::geteuid()) {
        problem = "it belongs to another user";
    } else if (static_cast<std::size_t>(st.st_size) > kMaxRecordBytes) {
        problem = "it is too large to be a record";
    }
    if (!problem.empty()) return std::nullopt;
    std::string text;
    char buffer[65536];
    // Reads until end of file, retrying a read broken by a signal.
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || text.size() + static_cast<std::size_t>(n) > kMaxRecordBytes) {
            problem = n < 0 ? std::strerror(errno) : "it is too large to be a record";
            return std::nullopt;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// The whole text of the record `name`: none when there is none; a problem
// when it cannot be read or is no file of ours.
std::optional<std::string> readRecord(int folder, const std::string& name, std::string& problem) {
    // O_NONBLOCK keeps an open of a FIFO at this name from waiting for a writer; `readOpen` then
    // refuses it as not a regular file.
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) problem = std::strerror(errno);
        return std::nullopt;
    }
    std::optional<std::string> text;
    // Running out of memory on a large record becomes a problem message instead of an exception.
    try {
        text = readOpen(fd, problem);
    } catch (const std::bad_alloc&) {
        problem = std::strerror(ENOMEM);
    }
    ::close(fd);
    return text;
}

// The session's runtime folder's own folder for the app, made when missing
// and `create`: a real folder of this user's, never reached through a link.
int openRuntime(const std::string& runtime, bool create, std::string& problem) {
    // A relative runtime path is refused here.
    if (!runtime.starts_with('/')) {
        problem = "there is no runtime folder";
        return -1;
    }
    const int base = ::open(runtime.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    if (base < 0 || ::fstat(base, &st) != 0 || st.st_uid != ::geteuid()) {
        problem = base < 0 ? std::strerror(errno) : "the runtime folder belongs to another user";
        if (base >= 0) ::close(base);
        return -1;
    }
    // The result is not checked: a folder that already exists is expected, and a real failure
    // shows in the `openat` after it.
    if (create) ::mkdirat(base, "virirado", 0700);
    // With O_NOFOLLOW, a link at this name fails to open instead of being followed.
    const int fd = ::openat(base, "virirado", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) problem = std::strerror(errno);
    ::close(base);
    if (fd >= 0 && (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid())) {
        problem = std::string(kShown[1]) + " belongs to another user";
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

CleanJournal::CleanJournal(std::string home, std::string runtime)
    : m_home(std::move(home)), m_runtime(std::move(runtime)) {}

// For each place this run claimed, deletes the temporary file and the lock and closes both
// descriptors. The record itself is deleted unless it is the one holding this run's pending rows.
CleanJournal::~CleanJournal() {
    for (Place place : {logFolder, runtimeFolder}) {
        Claim& claim = m_claims[place];
        if (claim.lock < 0) continue;
        // Rows whose lines are not on disk stay for the next start.
        if (m_where != place || m_rows.empty()) ::unlinkat(claim.folder, claim.name.c_str(), 0);
        ::unlinkat(claim.folder, (claim.name + ".new").c_str(), 0);
        ::unlinkat(claim.folder, (claim.name + ".lock").c_str(), 0);
        ::close(claim.lock);
        ::close(claim.folder);
    }
}

// For the log folder without `create`, returns -1 with no problem when its path is unknown or
// absent, so `settleIn` skips it quietly.
int CleanJournal::openPlace(Place place, bool create, std::string& problem) const {
    if (place == runtimeFolder) return openRuntime(m_runtime, create, problem);
    const std::optional<std::string> path = logfolder::path(m_home);
    struct stat st {};
    // Nothing to find there, and nothing to make before a line is written.
    if (!create && (!path || ::lstat(path->c_str(), &st) != 0)) return -1;
    const logfolder::Opened opened = logfolder::open(m_home);
    problem = opened.problem;
    return opened.fd;
}

// Tries the names pid-1 to pid-1000 until a lock file can be made fresh and locked; with pid 412
// the first is "clean-journal-412-1.lock". The claim keeps its own copy of the folder's
// descriptor, so later writes and deletes reach the same folder.
bool CleanJournal::claim(Place place, int folder, std::string& problem) {
    Claim& claim = m_claims[place];
    if (claim.lock >= 0) return true;
    const std::string run = std::string(kPrefix) + std::to_string(::getpid()) + "-";
    for (int n = 1; n <= 1000; ++n) {
        std::string name = run + std::to_string(n);
        const std::string lock = name + ".lock";
        const int fd =
            ::openat(folder, lock.c_str(),
                     O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        // A lock that already exists belongs to another holder or to an earlier run not yet
        // settled; the next number is tried.
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
            problem = std::strerror(errno);
            return false;
        }
        // Another start settling old records may have taken it first.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !sameFile(folder, lock, fd)) {
            ::close(fd);
            continue;
        }
        // The caller closes `folder`, so the claim holds a duplicate of it.
        const int held = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
        if (held < 0) {
            problem = std::strerror(errno);
            ::unlinkat(folder, lock.c_str(), 0);
            ::close(fd);
            return false;
        }
        claim = {held, fd, std::move(name)};
        return true;
    }
    problem = "no name is left for a record";
    return false;
}

// An unchanged row set costs no write, and an empty one removes the record wherever it was.
// Otherwise each place is tried in turn and the first that takes the whole text wins; when both
// fail, the first non-empty problem is returned.
std::optional<std::string> CleanJournal::keep(Rows rows) {
    if (rows == m_rows) return std::nullopt;
    if (rows.empty()) {
        if (m_where) removeFrom(*m_where);
        m_where.reset();
        m_rows.clear();
        return std::nullopt;
    }
    std::string text;
    try {
        // Formatting a very large row set can run out of memory; that is returned as ENOMEM's
        // message.
        text = format(m_home, rows);
    } catch (const std::bad_alloc&) {
        return std::string(std::strerror(ENOMEM));
    }
    std::string first;
    for (Place place : {logFolder, runtimeFolder}) {
        std::string problem;
        const int folder = openPlace(place, true, problem);
        bool written = false;
        if (folder >= 0 && claim(place, folder, problem)) {
            // Another folder now stands at its path: this run's record is
            // not written where no later start would find it.
            const auto failed = sameFolder(folder, m_claims[place].folder)
                                    ? writeWhole(folder, m_claims[place].name, text)
                                    : std::optional<std::string>("the folder was replaced");
            written = !failed;
            if (failed) problem = *failed;
        }
        if (folder >= 0) ::close(folder);
        if (written) {
            // An earlier state of the record elsewhere would be logged again.
            if (m_where && *m_where != place) removeFrom(*m_where);
            m_where = place;
            m_rows = std::move(rows);
            return std::nullopt;
        }
        if (first.empty()) first = problem;
    }
    return first;
}

// Deletes the record and syncs the folder, so the deletion is durable. The lock stays, so the name
// remains this run's.
void CleanJournal::removeFrom(Place place) {
    const Claim& claim = m_claims[place];
    ::unlinkat(claim.folder, claim.name.c_str(), 0);
    ::fsync(claim.folder);
}

// Visits the log folder, then the runtime folder.
CleanJournal::Settled CleanJournal::settle(std::time_t now) {
    Settled settled;
    for (Place place : {logFolder, runtimeFolder})
        settleIn(place, now, settled);
    return settled;
}

void CleanJournal::settleIn(Place place, std::time_t now, Settled& settled) {
    std::string ignored;
    const int folder = openPlace(place, false, ignored);
    if (folder < 0) return;
    std::set<std::string> names;
    // `closedir` closes the descriptor that `fdopendir` took, so the listing uses a duplicate and
    // `folder` stays open for `settleOne`.
    const int listed = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr) {
        while (const dirent* entry = ::readdir(dir)) {
            if (auto name = recordNameOf(entry->d_name)) names.insert(std::move(*name));
        }
        ::closedir(dir);
    } else if (listed >= 0) {
        ::close(listed);
    }
    // A record, its lock and its temporary file all map to one name in the set, so each record is
    // settled once, in sorted order.
    for (const std::string& name : names)
        settleOne(folder, std::string(kShown[place]) + "/", name, now, settled);
    ::fsync(folder);
    ::close(folder);
}

void CleanJournal::settleOne(int folder, const std::string& shown, const std::string& name,
                             std::time_t now, Settled& settled) {
    // Without O_EXCL: a lock that a dead run left behind is reused, and a missing one is made.
    const std::string lock = name + ".lock";
    const int fd = ::openat(folder, lock.c_str(),
                            O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return;
    // Held: its run still lives, and its rows are its own.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !sameFile(folder, lock, fd)) {
        ::close(fd);
        return;
    }
    std::string problem;
    // A missing record gives neither text nor problem. `done` then stays true, and only a leftover
    // temporary file and the lock are deleted.
    const std::optional<std::string> text = readRecord(folder, name, problem);
    std::optional<Parsed> parsed;
    if (text) parsed = parse(*text, &problem);
    bool done = problem.empty();
    if (parsed && parsed->home != m_home) {
        // Another home's, in the runtime folder: its own start settles it.
        ::close(fd);
        return;
    }
    if (parsed && !parsed->rows.empty()) {
        // Rows found here belong to a run that ended before logging them. They are logged now and
        // counted, or the record stays for the next start when logging fails.
        if (auto left = DeleteLog::unanswered(parsed->rows, kSentence, m_home, now)) {
            settled.problems.push_back(std::to_string(parsed->rows.size()) + " items of " + shown +
                                       name + " could not be logged (" + left->problem +
                                       "); they wait for the next start");
            done = false;
        } else {
            settled.rows += parsed->rows.size();
        }
    }
    // A record that cannot be read or parsed is renamed with ".unreadable". `recordNameOf` rejects
    // that name, so later starts do not retry it, and its lock goes only when the rename worked.
    if (!problem.empty()) {
        const std::string aside = name + ".unreadable";
        const bool setAside = ::renameat(folder, name.c_str(), folder, aside.c_str()) == 0;
        settled.problems.push_back(shown + name + " could not be read (" + problem + ")" +
                                   (setAside ? "; it is kept as " + aside : ""));
        done = setAside;
    }
    // Deleted while the lock is still held, so no other start settles the same record meanwhile.
    if (done) {
        ::unlinkat(folder, name.c_str(), 0);
        ::unlinkat(folder, (name + ".new").c_str(), 0);
        ::unlinkat(folder, lock.c_str(), 0);
    }
    ::close(fd);
}

// With home "/h" and one row, the text is the header line, then "home\t/h", then
// "row\t42\tid\tlabel\t=/h/x\tkind\tsafe\tcmd\t", then "end\t1", each line ending in a newline.
std::string CleanJournal::format(const std::string& home, const Rows& rows) {
    std::string text = std::string(kHeader) + "\nhome\t" + escaped(home) + "\n";
    for (const auto& [key, row] : rows) {
        text += "row\t" + std::to_string(row.realisticSize) + '\t' + escaped(row.id) + '\t' +
                escaped(row.label) + '\t' + (row.path ? "=" + escaped(*row.path) : "-") + '\t' +
                escaped(row.kind) + '\t' + escaped(row.safety) + '\t' + escaped(row.action) +
                "\t\n";
    }
    return text + "end\t" + std::to_string(rows.size()) + "\n";
}

std::optional<CleanJournal::Parsed> CleanJournal::parse(std::string_view text,
                                                        std::string* problem) {
    const auto fail = [problem](std::string why) -> std::optional<Parsed> {
        if (problem != nullptr) *problem = std::move(why);
        return std::nullopt;
    };
    if (!text.starts_with(std::string(kHeader) + "\n")) return fail("it is not a record");
    Parsed parsed;
    std::size_t at = kHeader.size() + 1;
    for (std::size_t line = 2;; ++line) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) return fail("it ends early");
        const std::vector<std::string_view> f = fieldsOf(text.substr(at, end - at));
        at = end + 1;
        if (line == 2) {
            auto home = f.size() == 2 && f[0] == "home" ? unescaped(f[1]) : std::nullopt;
            if (!home) return fail("line 2 is damaged");
            parsed.home = std::move(*home);
        } else if (f.size() == 2 && f[0] == "end") {
            if (numberOf<std::size_t>(f[1]) != parsed.rows.size() || at != text.size())
                return fail("it ends early");
            return parsed;
        } else if (auto row = rowOf(f)) {
            parsed.rows.push_back(std::move(*row));
        } else {
            return fail("line " + std::to_string(line) + " is damaged");
        }
    }
}

}  // namespace virirado
