// The gentle presentation: every colour it shows is clear of the red threshold after the output's
// rounding; a show that stops changing is reached exactly; the presenter draws it. (The worst
// flicker through the flash analyser is in gentle_flicker_tests.cpp.)
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <vector>

#include "flashes/flashes.h"
#include "picture/gentle.h"
#include "picture/linear.h"
#include "picture/presentation.h"
#include "picture/presenter.h"
#include "picture/rgb.h"

namespace octascope {
namespace {

// An adapter showing colour entry 0 everywhere, with the DAC's entries 0 and 1 as given (6-bit).
std::unique_ptr<Adapter> flat(uint8_t r, uint8_t g, uint8_t b) {
    auto a = std::make_unique<Adapter>();
    a->frame.fill(0);
    a->dac[0] = r, a->dac[1] = g, a->dac[2] = b;
    return a;
}

// The red value the analyser gives an 8-bit sRGB colour, (R - G - B) * 320 where saturated.
double red_value(const uint8_t* rgb) {
    const double r = srgb_to_linear(rgb[0]) / 4095.0, g = srgb_to_linear(rgb[1]) / 4095.0,
                 b = srgb_to_linear(rgb[2]) / 4095.0;
    return r >= red_saturation * (r + g + b) && r > 0 ? (r - g - b) * red_flash_scale : 0;
}

TEST(Gentle, EveryColourStaysClearOfTheRedThresholdAndKeepsItsLuminance) {
    std::vector<uint8_t> rgb(size_t{frame_width} * frame_height * 3);
    std::vector<uint64_t> picture(size_t{frame_width} * frame_height);
    auto a = std::make_unique<Adapter>();
    std::array<uint64_t, 256> colours;
    // Every 6-bit colour, 256 at a time, and blends of neighbouring ones at several weights.
    for (int first = 0; first < 64 * 64 * 64; first += 256) {
        for (int i = 0; i < 256; ++i) {
            const int c = first + i;
            a->dac[static_cast<size_t>(i * 3)] = static_cast<uint8_t>(c >> 12);
            a->dac[static_cast<size_t>(i * 3 + 1)] = static_cast<uint8_t>((c >> 6) & 63);
            a->dac[static_cast<size_t>(i * 3 + 2)] = static_cast<uint8_t>(c & 63);
        }
        gentle_colours(*a, colours);
        constexpr uint64_t lane_mask = 0xfff | 0xfffull << 21 | 0xfffull << 42;
        for (size_t p = 0; p < picture.size(); ++p) {
            const size_t i = p % 256, j = (p / 256 * 7 + p) % 256;
            const uint64_t w = (p / 256) % 513;
            picture[p] =
                ((colours[i] * (512 - w) + colours[j] * w + 256 * (1 | 1ull << 21 | 1ull << 42)) >>
                 9) &
                lane_mask;
        }
        convert_linear_to_rgb(picture.data(), 1, rgb.data());
        for (size_t p = 0; p < picture.size(); ++p) {
            ASSERT_LT(red_value(&rgb[p * 3]), red_flash_threshold)
                << "colours " << first + int(p % 256) << " and "
                << first + int((p / 256 * 7 + p) % 256);
        }
        for (size_t i = 0; i < 256; ++i) {
            const auto lin = [&](const uint8_t* d, int k) {
                return srgb_to_linear(dac_to_8bit(d[k]));
            };
            const uint8_t* d = &a->dac[i * 3];
            const double y_show = 0.2126 * lin(d, 0) + 0.7152 * lin(d, 1) + 0.0722 * lin(d, 2);
            const uint64_t c = colours[i];
            const double y_gentle = 0.2126 * double(c & 0xfff) +
                                    0.7152 * double((c >> 21) & 0xfff) + 0.0722 * double(c >> 42);
            ASSERT_NEAR(y_gentle, y_show, 4.0) << "colour " << first + int(i);
            // A colour within the red share is kept as it is; one above it is brought to the
            // share, and no further than its rounding: (1 - s) R - s (G + B) in (-2, 0].
            constexpr double s = gentle_red_share;
            const auto over = [](double r, double g, double b) {
                return (1 - s) * r - s * (g + b);
            };
            const double before = over(lin(d, 0), lin(d, 1), lin(d, 2));
            const double after = over(linear::red(c), linear::green(c), linear::blue(c));
            if (before <= 0) {
                ASSERT_EQ(c, linear::pack(lin(d, 0), lin(d, 1), lin(d, 2)))
                    << "colour " << first + int(i);
            } else {
                ASSERT_LE(after, 0) << "colour " << first + int(i);
                ASSERT_GT(after, -2) << "colour " << first + int(i);
            }
        }
    }
}

// The largest red value a surface of `format` can show of the gentle presentation: over every
// colour the presentation can draw (any blend or area mean of its colours: each linear component
// within one of the half-space R <= s (R + G + B) after the copies' rounding), in the precision of
// the format's fields as the colour table places it, each field widened back to 8 bits as a
// screen shows it.
double worst_red_value(const PixelFormat& format) {
    auto table = std::make_unique<ColourTable>();
    auto a = std::make_unique<Adapter>();
    build_colour_table(*a, format, *table, FieldRounding::away_from_red);
    const uint32_t masks[3] = {format.red_mask, format.green_mask, format.blue_mask};
    // Per component, each level of the field: the least and the most linear value drawn as it.
    struct Level {
        int lo, hi;
        uint8_t shown;
    };
    std::vector<Level> levels[3];
    for (size_t c = 0; c < 3; ++c) {
        const int shift = std::countr_zero(masks[c]);
        const uint32_t top = masks[c] >> shift;
        for (int v = 0; v <= 4095; ++v) {
            uint32_t pixel = table->from_linear[c][size_t(v)];
            if (format.byte_swapped) pixel = __builtin_bswap32(pixel);
            const uint32_t field = (pixel & masks[c]) >> shift;
            const auto shown = static_cast<uint8_t>((field * 255 + top / 2) / top);
            if (levels[c].empty() || levels[c].back().shown != shown) {
                levels[c].push_back({v, v, shown});
            } else {
                levels[c].back().hi = v;
            }
        }
    }
    constexpr double s = gentle_red_share;
    double worst = 0;
    for (const Level& g : levels[1]) {
        for (const Level& b : levels[2]) {
            // The reddest level of red some such colour rounds to.
            for (auto r = levels[0].rbegin(); r != levels[0].rend(); ++r) {
                if ((1 - s) * (r->lo - 1) - s * (g.hi + 1 + b.hi + 1) > 0) continue;
                const uint8_t rgb[3] = {r->shown, g.shown, b.shown};
                worst = std::max(worst, red_value(rgb));
                break;
            }
        }
    }
    return worst;
}

// The red value's margin below the red threshold, by the surfaces the presenter draws for.
TEST(Gentle, EverySurfacesFormatKeepsTheRedValueBelowItsStatedMargin) {
    struct Case {
        const char* name;
        PixelFormat format;
        double margin;
    } const cases[] = {
        {"bytes red, green, blue, alpha (the page)", rgba_byte_order(), 2.5},
        {"x8r8g8b8 (the SDL show, Windows, the saver at depth 24)",
         {0xff0000, 0xff00, 0xff, 0, false},
         2.5},
        {"x8r8g8b8 byte-swapped", {0xff0000, 0xff00, 0xff, 0, true}, 2.5},
        {"x2r10g10b10 (the saver at depth 30)", {0x3ff00000, 0xffc00, 0x3ff, 0, false}, 2.5},
        {"r5g6b5 (the SDL show's 16-bit surface)", {0xf80000, 0xfc00, 0xf8, 0, false}, 1.3},
        {"x1r5g5b5 (the SDL show's 15-bit surface)", {0xf80000, 0xf800, 0xf8, 0, false}, 1.3},
    };
    for (const Case& c : cases) {
        const double worst = worst_red_value(c.format);
        EXPECT_LE(worst, c.margin) << c.name;
        EXPECT_LT(c.margin, red_flash_threshold);
    }
}

// The still it reaches is the show's picture in the presentation's colours (saturated reds
// desaturated), pixel for pixel.
TEST(Gentle, AShowThatStopsIsReachedExactlyWithinTwoFades) {
    auto a = flat(10, 20, 30);
    for (size_t i = 0; i < 256; ++i) {
        a->dac[i * 3] = static_cast<uint8_t>(i & 63);
        a->dac[i * 3 + 1] = static_cast<uint8_t>((i * 5) & 63);
        a->dac[i * 3 + 2] = static_cast<uint8_t>((i * 11) & 63);
    }
    GentlePicture gentle;
    constexpr double hz = 144;
    int n = 0;
    // Half a second and a bit of a moving picture, then still.
    for (; n < 80; ++n) {
        for (size_t p = 0; p < a->frame.size(); ++p) a->frame[p] = static_cast<uint8_t>(p + n * 3);
        gentle.present(*a, n / hz);
    }
    std::array<uint64_t, 256> colours;
    gentle_colours(*a, colours);
    const auto exact = [&](const uint64_t* picture) {
        for (size_t p = 0; p < a->frame.size(); ++p) {
            if (picture[p] != colours[a->frame[p]]) return false;
        }
        return true;
    };
    const double stopped = (n - 1) / hz;
    double reached = -1;
    for (; n < 600; ++n) {
        const double now = n / hz;
        const bool same = exact(gentle.present(*a, now));
        if (same && reached < 0) reached = now;
        if (reached >= 0) {
            ASSERT_TRUE(same) << "left the still at " << now;
        }
    }
    ASSERT_GE(reached, 0);
    EXPECT_LE(reached - stopped, 2 * GentlePicture::fade_seconds + 1 / hz);
}

TEST(Gentle, ThePresenterDrawsTheGentlePictureOnlyWhenAskedToAndStartsAfreshWhenTurnedOnAgain) {
    auto a = flat(0, 0, 0);
    a->dac[3] = 63, a->dac[4] = 63, a->dac[5] = 63;  // entry 1 white
    Presentation shown;
    Presenter presenter;
    presenter.resize(640, 480, rgba_byte_order());
    std::vector<uint8_t> box(size_t{640} * 480 * 4);
    // The first pixel's red byte after a draw of the screen filled with `entry` at `now`.
    const auto drawn = [&](int entry, double now) {
        a->frame.fill(static_cast<uint8_t>(entry));
        presenter.draw(shown, *a, now, box.data(), 640 * 4);
        return box[0];
    };
    EXPECT_EQ(drawn(0, 0), 0);
    EXPECT_EQ(drawn(1, 0.01), 255);  // plain: the show's frame as it is
    shown.set_gentle(true);
    EXPECT_EQ(drawn(0, 1), 0);    // the gentle picture starts here, black
    EXPECT_EQ(drawn(1, 1.5), 0);  // the first sample after, white, fades in
    EXPECT_EQ(drawn(1, 1.75), linear_to_srgb(2048));
    EXPECT_EQ(drawn(1, 1.6), linear_to_srgb(2048));  // a clock gone back: standing still
    EXPECT_EQ(drawn(1, 2.0), 255);
    shown.set_gentle(false);
    EXPECT_EQ(drawn(0, 2.01), 0);
    // On again, even at an earlier time: from the screen as it is, not from the old samples.
    shown.set_gentle(true);
    EXPECT_EQ(drawn(1, 0.5), 255);
    EXPECT_EQ(drawn(0, 0.9), 255);
    EXPECT_EQ(drawn(0, 1.25), linear_to_srgb(2048));
}

// Random indices and DAC colours from the generator state x.
void scramble(Adapter& a, uint32_t& x) {
    for (uint8_t& p : a.frame) p = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 16);
    for (uint8_t& d : a.dac) d = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 26);
}

