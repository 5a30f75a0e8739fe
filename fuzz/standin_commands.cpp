// The stand-in cleaning engine's commands: one session fed the input's lines as the app's
// commands, over a home of the target's own with every clean made dry (its scanner is missing,
// so only the cache folder and the Trash are offered). "@" stands for the home (places.hpp) and
// "@token" for the last confirmation token the session gave. After a "scan" or a "clean" the
// target waits for the session's answer, so a run goes the same way each time.
//
// Checked: every line the session writes is one JSON object with "v" 1 and an event the wire
// knows; every error is one the wire describes; no item offered lies outside the home, inside
// another, or is a symbolic link; every clean reports nothing deleted, and the home has lost
// nothing.
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "fixture.hpp"
#include "places.hpp"
#include "protocol.hpp"
#include "session.hpp"

namespace {

using nlohmann::json;

const std::set<std::string> EVENTS = {"volume",    "progress", "item",         "done",
                                      "selection", "preview",  "clean",        "clean_progress",
                                      "cancelled", "error",    "scanner_error"};
const std::set<std::string> ERRORS = {
    "bad request: not JSON",
    "bad request: not an object",
    "bad request: no cmd",
    "unsupported protocol version",
    "bad request: ids must be a list of strings",
    "bad request: ids missing",
    "bad request: dry_run must be true or false",
    "Busy: a scan is running.",
    "Busy: a clean is running.",
    "This preview is out of date. Nothing was deleted. Preview again.",
    "No randomness for a confirmation code. Nothing was deleted."};
// The files a clean would remove: a dry run leaves every one of them.
const std::vector<std::string> KEPT = {".cache/browser/data", ".cache/tool/blob",
                                       ".local/share/Trash/files/old.txt",
                                       ".local/share/Trash/info/old.txt.trashinfo"};

struct Home {
    bwtest::Fixture fx;
    std::string home;
    Home() {
        bool ok = fx.ok();
        for (const char* d :
             {"home", "home/.cache", "home/.cache/browser", "home/.cache/tool", "home/.local",
              "home/.local/share", "home/.local/share/Trash", "home/.local/share/Trash/files",
              "home/.local/share/Trash/info", "outside"})
            ok = ok && fx.make_dir(d);
        ok = ok && fx.write_file("home/.cache/browser/data", 1500000) &&
             fx.write_file("home/.cache/tool/blob", 1200000) &&
             fx.write_file("home/.local/share/Trash/files/old.txt", 20000) &&
             fx.write_file("home/.local/share/Trash/info/old.txt.trashinfo", 60) &&
             fx.write_file("outside/big", 2000000) &&
             fx.symlink(fx.path("outside"), "home/.cache/elsewhere");
        fuzz::require(ok, "the home could not be built");
        home = fx.path("home");
        ::setenv("HOME", home.c_str(), 1);
        ::unsetenv("XDG_CACHE_HOME");
        ::unsetenv("XDG_DATA_HOME");
        ::setenv("VIRIRADO_STANDIN_DRY_RUN", "1", 1);
        ::setenv("VIRIRADO_SCANNER", fx.path("no-scanner").c_str(), 1);
    }
};

const Home& home() {
    static const Home h;
    return h;
}

// The session's standard output: lines kept in memory, and a wait for the next answer.
class Output {
public:
    Output() {
        cookie_io_functions_t io{};
        io.write = [](void* self, const char* buf, size_t n) -> ssize_t {
            static_cast<Output*>(self)->take(std::string_view(buf, n));
            return static_cast<ssize_t>(n);
        };
        m_file = ::fopencookie(this, "w", io);
        fuzz::require(m_file != nullptr, "no stream for the session");
    }
    ~Output() { std::fclose(m_file); }
    std::FILE* file() { return m_file; }

