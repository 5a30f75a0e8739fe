#include "FolderHandles.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>
#include <utility>

namespace virirado::folderhandles {

namespace {

// The longest path one call takes (PATH_MAX counts the closing NUL).
constexpr std::size_t kMaxCall = PATH_MAX - 1;
// As many links as the kernel follows in one path.
constexpr int kMaxLinks = 40;
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

class Handle {
public:
    Handle() = default;
    explicit Handle(int fd) : m_fd(fd) {}
    Handle(Handle&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Handle& operator=(Handle&& other) noexcept {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (m_fd >= 0) ::close(m_fd);
    }
    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// The folder holding an absolute path ("/" for a top-level one and for "/").
std::string above(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

std::string joined(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// The folder at the absolute `path`, opened a part at a time when the whole is
// too long for one call; each part is cut at a separator.
Handle openFolder(const std::string& path, int& error) {
    if (path.size() <= kMaxCall) {
        Handle at(::open(path.c_str(), kFolderFlags));
        if (!at) error = errno;
        return at;
    }
    Handle at(::open("/", kFolderFlags));
    std::size_t start = 1;
    while (at && start < path.size()) {
        std::size_t end = path.size();
        if (end - start > kMaxCall) {
            end = path.rfind('/', start + kMaxCall);
            // One name longer than a whole call: no file system has one.
            if (end == std::string::npos || end <= start) {
                error = ENAMETOOLONG;
                return {};
            }
        }
        at = Handle(::openat(at.get(), path.substr(start, end - start).c_str(), kFolderFlags));
        start = end + 1;
    }
    if (!at) error = errno;
    return at;
}

// The folder by which a call reaches `path`, and the name to give it there:
// the working folder and the path itself when one call takes it, else the
// folder holding it, opened a part at a time, and its own name.
struct Reach {
    Handle folder;
    int fd = AT_FDCWD;
    std::string name;
    int error = 0;
};

Reach reach(const std::string& path) {
    Reach r;
    if (path.size() <= kMaxCall) {
        r.name = path;
        return r;
    }
    r.folder = openFolder(above(path), r.error);
    r.fd = r.folder ? r.folder.get() : -1;
    r.name = path.substr(path.rfind('/') + 1);
    return r;
}

// The target of the link at `path`, or none with the error number.
std::optional<std::string> linkTarget(const std::string& path, int& error) {
    const Reach r = reach(path);
    if (r.fd == -1) {
        error = r.error;
        return std::nullopt;
    }
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlinkat(r.fd, r.name.c_str(), target.data(), target.size());
    // A target as long as the buffer may have been cut.
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) {
        error = n < 0 ? errno : n == 0 ? ENOENT : ENAMETOOLONG;
        return std::nullopt;
    }
    target.resize(static_cast<std::size_t>(n));
    return target;
}

// The names of a path, in order, with the length of the prefix each ends
// when it is one of the path's own (a link's target has none).
struct Step {
    std::string name;
    std::size_t ends = 0;
};

void pushNames(std::deque<Step>& steps, const std::string& path, std::size_t from, bool own) {
    std::deque<Step> names;
    std::size_t i = from;
    while (i < path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        if (j > i) names.push_back({path.substr(i, j - i), own ? j : 0});
        i = j + 1;
    }
    steps.insert(steps.begin(), names.begin(), names.end());
}

// One walk down from a resolved folder, a name at a time: the path of the
// folder reached, every name of it a folder looked at, or the error number
// that stopped it.
struct Walk {
    std::string built;
    int error = 0;
    int links = 0;

    bool failed(int number) {
        error = number;
        return false;
    }
    // Up to the folder ".." reaches: no name of the path is a link, so that
    // is the folder its text holds (at a mount's root too).
    void up() { built = above(built); }
    // Into the folder `name`, or in front of `steps` the names its link holds.
    bool into(const Step& step, std::deque<Step>& steps) {
        const std::string next = joined(built, step.name);
        const Look look = lookAt(next);
        if (!look.looked) return failed(look.error);
        if (look.looked->link) {
            if (++links > kMaxLinks) return failed(ELOOP);
            const auto target = linkTarget(next, error);
            if (!target) return false;
            // (A literal here trips a false -Wrestrict in GCC 12.)
            if (target->front() == '/') built.assign(1, '/');
            // The link's own prefix ends where its target does.
            steps.push_front({"", step.ends});
            pushNames(steps, *target, 0, false);
            return true;
        }
        if (!look.looked->folder) return failed(ENOTDIR);
        built = next;
        // Its own prefix is resolved once its name is.
        steps.push_front({"", step.ends});
        return true;
    }
};

}  // namespace

Look lookAt(const std::string& path) {
    const Reach r = reach(path);
    if (r.fd == -1) return {std::nullopt, r.error};
    struct stat st {};
    if (::fstatat(r.fd, r.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return {std::nullopt, errno};
    return {Looked{st.st_dev, st.st_ino, S_ISDIR(st.st_mode), S_ISLNK(st.st_mode)}, 0};
}

const Resolver::Resolved* Resolver::known(const std::string& path) const {
    if (const auto found = m_known.find(path); found != m_known.end()) return &found->second;
    return m_shared == nullptr ? nullptr : m_shared->known(path);
}

const Resolver::Resolved& Resolver::folder(const std::string& path) {
    if (const Resolved* resolved = known(path)) return *resolved;
    if (path.empty() || path.front() != '/') return m_known[path] = {std::nullopt, ENOENT};
    if (path == "/") return m_known[path] = {path, 0};
    // From the nearest folder above that is known, one name at a time.
    std::string base = above(path);
    while (base != "/" && known(base) == nullptr)
        base = above(base);
    const Resolved& from = folder(base);
    if (!from.path) return m_known[path] = from;
    Walk walk;
    walk.built = *from.path;
    std::deque<Step> steps;
    pushNames(steps, path, base.size(), true);
    bool going = true;
    while (going && !steps.empty()) {
        const Step step = std::move(steps.front());
        steps.pop_front();
        if (step.name.empty()) {
            if (step.ends != 0)
                m_known.try_emplace(path.substr(0, step.ends), Resolved{walk.built, 0});
        } else if (step.name == "..") {
            walk.up();
        } else if (step.name != ".") {
            going = walk.into(step, steps);
        }
    }
    if (!going) return m_known[path] = {std::nullopt, walk.error};
    return m_known.try_emplace(path, Resolved{walk.built, 0}).first->second;
}

Resolver::Resolved Resolver::location(const std::string& path) {
    if (path == "/") return {path, 0};
    const Resolved& parent = folder(above(path));
    if (!parent.path) return parent;
    return {joined(*parent.path, path.substr(path.rfind('/') + 1)), 0};
}

}  // namespace virirado::folderhandles
