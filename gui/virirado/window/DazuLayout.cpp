/*
 * Works out the Dazu bar's geometry, motion and texts from plain inputs, so the widgets only draw
 * what comes back and nothing is kept between calls. Segment widths come from piece weights;
 * separators, the ring and fills follow from role and selection. The scan band and the swimming
 * fish share sweepPhase, so both move with the same frame time. The legend and header add byte
 * figures with saturating sums. Widths, heights and frame times pass through finiteOr or
 * nonNegative first, so NaN or infinite inputs draw as 0.
 */
#include "DazuLayout.hpp"

#include <algorithm>
#include <cmath>

#include "DisplayPath.hpp"
#include "Format.hpp"
#include "Numeric.hpp"

namespace virirado::dazu {

namespace {

// A size from the layout or a figure from the engine, made safe to draw with.
double finiteOr(double v, double fallback) {
    return std::isfinite(v) ? v : fallback;
}

// Non-finite values become 0 before the clamp, so +infinity never turns into an endless width.
double nonNegative(double v) {
    return std::max(0.0, finiteOr(v, 0));
}

}  // namespace

// Frames keep each piece's index into pieces, skipped ones included: weights 3, 0 and 1 at width
// 100 give {0, 75} and {2, 25}.
std::vector<SegmentFrame> segmentFrames(const std::vector<VadePiece>& pieces, double width) {
    std::vector<SegmentFrame> frames;
    // Summed in floating point: a sum of 64-bit weights never overflows there.
    double sum = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (pieces[i].weight <= 0) continue;
        sum += static_cast<double>(pieces[i].weight);
        frames.push_back({i, 0});
    }
    // No piece of positive weight means no frames at all, rather than frames of zero width.
    if (frames.empty() || !(sum > 0)) return {};
    // A negative or non-finite width still lists every frame, each 0 wide.
    const double w = nonNegative(width);
    for (SegmentFrame& f : frames)
        f.width = w * static_cast<double>(pieces[f.index].weight) / sum;
    return frames;
}

double separatorWidth(VadeRole role, double segmentWidth) {
    if (role == VadeRole::water) return 0;
    // A third of the segment, capped: a 3-point segment gets 1, a 9-point one gets 1.5.
    return std::min(nonNegative(segmentWidth) / 3, 1.5);
}

bool segmentRing(const VadePiece& piece, const std::optional<std::string>& selection,
                 bool expanded) {
    if (expanded || !selection || *selection != piece.id) return false;
    return piece.role == VadeRole::pebble || piece.role == VadeRole::clean;
}

double segmentRingWeight(const VadePiece& piece, const std::optional<std::string>& from,
                         const std::optional<std::string>& to, double progress, bool expanded) {
    // A non-finite progress counts as finished, so the ring shows its end state.
    const double p = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 1.0;
    const bool now = segmentRing(piece, to, expanded);
    const bool before = segmentRing(piece, from, expanded);
    if (now && before) return 1;
    if (now) return p;
    // The old piece fades: at progress 0.25 it still shows at 0.75.
    if (before) return 1 - p;
    return 0;
}

SegmentFill segmentFill(VadeRole role) {
    switch (role) {
        case VadeRole::base:
            return {{"#0F2A47", "#1C3D5E"}, std::nullopt};
        case VadeRole::pebble:
            return {{"#BFEEF4", "#2F6D7D"}, std::nullopt};
        case VadeRole::clean:
            return {{"#FF7A2F", "#FF7A2F"}, std::nullopt};
        case VadeRole::water:
            break;
    }
    // Water, and any role outside the cases above, gets the free-space gradient.
    return {{"#19B5C9", "#0E7F90"}, HexPair{"#5CCFDD", "#19B5C9"}};
}

std::array<FadedStop, 3> scanningEmptyStops() {
    return {{{0, {"#0F2A47", "#1C3D5E"}, 0.55},
             {0.5, {"#19B5C9", "#0E7F90"}, 0.45},
             {1, {"#5CCFDD", "#19B5C9"}, 0.65}}};
}

