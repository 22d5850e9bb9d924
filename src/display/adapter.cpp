// The emulated adapter's mode set and console text output.
#include "display/adapter.h"

#include <algorithm>

namespace octascope {

namespace {

// 640 / 8 gives 80 columns and 480 / 16 gives 30 rows, both without remainder, so a cell inside
// this grid lies wholly inside the frame.
constexpr int text_columns = frame_width / glyph_width;
constexpr int text_rows = frame_height / glyph_height;

constexpr uint8_t font[][glyph_height] = {
#include "font8x16.inc"
};

void draw_glyph(Adapter& a, unsigned char c) noexcept {
    // Row 1, column 2 starts at byte 16 * 640 + 16 = 10256. Nothing is clipped here, so the cursor
    // must be inside the grid, which write_console keeps true.
    uint8_t* const cell = &a.frame[static_cast<size_t>(a.cursor_row * glyph_height) * frame_width +
                                   static_cast<size_t>(a.cursor_column * glyph_width)];
    for_each_glyph_pixel(c, [cell](int col, int row, bool lit) {
        cell[static_cast<size_t>(row) * frame_width + static_cast<size_t>(col)] =
            lit ? text_colour : 0;
    });
}

// The text moves up a line, as the BIOS scrolls when output runs off the last row.
void scroll_up(Adapter& a) noexcept {
    auto line = static_cast<std::ptrdiff_t>(frame_width) * glyph_height;
    // Source and destination overlap; a forward copy is right because the destination starts
    // before the source.
    std::copy(a.frame.begin() + line, a.frame.end(), a.frame.begin());
    std::fill(a.frame.end() - line, a.frame.end(), uint8_t{0});
}

void line_feed(Adapter& a) noexcept {
    if (a.cursor_row + 1 < text_rows) {
        ++a.cursor_row;
    } else {
        // On the last row the cursor stays where it is and the picture moves instead.
        scroll_up(a);
    }
}

}  // namespace

const uint8_t* console_glyph(unsigned char c) noexcept {
    static constexpr uint8_t blank[glyph_height] = {};
    return (c >= 32 && c < 127) ? font[c - 32] : blank;
}

void set_svga_mode(Adapter& a) noexcept {
    a.frame.fill(0);
    a.screen_width = frame_width;
    a.screen_height = frame_height;
    a.cursor_column = 0;
    a.cursor_row = 0;
}

void write_console(Adapter& a, std::string_view text) noexcept {
    for (const char ch : text) {
        // Plain char may be signed, so bytes from 128 up would turn negative without this.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\n') {
            line_feed(a);
        } else if (c == '\r') {
            a.cursor_column = 0;
        } else if (c == '\a') {
            // The bell sounds; nothing is drawn.
        } else {
            draw_glyph(a, c);
            // The wrap comes at once after column 79, so a line of exactly 80 characters followed
            // by a line feed moves down two rows.
            if (++a.cursor_column == text_columns) {
                a.cursor_column = 0;
                line_feed(a);
            }
        }
    }
}

}  // namespace octascope
