// The engine's command arguments, run as main runs them. An input is a command and its
// arguments, one per line; "@" stands for the target's folder (places.hpp), which holds a tree
// several components below "/" with a chain of 2,100 folders, rules files and the cache. The
// target puts --root, --home and --cache-dir (or, for "sizes", --home) first, where the first
// of each counts, and passes over an input naming a place outside its folder.
//
// Checked: every run ends as main ends it (a status, a usage error, or a fatal error), never by
// an exception main does not expect; and where a scan succeeds without a rules file, it counts
// what a plain walk of the tree counts (however deep the chain, whatever the priority folders),
// and every priority folder it walked first is one the walk reaches without a symbolic link.
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "engine_command.hpp"
#include "places.hpp"

namespace {

using nlohmann::json;

struct World {
    fuzz::EngineProcess process;
    fuzz::EngineTree tree{true};
    fuzz::Counts counts;
    World() {
        counts = fuzz::reference_counts(tree.root());
        write("rules.json", R"({"devbuild_markers": [["target", ["Cargo.toml"]], ["out", []]]})");
        std::string many = R"({"devbuild_markers": [)";
        for (int i = 0; i < 62; ++i)
            many += "[\"m" + std::to_string(i) + "\", [\"marker" + std::to_string(i) + "\"]], ";
        write("rules-past-the-limit.json", many + R"(["target", ["Cargo.toml"]]]})");
    }
    void write(const std::string& name, const std::string& text) const {
        std::FILE* f = std::fopen((tree.top() + "/" + name).c_str(), "w");
        fuzz::require(f != nullptr && std::fputs(text.c_str(), f) >= 0 && std::fclose(f) == 0,
                      "cannot write a rules file");
    }
};

World& world() {
    static World w;
    return w;
}

// Whether an argument keeps the command inside the target's folder: a word that names nothing
// from the working folder, a place inside the target's folder, or a priority entry (those are
// relative to the root, and the engine keeps them below it).
bool confined(const std::vector<std::string>& args, const std::string& top) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        struct stat st {};
        const bool word = a.find('/') == std::string::npos && a != "." && a != ".." &&
                          ::lstat(a.c_str(), &st) != 0;
        if (!word && !fuzz::lexically_inside(a, top) && args[i - 1] != "--priority") return false;
    }
    return true;
}

std::vector<std::string> arguments(std::string_view input, const std::string& top) {
    std::string all(input);
    all.push_back('\n');
    std::vector<std::string> args;
    for (std::string_view line : fuzz::whole_lines(all))
        args.push_back(line == "@" ? top : fuzz::with_root(line, top));
    return args;
}

// The fixed arguments come first: the command takes the first of each.
std::vector<std::string> with_place(std::vector<std::string> args, const World& w) {
    std::vector<std::string> place;
    if (args[0] == "scan" || args[0] == "tree" || args[0] == "serve")
        place = {"--root", w.tree.root(), "--home", w.tree.root(), "--cache-dir", w.tree.cache()};
    else if (args[0] == "sizes")
        place = {"--home", w.tree.root()};
    args.insert(args.begin() + 1, place.begin(), place.end());
    return args;
}

// Each component below the root of a priority folder walked first is a folder, not a link.
void check_first_roots(const json& roots, const std::string& root) {
    for (const json& r : roots) {
        const std::string path = r.is_object() ? r.value("path", "") : r.get<std::string>();
        fuzz::require(fuzz::lexically_inside(path, root) && path != root,
                      "a priority folder outside the root was walked first");
        for (std::size_t at = root.size() + 1; at <= path.size(); ++at) {
            if (at != path.size() && path[at] != '/') continue;
            struct stat st {};
            fuzz::require(::lstat(path.substr(0, at).c_str(), &st) == 0 && S_ISDIR(st.st_mode),
                          "a priority folder behind a symbolic link was walked first");
        }
    }
}

void check_result(const json& result, const World& w) {
    const json& total = result["total"];
    fuzz::require(total["dirs"] == w.counts.dirs && total["files"] == w.counts.files &&
                      total["logical"] == w.counts.logical,
                  "the scan counts otherwise than a plain walk of the tree");
    check_first_roots(result["first_roots"], w.tree.root());
}

// The scan's result: the whole output of --json, the "done" line of --jsonl (whose "first"
// line names the same folders); the text report holds none.
void check_scan(const std::string& out, const World& w) {
    const json whole = json::parse(out, nullptr, false);
    if (whole.is_object()) {
        check_result(whole, w);
        return;
    }
    for (std::string_view line : fuzz::whole_lines(out)) {
        const json j = json::parse(line, nullptr, false);
        if (!j.is_object()) continue;
        if (j["type"] == "first") check_first_roots(j["roots"], w.tree.root());
        if (j["type"] == "done") check_result(j, w);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    world();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    World& w = world();
    const std::vector<std::string> given =
        arguments(std::string_view(reinterpret_cast<const char*>(data), size), w.tree.top());
    if (!confined(given, w.tree.top())) return 0;
    const std::vector<std::string> args = with_place(given, w);
    const fuzz::CommandRun run = fuzz::run_engine(args, "");
    fuzz::require(!run.unexpected, "a command ended by an exception main does not expect");
    fuzz::require(run.status >= 0 && run.status <= 2, "a command ended with an odd status");
    const bool own_rules = std::find(args.begin(), args.end(), "--config") != args.end();
    if (args[0] == "scan" && run.status == 0 && !own_rules) check_scan(run.out, w);
    return 0;
}
