// The whole window, shown offscreen, over a recording engine that answers at
// once: what the app benchmarks drive with keys and new rows.
#pragma once

#include <QCoreApplication>
#include <QMainWindow>
#include <vector>

#include "CleanupList.hpp"
#include "ContentView.hpp"
#include "QuietServices.hpp"
#include "RecordingEngine.hpp"
#include "RecordingFileActions.hpp"

namespace virirado::bench {

struct RecordingWindow {
    testing::RecordingEngine engine;
    MemoryStore settings;
    FixedClock clock{1'772'366'400.0, 794'059'200.35};
    testing::RecordingFileActions files;
    QMainWindow window;
    ContentView* content = nullptr;
    CleanupList* list = nullptr;

    // Shown before the rows arrive, as a scan's result reaches an open window.
    explicit RecordingWindow(std::vector<ItemRecord> records) {
        content =
            new ContentView(testing::quietServices(engine, settings, clock, files, "/home/bench"));
        window.setCentralWidget(content);
        window.resize(1280, 840);
        engine.onChanged = [this] { content->engineChanged(); };
        window.show();
        QCoreApplication::processEvents();
        engine.load(std::move(records), 100'000'000'000, 500'000'000'000);
        list = content->findChild<CleanupList*>("cleanupList");
    }
};

}  // namespace virirado::bench
