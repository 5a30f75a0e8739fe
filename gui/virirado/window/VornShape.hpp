// Vorn, the app's sailfish, as plain outlines: the header's mark and the mascot
// are painted from them, and so is the app's icon, written to files at build time
// and drawn again for the windows to carry, so the desktop shows the same fish
// as the window.
#pragma once

#include <string>
#include <vector>

namespace virirado {

struct ShapePoint {
    double x = 0;
    double y = 0;
};

// One step of an outline, as a path is drawn: a move, a line, a quadratic or a
// cubic curve to its last point (the earlier ones are its control points), or
// the close back to the start.
struct ShapeStep {
    enum class Kind { move, line, quad, cubic, close };
    Kind kind;
    std::vector<ShapePoint> points;
};

struct VornPart {
    std::string name;
    std::vector<ShapeStep> steps;
    // Fill colours as "#RRGGBB", in the light and the dark appearance.
    std::string light;
    std::string dark;
};

// The fish in its 296 by 140 box, in painting order: sail, tail, bill, body,
// stripe. Every part is filled with the non-zero rule.
const std::vector<VornPart>& vornParts();
inline constexpr double kVornWidth = 296;
inline constexpr double kVornHeight = 140;

// The app's icon: the fish in its light colours on a pale rounded tile, on a
// square canvas. The installed icon files and the windows' own icon are both
// drawn from these, so the launcher and the window show one picture.
namespace vornIcon {
inline constexpr double kCanvas = 256;
inline constexpr double kTileInset = 8;
inline constexpr double kTileRadius = 52;
inline constexpr double kTileLineWidth = 6;
inline constexpr double kFishWidth = 216;
inline constexpr const char* kTileFill = "#E8F7F9";
inline constexpr const char* kTileLine = "#19B5C9";
}  // namespace vornIcon

}  // namespace virirado
