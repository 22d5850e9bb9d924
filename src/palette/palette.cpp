// The palette engine's table operations.
#include "palette/palette.h"

#include <algorithm>
#include <cassert>

namespace octascope {

ColourTriple drift_colour(Show& s, int16_t entry) noexcept {
    const uint8_t* rgb = &s.palette[static_cast<size_t>(entry) * 3];
    const auto c = detail::drift_rgb({rgb[0], rgb[1], rgb[2]}, next_random(s));
    return {c[0], c[1], c[2]};
}

namespace {

void store_entry(Show& s, int16_t entry, ColourTriple c) noexcept {
    uint8_t* rgb = &s.palette[static_cast<size_t>(entry) * 3];
    rgb[0] = static_cast<uint8_t>(c.red);
    rgb[1] = static_cast<uint8_t>(c.green);
    rgb[2] = static_cast<uint8_t>(c.blue);
}

}  // namespace

void generate_palette(Show& s) noexcept {
    assert(!s.dac_stale);
    store_entry(s, 0, {0, 0, 0});
    const int16_t red = add16(random_below(s, 59), 5);
    const int16_t green = add16(random_below(s, 59), 5);
    const int16_t blue = add16(random_below(s, 59), 5);
    store_entry(s, 1, {red, green, blue});
    // Each entry is drift_colour of the one before it, kept here rather than read back from the
    // table: the read would wait on the store before it, entry after entry. The running index is
    // pen_colour, which is left at 256.
    auto rgb = std::array{static_cast<uint8_t>(red), static_cast<uint8_t>(green),
                          static_cast<uint8_t>(blue)};
    for (int16_t entry = 2; entry < 256; entry = add16(entry, 1)) {
        rgb = detail::drift_rgb(rgb, next_random(s));
        std::copy(rgb.begin(), rgb.end(), &s.palette[static_cast<size_t>(entry) * 3]);
    }
    s.pen_colour = 256;
    upload_palette(s.adapter, s.palette.data());
}

void rotate_palette(uint8_t* table, int16_t start, int16_t end, int16_t amount) noexcept {
    const int n = end - start + 1;
    if (n <= 0) return;
    const int shift = ((amount % n) + n) % n;
    uint8_t* first = table + start * 3;
    // Through a copy: std::rotate in place moves byte by byte when the shift is not one element,
    // some fifteen times slower here.
    uint8_t rotated[dac_bytes];
    std::rotate_copy(first, first + shift * 3, first + n * 3, rotated);
    std::copy(rotated, rotated + n * 3, first);
}

void apply_palette_rotations(Show& s) noexcept {
    rotate_palette(s.palette.data(), 1, 255, s.palette_shift);
    if (s.dac_table_kept) {
        rotate_palette(s.dac_table.data(), 1, 255, s.palette_shift);
        upload_palette(s.adapter, s.dac_table.data());
    } else {
        upload_palette(s.adapter, s.palette.data());
    }
    s.dac_table.fill(0);
    s.dac_table_kept = false;
    s.palette_shift = 0;
    s.dac_stale = false;
}

void upload_palette(Adapter& a, const uint8_t* table) noexcept {
    // On the original machine this ran with interrupts off; here nothing else touches the DAC.
    write_dac_index(a, 0);
    write_dac_data(a, table, dac_bytes);
}

}  // namespace octascope
