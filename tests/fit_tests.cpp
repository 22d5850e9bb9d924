// The one fit rule every host shares: screen sizes to the picture's scale and box, on both sides
// of the 85 % edge, above and below the picture's own size.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

#include "picture/fit.h"

namespace octascope {
namespace {

TEST(FitPicture, WholeFactorWhereItFills85PercentElseTheLimitingSideCentredOnBlack) {
    struct Case {
        const char* what;
        int out_w, out_h;
        FitRect expected;
        int factor;  // whole_factor of the box, 0 when it is resampled
    } const cases[] = {
        {"the picture's own size", 640, 480, {0, 0, 640, 480}, 1},
        {"full HD: 2 of 2.25", 1920, 1080, {320, 60, 1280, 960}, 2},
        {"4K: 4 of 4.5", 3840, 2160, {640, 120, 2560, 1920}, 4},
        {"2560x1600: 3 of 3.33", 2560, 1600, {320, 80, 1920, 1440}, 3},
        {"the common laptop: 1.6", 1366, 768, {171, 0, 1024, 768}, 0},
        {"1024x768: 1.6, filled", 1024, 768, {0, 0, 1024, 768}, 0},
        {"1280x800: 1.67", 1280, 800, {106, 0, 1067, 800}, 0},
        {"1440x900: 1.875", 1440, 900, {120, 0, 1200, 900}, 0},
        {"a phone, 390x844 at 3: 1.83, the width limits", 1170, 2532, {0, 827, 1170, 878}, 0},
        // The edge: k / s = 0.85 exactly at 752.9 wide and 564.7 high.
        {"width 752: 1 of 1.175 is 0.851", 752, 600, {56, 60, 640, 480}, 1},
        {"width 753: 1 of 1.177 is 0.850 less a little", 753, 600, {0, 17, 753, 565}, 0},
        {"height 564: 1 of 1.175", 2000, 564, {680, 42, 640, 480}, 1},
        {"height 565: just below", 2000, 565, {623, 0, 753, 565}, 0},
        {"width 1505: 2 of 2.352", 1505, 2000, {112, 520, 1280, 960}, 2},
        {"width 1506: 2 of 2.353", 1506, 2000, {0, 435, 1506, 1130}, 0},
        // Below the picture's size: shrunk, the limiting side filled.
        {"the saver's preview", 200, 150, {0, 0, 200, 150}, 0},
        {"one pixel short", 639, 479, {0, 0, 639, 479}, 0},
        {"narrow", 320, 480, {0, 120, 320, 240}, 0},
        {"wide", 600, 200, {166, 0, 267, 200}, 0},
        {"nothing", 0, 0, {0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        const FitRect r = fit_picture(c.out_w, c.out_h);
        EXPECT_EQ((std::array{r.x, r.y, r.w, r.h}),
                  (std::array{c.expected.x, c.expected.y, c.expected.w, c.expected.h}))
            << c.what;
        EXPECT_EQ(whole_factor(r.w, r.h), c.factor) << c.what;
    }
}

TEST(WholeFactor, OnlyABoxOfExactlyKTimesThePicturesSizeOnBothAxes) {
    struct Case {
        int w, h, factor;
    } const cases[] = {
        {640, 480, 1},   {1280, 960, 2},
        {1920, 1440, 3}, {2560, 1920, 4},  // 4:3, whole
        {1280, 959, 0},  {1280, 961, 0},
        {1280, 720, 0},  {1920, 1080, 0},  // the width's factor, not the height's
        {640, 1, 0},     {640, 0, 0},
        {1280, 480, 0},  {640, 960, 0},  // wider, taller
        {641, 480, 0},   {1024, 768, 0},
        {0, 0, 0},       {-640, -480, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(whole_factor(c.w, c.h), c.factor) << c.w << "x" << c.h;
}

TEST(FitPicture, NeverLeavesTheOutputAndKeeps4To3WithinAPixel) {
    for (int w = 1; w <= 4000; w += 7) {
        for (int h = 1; h <= 3000; h += 11) {
            const FitRect r = fit_picture(w, h);
            ASSERT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.w <= w && r.y + r.h <= h) << w << "x" << h;
            ASSERT_TRUE(r.w == w || r.h == h || whole_factor(r.w, r.h) > 0) << w << "x" << h;
            ASSERT_LE(std::abs(r.w * 3 - r.h * 4), 2) << w << "x" << h;
        }
    }
}

}  // namespace
}  // namespace octascope
