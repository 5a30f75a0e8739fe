// The engine's longest words and lines: a text is shown cut to a paragraph
// while its line stays whole in the traffic log; a line past the bound is
// refused whole, unread; a long line is read off the window's thread, and what
// came after it (a short line, the engine's end) waits for it.
#include <gtest/gtest.h>

#include "EventReader.hpp"
#include "LineChannel.hpp"
#include "PreviewRequests.hpp"
#include "Protocol.hpp"
#include "client_fixture.hpp"

using namespace virirado;
using virirado::testing::ClientHarness;
using virirado::testing::codePoints;

namespace {

const std::string kEllipsis = "\u2026";

Environment engineAt(const std::string& path) {
    return {{"VIRIRADO_ENGINE", path}};
}

// A "done" of `count` items, padded with blanks to at least `bytes`.
std::string doneLine(int count, std::size_t bytes = 0, int64_t freeBytes = 5) {
    std::string items;
    for (int i = 0; i < count; ++i) {
        items += (i == 0 ? "" : ",") + std::string("{\"id\":\"i") + std::to_string(i) +
                 "\",\"label\":\"item\",\"category\":\"caches\",\"size\":10}";
    }
    std::string line = "{\"event\":\"done\",\"free_bytes\":" + std::to_string(freeBytes) +
                       ",\"total_bytes\":100,\"items\":[" + items + "]}";
    if (line.size() < bytes) line.insert(1, bytes - line.size(), ' ');
    return line;
}

std::string volumeLine(int64_t freeBytes) {
    return "{\"event\":\"volume\",\"free_bytes\":" + std::to_string(freeBytes) +
           ",\"total_bytes\":100}";
}

// What the window took of a "done" or "preview" line had it been read as one
// tree of JSON, and what it takes of the reader's event.
std::vector<ItemRecord> recordsViaTree(const std::string& line) {
    std::vector<ItemRecord> out;
    const Json event = protocol::parseLine(line);
    const Json* items = jsonField(event, "items");
    if (jsonString(jsonField(event, "event")) != "done" || !protocol::isArrayOfObjects(items))
        return out;
    for (const Json& entry : *items) {
        if (auto r = ItemRecord::parse(entry, "/h")) out.push_back(*r);
    }
    return out;
}
std::vector<ItemRecord> recordsViaReader(const std::string& line) {
    EngineEvent event = readEvent(line, "/h");
    if (event.records) return *event.records;
    return recordsViaTree(event.object.is_discarded() ? std::string() : event.object.dump());
}

}  // namespace

TEST(LongEngineWords, ShownTextsAreCutToAParagraph) {
    const std::string paragraph(kShownCharacters, 'a');
    EXPECT_EQ(displaySafe(paragraph), paragraph);
    const std::string cut = displaySafe(paragraph + "b");
    EXPECT_EQ(cut, std::string(kShownCharacters - 1, 'a') + kEllipsis);
    // Characters, not bytes: 1,001 of two bytes each are cut after 999 of them.
    std::string accents;
    for (std::size_t i = 0; i <= kShownCharacters; ++i)
        accents += "\u00e9";
    const std::string wide = displaySafe(accents);
    EXPECT_EQ(codePoints(wide), kShownCharacters);
    EXPECT_TRUE(wide.ends_with("\u00e9" + kEllipsis));
    // A text whose end says the most keeps its end, made safe too.
    const std::string tail = displaySafe(std::string(5000, 'x') + "\x1b fatal", Keep::end);
    EXPECT_EQ(codePoints(tail), kShownCharacters);
    EXPECT_TRUE(tail.starts_with(kEllipsis + "xxx"));
    EXPECT_TRUE(tail.ends_with("x\uFFFD fatal"));
    EXPECT_EQ(displaySafe("short\n", Keep::end), "short\n");

    // An item's words are cut; its id and path, which the guards and the
    // deletion log use, stay whole.
    const std::string huge(1u << 20, 'w');
    const auto record = ItemRecord::parse(
        Json{{"id", huge}, {"label", huge}, {"path", "/h/" + huge}, {"why", huge}}, "/h");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->id, huge);
    EXPECT_EQ(record->path, "/h/" + huge);
    EXPECT_EQ(codePoints(record->label), kShownCharacters);
    EXPECT_TRUE(record->why.ends_with(kEllipsis));
}

