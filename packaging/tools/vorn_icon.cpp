// Writes the app's icon, an SVG of Vorn, the header's sailfish, on a pale rounded
// tile, from the very outlines the window paints it with.
//
//   vorn-icon OUTPUT.svg
#include <charconv>
#include <cstdio>
#include <fstream>
#include <string>

#include "VornShape.hpp"

namespace {

using virirado::ShapePoint;
using virirado::ShapeStep;

using namespace virirado::vornIcon;

// Formats with std::to_chars, which ignores the locale and gives the shortest text that reads back
// to the same double; if formatting fails it writes 0 instead.
std::string number(double value) {
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc() ? std::string(text, end) : std::string("0");
}

std::string point(const ShapePoint& p) {
    return number(p.x) + "," + number(p.y);
}

// The outline as SVG path data, step by step as the window draws it.
std::string pathData(const std::vector<ShapeStep>& steps) {
    std::string d;
    for (const ShapeStep& step : steps) {
        // Puts a single space between steps but none before the first, so the data starts with its
        // command letter.
        if (!d.empty()) d += ' ';
        switch (step.kind) {
            case ShapeStep::Kind::move:
                d += 'M';
                break;
            case ShapeStep::Kind::line:
                d += 'L';
                break;
            case ShapeStep::Kind::quad:
                d += 'Q';
                break;
            case ShapeStep::Kind::cubic:
                d += 'C';
                break;
            case ShapeStep::Kind::close:
                d += 'Z';
                break;
        }
        // Points follow their letter directly, separated by spaces: a line to (3,4) becomes L3,4,
        // and a step with no points leaves only its letter.
        for (std::size_t i = 0; i < step.points.size(); ++i)
            d += (i == 0 ? "" : " ") + point(step.points[i]);
    }
    return d;
}

std::string iconSvg() {
    // One factor for both axes maps the outline's own width to kFishWidth, so the fish keeps its
    // proportions.
    const double scale = kFishWidth / virirado::kVornWidth;
    const double left = (kCanvas - kFishWidth) / 2;
    // Centres vertically by using the height after scaling.
    const double top = (kCanvas - virirado::kVornHeight * scale) / 2;
    // The tile is inset by kTileInset on each side.
    const double tile = kCanvas - 2 * kTileInset;
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(kCanvas) + "\" height=\"" +
           number(kCanvas) + "\" viewBox=\"0 0 " + number(kCanvas) + " " + number(kCanvas) +
           "\">\n";
    svg += "  <title>Virirado</title>\n";
    svg += "  <rect x=\"" + number(kTileInset) + "\" y=\"" + number(kTileInset) + "\" width=\"" +
           number(tile) + "\" height=\"" + number(tile) + "\" rx=\"" + number(kTileRadius) +
           "\" fill=\"" + kTileFill + "\" stroke=\"" + kTileLine + "\" stroke-width=\"" +
           number(kTileLineWidth) + "\"/>\n";
    // SVG applies the rightmost transform first, so outline coordinates are scaled and then moved
    // to the centred position.
    svg += "  <g transform=\"translate(" + number(left) + " " + number(top) + ") scale(" +
           number(scale) + ")\">\n";
    // Each part becomes one path in vornParts order, so later parts paint over earlier ones.
    for (const virirado::VornPart& part : virirado::vornParts()) {
        svg += "    <path id=\"" + part.name + "\" fill=\"" + part.light +
               "\" fill-rule=\"nonzero\" d=\"" + pathData(part.steps) + "\"/>\n";
    }
    svg += "  </g>\n</svg>\n";
    return svg;
}

}  // namespace

int main(int argc, char** argv) {
    // Exit code 2 means wrong arguments and 1 means the file could not be written.
    if (argc != 2) {
        std::fputs("usage: vorn-icon OUTPUT.svg\n", stderr);
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << iconSvg();
    // Closing flushes the buffer, so the check below catches a failed final write as well as a
    // failed open.
    out.close();
    if (!out) {
        std::fprintf(stderr, "vorn-icon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
