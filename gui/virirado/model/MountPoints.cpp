/*
 * Reads the process's mount table in the kernel's mountinfo format and answers questions about it.
 * readOwnTable fetches the text, and parse turns it into a Table; any malformed line, a table cut
 * short or a NUL instead gives a table that carries only the problem. read joins the two through a
 * Reader. parse sorts the mounts by mount point and indexes them by device, and the queries rely
 * on both: atOrInside and above search by point with lower_bound, and shownAt walks one device's
 * mounts to find where else a part of its filesystem appears.
 */
#include "MountPoints.hpp"

#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <unordered_set>

namespace virirado::mountpoints {

namespace {

// A table larger than this is not read: the kernel's own for a thousand
// mounts is about 150 KB.
constexpr std::size_t kMaxTableBytes = 64u << 20;

bool isOctal(char c) {
    return c >= '0' && c <= '7';
}

// A field with its "\ooo" escapes decoded; none when an escape is malformed
// or stands for a NUL.
std::optional<std::string> decoded(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            out.push_back(field[i]);
            continue;
        }
        // An escape needs three octal digits after the backslash: "\040" gives 32, so
        // "/mnt/my\040disk" reads as "/mnt/my disk". Three octal digits reach 511, which is why
        // the value is also checked against 0xFF.
        if (field.size() - i < 4 || !isOctal(field[i + 1]) || !isOctal(field[i + 2]) ||
            !isOctal(field[i + 3]))
            return std::nullopt;
        const int value =
            (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
        if (value == 0 || value > 0xFF) return std::nullopt;
        out.push_back(static_cast<char>(value));
        i += 3;
    }
    return out;
}

template <typename T>
bool number(std::string_view text, T& value) {
    if (text.empty()) return false;
    // from_chars must consume the whole field, so "12x" fails, and so does a sign on an unsigned
    // field.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// The fields of a line split at single spaces; none when one is empty.
std::optional<std::vector<std::string_view>> fieldsOf(std::string_view line) {
    std::vector<std::string_view> fields;
    while (true) {
        const std::size_t space = line.find(' ');
        const std::string_view field = line.substr(0, space);
        // Two spaces in a row, a leading or trailing space, or an empty line give an empty field
        // and void the line.
        if (field.empty()) return std::nullopt;
        fields.push_back(field);
        if (space == std::string_view::npos) return fields;
        line.remove_prefix(space + 1);
    }
}

// "ID PARENT MAJOR:MINOR ROOT POINT OPTIONS [OPTIONAL...] - TYPE SOURCE SUPER".
std::optional<Mount> mountOf(std::string_view line) {
    const auto fields = fieldsOf(line);
    // Six fields come before the optional ones, so the "-" is searched for from the seventh. At
    // least three fields must follow it, which makes ten the shortest line.
    if (!fields || fields->size() < 10) return std::nullopt;
    const auto dash = std::find(fields->begin() + 6, fields->end(), "-");
    if (dash == fields->end() || fields->end() - dash < 4) return std::nullopt;
    Mount m;
    const std::string_view device = (*fields)[2];
    const std::size_t colon = device.find(':');
    unsigned major = 0, minor = 0;
    if (!number((*fields)[0], m.id) || !number((*fields)[1], m.parent) ||
        colon == std::string_view::npos || !number(device.substr(0, colon), major) ||
        !number(device.substr(colon + 1), minor))
        return std::nullopt;
    m.device = makedev(major, minor);
    auto root = decoded((*fields)[3]);
    auto point = decoded((*fields)[4]);
    // Only id, parent, device, root and point are kept; the fields after the "-" are checked only
    // for their count. A decoded field is never empty, because each escape yields one byte, so
    // front() always has a character to read.
    if (!root || !point || point->front() != '/') return std::nullopt;
    m.root = std::move(*root);
    m.point = std::move(*point);
    return m;
}

Table unusable() {
    Table table;
    table.problem = std::string(kUnreadable);
    return table;
}

// Every mount's parent is in the table, but for the mounts at "/": those hold
// the process's root, whose parents lie outside it. A table cut between lines
// loses a parent or the root.
bool whole(const std::vector<Mount>& mounts) {
    std::unordered_set<int> ids;
    bool root = false;
    for (const Mount& m : mounts) {
        // A repeated id makes the table unusable.
        if (!ids.insert(m.id).second) return false;
        root = root || m.point == "/";
    }
    return root && std::all_of(mounts.begin(), mounts.end(), [&](const Mount& m) {
               return m.point == "/" || ids.contains(m.parent);
           });
}

// `p` is `t` or lies below it, by whole components.
bool within(std::string_view p, std::string_view t) {
    if (p == t) return true;
    // Every absolute path lies under "/". Otherwise the next character must be a slash, so "/ab"
    // is not within "/a".
    if (t == "/") return p.starts_with('/');
    return p.size() > t.size() && p.starts_with(t) && p[t.size()] == '/';
}

// `prefix` with what `path` holds below `top` appended.
std::string rebased(const std::string& prefix, const std::string& path, const std::string& top) {
    // Prefix "/data", path "/mnt/x/y" and top "/mnt/x" give "/data/y". A top of "/" keeps the
    // whole path as the rest, and a prefix of "/" is not doubled.
    const std::string rest = top == "/" ? path : path.substr(top.size());
    if (rest.empty() || rest == "/") return prefix;
    return prefix == "/" ? rest : prefix + rest;
}

}  // namespace

std::optional<std::string> readOwnTable() {
    const int fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    // The file tells no size: it is read to its end.
    std::string text;
    char buffer[16384];
    ssize_t n;
    // EINTR is retried. Any other error, or passing kMaxTableBytes, leaves the loop with n not
    // zero, and the check below then returns none rather than part of a table.
    while ((n = ::read(fd, buffer, sizeof buffer)) != 0) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || text.size() + static_cast<std::size_t>(n) > kMaxTableBytes) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (n != 0) return std::nullopt;
    return text;
}

