/*
 * Holds the fish's outline data. Small helpers build each ShapeStep with the point count its kind
 * needs. vornParts builds the five parts once and hands every caller a reference to that same
 * vector.
 */
#include "VornShape.hpp"

namespace virirado {

namespace {

using Kind = ShapeStep::Kind;

// move and line carry one point, quad carries two (control, end), cubic carries three (two
// controls, end), and close carries none.
ShapeStep move(double x, double y) {
    return {Kind::move, {{x, y}}};
}
ShapeStep line(double x, double y) {
    return {Kind::line, {{x, y}}};
}
ShapeStep quad(ShapePoint c, ShapePoint to) {
    return {Kind::quad, {c, to}};
}
ShapeStep cubic(ShapePoint c1, ShapePoint c2, ShapePoint to) {
    return {Kind::cubic, {c1, c2, to}};
}
ShapeStep close() {
    return {Kind::close, {}};
}

}  // namespace

const std::vector<VornPart>& vornParts() {
    // The function-local static is built on the first call, with initialisation safe across
    // threads as the language requires, and lives until exit.
    static const std::vector<VornPart> parts{
        {"sail",
         {move(192, 82), cubic({188, 52}, {180, 22}, {168, 6}),
          cubic({142, 24}, {102, 56}, {62, 83}), close()},
         "#0A6CD4",
         "#5FD3F0"},
        {"tail",
         {move(40, 93), line(4, 66), quad({20, 101}, {4, 136}), line(40, 109),
          quad({32, 101}, {40, 93}), close()},
         "#06233F",
         "#E6F0F2"},
        {"bill", {move(224, 88), line(292, 84), line(224, 103), close()}, "#06233F", "#E6F0F2"},
        {"body",
         {move(36, 96), cubic({69, 76}, {109, 70}, {139, 71}),
          cubic({179, 72}, {212, 82}, {230, 92}), line(230, 99),
          cubic({212, 110}, {179, 124}, {139, 124}), cubic({109, 124}, {69, 118}, {36, 106}),
          close()},
         "#06233F",
         "#E6F0F2"},
        {"stripe",
         {move(48, 95), cubic({94, 86}, {154, 84}, {210, 92}), line(210, 100),
          cubic({154, 93}, {94, 95}, {48, 102}), close()},
         "#FF7A2F",
         "#FF8A3D"},
    };
    return parts;
}

}  // namespace virirado
