// The window with the demo result loaded and its Dazu bar at hand, for the
// tests of the bar, its map and its legend.
#pragma once

#include <gtest/gtest.h>

#include <QTest>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "DazuBar.hpp"
#include "LargestFilesMap.hpp"
#include "MapLayout.hpp"
#include "WindowHarness.hpp"

namespace virirado::testing {

struct DemoBar {
    WindowHarness h;
    DazuBar* bar = nullptr;

    explicit DemoBar(const std::function<void(WindowServices&)>& tweak = {}) : h(tweak) {
        h.show();
        h.loadDemo();
        bar = h.find<DazuBar>("dazuBar");
        if (bar == nullptr) ADD_FAILURE() << "no Dazu bar";
    }
    WindowModel& model() { return h.content->model(); }
    LargestFilesMap* map() const { return bar->map(); }
    void open() {
        model().setMapExpanded(true);
        h.settle();
    }
    // Moves the keys, already in the map, to tile `target` with the arrow
    // keys, as a person would; false when no way leads there.
    bool keysTo(int target) const {
        LargestFilesMap* m = map();
        const auto& tiles = m->tiles();
        const std::pair<map::MapStep, Qt::Key> steps[] = {{map::MapStep::left, Qt::Key_Left},
                                                          {map::MapStep::right, Qt::Key_Right},
                                                          {map::MapStep::up, Qt::Key_Up},
                                                          {map::MapStep::down, Qt::Key_Down}};
        // Breadth first from where the keys are: the key that first reached each tile.
        std::map<int, std::pair<int, Qt::Key>> cameFrom{{m->focusedTile(), {-1, Qt::Key_unknown}}};
        std::vector<int> todo{m->focusedTile()};
        for (std::size_t i = 0; i < todo.size() && !cameFrom.contains(target); ++i) {
            for (const auto& [step, key] : steps) {
                const int to = map::neighbourTile(tiles, todo[i], step);
                if (cameFrom.emplace(to, std::pair(todo[i], key)).second) todo.push_back(to);
            }
        }
        if (!cameFrom.contains(target)) return false;
        std::vector<Qt::Key> keys;
        for (int at = target; cameFrom.at(at).first >= 0; at = cameFrom.at(at).first)
            keys.insert(keys.begin(), cameFrom.at(at).second);
        for (Qt::Key key : keys)
            QTest::keyClick(m, key);
        return m->focusedTile() == target;
    }
    // The position of the tile of row `id` among the map's tiles; -1 for none.
    int tileOf(const std::string& id) const {
        const auto& tiles = map()->tiles();
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            if (tiles[i].id == id) return static_cast<int>(i);
        }
        return -1;
    }
};

}  // namespace virirado::testing
