// The emulated adapter: mode set, clipped plots, the DAC ports and the console's text output.
#include <gtest/gtest.h>

#include <string>

#include <memory>

#include "control/startup.h"
#include "display/adapter.h"

namespace octascope {
namespace {

TEST(SetSvgaMode, ClearsTheScreenSetsTheSizeAndKeepsTheColourRegisters) {
    auto a = std::make_unique<Adapter>();
    EXPECT_EQ(a->screen_width, 0);
    a->frame.fill(9);
    a->dac[40] = 33;
    a->cursor_column = 5;
    set_svga_mode(*a);
    EXPECT_EQ(a->screen_width, 640);
    EXPECT_EQ(a->screen_height, 480);
    EXPECT_EQ(std::count(a->frame.begin(), a->frame.end(), 0), 640 * 480);
    EXPECT_EQ(a->dac[40], 33);
    EXPECT_EQ(a->cursor_column, 0);
    EXPECT_EQ(a->dac[7 * 3], 42);  // power-on light grey is still there
}

TEST(PlotPixel, StoresTheLowByteAndIgnoresPointsOffTheScreen) {
    auto a = std::make_unique<Adapter>();
    set_svga_mode(*a);
    struct Case {
        int16_t x, y;
        bool lands;
    };
    const Case cases[] = {{0, 0, true},       {639, 479, true}, {640, 0, false},
                          {0, 480, false},    {-1, 10, false},  {10, -1, false},
                          {-32768, 0, false}, {320, 240, true}, {639, 0, true}};
    for (const Case& c : cases) {
        a->frame.fill(0);
        plot_pixel(*a, c.x, c.y, 0x1ff);
        const long lit = std::count(a->frame.begin(), a->frame.end(), 0xff);
        EXPECT_EQ(lit, c.lands ? 1 : 0) << c.x << "," << c.y;
        if (c.lands) {
            EXPECT_EQ(a->frame[c.y * 640 + c.x], 0xff);
        }
    }
}

TEST(DacPorts, DataWritesMoveOnEveryThirdByteFromTheIndexWritten) {
    auto a = std::make_unique<Adapter>();
    write_dac_index(*a, 255);
    for (uint8_t v : {1, 2, 3, 0xc4}) write_dac_data(*a, v);  // the fourth wraps to entry 0
    EXPECT_EQ(a->dac[765], 1);
    EXPECT_EQ(a->dac[767], 3);
    EXPECT_EQ(a->dac[0], 4);
}

// The cell at a text position holds ink.
bool cell_has_ink(const Adapter& a, int column, int row) {
    for (int y = row * 16; y < row * 16 + 16; ++y) {
        for (int x = column * 8; x < column * 8 + 8; ++x) {
            if (a.frame[y * 640 + x] != 0) return true;
        }
    }
    return false;
}

TEST(WriteConsole, LineFeedOnlyMovesDownAndCarriageReturnOnlyReturns) {
    auto a = std::make_unique<Adapter>();
    set_svga_mode(*a);
    write_console(*a, "ab\nc");
    EXPECT_TRUE(cell_has_ink(*a, 0, 0));
    EXPECT_TRUE(cell_has_ink(*a, 1, 0));
    EXPECT_TRUE(cell_has_ink(*a, 2, 1));  // below and to the right of "b"
    EXPECT_FALSE(cell_has_ink(*a, 0, 1));
    write_console(*a, "\rd");
    EXPECT_TRUE(cell_has_ink(*a, 0, 1));
    EXPECT_EQ(a->cursor_column, 1);
    EXPECT_EQ(a->cursor_row, 1);
}

TEST(WriteConsole, WrapsAfterColumn80AndScrollsUpFromTheLastRow) {
    auto a = std::make_unique<Adapter>();
    set_svga_mode(*a);
    // 81 characters: the 81st goes to the start of the next row.
    write_console(*a, std::string(80, 'x') + "y");
    EXPECT_TRUE(cell_has_ink(*a, 79, 0));
    EXPECT_TRUE(cell_has_ink(*a, 0, 1));
    EXPECT_EQ(a->cursor_row, 1);
    EXPECT_EQ(a->cursor_column, 1);

    // Down to the last of the 30 rows, then one more line feed: everything moves up a row.
    set_svga_mode(*a);
    write_console(*a, "a");
    for (int row = 1; row < 30; ++row) write_console(*a, "\n");
    write_console(*a, "\rz");
    EXPECT_EQ(a->cursor_row, 29);
    EXPECT_TRUE(cell_has_ink(*a, 0, 0));
    EXPECT_TRUE(cell_has_ink(*a, 0, 29));
    const auto before = a->frame;
    write_console(*a, "\n");
    EXPECT_EQ(a->cursor_row, 29);
    EXPECT_FALSE(cell_has_ink(*a, 0, 0));   // "a" scrolled off the top
    EXPECT_TRUE(cell_has_ink(*a, 0, 28));   // "z" one row up
    EXPECT_FALSE(cell_has_ink(*a, 0, 29));  // a blank last row
    EXPECT_TRUE(std::equal(before.begin() + 640 * 16, before.end(), a->frame.begin()));

    // Writing past the last column of the last row scrolls too.
    write_console(*a, "\r" + std::string(81, 'q'));
    EXPECT_EQ(a->cursor_row, 29);
    EXPECT_TRUE(cell_has_ink(*a, 79, 28));
    EXPECT_TRUE(cell_has_ink(*a, 0, 29));
    EXPECT_FALSE(cell_has_ink(*a, 1, 29));
}

TEST(WriteConsole, TheBannerIsLightGreyInTheTopLeftWithTheCursorBehindThePrompt) {
    auto a = std::make_unique<Adapter>();
    set_svga_mode(*a);
    for (auto text : banner_texts) write_console(*a, text);
    EXPECT_EQ(a->cursor_row, 5);
    EXPECT_EQ(a->cursor_column, 13);  // after "Press Any Key"
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            const uint8_t v = a->frame[y * 640 + x];
            ASSERT_TRUE(v == 0 || v == 7) << x << "," << y;
            if (v) {
                ASSERT_LT(y, 6 * 16);
                ASSERT_LT(x, 54 * 8);  // the longest line has 54 characters
            }
        }
    }
    EXPECT_TRUE(cell_has_ink(*a, 0, 0));   // "O"
    EXPECT_FALSE(cell_has_ink(*a, 9, 0));  // nothing after "Octascope"
    EXPECT_FALSE(cell_has_ink(*a, 0, 4));  // the empty line above the prompt
    EXPECT_TRUE(cell_has_ink(*a, 12, 5));  // "y" of "Key"
}

}  // namespace
}  // namespace octascope