    // Answers that end a command: a scan's "done", a clean's "clean", an "error".
    std::size_t ends() {
        std::lock_guard lock(m_mu);
        return m_ends;
    }
    void wait_past(std::size_t ends) {
        std::unique_lock lock(m_mu);
        const bool came =
            m_cv.wait_for(lock, std::chrono::seconds(30), [&] { return m_ends > ends; });
        fuzz::require(came, "the session never answered a scan or a clean");
    }
    std::string text() {
        std::lock_guard lock(m_mu);
        return m_text;
    }
    std::string last_token() {
        std::lock_guard lock(m_mu);
        return m_token;
    }

private:
    void take(std::string_view bytes) {
        std::lock_guard lock(m_mu);
        m_text += bytes;
        for (std::size_t lf; (lf = m_text.find('\n', m_seen)) != std::string::npos;) {
            const json e =
                json::parse(std::string_view(m_text).substr(m_seen, lf - m_seen), nullptr, false);
            m_seen = lf + 1;
            const std::string event = e.is_object() ? e.value("event", "") : "";
            if (event == "done" || event == "clean" || event == "error") ++m_ends;
            if (event == "preview") m_token = e.value("confirm_token", "");
        }
        m_cv.notify_all();
    }

    std::FILE* m_file = nullptr;
    std::mutex m_mu;
    std::condition_variable m_cv;
    std::string m_text;
    std::size_t m_seen = 0;
    std::size_t m_ends = 0;
    std::string m_token;
};

std::string with_token(std::string line, const std::string& token) {
    for (std::size_t at; (at = line.find("@token")) != std::string::npos;)
        line.replace(at, 6, token);
    return line;
}

void check_items(const json& items, const std::string& home) {
    std::vector<std::string> paths;
    for (const json& it : items) {
        const std::string path = it.is_object() ? it.value("path", "") : "";
        fuzz::require(fuzz::lexically_inside(path, home) && path != home,
                      "an item outside the home");
        struct stat st {};
        fuzz::require(::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode),
                      "a symbolic link offered as an item");
        paths.push_back(path);
    }
    for (const std::string& a : paths)
        for (const std::string& b : paths)
            fuzz::require(&a == &b || !fuzz::lexically_inside(a, b), "an item inside another");
}

void check_event(const json& e, const std::string& home) {
    fuzz::require(e.is_object() && e.value("v", 0) == 1 && e.contains("event") &&
                      e["event"].is_string() && EVENTS.contains(e["event"]),
                  "a line that is no event of the wire");
    const std::string event = e["event"];
    if (event == "error") {
        const std::string message = e.value("message", "");
        fuzz::require(ERRORS.contains(message) || message.starts_with("unknown command: "),
                      "an error the wire does not describe");
    } else if (event == "item") {
        check_items(json::array({e["item"]}), home);
    } else if (event == "done") {
        check_items(e["items"], home);
    } else if (event == "clean") {
        fuzz::require(e.value("dry_run", false), "a clean not reported as dry");
        for (const json& r : e["results"])
            fuzz::require(!r.value("deleted", true), "a dry clean reports an item deleted");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    home();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const Home& h = home();
    std::string input =
        fuzz::with_root(std::string_view(reinterpret_cast<const char*>(data), size), h.home);
    if (!input.empty() && input.back() != '\n') input.push_back('\n');
    Output out;
    peer::protocol::Emitter emitter(out.file());
    {
        peer::Session session(emitter);
        for (std::string_view raw : fuzz::whole_lines(input)) {
            const std::string line = with_token(std::string(raw), out.last_token());
            const std::size_t ends = out.ends();
            session.handle(line);
            const peer::protocol::Parsed parsed = peer::protocol::parse(line);
            const std::string& cmd = parsed.command.cmd;
            if (parsed.error.empty() && (cmd == "scan" || cmd == "clean")) out.wait_past(ends);
        }
        session.finish();
    }
    const std::string written = out.text();
    for (std::string_view line : fuzz::whole_lines(written))
        check_event(json::parse(line, nullptr, false), h.home);
    for (const std::string& rel : KEPT)
        fuzz::require(::access((h.home + "/" + rel).c_str(), F_OK) == 0,
                      "a dry clean removed a file");
    return 0;
}