Table parse(std::string_view text) {
    // Text that does not end in a line feed may have been cut mid-line.
    if (text.empty() || text.back() != '\n' || text.find('\0') != std::string_view::npos)
        return unusable();
    text.remove_suffix(1);
    Table table;
    while (true) {
        const std::size_t end = text.find('\n');
        auto mount = mountOf(text.substr(0, end));
        // One bad line spoils the whole table, and so does an empty line, which fieldsOf refuses.
        if (!mount) return unusable();
        table.mounts.push_back(std::move(*mount));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    if (!whole(table.mounts)) return unusable();
    // Sorting by point lets the queries search with lower_bound, and the stable sort keeps the
    // table's own order among mounts on the same point.
    std::stable_sort(table.mounts.begin(), table.mounts.end(),
                     [](const Mount& a, const Mount& b) { return a.point < b.point; });
    for (std::size_t i = 0; i < table.mounts.size(); ++i)
        table.byDevice[table.mounts[i].device].push_back(i);
    return table;
}

Table read(const Reader& reader) {
    // A reader that is empty counts the same as one that returns nothing: the table is unusable.
    const std::optional<std::string> text = reader ? reader() : std::nullopt;
    if (!text) return unusable();
    return parse(*text);
}

std::vector<const Mount*> atOrInside(const Table& table, const std::string& real) {
    const auto byPoint = [](const Mount& m, const std::string& p) { return m.point < p; };
    std::vector<const Mount*> found;
    auto it = std::lower_bound(table.mounts.begin(), table.mounts.end(), real, byPoint);
    for (; it != table.mounts.end() && it->point == real; ++it)
        found.push_back(&*it);
    // Every absolute point lies below "/", so all the remaining mounts are taken.
    if (real == "/") {
        for (; it != table.mounts.end(); ++it)
            found.push_back(&*it);
        return found;
    }
    // Everything that continues `real` with "/" sorts together, before the
    // first that continues it with "0".
    const std::string below = real + "/";
    std::string past = below;
    // For "/home" the range runs from "/home/" up to "/home0": "/home/a" falls inside, while
    // "/home-x" (which sorts before "/home/") and "/home0" fall outside.
    past.back() = '0';
    for (it = std::lower_bound(it, table.mounts.end(), below, byPoint);
         it != table.mounts.end() && it->point < past; ++it)
        found.push_back(&*it);
    return found;
}

std::vector<std::pair<const Mount*, std::string>> above(const Table& table,
                                                        const std::string& real) {
    const auto byPoint = [](const Mount& m, const std::string& p) { return m.point < p; };
    std::vector<std::pair<const Mount*, std::string>> found;
    std::string folder = real;
    // Walks the folders above real, nearest first: "/a/b/c" visits "/a/b", then "/a", then "/",
    // and real itself is never visited. A path with no slash ends the walk at once.
    while (folder != "/") {
        const std::size_t slash = folder.rfind('/');
        if (slash == std::string::npos) break;
        folder.resize(slash == 0 ? 1 : slash);
        for (auto it = std::lower_bound(table.mounts.begin(), table.mounts.end(), folder, byPoint);
             it != table.mounts.end() && it->point == folder; ++it)
            found.emplace_back(&*it, rebased(it->root, real, folder));
    }
    return found;
}

std::vector<Shown> shownAt(const Table& table, dev_t device, const std::string& root,
                           std::optional<int> except) {
    std::vector<Shown> shown;
    const auto mounts = table.byDevice.find(device);
    if (mounts == table.byDevice.end()) return shown;
    for (const std::size_t i : mounts->second) {
        const Mount& other = table.mounts[i];
        // except is compared as an optional, so when it holds no id every mount of the device is
        // considered.
        if (other.id == except) continue;
        // When root lies inside what the other mount shows, it appears there at the rebased point,
        // marked true: root "/x/y" with another mount of root "/x" on "/mnt" gives "/mnt/y". When
        // the other mount shows only a part below root, its own point is listed, marked false.
        if (within(root, other.root)) {
            shown.push_back({rebased(other.point, root, other.root), true});
        } else if (within(other.root, root)) {
            shown.push_back({other.point, false});
        }
    }
    return shown;
}

std::vector<Shown> shownElsewhere(const Table& table, const Mount& mount) {
    // Leaves the mount itself out by passing its id as except.
    return shownAt(table, mount.device, mount.root, mount.id);
}

}  // namespace virirado::mountpoints
