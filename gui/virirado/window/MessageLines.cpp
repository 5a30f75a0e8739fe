#include "MessageLines.hpp"

#include <optional>

#include "DisplayPath.hpp"

namespace virirado {

namespace {

constexpr const char* kEllipsis = "\u2026";

// The lines shown when the message starts at `first`: that line led by "…"
// when earlier ones gave way, then the wrapped lines after it, kept in `after`.
std::vector<std::string> shownFrom(const std::vector<std::string>& lines, std::size_t first,
                                   const std::vector<std::vector<std::string>>& after,
                                   const WrapLine& wrap) {
    std::vector<std::string> out = wrap(first > 0 ? kEllipsis + lines[first] : lines[first]);
    // `after` holds the wrapped lines from the last back to first + 1.
    for (std::size_t i = first + 1; i < lines.size(); ++i) {
        for (const std::string& part : after[lines.size() - 1 - i])
            out.push_back(part);
    }
    return out;
}

}  // namespace

std::vector<std::string> messageLines(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = trimWhiteSpace(text.substr(start, end - start));
        if (!line.empty()) out.emplace_back(line);
        if (end == text.size()) break;
        // CR LF is one break.
        start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    return out;
}

std::vector<std::string> fitMessage(std::string_view text, std::size_t maxLines,
                                    const WrapLine& wrap, const CutLine& cut) {
    const std::vector<std::string> lines = messageLines(text);
    if (lines.empty() || maxLines == 0) return {};
    // From the last line back, as long as the lines after the one tried still
    // leave room: a message of many lines wraps only those near its end.
    std::vector<std::vector<std::string>> after;
    std::size_t afterCount = 0;
    std::optional<std::vector<std::string>> best;
    for (std::size_t first = lines.size(); first-- > 0 && afterCount < maxLines;) {
        std::vector<std::string> shown = shownFrom(lines, first, after, wrap);
        if (shown.size() <= maxLines) best = std::move(shown);
        after.push_back(wrap(lines[first]));
        afterCount += after.back().size();
    }
    if (best) return *best;
    // The last line alone is too long: its start, the rest cut.
    std::vector<std::string> last = shownFrom(lines, lines.size() - 1, {}, wrap);
    std::string rest;
    for (std::size_t i = maxLines - 1; i < last.size(); ++i) {
        if (!rest.empty()) rest += ' ';
        rest += last[i];
    }
    last.resize(maxLines - 1);
    last.push_back(cut(rest + kEllipsis));
    return last;
}

}  // namespace virirado
