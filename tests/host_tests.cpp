// The desktop host's pure parts: how many frames a present is given, and which key presses
// reach the keyboard buffer and what it holds.
#include <SDL2/SDL_scancode.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "host/keyboard.h"
#include "host/pacing.h"
#include "host/sdl/sdl_host.h"
#include "picture/rgb.h"

namespace octascope {
namespace {

TEST(FramePacer, KeepsTheSpeedOverUnevenPresentsAndSlowsRatherThanRushingAfterAStall) {
    FramePacer pacer(20000);
    pacer.start(10.0);
    uint64_t total = 0;
    // Presents 1/60 s apart, then one that took 0.1 s: the frames catch up with the clock.
    for (int i = 1; i <= 60; ++i) total += pacer.frames_due(10.0 + i / 60.0);
    EXPECT_NEAR(static_cast<double>(total), 20000, 1);
    total += pacer.frames_due(11.1);
    EXPECT_NEAR(static_cast<double>(total), 22000, 1);
    // A 10-second stall costs at most a quarter of a second's frames, then the pace goes on.
    EXPECT_NEAR(static_cast<double>(pacer.frames_due(21.1)), 5000, 1);
    total = 0;
    for (int i = 1; i <= 60; ++i) total += pacer.frames_due(21.1 + i / 60.0);
    EXPECT_NEAR(static_cast<double>(total), 20000, 1);
    // Never zero, even when the clock has not moved.
    EXPECT_EQ(pacer.frames_due(22.1), 1u);
}

TEST(KeyboardBuffer, TakesEveryKeyButALoneModifierOrLock) {
    for (int scancode :
         {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT, SDL_SCANCODE_LCTRL, SDL_SCANCODE_RCTRL,
          SDL_SCANCODE_LALT, SDL_SCANCODE_RALT, SDL_SCANCODE_LGUI, SDL_SCANCODE_RGUI,
          SDL_SCANCODE_CAPSLOCK, SDL_SCANCODE_NUMLOCKCLEAR, SDL_SCANCODE_SCROLLLOCK}) {
        EXPECT_FALSE(is_buffered_key(scancode)) << scancode;
    }
    for (int scancode : {SDL_SCANCODE_A, SDL_SCANCODE_SPACE, SDL_SCANCODE_ESCAPE,
                         SDL_SCANCODE_RETURN, SDL_SCANCODE_F1, SDL_SCANCODE_KP_5}) {
        EXPECT_TRUE(is_buffered_key(scancode)) << scancode;
    }
}

TEST(KeyboardBuffer, HoldsFifteenKeysAndAClosedWindowIsAKeyThatNeverRunsOut) {
    // Each case: a sequence of events ('p' press, 't' take, 'c' close), then the presses dropped,
    // the keys held and whether a key is waiting.
    struct Case {
        const char* events;
        int dropped, keys;
        bool waiting;
    };
    const Case cases[] = {
        {"", 0, 0, false},
        {"p", 0, 1, true},
        {"pt", 0, 0, false},
        {"ptt", 0, 0, false},
        {"ppppppppppppppp", 0, 15, true},
        {"pppppppppppppppppp", 3, 15, true},
        {"ppppppppppppppppppttttttttttttttt", 3, 0, false},
        {"pppppppppppppppptp", 1, 15, true},
        {"c", 0, 0, true},
        {"ctttt", 0, 0, true},
        {"pcttt", 0, 1, true},
    };
    for (const Case& c : cases) {
        KeyboardBuffer keys;
        int dropped = 0;
        for (const char* e = c.events; *e; ++e) {
            if (*e == 'p') dropped += !keys.press();
            if (*e == 't') keys.take();
            if (*e == 'c') keys.close();
        }
        EXPECT_EQ(keys.keys(), c.keys) << c.events;
        EXPECT_EQ(keys.key_waiting(), c.waiting) << c.events;
        EXPECT_EQ(dropped, c.dropped) << c.events;
    }
}

TEST(Pixels, EachIndexThroughTheDacWidenedTo8BitsInTheOrderAskedFor) {
    auto a = std::make_unique<Adapter>();
    a->dac[3] = 63, a->dac[4] = 0, a->dac[5] = 21;  // entry 1
    a->dac[6] = 1, a->dac[7] = 32, a->dac[8] = 42;  // entry 2
    a->frame[0] = 1;
    a->frame[frame_width + 1] = 2;
    std::vector<uint8_t> rgba(frame_width * frame_height * 4);
    convert_to_rgba(*a, rgba.data(), frame_width * 4);
    const uint8_t first[] = {255, 0, 85, 255};
    const uint8_t second[] = {4, 130, 170, 255};
    EXPECT_TRUE(std::equal(first, first + 4, &rgba[0]));
    EXPECT_TRUE(std::equal(second, second + 4, &rgba[(frame_width + 1) * 4]));
    EXPECT_EQ(rgba[4], 0);  // entry 0 is black
    EXPECT_EQ(rgba[7], 255);

    // Enlarged twice, each pixel becomes a 2x2 block.
    std::vector<uint8_t> rgb(frame_width * frame_height * 3 * 4);
    convert_to_rgb(*a, 2, rgb.data());
    const size_t row = frame_width * 2 * 3;
    for (size_t at : {size_t{0}, size_t{3}, row, row + 3}) {
        EXPECT_TRUE(std::equal(first, first + 3, &rgb[at])) << at;
    }
    EXPECT_TRUE(std::equal(second, second + 3, &rgb[2 * row + 6])) << "(2, 2)";
    EXPECT_EQ(rgb[6], 0);
}

}  // namespace
}  // namespace octascope
