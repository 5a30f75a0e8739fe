// The plain request loop, `serve`, run as the command runs: a scan of the target's tree, then
// the input's lines as requests. A seed names the tree's root as "@" (places.hpp); an input whose
// "sizes" asks for a path outside the tree is passed over, since "sizes" measures whatever path
// it is given.
//
// Checked: the scan's totals are what a plain walk of the tree counts; after "ready" the loop
// answers each request line it reads (up to a "quit", the end of input, or a line that is not
// UTF-8) with exactly one line, of the type the request calls for; and a "sizes" answer has one
// row per path asked for, in order, each naming its path.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "engine_command.hpp"
#include "places.hpp"
#include "serve_common.hpp"
#include "utf8.hpp"

namespace {

using nlohmann::json;

struct World {
    fuzz::EngineProcess process;
    fuzz::EngineTree tree{false};
    fuzz::Counts counts = fuzz::reference_counts(tree.root());
};

World& world() {
    static World w;
    return w;
}

// What the loop must answer to one request: its type, and for "sizes" the paths asked for.
struct Expected {
    std::string type;
    std::vector<std::string> paths;
};

// The requests the loop reads, as it reads them; `confined` turns false for a "sizes" that asks
// for a path outside `root`.
std::vector<Expected> expected_answers(std::string_view input, const std::string& root,
                                       bool& confined) {
    std::vector<Expected> out;
    confined = true;
    bool reading = true;
    while (!input.empty()) {
        const std::size_t lf = input.find('\n');
        std::string line(input.substr(0, lf == std::string_view::npos ? input.size() : lf + 1));
        input.remove_prefix(line.size());
        reading = reading && bwcore::utf8::valid(line);
        if (!line.empty() && line.back() == '\n') line.pop_back();
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto req = virirado_engine::parse_request(line);
        if (req.error) {
            if (reading) out.push_back({"error", {}});
            continue;
        }
        const auto op = virirado_engine::string_field(req.value, "op");
        if (op == "quit") reading = false;
        Expected e{op == "sizes" || op == "files" ? *op : "error", {}};
        const json* paths = virirado_engine::field(req.value, "paths");
        if (op == "sizes" && paths != nullptr && paths->is_array()) {
            for (const json& p : *paths) {
                if (!p.is_string()) continue;
                e.paths.push_back(p.get<std::string>());
                confined = confined && fuzz::lexically_inside(e.paths.back(), root);
            }
        }
        if (reading) out.push_back(std::move(e));
    }
    return out;
}

void check_ready(const json& ready, const fuzz::Counts& counts) {
    const json& total = ready["total"];
    fuzz::require(total["dirs"] == counts.dirs && total["files"] == counts.files &&
                      total["logical"] == counts.logical,
                  "the scan counts otherwise than a plain walk of the tree");
}

void check_answer(const json& answer, const Expected& want) {
    fuzz::require(answer.is_object() && answer["v"] == 1 && answer["type"] == want.type,
                  "an answer of another type than its request calls for");
    if (want.type != "sizes") return;
    const json& rows = answer["sizes"];
    fuzz::require(rows.is_array() && rows.size() == want.paths.size(),
                  "a sizes answer with another number of rows than paths asked for");
    for (std::size_t i = 0; i < rows.size(); ++i)
        fuzz::require(rows[i]["path"] == want.paths[i], "a sizes row for another path");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    world();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    World& w = world();
    const std::string input =
        fuzz::with_root(std::string_view(reinterpret_cast<const char*>(data), size), w.tree.root());
    bool confined = true;
    const std::vector<Expected> want = expected_answers(input, w.tree.root(), confined);
    if (!confined) return 0;

    const fuzz::CommandRun run =
        fuzz::run_engine({"serve", "--root", w.tree.root(), "--home", w.tree.root(), "--cache-dir",
                          w.tree.cache(), "--threads", "2", "--top", "5"},
                         input);
    fuzz::require(run.status == 0 && !run.unexpected, "serve failed");
    const std::vector<std::string_view> lines = fuzz::whole_lines(run.out);
    std::size_t at = 0;
    while (at < lines.size() && json::parse(lines[at])["type"] != "ready")
        ++at;
    fuzz::require(at < lines.size(), "serve wrote no ready line");
    check_ready(json::parse(lines[at]), w.counts);
    fuzz::require(lines.size() - at - 1 == want.size(), "not one answer per request");
    for (std::size_t i = 0; i < want.size(); ++i)
        check_answer(json::parse(lines[at + 1 + i]), want[i]);
    return 0;
}