std::optional<PlotPoint> restingFish(const std::vector<VadePiece>& pieces,
                                     const std::vector<SegmentFrame>& frames, bool expanded,
                                     bool scanning, double width, double height) {
    // The resting fish needs at least one laid-out segment.
    if (expanded || scanning || frames.empty()) return std::nullopt;
    const std::size_t last = frames.back().index;
    // The last frame is the last piece of positive weight; the fish rests only when that piece is
    // free space.
    if (last >= pieces.size() || pieces[last].role != VadeRole::water) return std::nullopt;
    // 22 points in from the trailing edge, centred vertically.
    return PlotPoint{nonNegative(width) - 22, nonNegative(height) / 2};
}

double sweepPhase(double t) {
    // Maps the sine onto 0 to 1; at t = 0 the phase is 0.5.
    return (std::sin(1.85 * finiteOr(t, 0)) + 1) / 2;
}

double sweepBandWidth(double width, bool compact) {
    // 28% of the bar, but at least 40 compact or 120: width 1000 gives 280, width 200 gives 120.
    return std::max(0.28 * nonNegative(width), compact ? 40.0 : 120.0);
}

double sweepBandX(double width, double t, bool compact) {
    // Half the band is subtracted, so at phase 0 the band's centre is on the leading edge.
    return nonNegative(width) * sweepPhase(t) - sweepBandWidth(width, compact) / 2;
}

double fishFraction(double scanPct, double t) {
    const double pct = finiteOr(scanPct, 0);
    // Up to 2% counts as progress not yet known: the fish swings between 0.12 and 0.88 with the
    // sweep.
    if (pct <= 2) return 0.12 + 0.76 * sweepPhase(t);
    // Known progress keeps the fish off the ends: 50% gives 0.5, 99% gives 0.92.
    return std::clamp(pct / 100, 0.08, 0.92);
}

SwimmingFish swimmingFish(double width, double height, double scanPct, double t) {
    const double w = nonNegative(width);
    const double p = fishFraction(scanPct, t);
    const double wobble = std::sin(5.2 * finiteOr(t, 0));
    const double y = nonNegative(height) / 2 + 1.8 * wobble;
    // The wake sits 24 points behind the fish, never nearer the leading edge than 18: width 400 at
    // 50% puts the fish at 200 and the wake at 176.
    return {{w * p, y}, 3.2 * wobble, {std::max(18.0, w * p - 24), y}};
}

double staticBlockWidth(double width, double scanPct) {
    const double pct = finiteOr(scanPct, 0);
    // Below 8% the block still shows 8%; above 100% it is capped. Width 300 at 5% gives 24, raised
    // to 36.
    const double f = pct < 8 ? 0.08 : std::min(pct, 100.0) / 100;
    return std::max(36.0, nonNegative(width) * f);
}

std::vector<PlotPoint> waveLine(int i, double width, double height, double t) {
    const double w = nonNegative(width);
    const double y0 = nonNegative(height) * (i / 4.0 + 0.25);
    const double time = finiteOr(t, 0);
    // The first point lies on the bare baseline; the sampled points from x = 0 then carry the wave
    // offset.
    std::vector<PlotPoint> points{{0, y0}};
    for (double x = 0; x <= w; x += 5)
        points.push_back({x, y0 + 2.2 * std::sin(1.3 * i + x / 16 - 4.2 * time)});
    return points;
}

std::vector<std::vector<PlotPoint>> waterTexture(double width, double height, bool dark) {
    const int n = dark ? 5 : 3;
    const double a = dark ? 2.5 : 1.8;
    const double w = nonNegative(width);
    std::vector<std::vector<PlotPoint>> lines;
    for (int i = 0; i < n; ++i) {
        const double base = nonNegative(height) * (0.22 + 0.16 * i);
        std::vector<PlotPoint> line{{0, base}};
        // Baselines at 22%, 38%, 54% and so on of the height; each line's phase is shifted by its
        // index, and nothing moves with time.
        for (double x = 0; x <= w; x += 6)
            line.push_back({x, base + a * std::sin(x / 18 + i)});
        lines.push_back(std::move(line));
    }
    return lines;
}

