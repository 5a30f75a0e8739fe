// One line from the engine read as an event. A scan's result or a preview is
// one line holding every item; read into a tree of JSON first, 130 MB of it
// took more than 800 MB and seconds before a record was made. Here the items
// of a "done" become records, and those of a "preview" rows, one at a time as
// the reader passes them, whenever the line names its event before its items
// (as engines write their keys); only the rest of the event is kept as JSON.
// Reading may be asked to stop at any point, so a line read off the window's
// thread never holds the app when it ends.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Json.hpp"
#include "Model.hpp"

namespace virirado {

struct EngineEvent {
    // The event; discarded when the line is no JSON (or reading was stopped).
    // Without "items" when those were read into `records` or `rows`.
    Json object = Json(Json::value_t::discarded);
    // The items of a "done", read as records, in order (entries without a
    // string "id" left out). None when the line held no list of objects there,
    // or it stands in `object`.
    std::optional<std::vector<ItemRecord>> records;
    // The items of a "preview", read as rows, in order, each row given again
    // exactly left out (PreviewRequests::distinctRows); none likewise.
    std::optional<std::vector<PreviewRow>> rows;
};

// Reads `line`; `home` stands for "~" in the records. A lone surrogate escape
// is read as U+FFFD (protocol::parseLine). Once `stop` is set the reading ends
// soon, and what it gives is discarded.
EngineEvent readEvent(std::string_view line, const std::string& home,
                      const std::atomic<bool>* stop = nullptr);

}  // namespace virirado