TEST(LongEngineWords, AMegabyteMessageIsCutInTheBannerAndWholeInTheTrafficLog) {
    ClientHarness h(engineAt("/e"));
    h.client->start();
    const std::string message = std::string(1u << 20, 'm') + " the end";
    const Json error = {{"event", "error"}, {"message", message}};
    h.event(error);
    h.executor.drain();
    ASSERT_TRUE(h.state().banner);
    EXPECT_EQ(codePoints(*h.state().banner), kShownCharacters);
    EXPECT_TRUE(h.state().banner->ends_with("mmm" + kEllipsis));
    ASSERT_EQ(h.handledLines().size(), 1u);
    EXPECT_TRUE(h.handledLines().front() == error.dump());  // not printed: 1 MB

    // The standard error of an engine that ended keeps its last words. Its
    // last 600 characters are here each a letter with an accent of its own.
    std::string accented;
    for (int i = 0; i < 100000; ++i)
        accented += "e\u0301";
    h.world->handlers.error(accented + "\nfatal: out of memory\n");
    h.end(1);
    ASSERT_TRUE(h.state().banner);
    EXPECT_EQ(codePoints(*h.state().banner), kShownCharacters);
    EXPECT_TRUE(h.state().banner->starts_with(kEllipsis));
    EXPECT_TRUE(h.state().banner->ends_with("e\u0301\nfatal: out of memory"));
}

// A scan that names a new place at every step keeps only its last places:
// kept whole, the list grew without bound, copied with the published state at
// every read.
TEST(LongEngineWords, AFloodOfPlacesKeepsTheLastOnes) {
    ClientHarness h(engineAt("/e"));
    h.client->start();
    h.client->scan();
    std::string flood;
    for (int i = 0; i < 100000; ++i)
        flood += "{\"event\":\"progress\",\"pct\":1,\"place\":\"~/p" + std::to_string(i) + "\"}\n";
    h.raw(flood);
    const auto& places = h.state().scanPlaces;
    EXPECT_LE(places.size(), 16u);
    ASSERT_GE(places.size(), 3u);
    EXPECT_EQ(places.back(), "~/p99999");
    EXPECT_EQ(places[places.size() - 3], "~/p99997");
}

TEST(LongEngineLines, ALinePastTheBoundIsRefusedWholeWithABanner) {
    ClientHarness h(engineAt("/e"), {"--no-autoscan"}, "/nonexistent-home", 1000);
    h.client->start();
    h.client->scan();
    // Past the bound across reads: what came before it is handled, none of it
    // is read, and the line after it is.
    h.raw(volumeLine(3) + "\n");
    const std::string overlong = doneLine(40);
    ASSERT_GT(overlong.size(), 1000u);
    h.raw(overlong.substr(0, 600));
    h.raw(overlong.substr(600, 600));
    const std::string refused = "The engine sent a line longer than 1.0 KB. It was skipped unread.";
    EXPECT_EQ(h.state().banner, refused);
    h.raw(overlong.substr(1200) + "\n" + volumeLine(7) + "\n");
    EXPECT_EQ(h.state().freeBytes, 7);
    EXPECT_TRUE(h.client->records().empty());
    EXPECT_TRUE(h.state().scanning);
    EXPECT_EQ(h.handledLines(), (std::vector<std::string>{volumeLine(3), volumeLine(7)}));
    const auto note = std::find_if(h.logged.begin(), h.logged.end(),
                                   [](const auto& line) { return line.first == "--"; });
    ASSERT_NE(note, h.logged.end());
    EXPECT_EQ(note->second, "a line longer than 1000 bytes was skipped unread");

    // Past the bound within one read, between two lines that are taken.
    h.client->setBanner(std::nullopt);
    h.raw(volumeLine(8) + "\n" + overlong + "\n" + volumeLine(9) + "\n");
    EXPECT_EQ(h.state().banner, refused);
    EXPECT_EQ(h.state().freeBytes, 9);
    EXPECT_TRUE(h.client->records().empty());
    // A line exactly at the bound is taken.
    h.raw(doneLine(1, 1000) + "\n");
    EXPECT_EQ(h.client->records().size(), 1u);
}

