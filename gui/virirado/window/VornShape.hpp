// Vorn, the app's sailfish, as plain outlines: the header's mark and the mascot
// are painted from them, and the app's icon is written from them at build time,
// so the desktop shows the same fish as the window.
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

}  // namespace virirado