LegendFigures legendFigures(const std::vector<VadePiece>& pieces, int64_t cleanBytes) {
    LegendFigures f;
    // The Back figure is the cleanBytes handed in; clean pieces' own listed sizes are not added.
    f.back = cleanBytes;
    for (const VadePiece& p : pieces) {
        switch (p.role) {
            case VadeRole::base:
                f.other = durozizo::saturatingAdd(f.other, p.listed);
                break;
            case VadeRole::pebble:
                f.kept = durozizo::saturatingAdd(f.kept, p.listed);
                break;
            case VadeRole::water:
                f.free = durozizo::saturatingAdd(f.free, p.listed);
                break;
            case VadeRole::clean:
                break;
        }
    }
    return f;
}

std::array<LegendEntry, 4> legendEntries(const LegendFigures& f) {
    // Swatches repeat the light and dark fills of base, clean and pebble; Free takes the start of
    // the water gradient.
    return {{{"Other", {"#0F2A47", "#1C3D5E"}, f.other},
             {"Back", {"#FF7A2F", "#FF7A2F"}, f.back},
             {"Kept", {"#BFEEF4", "#2F6D7D"}, f.kept},
             {"Free", {"#19B5C9", "#0E7F90"}, f.free}}};
}

std::string legendEntryName(const LegendEntry& entry) {
    return std::string(entry.label) + ", " + finderSize(entry.value);
}

std::string scanningLine(const std::string& place, const std::string& home) {
    return place.empty() ? "Scanning tank\u2026" : displayPath(place, home);
}

int64_t headerListedSum(const RowRefs& rows) {
    int64_t sum = 0;
    for (const VadeRow* row : rows) {
        // A realistic size below 1 falls back to the size, else the larger counts: size 100 with
        // realistic 150 adds 150, with realistic 0 adds 100. Each pointer is dereferenced, so none
        // may be null.
        const int64_t figure = row->realistic < 1 ? row->size : std::max(row->size, row->realistic);
        sum = durozizo::saturatingAdd(sum, figure);
    }
    return sum;
}

std::string headerCount(const RowRefs& rows) {
    return std::to_string(rows.size()) + " items (" + finderSize(headerListedSum(rows)) + ")";
}

std::string headerHeading(std::string_view count) {
    return std::string(kHeaderTitle) + " \u00B7 " + std::string(count);
}

std::string stripHelp(bool expanded) {
    return expanded ? "Click to fold back to the Dazu bar"
                    : "Click to expand the largest files map";
}

std::string stripAccessibleName(bool expanded) {
    return expanded ? "Collapse largest files map" : "Expand largest files map";
}

CardLook cardLook(bool open, bool hoveringStrip, bool dark) {
    CardLook look;
    // The defaults are the folded look; hovering only changes it while folded.
    if (open) {
        look.radius = 16;
        look.fill = {"#FFFFFF", "#0D2238"};
        look.borderOpacity = 1;
        look.shadowOpacity = 0.08;
        look.shadowOffsetY = 5;
        look.shadowRadius = 14;
    } else if (hoveringStrip) {
        look.border = {"#19B5C9", "#19B5C9"};
        look.borderOpacity = 0.75;
        look.borderWidth = 1.5;
        look.shadowRadius = 24;
    }
    // Dark mode overrides the shadow in both states, so a hovered folded card keeps radius 24 but
    // gets opacity 0.18 and no offset.
    if (dark) {
        look.shadowOpacity = 0.18;
        look.shadowOffsetY = 0;
        if (open) look.shadowRadius = 22;
    }
    return look;
}

std::optional<bool> toggleTarget(std::optional<bool> forceOpen, bool isExpanded) {
    // No forced value flips the state; a forced value opens or closes. The hint clicked while
    // already open yields none.
    const bool target = forceOpen.value_or(!isExpanded);
    if (target == isExpanded) return std::nullopt;
    return target;
}

}  // namespace virirado::dazu
