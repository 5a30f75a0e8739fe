/*
 * Text helpers for targets: putting a real folder in place of the "@" placeholder, testing whether
 * a path stays lexically within a folder, and splitting bytes into whole lines.
 */
#include "places.hpp"

namespace fuzz {

std::string with_root(std::string_view text, std::string_view root) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // With root "/tmp/r", "@/x" becomes "/tmp/r/x"; a lone "@" elsewhere is copied unchanged.
        if (text.substr(i, 2) == "@/") {
            out.append(root).push_back('/');
            ++i;
        } else if (text.substr(i, 3) == "\"@\"") {
            out.append("\"").append(root).append("\"");
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

bool lexically_inside(std::string_view path, std::string_view folder) {
    if (folder.empty() || path.substr(0, folder.size()) != folder) return false;
    std::string_view rest = path.substr(folder.size());
    if (rest.empty()) return true;
    // Rejects "/tmpx" against "/tmp": the match must end at a separator.
    if (rest.front() != '/') return false;
    while (!rest.empty()) {
        // Drops the separator before each component; an empty component from "//" or a trailing
        // slash passes.
        rest.remove_prefix(1);
        std::string_view part = rest.substr(0, rest.find('/'));
        if (part == "." || part == "..") return false;
        rest.remove_prefix(part.size());
    }
    return true;
}

std::vector<std::string_view> whole_lines(std::string_view bytes) {
    std::vector<std::string_view> lines;
    // The views point into the caller's bytes, which must outlive them.
    for (std::size_t lf = bytes.find('\n'); lf != std::string_view::npos; lf = bytes.find('\n')) {
        lines.push_back(bytes.substr(0, lf));
        bytes.remove_prefix(lf + 1);
    }
    return lines;
}

}  // namespace fuzz