TEST(LongEngineLines, ALongLineIsReadAwayAndWhatFollowsWaitsForIt) {
    ClientHarness h(engineAt("/e"));
    h.client->start();
    h.client->scan();
    h.executor.hold = true;
    const std::string done = doneLine(3, 300000, 5);
    h.raw(done + "\n" + volumeLine(6) + "\n");
    // Nothing of either was handled on the way in: the long line is read off
    // the thread, and the short one after it keeps its turn.
    EXPECT_TRUE(h.state().scanning);
    EXPECT_TRUE(h.client->records().empty());
    EXPECT_EQ(h.state().freeBytes, 0);
    EXPECT_TRUE(h.handledLines().empty());
    EXPECT_EQ(h.executor.waiting(), 1u);
    h.executor.drain();
    EXPECT_FALSE(h.state().scanning);
    EXPECT_EQ(h.client->records().size(), 3u);
    EXPECT_EQ(h.state().freeBytes, 6);
    ASSERT_EQ(h.handledLines().size(), 2u);
    EXPECT_EQ(h.handledLines()[1], volumeLine(6));
    EXPECT_TRUE(h.handledLines()[0] == done);  // not printed: 300 KB
}

TEST(LongEngineLines, TheEnginesEndWaitsForTheLinesBeforeIt) {
    ClientHarness h(engineAt("/e"));
    h.client->start();
    h.client->scan();
    h.executor.hold = true;
    h.raw(doneLine(2, 300000) + "\n");
    h.world->handlers.error("boom\n");
    h.end(1);
    // Its end is not taken before its result: the result was sent first.
    EXPECT_TRUE(h.state().scanning);
    EXPECT_FALSE(h.state().banner);
    h.executor.drain();
    EXPECT_EQ(h.client->records().size(), 2u);
    EXPECT_FALSE(h.client->engineRunning());
    EXPECT_EQ(h.state().banner, "boom");
}

TEST(LongEngineLines, EndingTheEngineNowLeavesALongLineUnread) {
    ClientHarness h(engineAt("/e"));
    h.client->start();
    h.client->scan();
    h.executor.hold = true;
    h.raw(doneLine(2, 300000) + "\n" + volumeLine(6) + "\n");
    h.client->endEngineNow();
    EXPECT_EQ(h.world->kills, 1);
    EXPECT_FALSE(h.client->engineRunning());
    EXPECT_FALSE(h.state().scanning);
    h.executor.drain();
    EXPECT_TRUE(h.client->records().empty());
    EXPECT_EQ(h.state().freeBytes, 0);
    EXPECT_TRUE(h.handledLines().empty());
}

// Out of memory while a line is read, in place or away: the line is skipped
// with a note, and the lines after it are read. Before, std::bad_alloc left
// the reading and ended the app.
TEST(LongEngineLines, ALineTheMemoryCannotHoldIsSkippedAndTheAppGoesOn) {
    std::vector<std::pair<std::string, std::string>> logged;
    std::vector<std::string> handled;
    std::vector<std::pair<LineChannel::Unread, std::size_t>> skipped;
    virirado::testing::FakeExecutor executor;
    LineChannel channel(
        {1000, 100},
        [&](std::string_view prefix, std::string_view text) { logged.emplace_back(prefix, text); },
        &executor,
        [](std::string_view line, const std::atomic<bool>& stop) {
            if (line.find("huge") != std::string_view::npos) throw std::bad_alloc();
            return readEvent(line, "/h", &stop);
        },
        {[&](EngineEvent&& event) { handled.push_back(event.object.dump()); },
         [&](LineChannel::Unread why, std::size_t bytes) { skipped.emplace_back(why, bytes); }});
    const std::string inPlace = R"({"event":"a","huge":1})";
    const std::string away = R"({"event":"c","huge":")" + std::string(200, 'x') + "\"}";
    channel.consume(inPlace + "\n{\"event\":\"b\"}\n" + away + "\n{\"event\":\"d\"}\n");
    EXPECT_EQ(handled, (std::vector<std::string>{R"({"event":"b"})", R"({"event":"d"})"}));
    using Unread = LineChannel::Unread;
    EXPECT_EQ(skipped, (std::vector<std::pair<Unread, std::size_t>>{
                           {Unread::noMemory, inPlace.size()}, {Unread::noMemory, away.size()}}));
    std::vector<std::string> notes;
    for (const auto& [prefix, text] : logged) {
        if (prefix == "--") notes.push_back(text);
    }
    EXPECT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes.back(),
              "a line of " + std::to_string(away.size()) +
                  " bytes was skipped unread: there was not enough memory to read it");
}

