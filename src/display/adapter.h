// The emulated SVGA adapter: a 640x480 frame buffer of palette indices, the 256 colour registers
// of the DAC behind their index and data ports, and the text cursor of the console output.
// A host shows it; nothing here knows how.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace octascope {

inline constexpr int frame_width = 640;
inline constexpr int frame_height = 480;
inline constexpr int dac_bytes = 768;

// The colour registers as the adapter holds them after power-on: the sixteen text colours in
// entries 0 to 15, the rest black. Components are 6-bit.
constexpr std::array<uint8_t, dac_bytes> power_on_dac() noexcept {
    constexpr uint8_t text_colours[16][3] = {
        {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
        {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
        {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    std::array<uint8_t, dac_bytes> dac{};
    for (int i = 0; i < 16; ++i) {
        for (int c = 0; c < 3; ++c) dac[i * 3 + c] = text_colours[i][c];
    }
    return dac;
}

struct Adapter {
    std::array<uint8_t, frame_width * frame_height> frame{};  // row by row, one byte a pixel
    std::array<uint8_t, dac_bytes> dac = power_on_dac();
    uint16_t dac_write_index = 0;  // byte position of the next data-port write, 0 to 767
    int16_t screen_width = 0;      // set by the mode set, zero until then
    int16_t screen_height = 0;
    int16_t cursor_column = 0;  // text cursor, in character cells
    int16_t cursor_row = 0;
};

// The console's text: 8x16 character cells in light grey, the text colour of the power-on DAC.
inline constexpr int glyph_width = 8;
inline constexpr int glyph_height = 16;
inline constexpr uint8_t text_colour = 7;

// The console font's 8x16 picture of a byte: sixteen rows, the leftmost pixel in the top bit.
// Bytes outside printable ASCII are blank.
const uint8_t* console_glyph(unsigned char c) noexcept;

// Calls visit(column, row, lit) for each of the 8x16 pixels of c's glyph, row by row.
template <class Visit>
void for_each_glyph_pixel(unsigned char c, Visit visit) {
    const uint8_t* glyph = console_glyph(c);
    for (int row = 0; row < glyph_height; ++row) {
        for (int col = 0; col < glyph_width; ++col)
            visit(col, row, (glyph[row] & (0x80 >> col)) != 0);
    }
}

// Enters the 640x480 mode with 256 colours: clears the screen, sets the screen size and homes the
// text cursor. The colour registers keep what they hold.
void set_svga_mode(Adapter& a) noexcept;

// The store behind plot_pixel, for a caller that has the screen's size at hand: one unsigned
// compare per axis clips both ends.
inline void store_pixel(uint8_t* frame, int16_t width, int16_t height, int16_t x, int16_t y,
                        int16_t colour) noexcept {
    const unsigned column = static_cast<uint16_t>(x);
    const unsigned row = static_cast<uint16_t>(y);
    if (column < static_cast<uint16_t>(width) && row < static_cast<uint16_t>(height)) {
        frame[row * frame_width + column] = static_cast<uint8_t>(colour);
    }
}

// Writes the low byte of colour at (x, y); points off the screen are ignored.
inline void plot_pixel(Adapter& a, int16_t x, int16_t y, int16_t colour) noexcept {
    store_pixel(a.frame.data(), a.screen_width, a.screen_height, x, y, colour);
}

// The DAC's write-index port: the next data byte goes to the red component of entry index.
inline void write_dac_index(Adapter& a, uint8_t index) noexcept {
    a.dac_write_index = index * 3u;
}

// The DAC's data port: stores the low six bits and moves on, to the next entry after every third
// byte.
inline void write_dac_data(Adapter& a, uint8_t value) noexcept {
    a.dac[a.dac_write_index] = value & 0x3f;
    a.dac_write_index = static_cast<uint16_t>((a.dac_write_index + 1) % dac_bytes);
}

// `count` bytes written to the data port one after another, as a block.
inline void write_dac_data(Adapter& a, const uint8_t* data, size_t count) noexcept {
    while (count > 0) {
        const size_t run = std::min<size_t>(count, dac_bytes - a.dac_write_index);
        uint8_t* out = &a.dac[a.dac_write_index];
        for (size_t i = 0; i < run; ++i) out[i] = data[i] & 0x3f;
        a.dac_write_index = static_cast<uint16_t>((a.dac_write_index + run) % dac_bytes);
        data += run;
        count -= run;
    }
}

// The console's direct output in graphics mode: each byte is drawn at the cursor with the 8x16
// font in light grey on black; a line feed only moves down a line and a carriage return only
// returns to column 0.
void write_console(Adapter& a, std::string_view text) noexcept;

// A 6-bit DAC component widened to 8 bits.
constexpr uint8_t dac_to_8bit(uint8_t v) noexcept {
    return static_cast<uint8_t>((v << 2) | (v >> 4));
}

}  // namespace octascope
