// The app's reading of the mount table (/proc/self/mountinfo). Checked: every mount point it
// gives is an absolute path without a NUL; on each line it takes, its decoding of the point
// agrees with a plain reference decoder and with the stand-in's own; and the points it gives,
// written back as the kernel escapes them, read back the same.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MountPoints.hpp"
#include "check.hpp"
#include "paths.hpp"
#include "places.hpp"

namespace {

// The fifth space-separated field, or none when the line has fewer than six.
std::optional<std::string_view> fifth_field(std::string_view line) {
    for (int i = 0; i < 4; ++i) {
        const std::size_t sp = line.find(' ');
        if (sp == std::string_view::npos) return std::nullopt;
        line.remove_prefix(sp + 1);
    }
    const std::size_t sp = line.find(' ');
    if (sp == std::string_view::npos) return std::nullopt;
    return line.substr(0, sp);
}

// "\ooo" is the byte ooo (octal, 1 to 255); anything else after a backslash is no field.
std::optional<std::string> reference_decode(std::string_view field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            out += field[i];
            continue;
        }
        unsigned value = 0;
        for (std::size_t k = 1; k <= 3; ++k) {
            if (i + k >= field.size() || field[i + k] < '0' || field[i + k] > '7')
                return std::nullopt;
            value = value * 8 + static_cast<unsigned>(field[i + k] - '0');
        }
        if (value == 0 || value > 255) return std::nullopt;
        out += static_cast<char>(value);
        i += 3;
    }
    return out;
}

// What the reference takes from a whole table: the decoded points that are absolute paths.
std::vector<std::string> reference_points(std::string_view text) {
    std::vector<std::string> points;
    std::string all(text);
    all.push_back('\n');  // the last line need not end with a line feed
    for (std::string_view line : fuzz::whole_lines(all)) {
        if (line.find('\0') != std::string_view::npos) continue;
        auto field = fifth_field(line);
        auto point = field ? reference_decode(*field) : std::nullopt;
        if (point && !point->empty() && point->front() == '/') points.push_back(*point);
    }
    return points;
}

// A point as the kernel writes it: space, tab, line feed and backslash as octal escapes.
std::string escaped(std::string_view point) {
    std::string out;
    for (char c : point) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
            char buf[5];
            std::snprintf(buf, sizeof buf, "\\%03o", static_cast<unsigned char>(c));
            out += buf;
        } else {
            out += c;
        }
    }
    return out;
}

// The stand-in splits a line at any run of white space; on a line whose first five fields are
// words between single spaces it must see the same point.
void check_standin_agrees(std::string_view text) {
    std::string all(text);
    all.push_back('\n');
    for (std::string_view line : fuzz::whole_lines(all)) {
        if (line.find('\0') != std::string_view::npos) continue;
        auto field = fifth_field(line);
        auto point = field ? reference_decode(*field) : std::nullopt;
        if (!point || point->empty() || point->front() != '/') continue;
        const auto head = line.substr(0, static_cast<std::size_t>(field->end() - line.begin()));
        if (head.front() == ' ' || head.find("  ") != std::string_view::npos ||
            head.find_first_of("\t\v\f\r") != std::string_view::npos)
            continue;
        fuzz::require(peer::paths::unescape_mount(std::string(*field)) == *point,
                      "the stand-in reads another mount point");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> points = virirado::mountpoints::parse(text);
    for (const std::string& p : points)
        fuzz::require(!p.empty() && p.front() == '/' && p.find('\0') == std::string::npos,
                      "a mount point that is no absolute path");
    fuzz::require(points == reference_points(text), "mount points differ from the reference");
    check_standin_agrees(text);

    std::string table;
    for (const std::string& p : points)
        table += "36 35 98:0 / " + escaped(p) + " rw,noatime master:1 - ext3 /dev/root rw\n";
    fuzz::require(virirado::mountpoints::parse(table) == points,
                  "mount points written back read back otherwise");
    return 0;
}
