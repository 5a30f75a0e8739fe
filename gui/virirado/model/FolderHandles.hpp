// Places on disk looked at by directory handles (`openat` and its kin), so
// that no path is too long to judge: a path longer than the system's limit for
// one call is opened a part at a time, each part from the folder the last one
// reached, as the kernel would have walked the whole. Links inside a path are
// followed as the kernel follows them; the last name never is.
//
// Only reads the file system, so it runs off the main thread.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <unordered_map>

namespace virirado::folderhandles {

// What lies at a place, without following a last link.
struct Looked {
    dev_t device = 0;
    ino_t inode = 0;
    bool folder = false;
    bool link = false;
};

// A look at a place: what lies there, or the error number that stopped it.
struct Look {
    std::optional<Looked> looked;
    int error = 0;
};

// The place at the absolute path `path`, of any length.
Look lookAt(const std::string& path);

// Folders resolved to the paths where they really lie, each once: many
// lookups in a row share the folders above them.
class Resolver {
public:
    Resolver() = default;
    // Over the folders `shared` resolved, which it only reads: threads that
    // each have their own may share one that no thread changes any more.
    explicit Resolver(const Resolver* shared) : m_shared(shared) {}

    // The folder's path with every link in it resolved, "." and ".." taken
    // as the kernel takes them; the error number when a part of it is missing,
    // not a folder, cannot be looked at, or links loop. `path` is absolute.
    struct Resolved {
        std::optional<std::string> path;
        int error = 0;
    };
    const Resolved& folder(const std::string& path);

    // Where the item at the absolute, normal `path` really lies: its folder
    // resolved and its own name kept, so a link stays the link.
    Resolved location(const std::string& path);

    // Takes `real` for the folder `path` without a look: a folder's real
    // location, looked at already and no link, is where it resolves to.
    // False when the folder was known already.
    bool learn(const std::string& path, const std::string& real) {
        return m_known.try_emplace(path, Resolved{real, 0}).second;
    }

    // Folders resolved so far, those learnt included (not the shared ones).
    std::size_t size() const { return m_known.size(); }

private:
    // The folder `path` resolved already, here or in the shared ones.
    const Resolved* known(const std::string& path) const;

    std::unordered_map<std::string, Resolved> m_known;
    const Resolver* m_shared = nullptr;
};

}  // namespace virirado::folderhandles
