// The keyboard's mark as plain values: how visible one colour is on another,
// and the two-tone ring chosen for the surfaces it lies on. An accent band alone
// is lost on the accent itself (the safe tiles, the water end of the strip) and
// is faint on white; a line inside it, dark or light, keeps the ring at 3:1 or
// more against every surface it can be drawn on.
#pragma once

#include <span>
#include <vector>

#include "CushionShading.hpp"

namespace virirado::mark {

using map::Rgba;

// Relative luminance of an opaque sRGB colour, from 0 (black) to 1 (white).
double relativeLuminance(Rgba colour);
// (lighter + 0.05) / (darker + 0.05): from 1 (the same) to 21 (black on white).
double contrastRatio(Rgba a, Rgba b);
// `top` laid over the opaque `below`.
Rgba over(Rgba top, Rgba below);

// A colour along an axis from 0 to 1, mixed in sRGB between its stops as a
// linear gradient is; a flat colour is one stop.
struct Stop {
    double at = 0;
    Rgba colour;

    bool operator==(const Stop&) const = default;
};
Rgba colourAt(std::span<const Stop> stops, double t);

// The least contrast a mark keeps against what lies under it.
inline constexpr double kLeastContrast = 3;

// The ring: an accent band along the control's edge and a line just inside it.
inline constexpr double kBandWidth = 2;
inline constexpr double kLineWidth = 1.5;
inline constexpr double kDepth = kBandWidth + kLineWidth;
// Room a ring drawn around a control keeps from the control's box.
inline constexpr double kGap = 1.5;
inline constexpr double kOutset = kGap + kDepth;

struct RingInk {
    Rgba band;
    // Along the same axis as the surface it lies on.
    std::vector<Stop> line;

    bool operator==(const RingInk&) const = default;
};

// How well the ring shows at `t` on `surface` there: the better of its colours.
double ringContrast(const RingInk& ink, Rgba surface, double t = 0);
// The ring for a control drawn on any of `surfaces`: the accent band, and the
// dark or the light line, whichever leaves the weakest surface best seen.
RingInk ringInk(std::span<const Rgba> surfaces);
// The ring over a surface shaded along an axis, lit up to `highlight` (a white
// at that opacity) in places: at each place the line that shows better there,
// so the line turns from dark to light where the surface turns from light to
// dark.
RingInk ringAlong(std::span<const Stop> surface, double highlight);

// The surfaces the window's rings lie on. Behind the controls: the window,
// the cards and the sheets of one scheme.
std::vector<Rgba> backdrops(bool dark);
// The Dazu bar's strip: the card's fills, every segment, the water's ends and
// the empty scanning bar.
std::vector<Rgba> stripSurfaces(bool dark);
// A map tile of one colour set: its fill from the top left corner to the
// bottom right one, and the highest its white highlight goes.
std::vector<Stop> tileSurface(map::CushionCase which, bool dark);
double tileHighlight(bool dark);
// The ring of a tile the keys are on.
RingInk tileRing(map::CushionCase which, bool dark);

// A tile the keys are on and that is also selected keeps its selection ring
// (3 points) and shows the keys' line just inside it, 1 point wide, so the
// labels 4 points in are never crossed.
inline constexpr double kSelectedRingDepth = 3;
inline constexpr double kSelectedLineWidth = 1;

}  // namespace virirado::mark
