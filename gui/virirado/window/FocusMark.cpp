#include "FocusMark.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "DazuLayout.hpp"

namespace virirado::mark {

namespace {

// The accent the ring's band is drawn in, in both schemes.
constexpr const char* kAccent = "#19B5C9";
// The two lines it may carry inside: the dark window's navy, or white.
constexpr const char* kDarkLine = "#07192B";
constexpr const char* kLightLine = "#FFFFFF";
// Places along a shaded surface where the line is chosen.
constexpr int kSamples = 256;
// How far along a line that turns runs from one colour to the other.
constexpr double kTurn = 1e-6;

double linear(float channel) {
    const double c = std::clamp(static_cast<double>(channel), 0.0, 1.0);
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The weaker contrast of `line` with `a` and with `b`.
double weaker(Rgba line, Rgba a, Rgba b) {
    return std::min(contrastRatio(line, a), contrastRatio(line, b));
}

Rgba hex(const dazu::HexPair& pair, bool dark) {
    return map::rgbaOfHex(pair.pick(dark));
}

Rgba mix(Rgba a, Rgba b, double e) {
    const auto f = static_cast<float>(std::clamp(e, 0.0, 1.0));
    return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f,
            a.a + (b.a - a.a) * f};
}

}  // namespace

double relativeLuminance(Rgba c) {
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

double contrastRatio(Rgba a, Rgba b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Rgba over(Rgba top, Rgba below) {
    const float a = std::clamp(top.a, 0.0f, 1.0f);
    return {top.r * a + below.r * (1 - a), top.g * a + below.g * (1 - a),
            top.b * a + below.b * (1 - a), 1};
}

Rgba colourAt(std::span<const Stop> stops, double t) {
    if (stops.empty()) return {};
    if (t <= stops.front().at) return stops.front().colour;
    for (std::size_t i = 1; i < stops.size(); ++i) {
        const Stop& a = stops[i - 1];
        const Stop& b = stops[i];
        if (t > b.at) continue;
        return b.at > a.at ? mix(a.colour, b.colour, (t - a.at) / (b.at - a.at)) : b.colour;
    }
    return stops.back().colour;
}

double ringContrast(const RingInk& ink, Rgba surface, double t) {
    return std::max(contrastRatio(ink.band, surface),
                    contrastRatio(colourAt(ink.line, t), surface));
}

RingInk ringInk(std::span<const Rgba> surfaces) {
    const Rgba darkLine = map::rgbaOfHex(kDarkLine);
    const Rgba lightLine = map::rgbaOfHex(kLightLine);
    RingInk ink{map::rgbaOfHex(kAccent), {}};
    double darkLeast = std::numeric_limits<double>::infinity();
    double lightLeast = darkLeast;
    for (const Rgba& s : surfaces) {
        const double band = contrastRatio(ink.band, s);
        darkLeast = std::min(darkLeast, std::max(band, contrastRatio(darkLine, s)));
        lightLeast = std::min(lightLeast, std::max(band, contrastRatio(lightLine, s)));
    }
    ink.line = {{0, lightLeast > darkLeast ? lightLine : darkLine}};
    return ink;
}

RingInk ringAlong(std::span<const Stop> surface, double highlight) {
    const Rgba darkLine = map::rgbaOfHex(kDarkLine);
    const Rgba lightLine = map::rgbaOfHex(kLightLine);
    const Rgba white{1, 1, 1, static_cast<float>(std::clamp(highlight, 0.0, 1.0))};
    RingInk ink{map::rgbaOfHex(kAccent), {}};
    bool previousLight = false;
    for (int i = 0; i <= kSamples; ++i) {
        const double t = static_cast<double>(i) / kSamples;
        const Rgba plain = colourAt(surface, t);
        const Rgba lit = over(white, plain);
        const bool light = weaker(lightLine, plain, lit) > weaker(darkLine, plain, lit);
        if (i > 0 && light == previousLight) continue;
        // Where the choice turns, the old line ends and the new one starts
        // right after: stops at one place would be taken as one.
        const double at = i == 0 ? 0 : t - 0.5 / kSamples;
        if (i > 0) ink.line.push_back({at, previousLight ? lightLine : darkLine});
        ink.line.push_back({i == 0 ? 0 : at + kTurn, light ? lightLine : darkLine});
        previousLight = light;
    }
    return ink;
}

std::vector<Rgba> backdrops(bool dark) {
    // The window, the cards (the details, the search field, the open map) and
    // the sheets.
    if (dark) {
        return {map::rgbaOfHex("#07192B"), map::rgbaOfHex("#0D2238"), map::rgbaOfHex("#12304B")};
    }
    return {map::rgbaOfHex("#FFFFFF")};
}

std::vector<Rgba> stripSurfaces(bool dark) {
    const Rgba folded = hex(dazu::cardLook(false, false, dark).fill, dark);
    std::vector<Rgba> out{folded, hex(dazu::cardLook(true, false, dark).fill, dark)};
    for (VadeRole role : {VadeRole::base, VadeRole::pebble, VadeRole::clean, VadeRole::water}) {
        const dazu::SegmentFill fill = dazu::segmentFill(role);
        out.push_back(hex(fill.fill, dark));
        if (fill.fillEnd) out.push_back(hex(*fill.fillEnd, dark));
    }
    for (const dazu::FadedStop& stop : dazu::scanningEmptyStops())
        out.push_back(over(map::withOpacity(hex(stop.colour, dark), stop.opacity), folded));
    return out;
}

std::vector<Stop> tileSurface(map::CushionCase which, bool dark) {
    const map::CushionPalette p = map::cushionPalette(which);
    return {{0, hex(p.top, dark)}, {0.5, hex(p.mid, dark)}, {1, hex(p.bottom, dark)}};
}

double tileHighlight(bool dark) {
    return std::max(map::highlightOpacity(true, dark), map::highlightOpacity(false, dark));
}

RingInk tileRing(map::CushionCase which, bool dark) {
    return ringAlong(tileSurface(which, dark), tileHighlight(dark));
}

}  // namespace virirado::mark
