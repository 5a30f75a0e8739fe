/*
 * Sets up the process once as the engine's main does. It then runs one engine command in-process,
 * feeding its requests through a stream and capturing its standard output. It also builds a fixed
 * temporary tree for targets to scan, and counts that tree with an independent walk. run_engine
 * turns each kind of exception into the status and message main would give. EngineTree owns the
 * fixture, so the tree exists exactly as long as the object.
 */
#include "engine_command.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <set>
#include <utility>

#include "args.hpp"
#include "captured.hpp"
#include "check.hpp"
#include "commands.hpp"
#include "options.hpp"
#include "scan.hpp"
#include "utf8.hpp"
#include "walk.hpp"

namespace fuzz {

EngineProcess::EngineProcess() {
    // The static local runs thread setup once per process, however many EngineProcess objects are
    // made.
    static const bwcore::scan::ThreadControls threads =
        bwcore::scan::init_threads(virirado_engine::MAX_THREADS);
    bwcore::scan::init_allocator();
    // With SIGPIPE ignored, a write to a closed pipe returns an error instead of killing the
    // target.
    std::signal(SIGPIPE, SIG_IGN);
}

CommandRun run_engine(const std::vector<std::string>& args, std::string_view requests) {
    CommandRun run;
    // No arguments, or any argument that is not valid UTF-8, ends as a usage error with status 2
    // before the engine runs.
    bool valid = !args.empty();
    for (const std::string& a : args)
        valid = valid && bwcore::utf8::valid(a);
    if (!valid) {
        run.status = 2;
        run.usage = true;
        return run;
    }
    // The copy gives fmemopen a buffer that outlives the stream, which is closed only after the
    // command has returned.
    std::string text(requests);
    // Empty requests read from /dev/null, so the command sees end of input at once.
    std::FILE* in =
        text.empty() ? std::fopen("/dev/null", "r") : ::fmemopen(text.data(), text.size(), "r");
    require(in != nullptr, "no stream for the requests");
    // Capture starts only after the stream exists, and text() reads it before `captured` is
    // destroyed at return.
    CapturedStdout captured;
    try {
        std::vector<std::string> rest(args.begin() + 1, args.end());
        run.status = virirado_engine::run_command(args[0], virirado_engine::Args(rest), in);
    } catch (const virirado_engine::UsageError& e) {
        run.status = 2;
        run.usage = true;
        run.message = e.message;
    } catch (const virirado_engine::ExitError& e) {
        run.status = e.status;
        run.message = e.message;
    } catch (const std::exception& e) {
        run.status = 1;
        run.message = e.what();
        run.unexpected = true;
    }
    run.out = captured.text();
    std::fclose(in);
    return run;
}

EngineTree::EngineTree(bool deep) : m_deep(deep) {
    require(m_fx.ok(), "no temporary folder");
    const std::string r = "one/two/three/root";
    const std::string odd =
        "\xc3\xbcn\xc3\xaf c\xc3\xb6"
        "d\xc3\xa9";  // "ünï cödé"
    bool ok = true;
    for (const std::string& d :
         {std::string("one"), std::string("one/two"), std::string("one/two/three"), r, r + "/a",
          r + "/a/b", r + "/a/b/c", r + "/Library", r + "/Library/Caches",
          r + "/Library/Caches/app", r + "/Downloads", r + "/proj", r + "/proj/target",
          r + "/empty-dir", r + "/" + odd, std::string("one/two/three/outside"),
          std::string("one/two/three/outside/Caches"), std::string("cache")})
        ok = ok && m_fx.make_dir(d);
    // The 200000-byte file under "outside" is reachable from the root only through Library/linked,
    // so a scan that follows links would count it.
    ok = ok && m_fx.write_file(r + "/a/b/c/f", 3000) &&
         m_fx.write_file(r + "/a/big.mp4", 1100000) &&
         m_fx.write_file(r + "/Library/Caches/app/data", 5000) &&
         m_fx.write_file(r + "/Downloads/setup.dmg", 4000) &&
         m_fx.write_file(r + "/proj/Cargo.toml", 100) &&
         m_fx.write_file(r + "/proj/target/out.rlib", 5000) &&
         m_fx.write_file(r + "/hard1", 6000) && m_fx.hard_link(r + "/hard1", r + "/a/hard2") &&
         m_fx.write_file(r + "/" + odd + "/file", 10) &&
         m_fx.write_file("one/two/three/outside/Caches/huge", 200000) &&
         m_fx.symlink("a", r + "/lnk") &&
         m_fx.symlink(m_fx.path("one/two/three/outside"), r + "/Library/linked");
    if (deep) ok = ok && m_fx.make_dir(r + "/deep") && m_fx.chain(r + "/deep", 2100, 1, 1);
    require(ok, "the engine's tree could not be built");
    m_root = m_fx.path(r);
}

EngineTree::~EngineTree() {
    // The chain is removed through remove_chain here, before m_fx itself is destroyed.
    if (m_deep) m_fx.remove_chain("one/two/three/root/deep");
}

Counts reference_counts(const std::string& root) {
    Counts c;
    // A file with two or more links counts only when its device and inode pair is inserted for the
    // first time.
    std::set<std::pair<dev_t, ino_t>> linked;
    // The walk is depth-first from an explicit stack of open descriptors; fdopendir takes each one
    // and closedir closes it.
    std::vector<std::pair<int, uint32_t>> todo;  // (open folder, levels below the root)
    const int top = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    require(top >= 0, "the root cannot be opened");
    struct stat st {};
    require(::fstat(top, &st) == 0, "the root cannot be read");
    c.dirs = 1;
    c.logical = static_cast<uint64_t>(st.st_size);
    todo.emplace_back(top, 0);
    while (!todo.empty()) {
        auto [fd, level] = todo.back();
        todo.pop_back();
        DIR* dir = ::fdopendir(fd);
        require(dir != nullptr, "a folder cannot be listed");
        while (const dirent* e = ::readdir(dir)) {
            const std::string_view name = e->d_name;
            // AT_SYMLINK_NOFOLLOW keeps links from being followed; links are neither files nor
            // folders here, so they count nowhere, and an entry that cannot be stat'ed is skipped.
            if (name == "." || name == ".." || ::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW))
                continue;
            if (S_ISDIR(st.st_mode)) {
                c.dirs += 1;
                c.logical += static_cast<uint64_t>(st.st_size);
                // A folder whose level would reach MAX_LEVELS is counted but not entered; with the
                // root at level 0, a child at level 1 is pushed only if 1 < MAX_LEVELS.
                if (level + 1 < bwcore::walk::MAX_LEVELS)
                    todo.emplace_back(::openat(fd, e->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC),
                                      level + 1);
            } else if (S_ISREG(st.st_mode) &&
                       (st.st_nlink < 2 || linked.insert({st.st_dev, st.st_ino}).second)) {
                c.files += 1;
                c.logical += static_cast<uint64_t>(st.st_size);
            }
        }
        ::closedir(dir);
    }
    return c;
}

}  // namespace fuzz
