// Folders deeper than one system call can name (PATH_MAX, 4,096 bytes), made,
// reached and removed by handles, one name at a time.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace virirado::testing {

inline const std::string kDeepName(200, 'd');

// A chain of folders below `base` whose path is exactly `bytes` long: names
// of 200 bytes, the last one shorter to make up the length.
inline std::string deepPath(const std::string& base, std::size_t bytes) {
    std::string path = base;
    while (bytes - path.size() > 256)
        path += "/" + kDeepName;
    return path + "/" + std::string(bytes - path.size() - 1, 'e');
}

// The names of `path` below `base`.
inline std::vector<std::string> namesBelow(const std::string& base, const std::string& path) {
    std::vector<std::string> names;
    std::size_t i = base.size() + 1;
    while (i < path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        names.push_back(path.substr(i, j - i));
        i = j + 1;
    }
    return names;
}

// Makes the folders of `path` below the folder `base`, which exists.
inline void makeDeep(const std::string& base, const std::string& path) {
    int at = ::open(base.c_str(), O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(at, 0) << base;
    for (const std::string& name : namesBelow(base, path)) {
        ::mkdirat(at, name.c_str(), 0755);
        const int next = ::openat(at, name.c_str(), O_DIRECTORY | O_CLOEXEC);
        ::close(at);
        at = next;
        ASSERT_GE(at, 0) << name;
    }
    ::close(at);
}

// A path under the limit that reaches the folder `path` below `base`, through
// links of its own made on the way (each target a part of the chain).
inline std::string shortcut(const std::string& base, const std::string& path) {
    std::string reach = base;
    int at = ::open(base.c_str(), O_DIRECTORY | O_CLOEXEC);
    std::string part;
    const std::vector<std::string> names = namesBelow(base, path);
    for (std::size_t i = 0; i < names.size(); ++i) {
        part += (part.empty() ? "" : "/") + names[i];
        if (part.size() < 3000 && i + 1 < names.size()) continue;
        const std::string link = "s" + std::to_string(i);
        ::symlinkat(part.c_str(), at, link.c_str());
        const int next = ::openat(at, part.c_str(), O_DIRECTORY | O_CLOEXEC);
        ::close(at);
        at = next;
        reach += "/" + link;
        part.clear();
    }
    ::close(at);
    return reach;
}

// Removes `name` in the folder `at` with everything below it.
inline void removeAt(int at, const std::string& name) {
    const int fd = ::openat(at, name.c_str(), O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        ::unlinkat(at, name.c_str(), 0);
        return;
    }
    DIR* folder = ::fdopendir(fd);
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(folder)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    for (const std::string& n : names)
        removeAt(::dirfd(folder), n);
    ::closedir(folder);
    ::unlinkat(at, name.c_str(), AT_REMOVEDIR);
}

// Removes the folder `path` (itself short) and everything below it, however deep.
inline void removeDeep(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const int at =
        ::open(slash == 0 ? "/" : path.substr(0, slash).c_str(), O_DIRECTORY | O_CLOEXEC);
    if (at < 0) return;
    removeAt(at, path.substr(slash + 1));
    ::close(at);
}

}  // namespace virirado::testing
