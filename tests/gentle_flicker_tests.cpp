// The gentle presentation of the worst pictures a show could make, changed at every present (black
// and white, black and saturated red, a chequer of both halves, blocks of random colours), through
// the flash analyser at refresh rates from 24 to 240 Hz: each passes, with at most three
// transitions in any second and no red one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "flashes/flashes.h"
#include "picture/gentle.h"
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

// The gentle pictures at `hz` over `seconds` of a show that `step` changes before each present,
// through the analyser.
template <class Step>
FlashVerdict analyse(Adapter& a, int hz, double seconds, Step step) {
    GentlePicture gentle;
    FlashAnalyser flashes(frame_width, frame_height, hz);
    std::vector<uint8_t> rgb(size_t{frame_width} * frame_height * 3);
    const int presents = static_cast<int>(std::lround(seconds * hz));
    for (int n = 0; n < presents; ++n) {
        step(a, n);
        convert_linear_to_rgb(gentle.present(a, 1000.0 + double(n) / hz), 1, rgb.data());
        flashes.add_rgb(rgb.data(), frame_width * 3);
    }
    return flashes.verdict();
}

TEST(Gentle, TheWorstFlickerPassesAtEveryRate) {
    struct Case {
        const char* name;
        uint8_t on[3];
    };
    // Entry 0 black, entry 1 the other colour; the screen flips between them at every present.
    const Case cases[] = {{"black and white", {63, 63, 63}},
                          {"black and saturated red", {63, 0, 0}}};
    for (const Case& c : cases) {
        for (int hz : {24, 60, 144, 240}) {
            auto a = flat(0, 0, 0);
            a->dac[3] = c.on[0], a->dac[4] = c.on[1], a->dac[5] = c.on[2];
            const FlashVerdict v = analyse(
                *a, hz, 6, [](Adapter& s, int n) { s.frame.fill(static_cast<uint8_t>(n % 2)); });
            EXPECT_TRUE(v.pass()) << c.name << " at " << hz << " Hz";
            for (int ch = 0; ch < flash_channels; ++ch) {
                EXPECT_LE(v.worst[static_cast<size_t>(ch)], 3) << c.name << " at " << hz << " Hz";
            }
            EXPECT_EQ(v.worst[red_frame] + v.worst[red_regions], 0) << c.name << " at " << hz;
        }
    }
    // Half the screen one way and half the other, in blocks, against the regions.
    for (int hz : {60, 144}) {
        auto a = flat(0, 0, 0);
        a->dac[3] = 63, a->dac[4] = 63, a->dac[5] = 63;
        const FlashVerdict v = analyse(*a, hz, 5, [](Adapter& s, int n) {
            for (int y = 0; y < frame_height; ++y) {
                for (int x = 0; x < frame_width; ++x) {
                    const int block = (x / 80 + y / 60 + n) % 2;
                    s.frame[static_cast<size_t>(y * frame_width + x)] = static_cast<uint8_t>(block);
                }
            }
        });
        EXPECT_TRUE(v.pass()) << hz << " Hz";
    }
}

TEST(Gentle, BlocksOfRandomColoursAtEveryPresentPassAtOddRates) {
    // Every present, each 40x30 block takes a random one of 256 random colours, among them white,
    // black and saturated reds; at rates that divide no fade.
    for (int hz : {31, 97, 200}) {
        auto a = flat(0, 0, 0);
        uint32_t x = 7;
        const auto next = [&x] { return (x = x * 1103515245u + 12345u) >> 16; };
        for (size_t i = 3; i < a->dac.size(); ++i) a->dac[i] = static_cast<uint8_t>(next() % 64);
        a->dac[3] = 63, a->dac[4] = 63, a->dac[5] = 63;
        a->dac[6] = 63, a->dac[7] = 0, a->dac[8] = 0;
        a->dac[9] = 40, a->dac[10] = 2, a->dac[11] = 1;
        const FlashVerdict v = analyse(*a, hz, 5, [&next](Adapter& s, int) {
            for (int by = 0; by < frame_height / 30; ++by) {
                for (int bx = 0; bx < frame_width / 40; ++bx) {
                    const auto colour = static_cast<uint8_t>(next() % 256);
                    for (int y = by * 30; y < by * 30 + 30; ++y) {
                        std::fill_n(&s.frame[static_cast<size_t>(y * frame_width + bx * 40)], 40,
                                    colour);
                    }
                }
            }
        });
        EXPECT_TRUE(v.pass()) << hz << " Hz";
        for (int ch = 0; ch < flash_channels; ++ch) {
            EXPECT_LE(v.worst[static_cast<size_t>(ch)], 3) << hz << " Hz, channel " << ch;
        }
        EXPECT_EQ(v.worst[red_frame] + v.worst[red_regions], 0) << hz << " Hz";
    }
}

}  // namespace
}  // namespace octascope
