// The engine's output as events, and the traffic log of both directions.
// Standard output is split at line feeds: a line is taken whole up to a bound
// however many reads it takes; one past the bound is refused whole, as soon as
// it passes, and skipped unread up to its line feed; only well-formed UTF-8
// that is not blank after trimming is read. A long line is joined, checked and
// read off the window's thread; the lines after it wait for it, so events are
// handled in the order their lines came, and so is whatever is asked to follow
// them (the engine's end). Standard error is logged and its last 600
// characters kept for the message when the engine ends. A received line
// reaches the traffic log after it was handled, followed by the commands its
// handling sent.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "EngineProcess.hpp"
#include "EventReader.hpp"

namespace virirado {

class LineChannel {
public:
    using TrafficLog = std::function<void(std::string_view prefix, std::string_view text)>;
    // Reads one line into its event; gives up soon once `stop` is set. Called
    // off the window's thread for long lines, so it must share nothing.
    using Reader = std::function<EngineEvent(std::string_view line, const std::atomic<bool>& stop)>;

    struct Limits {
        // The longest line taken; a longer one is refused whole.
        std::size_t maxLineBytes = 0;
        // Lines at least this long are read off the window's thread.
        std::size_t readAwayBytes = 256u << 10;
    };
    // Why a line was skipped unread: past the bound, or no memory was left to
    // read it (it is dropped and the app goes on).
    enum class Unread { tooLong, noMemory };
    struct Handlers {
        // One event, in the order its line came.
        std::function<void(EngineEvent&& event)> event;
        // A line of `bytes` (or more, past the bound) was skipped unread, in
        // the order it came.
        std::function<void(Unread why, std::size_t bytes)> skipped;
    };

    // `executor` may be null: every line is then read in place.
    LineChannel(Limits limits, TrafficLog log, Executor* executor, Reader read, Handlers handlers);
    // Tells a line still being read to give up.
    ~LineChannel();
    LineChannel(const LineChannel&) = delete;
    LineChannel& operator=(const LineChannel&) = delete;

    // A new engine: whatever the last one left half-written or unread belongs
    // to it alone.
    void reset();
    // No line read or waiting will be handled: the engine is ended at once.
    void dropWaiting();
    // Hands every line `bytes` completes on, in order, and keeps the rest for
    // the next read.
    void consume(std::string_view bytes);
    void consumeError(const std::string& bytes);
    // Runs `step` once every line taken so far was handled: at once when none waits.
    void afterLines(std::function<void()> step);
    // One line for the traffic log; held while a received line is handled.
    void logTraffic(std::string_view prefix, std::string_view text);

    const std::string& stderrTail() const { return m_stderrTail; }
    const Limits& limits() const { return m_limits; }

private:
    // A line read off the window's thread: its pieces, joined and checked there.
    struct Reading {
        std::vector<std::string> pieces;
        // The line's length as it came.
        std::size_t bytes = 0;
        std::atomic<bool> stop{false};
        // Set by the reader: the line as logged (empty when it is dropped) and its
        // event, or that no memory was left to read it.
        std::string line;
        EngineEvent event;
        bool noMemory = false;
        bool finished = false;
    };
    // A line, or a step, in its turn.
    struct Waiting {
        std::shared_ptr<Reading> reading;
        bool started = false;
        std::function<void()> step;
    };

    // One whole line made of `pieces` followed by `last`.
    void take(std::vector<std::string> pieces, std::string_view last);
    // Handles what waits, in order, until a line still being read.
    void pump();
    void startReading(Waiting& waiting);
    // Handles one received line and then logs it.
    void handleLogged(std::string_view line, EngineEvent&& event);
    // Keeps output that ends no line yet, up to the bound.
    void keepPartial(std::string_view bytes);
    // Says in its turn that a line of `bytes` was skipped, and why.
    void skip(Unread why, std::size_t bytes);
    void dropPending();

    Limits m_limits;
    TrafficLog m_log;
    Executor* m_executor;
    Reader m_read;
    Handlers m_handlers;
    // Tells callbacks still queued whether this channel still exists.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    // Raised whenever the waiting lines are dropped: a reading that finishes
    // after is not handled.
    uint64_t m_generation = 0;
    std::deque<Waiting> m_waiting;
    // Output since the last line feed, in the pieces it came in, and its length.
    std::vector<std::string> m_pending;
    std::size_t m_pendingBytes = 0;
    // A line past the bound is being skipped up to its line feed.
    bool m_overlong = false;
    // Standard error that ends inside a character.
    std::string m_errorPending;
    std::string m_stderrTail;
    // Traffic-log lines that wait while a received line is handled.
    bool m_holdTraffic = false;
    std::vector<std::pair<std::string, std::string>> m_heldTraffic;
};

}  // namespace virirado
