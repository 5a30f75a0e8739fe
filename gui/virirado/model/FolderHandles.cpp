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

Look looked(int rc, const struct stat& st) {
    if (rc != 0) return {std::nullopt, errno};
    return {Looked{st.st_dev, st.st_ino, S_ISDIR(st.st_mode), S_ISLNK(st.st_mode)}, 0};
}

std::optional<std::string> linkAt(int folder, const std::string& name, int& error) {
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlinkat(folder, name.c_str(), target.data(), target.size());
    if (n < 0) error = errno;
    if (n < 0) return std::nullopt;
    // A target as long as the buffer may have been cut.
    if (n == 0 || static_cast<std::size_t>(n) >= target.size()) {
        error = n == 0 ? ENOENT : ENAMETOOLONG;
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

// One walk down from a resolved folder: the handle of the folder reached and
// its path, or the error number that stopped it.
struct Walk {
    Handle at;
    std::string built;
    int error = 0;
    int links = 0;

    bool failed(int number) {
        error = number;
        return false;
    }
    bool up() {
        at = Handle(::openat(at.get(), "..", kFolderFlags));
        built = above(built);
        return at || failed(errno);
    }
    // Into the folder `name`, or in front of `steps` the names its link holds.
    bool into(const Step& step, std::deque<Step>& steps) {
        struct stat st {};
        if (::fstatat(at.get(), step.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return failed(errno);
        if (S_ISLNK(st.st_mode)) {
            if (++links > kMaxLinks) return failed(ELOOP);
            int why = 0;
            const auto target = linkAt(at.get(), step.name, why);
            if (!target) return failed(why);
            if (target->front() == '/') {
                at = Handle(::open("/", kFolderFlags));
                built.assign(1, '/');  // (a literal trips a false -Wrestrict in GCC 12)
                if (!at) return failed(errno);
            }
            // The link's own prefix ends where its target does.
            steps.push_front({"", step.ends});
            pushNames(steps, *target, 0, false);
            return true;
        }
        if (!S_ISDIR(st.st_mode)) return failed(ENOTDIR);
        at = Handle(::openat(at.get(), step.name.c_str(), kFolderFlags | O_NOFOLLOW));
        if (!at) return failed(errno);
        built = joined(built, step.name);
        // Its own prefix is resolved once its name is.
        steps.push_front({"", step.ends});
        return true;
    }
};

}  // namespace

Look lookAt(const std::string& path) {
    struct stat st {};
    if (path.size() <= kMaxCall) return looked(::lstat(path.c_str(), &st), st);
    int error = 0;
    const Handle folder = openFolder(above(path), error);
    if (!folder) return {std::nullopt, error};
    const std::string name = path.substr(path.rfind('/') + 1);
    return looked(::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW), st);
}

const Resolver::Resolved& Resolver::folder(const std::string& path) {
    if (const auto known = m_known.find(path); known != m_known.end()) return known->second;
    if (path.empty() || path.front() != '/') return m_known[path] = {std::nullopt, ENOENT};
    if (path == "/") return m_known[path] = {path, 0};
    // From the nearest folder above that is known, one name at a time.
    std::string base = above(path);
    while (base != "/" && !m_known.contains(base))
        base = above(base);
    const Resolved& from = folder(base);
    if (!from.path) return m_known[path] = from;
    Walk walk;
    walk.built = *from.path;
    walk.at = openFolder(walk.built, walk.error);
    std::deque<Step> steps;
    pushNames(steps, path, base.size(), true);
    bool going = static_cast<bool>(walk.at);
    while (going && !steps.empty()) {
        const Step step = std::move(steps.front());
        steps.pop_front();
        if (step.name.empty()) {
            if (step.ends != 0)
                m_known.try_emplace(path.substr(0, step.ends), Resolved{walk.built, 0});
        } else if (step.name == "..") {
            going = walk.up();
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
