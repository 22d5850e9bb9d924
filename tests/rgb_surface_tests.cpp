// The renderer's RGB surface: the presenter's fit of the picture in a frame of any size, black
// around it, and at a whole factor the very bytes of the picture enlarged pixel for pixel.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "host/headless/rgb_surface.h"
#include "picture/rgb.h"

namespace octascope {
namespace {

// A screen of many colours: every index in bands and a DAC of distinct colours.
std::unique_ptr<Adapter> banded_screen() {
    auto a = std::make_unique<Adapter>();
    for (size_t i = 0; i < a->frame.size(); ++i) {
        a->frame[i] = static_cast<uint8_t>((i / 7 + i / frame_width * 3) & 0xff);
    }
    for (size_t i = 0; i < a->dac.size(); ++i) a->dac[i] = static_cast<uint8_t>((i * 37) & 63);
    return a;
}

TEST(RgbSurface, FitsThePictureBlackAroundItAndAtAWholeFactorIsThePictureEnlarged) {
    const struct {
        int width, height;
        int factor;  // the whole factor the fit takes, or 0 for a picture scaled by area
    } cases[] = {
        {640, 480, 1},   {1280, 960, 2}, {1920, 1080, 2},
        {1080, 1920, 0}, {700, 500, 1},  {100, 90, 0},
    };
    const std::unique_ptr<Adapter> a = banded_screen();
    auto other = std::make_unique<Adapter>(*a);
    for (uint8_t& index : other->frame) index = static_cast<uint8_t>(index + 1);
    for (const auto& c : cases) {
        RgbSurface surface(c.width, c.height);
        Presentation plain;
        const FitRect box = surface.presenter().fit();
        EXPECT_EQ(surface.presenter().factor(), c.factor) << c.width << "x" << c.height;
        // A second present of another screen: the strips stay black, the box is the new screen.
        surface.present(plain, *other, 0);
        surface.present(plain, *a, 1);
        const uint8_t* rgb = surface.rgb();
        size_t lit_outside = 0;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const bool inside =
                    x >= box.x && x < box.x + box.w && y >= box.y && y < box.y + box.h;
                const uint8_t* p = &rgb[(static_cast<size_t>(y) * c.width + x) * 3];
                lit_outside += !inside && (p[0] | p[1] | p[2]) != 0;
            }
        }
        EXPECT_EQ(lit_outside, 0u) << c.width << "x" << c.height;
        if (c.factor == 0) continue;
        std::vector<uint8_t> enlarged(static_cast<size_t>(box.w) * box.h * 3);
        convert_to_rgb(*a, c.factor, enlarged.data());
        size_t differ = 0;
        for (int y = 0; y < box.h; ++y) {
            const uint8_t* row = &rgb[(static_cast<size_t>(box.y + y) * c.width + box.x) * 3];
            differ +=
                !std::equal(row, row + box.w * 3, &enlarged[static_cast<size_t>(y) * box.w * 3]);
        }
        EXPECT_EQ(differ, 0u) << c.width << "x" << c.height << ": rows unlike the picture";
    }
}

}  // namespace
}  // namespace octascope
