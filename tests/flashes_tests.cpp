// The flash analyser on small synthetic runs of 64x48 frames: flashes of the whole screen and of
// part of it, red and general, fades and bright flicker, each against what the guidelines say of
// it, by both area methods.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "flashes/flashes.h"

namespace octascope {
namespace {

constexpr int width = 64, height = 48;

struct Rgb {
    uint8_t r, g, b;
};
constexpr Rgb black{0, 0, 0}, white{255, 255, 255}, red{255, 0, 0};

// A picture of one colour with a block of another over [x0, x1) x [y0, y1).
using Frame = std::vector<uint8_t>;
Frame picture(Rgb ground, Rgb block = {}, int x0 = 0, int y0 = 0, int x1 = 0, int y1 = 0) {
    Frame f(width * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgb c = x >= x0 && x < x1 && y >= y0 && y < y1 ? block : ground;
            uint8_t* p = &f[static_cast<size_t>((y * width + x) * 3)];
            p[0] = c.r, p[1] = c.g, p[2] = c.b;
        }
    }
    return f;
}

// Frame n of a square wave of `hz` flashes a second at `fps`: its first state, then its second.
bool second_state(int n, double hz, int fps) {
    return static_cast<long>(std::floor(n * 2 * hz / fps)) % 2 == 1;
}

FlashAnalyser run(int fps, double seconds, const std::function<Frame(int)>& frame) {
    FlashAnalyser a(width, height, fps);
    const int frames = static_cast<int>(std::lround(seconds * fps));
    for (int n = 0; n < frames; ++n) {
        const Frame f = frame(n);
        a.add_rgb(f.data(), width * 3);
    }
    return a;
}

// A wave between two pictures.
std::function<Frame(int)> wave(double hz, int fps, Frame a, Frame b) {
    return [=](int n) { return second_state(n, hz, fps) ? b : a; };
}

TEST(FlashAnalyser, TwoHertzPassesEachSecondButIsAnExtendedFailureOnceHeldForFourSeconds) {
    const auto flash = wave(2, 60, picture(black), picture(white));
    // Transitions at frames 15, 30, 45, ...: three in the first second, four in each after.
    const FlashVerdict four_seconds = run(60, 4, flash).verdict();
    EXPECT_EQ(four_seconds.worst[general_frame], 4);
    EXPECT_EQ(four_seconds.worst[general_regions], 4);
    EXPECT_TRUE(four_seconds.pass());
    EXPECT_TRUE(four_seconds.failing_seconds.empty());

    const FlashAnalyser five = run(60, 5, flash);
    const FlashVerdict v = five.verdict();
    for (FlashChannel c : {general_frame, general_regions}) {
        EXPECT_EQ(v.worst[c], 4) << c;
        EXPECT_EQ(v.seconds_over[c], 0) << c;
        EXPECT_TRUE(v.extended[c]) << c;
    }
    EXPECT_EQ(v.worst[red_frame], 0);
    EXPECT_EQ(v.worst[red_regions], 0);
    EXPECT_FALSE(v.pass());
    const std::vector<FlashCounts> seconds = five.seconds();
    ASSERT_EQ(seconds.size(), 5u);
    EXPECT_EQ(seconds[0][general_frame], 3);
    for (size_t s = 1; s < 5; ++s) EXPECT_EQ(seconds[s][general_frame], 4) << s;
    // The four seconds held at two flashes fail; the first, at 1.5, does not.
    EXPECT_EQ(v.failing_seconds, (std::vector<size_t>{1, 2, 3, 4}));
}

TEST(FlashAnalyser, PixelsOfFourBytesCountAsOfThree) {
    // A red block flashing over part of a grey screen, as 3-byte and as 4-byte pixels.
    const auto frame = wave(4, 30, picture({90, 90, 90}), picture({90, 90, 90}, red, 8, 8, 40, 30));
    FlashAnalyser three(width, height, 30), four(width, height, 30);
    for (int n = 0; n < 90; ++n) {
        const Frame f = frame(n);
        Frame rgbx(width * height * 4, 0xee);
        for (size_t p = 0; p < width * height; ++p) std::copy_n(&f[p * 3], 3, &rgbx[p * 4]);
        three.add_rgb(f.data(), width * 3);
        four.add_rgbx(rgbx.data(), width * 4);
    }
    EXPECT_EQ(three.seconds(), four.seconds());
    EXPECT_GT(three.verdict().worst[red_regions], flash_max_transitions);
}

TEST(FlashAnalyser, TheFailingSecondsAreThoseOverTheLimit) {
    // Still, then five flashes a second through seconds 3 and 4, then still again.
    const Frame dark = picture(black), light = picture(white);
    const FlashVerdict v = run(60, 8, [&](int n) {
                               const bool flashing = n >= 180 && n < 300;
                               return flashing && second_state(n, 5, 60) ? light : dark;
                           }).verdict();
    EXPECT_FALSE(v.pass());
    // The windows ending in seconds 3 to 5 hold more than three flashes.
    EXPECT_EQ(v.failing_seconds, (std::vector<size_t>{3, 4, 5}));
}

// The limits at their edges: three flashes in a second are within them, and four seconds of two
// flashes fail only within five consecutive seconds, not six.
TEST(FlashAnalyser, ThreeFlashesASecondAndRiskySecondsSpreadOverSixPass) {
    struct Case {
        const char* name;
        double seconds;
        std::function<Frame(int)> frame;
        std::vector<int> each_second;
    } const cases[] = {
        {"3 Hz for two seconds", 2, wave(3, 60, picture(black), picture(white)), {5, 6}},
        // 2 Hz from the second frame for two seconds, and again from 4.75 to 5.5 seconds: two
        // flashes in seconds 0, 1, 2 (from the flashes before) and 5.
        {"2 Hz, still, 2 Hz",
         8,
         [](int n) {
             const bool flashing = n < 120 || (n >= 285 && n < 330);
             return picture(flashing && second_state(n + 14, 2, 60) ? white : black);
         },
         {4, 4, 4, 0, 2, 4, 2, 0}},
    };
    for (const Case& c : cases) {
        const FlashAnalyser a = run(60, c.seconds, c.frame);
        std::vector<int> each;
        for (const FlashCounts& s : a.seconds()) each.push_back(s[general_frame]);
        EXPECT_EQ(each, c.each_second) << c.name;
        const FlashVerdict v = a.verdict();
        EXPECT_EQ(v.seconds_over[general_frame], 0) << c.name;
        EXPECT_FALSE(v.extended[general_frame]) << c.name;
        EXPECT_TRUE(v.pass()) << c.name;
    }
}

// A move of exactly the threshold from the running extreme is a transition, each way; the
// darker state at the limit is not below it.
TEST(TransitionTracker, AMoveOfExactlyTheThresholdCounts) {
    struct Case {
        double threshold, darker_limit;
        std::vector<double> values;
        std::vector<int> events;
    } const cases[] = {
        {0.25, 0.75, {0, 0.25, 0, 0.25}, {0, 1, -1, 1}},
        {20, 1e9, {0, 19.5, 20, 0.5, 0}, {0, 0, 1, 0, -1}},
        {0.25, 0.5, {0.5, 0.75, 0.25, 0.5}, {0, 0, -1, 1}},  // a rise from 0.5: not darker
    };
    for (const Case& c : cases) {
        TransitionTracker t(c.threshold, c.darker_limit);
        std::vector<int> events;
        for (double v : c.values) events.push_back(t.step(v));
        EXPECT_EQ(events, c.events) << c.threshold;
    }
}

TEST(FlashAnalyser, EachPictureFailsOrPassesByEachMethodAsTheGuidelinesSay) {
    struct Case {
        std::string name;
        int fps;
        std::function<Frame(int)> frame;
        // Whether each of general_frame, red_frame, general_regions, red_regions fails.
        std::array<bool, flash_channels> fails;
    };
    // 20 x 16 pixels, a tenth of the screen, filling the top-left region (16 x 12) whole.
    const Frame tenth = picture(black, white, 0, 0, 20, 16);
    // 32 x 32, a third of the screen.
    const Frame third = picture(black, white, 0, 0, 32, 32);
    // Linear light 0.807 (sRGB 232) and 1.
    const Frame light = picture({232, 232, 232});
    const Case cases[] = {
        {"4 Hz whole screen",
         60,
         wave(4, 60, picture(black), picture(white)),
         {true, false, true, false}},
        {"4 Hz at 144 Hz",
         144,
         wave(4, 144, picture(black), picture(white)),
         {true, false, true, false}},
        {"3 Hz held: extended",
         60,
         wave(3, 60, picture(black), picture(white)),
         {true, false, true, false}},
        {"1.5 Hz passes",
         60,
         wave(1.5, 60, picture(black), picture(white)),
         {false, false, false, false}},
        {"saturated red 5 Hz",
         60,
         wave(5, 60, picture(black), picture(red)),
         {true, true, true, true}},
        {"a tenth at 10 Hz", 60, wave(10, 60, picture(black), tenth), {false, false, true, false}},
        {"a third at 5 Hz", 60, wave(5, 60, picture(black), third), {true, false, true, false}},
        {"bright flicker at 10 Hz",
         60,
         wave(10, 60, light, picture(white)),
         {false, false, false, false}},
    };
    for (const Case& c : cases) {
        const FlashVerdict v = run(c.fps, 6, c.frame).verdict();
        for (int ch = 0; ch < flash_channels; ++ch) {
            const auto i = static_cast<size_t>(ch);
            EXPECT_EQ(v.worst[i] > flash_max_transitions || v.extended[i], c.fails[i])
                << c.name << ", channel " << ch << ": " << v.worst[i] << " transitions";
        }
        EXPECT_EQ(v.pass(), (c.fails == std::array<bool, flash_channels>{})) << c.name;
    }
}

TEST(FlashAnalyser, AFadeIsOneTransitionAndBrightStatesNeverCount) {
    // The slow fade: one transition each way every three seconds.
    const FlashVerdict fade = run(60, 12, [](int n) {
                                  const int phase = n % 360;
                                  const auto v = static_cast<uint8_t>(
                                      phase < 180 ? phase * 255 / 179 : (359 - phase) * 255 / 179);
                                  return picture({v, v, v});
                              }).verdict();
    EXPECT_EQ(fade.worst[general_frame], 1);
    EXPECT_EQ(fade.worst[general_regions], 1);
    // Flicker between 0.807 and 1 at every frame: no transition at all.
    const FlashVerdict bright = run(60, 3, [](int n) {
                                    return picture(n % 2 ? Rgb{232, 232, 232} : white);
                                }).verdict();
    EXPECT_EQ(bright.worst, FlashCounts{});
}

}  // namespace
}  // namespace octascope
