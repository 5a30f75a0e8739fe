// What the engine's biggest words and lines cost the window, offscreen, in
// the real engine client and window:
//
//   message N     an "error" whose message is N bytes of words: the line
//                 handed to the client to the repainted window, and the
//                 banner's own layout at its width, as the window asks for it
//   unbroken N    the same message without a space in it
//   refuse N      a line of N bytes (a "done" padded with items) handed over
//                 in 1 MiB pieces, as a pipe hands them, followed by a short
//                 line: the first piece until that short line was handled,
//                 and how far the process's peak memory rose meanwhile
//   preview N     a scan of N items, each a file in a temporary home, then a
//                 preview of all of them: the preview's first piece to the
//                 confirmation sheet on show, and the longest the event loop
//                 went without answering meanwhile
//
//   QT_QPA_PLATFORM=offscreen build/bench/window_bounds_bench [message N]
//       [refuse N] [preview N] ...
//
// With no arguments: message 1000000, refuse 200000000, preview 300000. Each
// figure is printed; none is judged here (bench/README.md has the targets).
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchWindow.hpp"
#include "ClampedLabel.hpp"
#include "ConfirmSheet.hpp"
#include "PreviewCheck.hpp"
#include "SheetHost.hpp"

namespace {

using namespace virirado;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The peak resident memory of this process so far, in MB.
double peakMegabytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// The longest the event loop went between two turns while it runs: a timer
// that asks for every 5 ms and notes the widest gap it sees.
class Responsiveness {
public:
    Responsiveness() {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_last.isValid())
                m_worst = std::max(m_worst, m_last.restart());
            else
                m_last.start();
        });
    }
    void start() {
        m_worst = 0;
        m_last.invalidate();
        m_timer.start();
    }
    qint64 stop() {
        m_timer.stop();
        if (m_last.isValid()) m_worst = std::max(m_worst, m_last.elapsed());
        return m_worst;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_last;
    qint64 m_worst = 0;
};

// A window over an engine that says nothing, in `home`: the benchmark hands
// the client its output itself.
struct Window {
    EngineProcess::Handlers handlers;
    EngineClientObject object;
    MemoryStore settings;
    SystemClock clock;
    testing::RecordingFileActions files;
    QMainWindow window;
    ContentView* content = nullptr;

    explicit Window(const std::string& home) : object(services(home)) {
        content =
            new ContentView(testing::quietServices(object.client(), settings, clock, files, home));
        window.setCentralWidget(content);
        window.resize(1240, 800);
        QObject::connect(&object, &EngineClientObject::changed, content,
                         &ContentView::engineChanged);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) std::exit(1);
        object.client().start();
    }
    ClientServices services(const std::string& home) {
        ClientServices s = bench::silentServices(&handlers);
        s.home = home;
        return s;
    }
    // Hands `bytes` over as a pipe would, the event loop running between pieces.
    void feed(std::string_view bytes) {
        for (std::size_t at = 0; at < bytes.size(); at += 1 << 20) {
            handlers.output(bytes.substr(at, 1 << 20));
            QCoreApplication::processEvents();
        }
    }
    void repaint() {
        content->refreshNow();
        const QPixmap picture = content->grab();
        (void)picture;
    }
};

std::string words(std::size_t bytes) {
    std::string text;
    text.reserve(bytes);
    static const char* const some[] = {"harbor ", "quill ", "lumen ", "orbit ", "cedar "};
    for (std::size_t i = 0; text.size() < bytes; ++i)
        text += some[i % 5];
    text.resize(bytes);
    return text;
}

