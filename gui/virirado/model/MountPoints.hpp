// This process's mount table (/proc/self/mountinfo): which file system shows
// which of its folders where. A folder mounted inside a row's folder is a second
// way into the folder it shows: an engine that crosses mount points reaches
// that folder's contents through the row, even when the folder's own path now
// shows something else (another file system mounted over it).
//
// The table is read as untrusted text, and whole or not at all: a table that
// cannot be read, is cut, or holds a line that is not well formed describes no
// mount, and says so, so that the check can fail closed. It reads a file of the
// system, so it is read off the main thread.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace virirado::mountpoints {

struct Mount {
    int id = 0;
    int parent = 0;
    // The file system, as the table writes it (major:minor).
    dev_t device = 0;
    // The place inside its file system that the mount shows ("/" for all of it).
    std::string root;
    // Where it shows it: an absolute path, escapes decoded.
    std::string point;
};

struct Table {
    // Sorted by point; mounts stacked at one point keep the table's order.
    std::vector<Mount> mounts;
    // The places in `mounts` of each file system's mounts, in that order.
    std::unordered_map<dev_t, std::vector<std::size_t>> byDevice;
    // Why no mount is known, when the table could not be used.
    std::optional<std::string> problem;
};

// The text of a mount table; none when it cannot be read to its end.
using Reader = std::function<std::optional<std::string>()>;

// This process's table, /proc/self/mountinfo, up to 64 MiB.
std::optional<std::string> readOwnTable();

// Why a check fails closed when the table cannot be used.
inline constexpr std::string_view kUnreadable = "the mount table could not be read";

// The mounts a mountinfo text describes. Every line must be well formed (the
// fields up to the "-" and the three after it; escapes of three octal digits,
// never a NUL; an absolute point), the text must end with a line feed, hold a
// mount at "/", no id twice, and no mount whose parent is missing unless it is
// at "/" (the mount that holds the process's root): anything else is a table
// cut short or not the kernel's, and describes none.
Table parse(std::string_view text);
// `parse` of what `reader` gives; unreadable when it gives nothing.
Table read(const Reader& reader);

// The mounts whose point is `real` or lies inside it (`real` is a path with
// every link resolved).
std::vector<const Mount*> atOrInside(const Table& table, const std::string& real);
// The mounts whose point lies above `real`, stacked ones and those a later
// mount hides included, each with the place inside its file system that
// `real` is there.
std::vector<std::pair<const Mount*, std::string>> above(const Table& table,
                                                        const std::string& real);

// A place where the folder `mount` shows can be reached by its path as well:
// through another mount of the same file system whose root holds it (`whole`:
// the folder itself is at `path`), or one whose root lies inside it (a part of
// the folder is at `path`, with everything below).
struct Shown {
    std::string path;
    bool whole = false;
    bool operator==(const Shown&) const = default;
};
std::vector<Shown> shownElsewhere(const Table& table, const Mount& mount);
// The same for the place `root` of the file system `device`, through every
// mount of it.
std::vector<Shown> shownAt(const Table& table, dev_t device, const std::string& root,
                           std::optional<int> except = std::nullopt);

}  // namespace virirado::mountpoints