// At a whole factor the presenter blends and sends the picture a row at a time: the same pixels
// as the whole gentle picture scaled.
TEST(Gentle, ThePresenterRowByRowAtAWholeFactorIsTheWholePictureScaled) {
    auto a = std::make_unique<Adapter>();
    uint32_t x = 99;
    Presentation shown;
    shown.set_gentle(true);
    Presenter presenter;
    presenter.resize(1280, 960, rgba_byte_order());
    auto reference = std::make_unique<GentlePicture>();
    ScaleMaps maps(1280, 960);
    std::vector<uint32_t> drawn(size_t{1280} * 960), expected(drawn.size());
    for (const double now : {0.0, 0.3, 0.55, 0.8, 1.7}) {
        scramble(*a, x);
        presenter.draw(shown, *a, now, reinterpret_cast<uint8_t*>(drawn.data()), 1280 * 4);
        scale_linear_picture(reference->present(*a, now), presenter.colours(), maps,
                             reinterpret_cast<uint8_t*>(expected.data()), 1280 * 4);
        EXPECT_EQ(drawn, expected) << now;
    }
}

// By area the presenter lets the copy blend the picture's rows as it takes them where the unit
// can: the same pixels as the whole picture blended and copied by the plain copy, in boxes
// enlarged, barely enlarged, of odd sizes and shrunk, mid-fade and at a fade's ends.
TEST(Gentle, ThePresenterByAreaIsTheWholePictureScaledByThePlainCopy) {
    auto a = std::make_unique<Adapter>();
    uint32_t x = 7;
    for (const auto& [w, h] :
         {std::pair{1366, 768}, std::pair{1280, 800}, std::pair{768, 576}, std::pair{1001, 700},
          std::pair{400, 300}, std::pair{320, 240}, std::pair{203, 150}}) {
        Presentation shown;
        shown.set_gentle(true);
        Presenter presenter;
        presenter.resize(w, h, rgba_byte_order());
        const FitRect box = presenter.fit();
        ASSERT_EQ(whole_factor(box.w, box.h), 0) << w << "x" << h;
        auto reference = std::make_unique<GentlePicture>();
        ScaleMaps plain(box.w, box.h, SimdLevel::plain);
        std::vector<uint32_t> drawn(size_t(box.w) * box.h), expected(drawn.size());
        for (const double now : {0.0, 0.2, 0.5, 0.9, 1.0}) {
            scramble(*a, x);
            presenter.draw(shown, *a, now, reinterpret_cast<uint8_t*>(drawn.data()), box.w * 4);
            scale_linear_picture(reference->present(*a, now), presenter.colours(), plain,
                                 reinterpret_cast<uint8_t*>(expected.data()), box.w * 4);
            ASSERT_EQ(drawn, expected) << box.w << "x" << box.h << " at " << now;
        }
    }
}