// `spaced`: words and spaces; otherwise one unbroken run, as a long path is.
void message(std::size_t bytes, bool spaced) {
    Window w("/home/bench");
    const std::string text = spaced ? words(bytes) : std::string(bytes, 'x');
    const std::string line = "{\"event\":\"error\",\"message\":\"" + text + "\"}\n";
    const auto start = Clock::now();
    w.feed(line);
    // A long line is read off the window's thread: the banner comes when it is.
    if (!QTest::qWaitFor([&] { return w.object.state().banner.has_value(); }, 600000)) return;
    w.repaint();
    const double total = secondsSince(start);
    auto* label = w.content->findChild<ClampedLabel*>("bannerText");
    if (label == nullptr || !w.object.state().banner) {
        std::printf("message of %zu bytes: no banner shown\n", bytes);
        return;
    }
    // The banner's text laid out and drawn anew, as when it first came.
    const QString shownText = label->text();
    label->setText(QString());
    const auto layout = Clock::now();
    label->setText(shownText);
    const QSize hint = label->sizeHint();
    const int height = label->heightForWidth(label->width());
    const QStringList shown = label->lines(label->width());
    const QPixmap drawn = label->grab();
    const double laid = secondsSince(layout);
    (void)drawn;
    std::printf(
        "message of %zu bytes%s: line to repainted window %.1f ms; the banner laid out and drawn "
        "%.2f ms "
        "(%lld lines, %d px high, hint %d px wide); the banner holds %zu bytes\n",
        bytes, spaced ? "" : " without a space", 1e3 * total, 1e3 * laid,
        static_cast<long long>(shown.size()), height, hint.width(),
        w.object.state().banner->size());
}

void refuse(std::size_t bytes) {
    Window w("/home/bench");
    const double before = peakMegabytes();
    // A "volume" padded with blanks: were it read, it would cost little more
    // than its bytes, so only the taking of the line is measured.
    const std::string head = "{\"event\":\"volume\",";
    const std::string tail = "\"volume\":\"Padded\",\"free_bytes\":1,\"total_bytes\":2}\n";
    std::string piece;
    const auto start = Clock::now();
    std::size_t sent = 0;
    while (sent < bytes) {
        const std::size_t left = bytes - sent;
        if (left <= tail.size()) {
            piece = tail.substr(tail.size() - left);
        } else {
            piece.assign(std::min<std::size_t>(1u << 20, left - tail.size()), ' ');
            if (sent == 0) piece.replace(0, head.size(), head);
        }
        w.handlers.output(piece);
        QCoreApplication::processEvents();
        sent += piece.size();
    }
    w.handlers.output("{\"event\":\"volume\",\"free_bytes\":7,\"total_bytes\":9}\n");
    QCoreApplication::processEvents();
    const bool after = QTest::qWaitFor([&] { return w.object.state().totalBytes == 9; }, 600000);
    const double seconds = secondsSince(start);
    std::printf(
        "a line of %zu bytes: %s %.2f s after its first piece; peak memory rose %.0f MB "
        "(%.0f MB to %.0f MB); the line itself was %s; banner: %s\n",
        sent, after ? "the line after it was handled" : "the line after it never came", seconds,
        peakMegabytes() - before, before, peakMegabytes(),
        w.object.state().volumeName == "Padded" ? "read" : "skipped",
        w.object.state().banner.value_or("none").c_str());
}

// N files in a temporary home, listed by a scan and all ticked.
struct Home {
    QTemporaryDir root;
    std::string home;
    std::string done;
    std::string preview;

    explicit Home(int count) {
        home = (root.path() + "/home").toStdString();
        done =
            "{\"event\":\"done\",\"free_bytes\":1000000000,\"total_bytes\":100000000000,"
            "\"items\":[";
        preview = "{\"event\":\"preview\",\"confirm_token\":\"t\",\"clean_bytes\":4096,\"items\":[";
        std::string ticked = "],\"ticked\":[";
        for (int i = 0; i < count; ++i) {
            const std::string n = std::to_string(i);
            const fs::path folder = fs::path(home) / ".cache" / "vb" / std::to_string(i / 1000);
            if (i % 1000 == 0) fs::create_directories(folder);
            const std::string path = (folder / ("f" + n)).string();
            std::ofstream(path) << 'x';
            const std::string comma = i == 0 ? "" : ",";
            done += comma + "{\"id\":\"c" + n + "\",\"label\":\"cache " + n +
                    "\",\"category\":\"caches\",\"path\":\"" + path +
                    "\",\"size\":4096,\"realistic_size\":4096,\"safety\":\"safe\","
                    "\"action\":\"rm\",\"kind\":\"cache\",\"ticked\":true}";
            ticked += comma + "\"c" + n + "\"";
            preview += comma + "{\"id\":\"c" + n + "\",\"label\":\"cache " + n + "\",\"path\":\"" +
                       path +
                       "\",\"realistic_size\":4096,\"kind\":\"cache\",\"safety\":\"safe\","
                       "\"action\":\"rm\"}";
        }
        done += ticked + "]}\n";
        preview += "]}\n";
    }
};

