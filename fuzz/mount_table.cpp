// The app's reading of the mount table (/proc/self/mountinfo), which takes a table whole or not
// at all, so that a guard that cannot read it fails closed. Checked: it takes exactly the tables a
// plain reference of the same rules takes, with the same mounts (ids, device, root, point); every
// point is an absolute path without a NUL; on each well-formed line the stand-in decodes the same
// point; and a table written back as the kernel escapes it reads back the same.
#include <sys/sysmacros.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <set>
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

// One line as the table's grammar reads it: "ID PARENT MAJOR:MINOR ROOT POINT OPTIONS
// [OPTIONAL...] - TYPE SOURCE SUPER", fields between single spaces.
struct RefMount {
    long id = 0, parent = 0;
    unsigned long major = 0, minor = 0;
    std::string root, point;
};

// A whole decimal number within [low, high]; a leading "-" only where `low` is below 0.
std::optional<long long> number_in(std::string_view s, long long low, long long high) {
    const bool minus = !s.empty() && s.front() == '-' && low < 0;
    if (minus) s.remove_prefix(1);
    if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    while (s.size() > 1 && s.front() == '0')  // leading zeros add nothing
        s.remove_prefix(1);
    if (s.size() > 12) return std::nullopt;
    const long long value = (minus ? -1 : 1) * std::stoll(std::string(s));
    if (value < low || value > high) return std::nullopt;
    return value;
}

std::optional<RefMount> reference_line(std::string_view line) {
    std::vector<std::string_view> f;
    for (std::size_t at = 0;;) {
        const std::size_t sp = line.find(' ', at);
        f.push_back(line.substr(at, sp == std::string_view::npos ? sp : sp - at));
        if (f.back().empty()) return std::nullopt;
        if (sp == std::string_view::npos) break;
        at = sp + 1;
    }
    if (f.size() < 10) return std::nullopt;
    std::size_t dash = 6;
    while (dash < f.size() && f[dash] != "-")
        ++dash;
    if (dash == f.size() || f.size() - dash < 4) return std::nullopt;
    const std::size_t colon = f[2].find(':');
    constexpr long long kInt = std::numeric_limits<int>::max();
    constexpr long long kUnsigned = std::numeric_limits<unsigned>::max();
    const auto id = number_in(f[0], -kInt - 1, kInt);
    const auto parent = number_in(f[1], -kInt - 1, kInt);
    const auto major = colon == std::string_view::npos
                           ? std::nullopt
                           : number_in(f[2].substr(0, colon), 0, kUnsigned);
    const auto minor = colon == std::string_view::npos
                           ? std::nullopt
                           : number_in(f[2].substr(colon + 1), 0, kUnsigned);
    if (!id || !parent || !major || !minor) return std::nullopt;
    auto root = reference_decode(f[3]);
    auto point = reference_decode(f[4]);
    if (!root || !point || point->front() != '/') return std::nullopt;
    return RefMount{
        *id,   *parent, static_cast<unsigned long>(*major), static_cast<unsigned long>(*minor),
        *root, *point};
}

// The whole table or nothing: it ends with a line feed, holds no NUL, every line is well formed,
// no id twice, a mount at "/", and every mount's parent is in it but for the mounts at "/".
std::optional<std::vector<RefMount>> reference_table(std::string_view text) {
    if (text.empty() || text.back() != '\n' || text.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::vector<RefMount> mounts;
    for (std::string_view line : fuzz::whole_lines(text)) {
        auto m = reference_line(line);
        if (!m) return std::nullopt;
        mounts.push_back(std::move(*m));
    }
    std::set<long> ids;
    bool root = false;
    for (const RefMount& m : mounts) {
        if (!ids.insert(m.id).second) return std::nullopt;
        root = root || m.point == "/";
    }
    if (!root) return std::nullopt;
    for (const RefMount& m : mounts)
        if (m.point != "/" && !ids.contains(m.parent)) return std::nullopt;
    std::stable_sort(mounts.begin(), mounts.end(),
                     [](const RefMount& a, const RefMount& b) { return a.point < b.point; });
    return mounts;
}

bool same(const virirado::mountpoints::Mount& m, const RefMount& r) {
    return m.id == r.id && m.parent == r.parent && major(m.device) == r.major &&
           minor(m.device) == r.minor && m.root == r.root && m.point == r.point;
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
    namespace mp = virirado::mountpoints;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const mp::Table table = mp::parse(text);
    const auto reference = reference_table(text);
    fuzz::require(table.problem.has_value() == !reference.has_value(),
                  "the table is used where the reference refuses it, or the other way round");
    fuzz::require(!table.problem || table.mounts.empty(), "a refused table still names mounts");
    if (reference) {
        fuzz::require(table.mounts.size() == reference->size(), "another number of mounts");
        for (std::size_t i = 0; i < table.mounts.size(); ++i) {
            const mp::Mount& m = table.mounts[i];
            fuzz::require(!m.point.empty() && m.point.front() == '/' &&
                              m.point.find('\0') == std::string::npos,
                          "a mount point that is no absolute path");
            fuzz::require(same(m, (*reference)[i]), "a mount differs from the reference");
        }
    }
    check_standin_agrees(text);

    if (table.problem) return 0;
    std::string written;
    for (const mp::Mount& m : table.mounts)
        written += std::to_string(m.id) + " " + std::to_string(m.parent) + " " +
                   std::to_string(major(m.device)) + ":" + std::to_string(minor(m.device)) + " " +
                   escaped(m.root) + " " + escaped(m.point) + " rw - ext4 /dev/root rw\n";
    const mp::Table again = mp::parse(written);
    fuzz::require(!again.problem && again.mounts.size() == table.mounts.size(),
                  "a table written back is refused");
    for (std::size_t i = 0; i < again.mounts.size(); ++i) {
        const mp::Mount &a = again.mounts[i], &b = table.mounts[i];
        fuzz::require(a.id == b.id && a.parent == b.parent && a.device == b.device &&
                          a.root == b.root && a.point == b.point,
                      "mounts written back read back otherwise");
    }
    return 0;
}
