// The app's reading of the cleaning engine's lines: its engine client fed the input as a child's
// standard output, in pieces of varying size. The input holds up to three parts, split by lines
// "#act"; after the first the user ticks every item the window lets them tick, asks for a
// preview and a quick delete of the first item; after the second confirms the preview on show;
// after the third the engine ends. "@" stands for a home folder of the target's own
// (places.hpp), which holds the items of the documented example session.
//
// Checked: what the client takes as lines (its traffic log of received lines) are exactly the
// whole lines of the stream that are within the bound, UTF-8 and not blank, trimmed; a line
// channel with a small bound, whose longer lines are read on a pool that finishes them in any
// order, hands on those same lines, each once as an event and once to its log, and says a line
// was skipped once for each piece of the stream past the bound, all in the stream's order; every
// command the client writes is one JSON line with "v" 1, a command name and the next id; and
// each row of every clean it sent gets exactly one line in the deletion log by the time the
// engine has ended.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "EngineClient.hpp"
#include "LineChannel.hpp"
#include "Protocol.hpp"
#include "check.hpp"
#include "fixture.hpp"
#include "places.hpp"

namespace {

using virirado::Json;

constexpr std::size_t SMALL_BOUND = 64;
// Lines of the small channel at least this long are read on its pool.
constexpr std::size_t SMALL_READ_AWAY = 8;
constexpr std::size_t PIECES[] = {1, 2, 3, 5, 8, 13, 64, 4096};

// What the app receives and writes, as a fake child sees it.
struct Wire {
    virirado::EngineProcess::Handlers handlers;
    std::vector<std::string> written;
    bool running = false;
};

class FakeChild : public virirado::EngineProcess {
public:
    explicit FakeChild(std::shared_ptr<Wire> wire) : m_wire(std::move(wire)) {}
    std::optional<std::string> launch(const std::string&, const std::vector<std::string>&,
                                      const virirado::Environment&, Handlers handlers) override {
        m_wire->handlers = std::move(handlers);
        m_wire->running = true;
        return std::nullopt;
    }
    bool usable() const override { return m_wire->running; }
    std::optional<std::string> write(const std::string& bytes) override {
        m_wire->written.push_back(bytes);
        return std::nullopt;
    }
    void kill() override { m_wire->running = false; }

private:
    std::shared_ptr<Wire> m_wire;
};

class AtOnce : public virirado::Executor {
public:
    void run(std::function<void()> work, std::function<void()> done) override {
        work();
        done();
    }
};

// A pool that holds its work until drained, then runs it first to last or last to first.
class Later : public virirado::Executor {
public:
    void run(std::function<void()> work, std::function<void()> done) override {
        m_queue.emplace_back(std::move(work), std::move(done));
    }
    void drain(bool last_first) {
        while (!m_queue.empty()) {
            auto [work, done] = std::move(last_first ? m_queue.back() : m_queue.front());
            if (last_first) {
                m_queue.pop_back();
            } else {
                m_queue.pop_front();
            }
            work();
            done();
        }
    }

private:
    std::deque<std::pair<std::function<void()>, std::function<void()>>> m_queue;
};

struct Home {
    bwtest::Fixture fx;
    Home() {
        fuzz::require(fx.ok() && fx.make_dir(".cache") && fx.make_dir(".cache/browser") &&
                          fx.write_file(".cache/browser/data", 3000000) && fx.make_dir("proj") &&
                          fx.write_file("proj/Cargo.toml", 10) && fx.make_dir("proj/target") &&
                          fx.write_file("proj/target/out", 2000000),
                      "the home could not be built");
    }
};

const std::string& home() {
    static const Home h;
    return h.fx.root();
}

// The lines a channel with `bound` must hand on from `stream`.
std::vector<std::string> expected_lines(std::string_view stream, std::size_t bound) {
    std::vector<std::string> out;
    for (std::string_view raw : fuzz::whole_lines(stream)) {
        if (raw.size() > bound || !virirado::protocol::validUtf8(raw)) continue;
        const std::string_view line = virirado::protocol::trimmed(raw);
        if (!line.empty()) out.emplace_back(line);
    }
    return out;
}

// What a channel hands on, in order: a line (its text) or a skip (`skipped`).
struct Outcome {
    bool skipped = false;
    std::string line;
    bool operator==(const Outcome&) const = default;
};

// What a channel with `bound` must hand on from `stream`: its lines, and one skip for each
// whole line, or unfinished end, past the bound.
std::vector<Outcome> expected_outcomes(std::string_view stream, std::size_t bound) {
    std::vector<Outcome> out;
    for (std::string_view raw : fuzz::whole_lines(stream)) {
        if (raw.size() > bound) {
            out.push_back({true, {}});
            continue;
        }
        if (!virirado::protocol::validUtf8(raw)) continue;
        const std::string_view line = virirado::protocol::trimmed(raw);
        if (!line.empty()) out.push_back({false, std::string(line)});
    }
    const std::size_t lf = stream.rfind('\n');
    const std::size_t unfinished =
        lf == std::string_view::npos ? stream.size() : stream.size() - lf - 1;
    if (unfinished > bound) out.push_back({true, {}});
    return out;
}

// A channel with a small bound, reading its longer lines on `pool`; what it hands on, as events
// (each carrying its line) and skips, and the lines it logs as received.
struct Small {
    Later pool;
    std::vector<Outcome> outcomes;
    std::vector<std::string> logged;
    virirado::LineChannel channel{{SMALL_BOUND, SMALL_READ_AWAY},
                                  [this](std::string_view prefix, std::string_view text) {
                                      if (prefix == "<<") logged.emplace_back(text);
                                  },
                                  &pool,
                                  [](std::string_view line, const std::atomic<bool>&) {
                                      virirado::EngineEvent event;
                                      event.object = Json(std::string(line));
                                      return event;
                                  },
                                  {[this](virirado::EngineEvent&& event) {
                                       outcomes.push_back({false, event.object.get<std::string>()});
                                   },
                                   [this](virirado::LineChannel::Unread why, std::size_t) {
                                       fuzz::require(why == virirado::LineChannel::Unread::tooLong,
                                                     "a short line said to be past the memory");
                                       outcomes.push_back({true, {}});
                                   }}};
};

// The client with fakes for everything it takes from the platform; counts rows logged.
struct Client {
    std::shared_ptr<Wire> wire = std::make_shared<Wire>();
    AtOnce executor;
    std::vector<std::string> received;
    std::size_t rows_logged = 0;
    std::unique_ptr<virirado::EngineClient> client;