void preview(int count) {
    const auto made = Clock::now();
    Home h(count);
    std::printf("preview of %d items (each a file in a home made in %.1f s):\n", count,
                secondsSince(made));
    std::fflush(stdout);
    Window w(h.home);
    w.content->model().scan();
    QCoreApplication::processEvents();
    Responsiveness loop;
    loop.start();
    const auto scanned = Clock::now();
    w.feed(h.done);
    if (!QTest::qWaitFor([&] { return w.object.state().place == "done"; }, 600000)) {
        std::printf("  the scan's result never came\n");
        return;
    }
    w.repaint();
    const double result = secondsSince(scanned);
    std::printf(
        "  the scan's result (%.1f MB) to the repainted window: %.1f s; the event "
        "loop's longest wait %lld ms\n",
        static_cast<double>(h.done.size()) / 1e6, result, static_cast<long long>(loop.stop()));
    std::fflush(stdout);
    w.content->model().requestPreview();
    QCoreApplication::processEvents();
    loop.start();
    const auto start = Clock::now();
    w.feed(h.preview);
    const bool shown = QTest::qWaitFor(
        [&] { return qobject_cast<ConfirmSheet*>(w.content->sheets().current()) != nullptr; },
        600000);
    const double seconds = secondsSince(start);
    const qint64 worst = loop.stop();
    std::printf(
        "  the preview (%.1f MB): %s %.2f s after its first piece; the event loop's longest "
        "wait %lld ms; banner: %s\n",
        static_cast<double>(h.preview.size()) / 1e6, shown ? "sheet on show" : "no sheet", seconds,
        static_cast<long long>(worst), w.object.state().banner.value_or("none").c_str());
    std::fflush(stdout);
    if (!w.object.state().preview) return;
    // What of that was the guards' look at the disk, on one thread of the pool.
    const auto check = Clock::now();
    const CheckedPreview checked =
        previewCheck(*w.object.state().preview, AsScanned(w.object.client().records(), h.home),
                     h.home, mountpoints::readOwnTable);
    std::printf("  of it the preview check alone: %.2f s (%zu rows held)\n", secondsSince(check),
                checked.held.size());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_FONT_DPI", "96", 1);
    QTemporaryDir config;
    setenv("XDG_CONFIG_HOME", (config.path() + "/.config").toUtf8().constData(), 1);
    QApplication qt(argc, argv);
    std::vector<std::pair<std::string, long long>> runs;
    for (int i = 1; i + 1 < argc; i += 2)
        runs.emplace_back(argv[i], std::atoll(argv[i + 1]));
    if (runs.empty())
        runs = {{"message", 1'000'000}, {"refuse", 200'000'000}, {"preview", 300'000}};
    for (const auto& [what, n] : runs) {
        if (what == "message" || what == "unbroken") {
            message(static_cast<std::size_t>(n), what == "message");
        } else if (what == "refuse") {
            refuse(static_cast<std::size_t>(n));
        } else if (what == "preview") {
            preview(static_cast<int>(n));
        } else {
            std::fprintf(stderr, "unknown run %s\n", what.c_str());
            return 2;
        }
        std::fflush(stdout);
    }
    return 0;
}
