#include "LineChannel.hpp"

#include "Protocol.hpp"
#include "Text.hpp"

namespace virirado {

namespace {

constexpr std::size_t kStderrTailLength = 600;

std::size_t lengthOf(const std::vector<std::string>& pieces) {
    std::size_t bytes = 0;
    for (const std::string& piece : pieces)
        bytes += piece.size();
    return bytes;
}

}  // namespace

LineChannel::LineChannel(Limits limits, TrafficLog log, Executor* executor, Reader read,
                         Handlers handlers)
    : m_limits(limits),
      m_log(std::move(log)),
      m_executor(executor),
      m_read(std::move(read)),
      m_handlers(std::move(handlers)) {}

LineChannel::~LineChannel() {
    for (const Waiting& w : m_waiting) {
        if (w.reading) w.reading->stop = true;
    }
}

void LineChannel::reset() {
    dropPending();
    dropWaiting();
    m_overlong = false;
    m_errorPending.clear();
    m_stderrTail.clear();
}

void LineChannel::dropWaiting() {
    // A line still being read gives up; its end finds nothing to hand it to.
    for (const Waiting& w : m_waiting) {
        if (w.reading) w.reading->stop = true;
    }
    m_waiting.clear();
    ++m_generation;
}

void LineChannel::consume(std::string_view in) {
    if (m_overlong) {
        const std::size_t lf = in.find('\n');
        if (lf == std::string_view::npos) return;
        in.remove_prefix(lf + 1);
        m_overlong = false;
    }
    // Only the new bytes are searched: a long line arrives in many reads. Its
    // pieces are kept apart until its end comes, then joined once.
    for (std::size_t lf = in.find('\n'); lf != std::string_view::npos; lf = in.find('\n')) {
        if (m_pendingBytes + lf > m_limits.maxLineBytes) {
            dropPending();
            skip(Unread::tooLong, m_pendingBytes + lf);
        } else {
            std::vector<std::string> pieces;
            pieces.swap(m_pending);
            m_pendingBytes = 0;
            take(std::move(pieces), in.substr(0, lf));
        }
        in.remove_prefix(lf + 1);
    }
    keepPartial(in);
}

void LineChannel::take(std::vector<std::string> pieces, std::string_view last) {
    const std::size_t bytes = lengthOf(pieces) + last.size();
    if (m_waiting.empty() && (bytes < m_limits.readAwayBytes || m_executor == nullptr)) {
        std::string joined;
        std::string_view raw = last;
        if (!pieces.empty()) {
            joined.reserve(bytes);
            for (const std::string& piece : pieces)
                joined += piece;
            joined += last;
            raw = joined;
        }
        if (!protocol::validUtf8(raw)) return;
        const std::string_view line = protocol::trimmed(raw);
        if (line.empty()) return;
        const std::atomic<bool> never{false};
        EngineEvent event;
        try {
            event = m_read(line, never);
        } catch (const std::bad_alloc&) {
            skip(Unread::noMemory, line.size());
            return;
        }
        handleLogged(line, std::move(event));
        return;
    }
    auto reading = std::make_shared<Reading>();
    reading->bytes = bytes;
    reading->pieces = std::move(pieces);
    reading->pieces.emplace_back(last);
    m_waiting.push_back({std::move(reading), false, {}});
    pump();
}

namespace {

// Joins, checks and reads a line, wherever it runs.
template <typename Reading, typename Reader>
void readWhole(Reading& r, const Reader& read) {
    std::string joined;
    if (r.pieces.size() == 1) {
        joined = std::move(r.pieces.front());
    } else {
        joined.reserve(lengthOf(r.pieces));
        for (const std::string& piece : r.pieces)
            joined += piece;
    }
    r.pieces = {};
    // A line that is not UTF-8, or blank, is dropped without a trace.
    if (!protocol::validUtf8(joined)) return;
    const std::string_view line = protocol::trimmed(joined);
    if (line.empty()) return;
    if (line.size() != joined.size()) joined = std::string(line);
    r.line = std::move(joined);
    r.event = read(r.line, r.stop);
}

// The same, where running out of memory costs the line, not the app: what was
// made of it is let go and the line is said to be skipped.
template <typename Reading, typename Reader>
void readOrSkip(Reading& r, const Reader& read) {
    try {
        readWhole(r, read);
    } catch (const std::bad_alloc&) {
        r.pieces = {};
        r.line = {};
        r.event = EngineEvent();
        r.noMemory = true;
    }
}

}  // namespace

void LineChannel::pump() {
    const uint64_t generation = m_generation;
    while (!m_waiting.empty() && generation == m_generation) {
        Waiting& front = m_waiting.front();
        if (front.step) {
            const std::function<void()> step = std::move(front.step);
            m_waiting.pop_front();
            step();
            continue;
        }
        if (!front.started) {
            if (m_executor != nullptr && front.reading->bytes >= m_limits.readAwayBytes) {
                startReading(front);
                return;
            }
            readOrSkip(*front.reading, m_read);
            front.reading->finished = true;
            front.started = true;
        }
        if (!front.reading->finished) return;
        const std::shared_ptr<Reading> reading = std::move(front.reading);
        m_waiting.pop_front();
        if (reading->noMemory) {
            skip(Unread::noMemory, reading->bytes);
        } else if (!reading->line.empty()) {
            handleLogged(reading->line, std::move(reading->event));
        }
    }
}

void LineChannel::startReading(Waiting& waiting) {
    waiting.started = true;
    const std::shared_ptr<Reading> reading = waiting.reading;
    std::weak_ptr<int> alive = m_alive;
    m_executor->run([reading, read = m_read] { readOrSkip(*reading, read); },
                    [this, alive, reading, generation = m_generation] {
                        if (alive.expired() || generation != m_generation) return;
                        reading->finished = true;
                        pump();
                    });
}

void LineChannel::afterLines(std::function<void()> step) {
    if (m_waiting.empty()) {
        step();
        return;
    }
    m_waiting.push_back({nullptr, false, std::move(step)});
}

void LineChannel::handleLogged(std::string_view line, EngineEvent&& event) {
    // The line and the commands it leads to reach the traffic log after it is
    // handled, in that order: a clean's report writes the deletion log first,
    // so the traffic log cannot take the room the clean just freed.
    struct Hold {
        LineChannel& channel;
        explicit Hold(LineChannel& c) : channel(c) { channel.m_holdTraffic = true; }
        ~Hold() { channel.m_holdTraffic = false; }
    };
    {
        const Hold hold(*this);
        if (m_handlers.event) m_handlers.event(std::move(event));
    }
    logTraffic("<<", line);
    std::vector<std::pair<std::string, std::string>> held;
    held.swap(m_heldTraffic);
    for (const auto& [prefix, text] : held)
        logTraffic(prefix, text);
}

void LineChannel::logTraffic(std::string_view prefix, std::string_view text) {
    if (!m_log) return;
    if (m_holdTraffic) {
        m_heldTraffic.emplace_back(prefix, text);
    } else {
        m_log(prefix, text);
    }
}

void LineChannel::keepPartial(std::string_view bytes) {
    if (m_pendingBytes + bytes.size() > m_limits.maxLineBytes) {
        // Past the bound the line is refused: none of it is kept, and the rest
        // of it up to its line feed must not be taken for a line of its own.
        const std::size_t held = m_pendingBytes + bytes.size();
        dropPending();
        m_overlong = true;
        skip(Unread::tooLong, held);
    } else if (!bytes.empty()) {
        m_pendingBytes += bytes.size();
        m_pending.emplace_back(bytes);
    }
}

void LineChannel::skip(Unread why, std::size_t bytes) {
    afterLines([this, why, bytes] {
        logTraffic("--", why == Unread::tooLong
                             ? "a line longer than " + std::to_string(m_limits.maxLineBytes) +
                                   " bytes was skipped unread"
                             : "a line of " + std::to_string(bytes) +
                                   " bytes was skipped unread: there was not enough memory to "
                                   "read it");
        if (m_handlers.skipped) m_handlers.skipped(why, bytes);
    });
}

void LineChannel::dropPending() {
    m_pending.clear();
    m_pendingBytes = 0;
}

void LineChannel::consumeError(const std::string& bytes) {
    std::string chunk = std::move(m_errorPending) + bytes;
    m_errorPending.clear();
    const std::size_t whole = protocol::completePrefix(chunk);
    if (whole < chunk.size() && chunk.size() - whole < 4) {
        m_errorPending = chunk.substr(whole);
        chunk.resize(whole);
    }
    if (chunk.empty() || !protocol::validUtf8(chunk)) return;
    if (m_log) m_log("stderr", chunk);
    m_stderrTail =
        std::string(durozizo::text::lastGraphemes(m_stderrTail + chunk, kStderrTailLength));
}

}  // namespace virirado