    Client() {
        virirado::ClientServices s;
        s.makeProcess = [w = wire] { return std::make_unique<FakeChild>(w); };
        s.executor = &executor;
        s.launch.arguments = {"--no-autoscan"};
        s.home = home();
        s.log = [this](std::string_view prefix, std::string_view text) {
            if (prefix == "<<") received.emplace_back(text);
        };
        s.writeDeleteLog = [this](const std::vector<virirado::CleanLedger::Taken>& taken,
                                  const std::vector<virirado::PreviewRow>& fallback,
                                  std::string_view) {
            rows_logged += taken.size() + fallback.size();
            return std::optional<virirado::DeleteLog::Unwritten>();
        };
        s.writeRefusedLog = [](const std::vector<virirado::HeldRow>&, std::string_view) {
            return std::optional<virirado::DeleteLog::Unwritten>();
        };
        s.freeSpace = [] { return std::optional<int64_t>(1234); };
        s.loadIncludePrivate = [] { return std::optional<bool>(); };
        s.storeIncludePrivate = [](bool) {};
        s.now = [] { return virirado::TimePoint(1.7e9); };
        client = std::make_unique<virirado::EngineClient>(std::move(s));
    }
};

std::vector<std::string> parts_of(const std::string& input) {
    std::vector<std::string> parts{""};
    std::string_view rest = input;
    while (!rest.empty()) {
        const std::size_t cut = rest.find("\n#act\n");
        if (cut == std::string_view::npos || parts.size() == 3) {
            parts.back() += rest;
            break;
        }
        parts.back() += rest.substr(0, cut + 1);
        parts.emplace_back();
        rest.remove_prefix(cut + 6);
    }
    parts.resize(3);
    return parts;
}

void feed(std::string_view part, std::size_t& turn, virirado::EngineClient& client, Small& small) {
    while (!part.empty()) {
        const std::string_view piece = part.substr(0, PIECES[turn++ % std::size(PIECES)]);
        part.remove_prefix(piece.size());
        client.consume(piece);
        small.channel.consume(piece);
        // Now and then the pool lags a few reads behind, and finishes out of order.
        if (turn % 3 == 0) small.pool.drain(turn % 2 == 0);
    }
}

void check_commands(const std::vector<std::string>& written) {
    for (std::size_t i = 0; i < written.size(); ++i) {
        const std::string& w = written[i];
        fuzz::require(!w.empty() && w.find('\n') == w.size() - 1, "a command that is no one line");
        const Json c = Json::parse(w, nullptr, false);
        fuzz::require(c.is_object() && c.value("v", 0) == 1 && c.contains("cmd") &&
                          c["cmd"].is_string() &&
                          c.value("id", "") == "gui-" + std::to_string(i + 1),
                      "a command without its version, name or next id");
    }
}

// The rows of the preview on show, as a clean of it would send them.
std::size_t rows_on_show(const virirado::EngineClient& client) {
    return client.state().preview ? client.state().preview->rows.size() : 0;
}

std::size_t cleans_sent(const std::vector<std::string>& written) {
    std::size_t n = 0;
    for (const std::string& w : written)
        n += Json::parse(w, nullptr, false).value("cmd", "") == "clean";
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    home();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string input =
        fuzz::with_root(std::string_view(reinterpret_cast<const char*>(data), size), home());
    const std::vector<std::string> parts = parts_of(input);
    Client c;
    Small small;
    std::size_t turn = 0;
    std::size_t rows_sent = 0;

    c.client->start();
    feed(parts[0], turn, *c.client, small);
    std::vector<std::string> ids;
    for (const auto& r : c.client->records())
        if (r.tickable()) ids.push_back(r.id);
    if (!ids.empty()) c.client->tick(ids);
    c.client->requestPreview();
    if (!c.client->records().empty()) c.client->requestQuickDelete(c.client->records()[0].id);
    feed(parts[1], turn, *c.client, small);
    const std::size_t shown = rows_on_show(*c.client);
    const std::size_t before = cleans_sent(c.wire->written);
    c.client->confirmClean();
    if (cleans_sent(c.wire->written) > before) rows_sent += shown;
    feed(parts[2], turn, *c.client, small);
    small.pool.drain(false);
    c.wire->running = false;
    c.client->processEnded(0);
    c.client->finishDeletionLog();

    const std::string stream = parts[0] + parts[1] + parts[2];
    fuzz::require(c.received == expected_lines(stream, virirado::ClientServices{}.maxLineBytes),
                  "the client took other lines than the stream's whole lines");
    fuzz::require(small.outcomes == expected_outcomes(stream, SMALL_BOUND),
                  "a bounded channel handed on other lines or skips than the stream's, or out of "
                  "order");
    fuzz::require(small.logged == expected_lines(stream, SMALL_BOUND),
                  "a bounded channel logged other lines than it handed on");
    check_commands(c.wire->written);
    fuzz::require(c.rows_logged == rows_sent, "a row sent to be cleaned not logged exactly once");
    return 0;
}
