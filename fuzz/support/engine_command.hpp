#pragma once
// The engine's commands run inside the target's process as its main runs them, and the tree
// its targets scan.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fixture.hpp"

namespace fuzz {

struct CommandRun {
    int status = 0;           // the exit status main would give
    bool usage = false;       // ended by a usage error (status 2)
    std::string out;          // standard output
    std::string message;      // what main would write to standard error
    bool unexpected = false;  // an exception main only catches as a last resort
};

// The process set up as main sets it up before any command: hold one while commands run.
struct EngineProcess {
    EngineProcess();
};

// `virirado-engine ARGS...` with `requests` as the request loops' standard input.
CommandRun run_engine(const std::vector<std::string>& args, std::string_view requests);

// A tree several components below "/": folders, a hard link, a big file, a dev/build folder,
// priority folders, a link to a folder inside it and one to a folder outside it, a name that is
// not ASCII, and with `deep` a chain of 2,100 folders.
class EngineTree {
public:
    explicit EngineTree(bool deep);
    const std::string& root() const { return m_root; }
    std::string cache() const { return m_fx.path("cache"); }
    const std::string& top() const { return m_fx.root(); }
    ~EngineTree();

private:
    bwtest::Fixture m_fx;
    std::string m_root;
    bool m_deep;
};

// What a scan of `root` must count, from a plain walk of our own that never follows a link:
// the folders at most 2,048 levels below it (one that deep counts itself and is not entered),
// the regular files once per inode, and the logical bytes of both.
struct Counts {
    uint64_t dirs = 0;
    uint64_t files = 0;
    uint64_t logical = 0;
};
Counts reference_counts(const std::string& root);

}  // namespace fuzz
