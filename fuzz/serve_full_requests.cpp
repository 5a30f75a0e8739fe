// The browse request loop, `serve --full`, run as the command runs: a full-mode scan of the
// target's tree, then the input's lines as requests. A seed names the tree's root as "@"
// (places.hpp); an input whose "top", "node" or "children" names a folder outside the tree is
// passed over, since "node" lists the folder it is given.
//
// Checked: after "ready" the loop answers each request line it reads (up to a "quit", the end of
// input, or a line that is not UTF-8) with exactly one line; the answer to a request that parses
// carries its "id" unchanged (null without one) and the type its op calls for; a "sizes" answer
// has one entry per path asked for; a "search" answer names its query and keeps to its limit.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <set>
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

constexpr uint64_t DEFAULT_LIMIT = 500;
constexpr uint64_t LIST_CAP = 5000;

struct World {
    fuzz::EngineProcess process;
    fuzz::EngineTree tree{false};
};

World& world() {
    static World w;
    return w;
}

// What the loop must answer to one request line.
struct Expected {
    bool parsed = false;
    json id;                           // the request's "id", null without one
    std::set<std::string> types;       // the answer's type is one of these
    std::optional<std::size_t> paths;  // "sizes": how many paths were asked for
    std::optional<std::string> query;  // "search": the query
    uint64_t limit = 0;
};

Expected expect(const json& req) {
    Expected e;
    e.parsed = true;
    if (const json* id = virirado_engine::field(req, "id")) e.id = *id;
    const std::string op = virirado_engine::string_field(req, "op").value_or("");
    e.limit =
        std::min(virirado_engine::unsigned_field(req, "limit").value_or(DEFAULT_LIMIT), LIST_CAP);
    if (op == "top")
        e.types = {"top", "error"};
    else if (op == "node" || op == "children")
        e.types = {"node", "error"};
    else if (op == "refresh")
        e.types = {"ready", "error"};
    else if (op == "search") {
        e.types = {"search"};
        e.query = virirado_engine::string_field(req, "q").value_or("");
    } else if (op == "sizes") {
        e.types = {"sizes"};
        const json* list = virirado_engine::field(req, "paths");
        e.paths = list && list->is_array()
                      ? std::count_if(list->begin(), list->end(),
                                      [](const json& p) { return p.is_string(); })
                      : 0;
    } else {
        e.types = {"error"};
    }
    return e;
}

// The requests the loop reads, as it reads them; `confined` turns false for a request that
// would list a folder outside `root`.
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
            if (reading) out.push_back({});
            continue;
        }
        const auto op = virirado_engine::string_field(req.value, "op");
        const auto path = virirado_engine::string_field(req.value, "path");
        if (path && (op == "top" || op == "node" || op == "children"))
            confined = confined && fuzz::lexically_inside(*path, root);
        if (op == "quit") reading = false;
        if (reading) out.push_back(expect(req.value));
    }
    return out;
}

void check_answer(const json& answer, const Expected& want) {
    fuzz::require(answer.is_object() && answer["v"] == 1, "an answer that is no object of v 1");
    if (!want.parsed) {
        fuzz::require(answer["type"] == "error" && !answer.contains("id"),
                      "a line that is no request not answered by a plain error");
        return;
    }
    fuzz::require(answer.contains("id") && answer["id"] == want.id, "an answer with another id");
    fuzz::require(answer["type"].is_string() && want.types.contains(answer["type"]),
                  "an answer of another type than its request calls for");
    if (want.paths)
        fuzz::require(answer["sizes"].size() == *want.paths,
                      "a sizes answer with another number of entries than paths asked for");
    if (want.query)
        fuzz::require(answer["query"] == *want.query && answer["results"].size() <= want.limit,
                      "a search answer for another query or past its limit");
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
        fuzz::run_engine({"serve", "--full", "--root", w.tree.root(), "--home", w.tree.root(),
                          "--cache-dir", w.tree.cache(), "--threads", "2", "--top", "5"},
                         input);
    fuzz::require(run.status == 0 && !run.unexpected, "serve --full failed");
    std::vector<json> lines;
    for (std::string_view l : fuzz::whole_lines(run.out)) {
        json j = json::parse(l);
        // The scans (the first, and each "refresh") say how far they are.
        if (j["type"] != "progress" && j["type"] != "first") lines.push_back(std::move(j));
    }
    fuzz::require(!lines.empty() && lines[0]["type"] == "ready",
                  "serve --full wrote no ready line");
    fuzz::require(lines.size() - 1 == want.size(), "not one answer per request");
    for (std::size_t i = 0; i < want.size(); ++i)
        check_answer(lines[i + 1], want[i]);
    return 0;
}