// Items read one at a time as the reader passes them come out as the whole
// event read as one tree would give them, whatever the line's shape.
TEST(LongEngineLines, ItemsReadAsTheyComeAreThoseOfTheWholeEvent) {
    const std::vector<std::string> lines = {
        doneLine(3),
        // The list before the event's name: read as one tree.
        R"({"items":[{"id":"a","path":"~/x"}],"event":"done"})",
        // An entry that is no object: no list at all.
        R"({"event":"done","items":[{"id":"a"},7,{"id":"b"}]})",
        R"({"event":"done","items":[{"id":"a"},[{"id":"b"}]]})",
        // A list given twice holds its last; a list overwritten by another value holds none.
        R"({"event":"done","items":[{"id":"a"}],"items":[{"id":"b"},{"id":"c"}]})",
        R"({"event":"done","items":[{"id":"a"}],"items":null})",
        R"({"event":"done","items":5,"items":[{"id":"z"}]})",
        // Named twice, another event last.
        R"({"event":"done","items":[{"id":"a"}],"event":"preview"})",
        // Entries without an id, members, nested lists, an empty list.
        R"({"event":"done","items":[{"label":"no id"},{"id":"m","members":[{"id":"m1","path":"/a"},{"id":"m2","path":"/b"}],"explain":{"what":[1,{"x":2}]}}]})",
        R"({"event":"done","items":[]})",
        // A lone surrogate escape costs one character, not the list.
        R"({"event":"done","items":[{"id":"s","label":"caf\udcff"}]})",
        // Fields after the list; a list of no objects holding objects of its own.
        R"({"event":"done","items":[{"id":"a"}],"free_bytes":5,"volume":"V"})",
        R"({"event":"done","items":[1,{"x":{"y":[2]}}],"after":{"z":3}})",
        // Not JSON, cut short, or no object.
        R"({"event":"done","items":[{"id":"a"})",
        R"(["event","done"])",
        "",
    };
    for (const std::string& line : lines) {
        EXPECT_EQ(recordsViaReader(line), recordsViaTree(line)) << line;
        // The rest of the event is the same too.
        Json whole = protocol::parseLine(line);
        Json read = readEvent(line, "/h").object;
        if (whole.is_object()) whole.erase("items");
        if (read.is_object()) read.erase("items");
        EXPECT_EQ(read.is_discarded(), whole.is_discarded()) << line;
        if (!whole.is_discarded()) {
            EXPECT_EQ(read, whole) << line;
        }
    }

    // A preview's rows, each row given again exactly counted once.
    const std::string preview =
        R"({"event":"preview","confirm_token":"t","items":[{"id":"a","label":"A","path":"/h/a"},)"
        R"({"id":"a","label":"A","path":"/h/a"},{"id":"a","label":"A2","path":"/h/a2"},)"
        R"({"label":"no id"},{"id":"b","realistic_size":1.5e3,"action":"rm"}],"blocked":[{}]})";
    EngineEvent read = readEvent(preview, "/h");
    ASSERT_TRUE(read.rows);
    EXPECT_EQ(PreviewRequests::payloadOf(read.object, read.rows),
              PreviewRequests::payloadOf(Json::parse(preview)));
    EXPECT_EQ(read.rows->size(), 3u);
}