// The surfaces of one show draw one presentation: drawn in turn, one at a whole factor and one
// by area, resized on the way or left out of a present altogether, each shows at every present
// the picture that one surface drawn at every present shows.
TEST(Gentle, SurfacesDrawnInTurnShowTheOnePresentationOfTheShow) {
    auto a = std::make_unique<Adapter>();
    uint32_t x = 5;
    Presentation alone, shared;
    alone.set_gentle(true);
    shared.set_gentle(true);
    Presenter reference, canvas, box;
    reference.resize(640, 480, rgba_byte_order());
    canvas.resize(640, 480, rgba_byte_order());
    box.resize(1024, 768, rgba_byte_order());
    ScaleMaps maps(1024, 768);
    std::vector<uint32_t> expected(size_t{640} * 480), drawn(size_t{1024} * 768),
        scaled(drawn.size());
    for (int n = 0; n < 40; ++n) {
        for (uint8_t& p : a->frame) p = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
        for (uint8_t& d : a->dac) d = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 26);
        const double now = n / 24.0;
        reference.draw(alone, *a, now, reinterpret_cast<uint8_t*>(expected.data()), 640 * 4);
        if (n % 10 == 9) continue;  // neither surface drawn at this present
        if (n == 20) box.resize(1366, 768, rgba_byte_order());
        if (n % 6 < 3) {
            drawn.resize(expected.size());
            canvas.draw(shared, *a, now, reinterpret_cast<uint8_t*>(drawn.data()), 640 * 4);
            ASSERT_EQ(drawn, expected) << "the canvas at present " << n;
        } else {
            const FitRect& f = box.fit();
            if (maps.width() != f.w) maps = ScaleMaps(f.w, f.h);
            drawn.resize(size_t(f.w) * f.h);
            scaled.resize(drawn.size());
            box.draw(shared, *a, now, reinterpret_cast<uint8_t*>(drawn.data()), f.w * 4);
            scale_linear_picture(alone.picture(), box.colours(), maps,
                                 reinterpret_cast<uint8_t*>(scaled.data()), f.w * 4);
            ASSERT_EQ(drawn, scaled) << "the box at present " << n;
        }
    }
}

