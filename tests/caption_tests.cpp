// The gentle presentation's caption: where it goes on the screens people have, that it stays
// inside the surface and out of the picture unless it must lie over it, and that its strokes are
// the console font's pixels.
#include <gtest/gtest.h>

#include <vector>

#include "picture/caption.h"
#include "picture/fit.h"

namespace octascope {
namespace {

bool inside(const FitRect& inner, const FitRect& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

bool meets(const FitRect& a, const FitRect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

TEST(Caption, GoesInTheBorderWhereThereIsOneElseOverThePicture) {
    enum Where { below, right, over, none };
    struct Case {
        int width, height;
        Where where;
        int scale;
    } const cases[] = {
        {1920, 1080, below, 2},  // 1280x960 at 2x, 60 rows below
        {1280, 1024, below, 1},  // 1280x960 at 2x, 32 rows below: room at 1x only
        {3840, 2160, below, 4},
        {1366, 768, right, 1},   // 1024x768 at 1.6x, 171 columns on either side
        {2560, 1080, below, 2},  // 1280x960 at 2x: a whole factor by the fit rule
        {2560, 1440, right, 1},  // 1920x1440 at 3x, 320 columns on either side
        {1280, 960, over, 2},    // 4:3 screens leave no border
        {1024, 768, over, 1},
        {640, 480, over, 1},
        {1024, 600, over, 1},  // 112 columns on either side, too narrow
        {120, 90, none, 0},    // a preview smaller than the caption
    };
    for (const Case& c : cases) {
        const FitRect box = fit_picture(c.width, c.height);
        const CaptionPlace p = place_caption(gentle_caption.size(), c.width, c.height, box);
        const std::string where = std::to_string(c.width) + "x" + std::to_string(c.height);
        EXPECT_EQ(p.scale, c.scale) << where;
        if (c.where == none) {
            EXPECT_TRUE(p.empty()) << where;
            EXPECT_FALSE(caption_shown(p, 0)) << where;
            continue;
        }
        EXPECT_TRUE(inside(p.ground, {0, 0, c.width, c.height})) << where;
        EXPECT_EQ(p.over_picture, c.where == over) << where;
        if (c.where == over) {
            EXPECT_TRUE(inside(p.ground, box)) << where;
        } else {
            EXPECT_FALSE(meets(p.ground, box)) << where;
            EXPECT_EQ(c.where == below, p.ground.y >= box.y + box.h) << where;
        }
        // In a border it stays; over the picture it goes after its time.
        EXPECT_TRUE(caption_shown(p, 0)) << where;
        EXPECT_TRUE(caption_shown(p, caption_over_picture_seconds - 0.01)) << where;
        EXPECT_EQ(caption_shown(p, caption_over_picture_seconds), c.where != over) << where;
        EXPECT_EQ(caption_shown(p, 1e6), c.where != over) << where;
    }
}

// The strokes light exactly the font's pixels of the text, each a scale x scale block, inside the
// ground and none twice.
TEST(Caption, StrokesAreTheFontsPixels) {
    for (int times : {1, 3}) {
        const int width = 1920 * times, height = 1080 * times;
        const CaptionPlace p =
            place_caption(gentle_caption.size(), width, height, fit_picture(width, height));
        ASSERT_EQ(p.scale, 2 * times);
        const int scale = p.scale;
        std::vector<int> lit(static_cast<size_t>(p.ground.w) * static_cast<size_t>(p.ground.h));
        caption_strokes(gentle_caption, p, [&](const FitRect& r) {
            ASSERT_TRUE(inside(r, p.ground)) << r.x << "," << r.y;
            for (int y = r.y; y < r.y + r.h; ++y) {
                for (int x = r.x; x < r.x + r.w; ++x) {
                    ++lit[static_cast<size_t>(y - p.ground.y) * static_cast<size_t>(p.ground.w) +
                          static_cast<size_t>(x - p.ground.x)];
                }
            }
        });
        for (size_t i = 0; i < gentle_caption.size(); ++i) {
            for_each_glyph_pixel(
                static_cast<unsigned char>(gentle_caption[i]), [&](int col, int row, bool on) {
                    const int x =
                        p.x - p.ground.x + (static_cast<int>(i) * glyph_width + col) * scale;
                    const int y = p.y - p.ground.y + row * scale;
                    for (int dy = 0; dy < scale; ++dy) {
                        for (int dx = 0; dx < scale; ++dx) {
                            const size_t at =
                                static_cast<size_t>(y + dy) * static_cast<size_t>(p.ground.w) +
                                static_cast<size_t>(x + dx);
                            EXPECT_EQ(lit[at], on ? 1 : 0);
                            lit[at] = 0;
                        }
                    }
                });
        }
        // Nothing lit in the margin.
        EXPECT_EQ(std::count(lit.begin(), lit.end(), 0), static_cast<long>(lit.size()));
    }
}

}  // namespace
}  // namespace octascope
