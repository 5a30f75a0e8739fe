// A group tick of 10,000 rows in the real window, offscreen, while a screen
// reader listens: Space on the group line with the keys in the list, until the
// window has refreshed from the engine's answer (the stand-in engine here
// answers at once). The reader has read every line and tick before, as Orca 43
// asks each row back after a flood, so it holds an element for each, and it
// reads every event it is sent. The figures are the window thread's time per
// tick and how many events the reader was sent per tick.
// Run with --benchmark_repetitions=9 and read the medians.
#include <benchmark/benchmark.h>

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <memory>

#include "CleanupList.hpp"
#include "ContentView.hpp"
#include "Fonts.hpp"
#include "PaintedAccessible.hpp"
#include "QuietServices.hpp"
#include "RecordingEngine.hpp"
#include "RecordingFileActions.hpp"

#ifdef VIRIRADO_TOOLS_CAN_LISTEN
#include "ReaderAsks.hpp"
#endif

namespace {

#ifdef VIRIRADO_TOOLS_CAN_LISTEN
using namespace virirado;
using bench::ReaderAsks;

constexpr int kRows = 10'000;

// One group: 10,000 safe caches, none ticked.
std::vector<ItemRecord> makeRecords() {
    std::vector<ItemRecord> out;
    out.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        ItemRecord r;
        r.id = "cache-" + std::to_string(i);
        r.category = "caches";
        r.kind = "cache";
        r.label = "Cache " + std::to_string(i) + " of a long and winding project name";
        r.path = "~/.cache/project-" + std::to_string(i);
        r.size = 1'000'000 + i;
        r.safety = "safe";
        r.deletable = true;
        r.action = "rm";
        out.push_back(std::move(r));
    }
    return out;
}

struct Window {
    testing::RecordingEngine engine;
    MemoryStore settings;
    FixedClock clock{1'772'366'400.0, 794'059'200.35};
    testing::RecordingFileActions files;
    QMainWindow window;
    ContentView* content = nullptr;
    CleanupList* list = nullptr;

    Window() {
        content =
            new ContentView(testing::quietServices(engine, settings, clock, files, "/home/bench"));
        window.setCentralWidget(content);
        window.resize(1280, 840);
        engine.onChanged = [this] { content->engineChanged(); };
        window.show();
        QCoreApplication::processEvents();
        engine.load(makeRecords(), 100'000'000'000, 500'000'000'000);
        const WindowView view = content->model().view();
        const TreeGroup& group = view.groups.front();
        content->model().setExpanded({group.key});
        content->model().setSelection(group.id());
        content->refreshNow();
        list = content->findChild<CleanupList*>("cleanupList");
        list->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
    }

    // Space as the keys send it, then the event loop until the refresh the
    // engine's answer scheduled has run.
    void space() {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(list, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(list, &release);
        QCoreApplication::processEvents();
    }
};

void BM_GroupTickOf10000RowsWithAReaderListening(benchmark::State& state) {
    if (ReaderAsks::platform() == nullptr) {
        state.SkipWithError("no accessibility on this platform");
        return;
    }
    const ReaderAsks reader;
    Window w;
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(w.list);
    for (int i = 0; i < tree->childCount(); ++i)
        ReaderAsks::read(tree->child(i)->child(0));
    ReaderAsks::events() = 0;
    const std::size_t callsBefore = w.engine.calls.size();
    for (auto _ : state)
        w.space();
    // Every Space reached the engine as one tick or untick of the whole group.
    if (w.engine.calls.size() - callsBefore != static_cast<std::size_t>(state.iterations()))
        state.SkipWithError("a Space did not reach the engine");
    state.counters["rows"] = static_cast<double>(w.list->groups().front().rows.size());
    state.counters["events"] =
        benchmark::Counter(ReaderAsks::events(), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_GroupTickOf10000RowsWithAReaderListening)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_FONT_DPI", "96", 1);
    QApplication app(argc, argv);
    virirado::VadeFont::registerFonts();
    virirado::installPaintedAccessibility();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