// A clock that misbehaves: the gentle presentation of a screen that flips between black and a
// bright colour, at every present or every third of a second, through the analyser, keeps within
// three transitions in every second of presents, whatever the clock says. The picture is flat, so
// one pixel of it, repeated, is the whole frame to the analyser.
TEST(Gentle, AClockThatGoesBackJumpsStallsOrRepeatsKeepsWithinThreeTransitionsASecond) {
    struct Clock {
        const char* name;
        double (*seconds)(int n, double hz);
    } const clocks[] = {
        {"steady", [](int n, double hz) { return n / hz; }},
        {"a tenth of a second back every other present",
         [](int n, double hz) { return n / hz - (n % 2) * 0.1; }},
        {"half a present ahead, then back, every third",
         [](int n, double hz) { return (n + (n % 3 == 0) * 0.5) / hz; }},
        {"far ahead once, then back",
         [](int n, double hz) { return n / hz + (n == int(hz)) * 1.2; }},
        {"a third of a second held, then on, every second",
         [](int n, double hz) {
             return std::fmod(n / hz, 1.0) < 1 / 3.0 ? std::floor(n / hz) : n / hz;
         }},
        {"each reading twice", [](int n, double hz) { return (n / 2 * 2) / hz; }},
        {"back a second once", [](int n, double hz) { return n / hz - (n >= int(2 * hz)) * 1.0; }},
    };
    const uint8_t colours[][3] = {{63, 63, 63}, {63, 0, 0}};
    auto a = flat(0, 0, 0);
    std::vector<uint8_t> frame(8 * 8 * 3);
    for (const Clock& clock : clocks) {
        for (const auto& on : colours) {
            for (int hz : {24, 60, 144, 240}) {
                for (int slow = 0; slow < 2; ++slow) {
                    a->dac[3] = on[0], a->dac[4] = on[1], a->dac[5] = on[2];
                    Presentation shown;
                    shown.set_gentle(true);
                    FlashAnalyser flashes(8, 8, hz);
                    for (int n = 0; n < 5 * hz; ++n) {
                        a->frame[0] = static_cast<uint8_t>((slow ? 3 * n / hz : n) % 2);
                        shown.advance(*a, 100 + clock.seconds(n, hz));
                        uint64_t c;
                        shown.blend(0, 1, &c);
                        const uint8_t rgb[3] = {linear_to_srgb(linear::red(c)),
                                                linear_to_srgb(linear::green(c)),
                                                linear_to_srgb(linear::blue(c))};
                        for (size_t p = 0; p < frame.size(); ++p) frame[p] = rgb[p % 3];
                        flashes.add_rgb(frame.data(), 8 * 3);
                    }
                    const FlashVerdict v = flashes.verdict();
                    for (int ch = 0; ch < flash_channels; ++ch) {
                        EXPECT_LE(v.worst[static_cast<size_t>(ch)], 3)
                            << clock.name << ", colour " << int(on[1]) << ", " << hz
                            << " Hz, channel " << ch << (slow ? ", slow" : "");
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace octascope
