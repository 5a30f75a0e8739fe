// The keyboard's ring against every surface it can lie on: the window, cards and
// sheets, the capsules it is drawn inside, the code field, the Dazu strip and
// every colour set of the map's tiles, in both schemes.
#include <gtest/gtest.h>

#include "FocusMark.hpp"

namespace virirado::mark {
namespace {

Rgba hex(const char* h) {
    return map::rgbaOfHex(h);
}

TEST(FocusMark, ContrastIsTheStandardRatio) {
    EXPECT_NEAR(contrastRatio(hex("#000000"), hex("#FFFFFF")), 21, 1e-9);
    EXPECT_NEAR(contrastRatio(hex("#777777"), hex("#777777")), 1, 1e-9);
    EXPECT_NEAR(contrastRatio(hex("#FFFFFF"), hex("#777777")), 4.48, 0.01);
    EXPECT_EQ(contrastRatio(hex("#19B5C9"), hex("#FFFFFF")),
              contrastRatio(hex("#FFFFFF"), hex("#19B5C9")));
    // Half of black over white is the middle of the two.
    const Rgba grey = over({0, 0, 0, 0.5f}, hex("#FFFFFF"));
    EXPECT_FLOAT_EQ(grey.r, 0.5f);
    EXPECT_FLOAT_EQ(grey.a, 1);
}

// The band alone, accent at 2 points, as the ring was drawn before.
double bandAlone(Rgba surface) {
    return contrastRatio(hex("#19B5C9"), surface);
}

void expectSeen(const RingInk& ink, std::span<const Rgba> surfaces, const char* where) {
    for (const Rgba& s : surfaces)
        EXPECT_GE(ringContrast(ink, s), kLeastContrast)
            << where << " on " << s.r * 255 << "," << s.g * 255 << "," << s.b * 255;
}

TEST(FocusMark, EveryRingIsSeenOnWhatItLiesOn) {
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const std::vector<Rgba> behind = backdrops(dark);
        expectSeen(ringInk(behind), behind, "window, card or sheet");
        const std::vector<Rgba> strip = stripSurfaces(dark);
        expectSeen(ringInk(strip), strip, "strip");
    }
    // Inside capsules and fields: the chosen scopes, orange and red buttons,
    // the unchosen scopes, the search and code fields on their cards.
    for (const char* fill : {"#0F2A47", "#19B5C9", "#FF7A2F", "#D62121", "#FFFFFF", "#0D2238"}) {
        const Rgba surface = hex(fill);
        expectSeen(ringInk(std::span(&surface, 1)), std::span(&surface, 1), fill);
    }
    // The accent alone was lost on white, on the water and on the safe tiles.
    EXPECT_LT(bandAlone(hex("#FFFFFF")), kLeastContrast);
    EXPECT_LT(bandAlone(hex("#5CCFDD")), kLeastContrast);
    EXPECT_LT(bandAlone(hex("#1293A6")), kLeastContrast);
}

TEST(FocusMark, ATilesRingFollowsItsShading) {
    using map::CushionCase;
    for (bool dark : {false, true}) {
        for (CushionCase c : {CushionCase::ticked, CushionCase::lookOnly, CushionCase::safe,
                              CushionCase::developer, CushionCase::machines, CushionCase::plain}) {
            const std::vector<Stop> fill = tileSurface(c, dark);
            const RingInk ink = tileRing(c, dark);
            const Rgba lit{1, 1, 1, static_cast<float>(tileHighlight(dark))};
            // Everywhere along the diagonal, on the fill and under its highlight.
            for (int i = 0; i <= 100; ++i) {
                const double t = i / 100.0;
                const Rgba plain = colourAt(fill, t);
                ASSERT_GE(ringContrast(ink, plain, t), kLeastContrast)
                    << static_cast<int>(c) << " dark " << dark << " at " << t;
                ASSERT_GE(ringContrast(ink, over(lit, plain), t), kLeastContrast)
                    << static_cast<int>(c) << " dark " << dark << " lit at " << t;
            }
        }
    }
    // The dark safe tile runs from a bright cyan to a deep teal: no one line
    // shows on both ends, so the line turns from dark to light on the way.
    const RingInk safe = tileRing(CushionCase::safe, true);
    EXPECT_EQ(colourAt(safe.line, 0), hex("#07192B"));
    EXPECT_EQ(colourAt(safe.line, 1), hex("#FFFFFF"));
    EXPECT_EQ(tileRing(CushionCase::plain, false).line.size(), 1u);
}

}  // namespace
}  // namespace virirado::mark
