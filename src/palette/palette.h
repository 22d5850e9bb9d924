// The palette engine: the 256-entry colour table, its random drift, generation, rotation and
// upload to the adapter's DAC, and the two pen-colour operations.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "state/show.h"

namespace octascope {

struct ColourTriple {
    int16_t red;
    int16_t green;
    int16_t blue;
};

// Palette entry `entry` of the table as stored moved by one random step of up to 7 per component,
// clamped to 1..64. Draws one random value.
ColourTriple drift_colour(Show& s, int16_t entry) noexcept;

// Where entry k (1 to 255) of the table as the pending rotations leave it is stored.
inline int16_t stored_entry(const Show& s, int16_t k) noexcept {
    const int16_t at = add16(k, s.palette_shift);
    return at > 255 ? sub16(at, 255) : at;
}

// Drifts one random entry from 1 to 255 of the table as the pending rotations leave it, in
// memory only, without applying them. Draws two values.
inline void mutate_palette_entry(Show& s) noexcept;

// mutate_palette_entry with its two values drawn already: `pick` chooses the entry, `step` the
// drift, for a generator that draws them together with values of its own.
inline void drift_palette_entry(Show& s, int16_t pick, int16_t step) noexcept;

// Builds a new table as a random walk from a random entry 1, uploads it, and leaves pen_colour
// at 256. Draws 257 values. No rotation may be pending: it would apply to the new table.
void generate_palette(Show& s) noexcept;

// Entries start..end of the 768-byte table take the values of the entries `amount` further on,
// wrapping within the range.
void rotate_palette(uint8_t* table, int16_t start, int16_t end, int16_t amount) noexcept;

// Applies the rotations the frame loop has counted to the table, then uploads it as the last of
// them left it: what a host or a dump reads afterwards is what the rotation of every timer expiry
// would have left.
void apply_palette_rotations(Show& s) noexcept;

// Brings the table and the DAC up to date; costs a test when they are.
inline void update_palette(Show& s) noexcept {
    if (s.dac_stale) apply_palette_rotations(s);
}

// cycle_palette as the frame loop does it: the rotation and the upload are only counted, and
// happen at the next update_palette. 255 rotations of entries 1 to 255 are none. The upload
// will hold every drift made before it.
inline void cycle_palette_lazily(Show& s) noexcept {
    s.dac_table_kept = false;
    s.palette_shift = s.palette_shift == 254 ? int16_t{0} : add16(s.palette_shift, 1);
    s.dac_stale = true;
    s.palette_timer = 100;
}

// Rotates entries 1 to 255 by one, uploads the table and restarts the timer at 100.
inline void cycle_palette(Show& s) noexcept {
    cycle_palette_lazily(s);
    update_palette(s);
}

// Writes the 768 bytes of the table through the DAC's ports, starting at entry 0.
void upload_palette(Adapter& a, const uint8_t* table) noexcept;

namespace detail {

// One component moved by a 3-bit magnitude whose sign bit follows it: set adds, clear subtracts.
// The sign is taken arithmetically: as a choice the compiler may branch on it, and a random
// branch costs a misprediction every other drift.
constexpr int16_t drift_component(int16_t value, int16_t bits) noexcept {
    const int16_t magnitude = bits & 7;
    const int16_t sign = static_cast<int16_t>(((bits >> 2) & 2) - 1);  // +1 when bit 3 is set
    const int16_t moved = add16(value, mul16(sign, magnitude));
    return moved < 1 ? int16_t{1} : moved > 64 ? int16_t{64} : moved;
}

// drift_component for every stored byte, read as a signed 8-bit value, and every low nibble of
// the random bits (the only bits it reads): byte 16 * b + n is the byte that b becomes.
inline constexpr auto drifted_bytes = [] {
    std::array<uint8_t, 256 * 16> t{};
    for (int b = 0; b < 256; ++b) {
        for (int n = 0; n < 16; ++n) {
            t[static_cast<size_t>(b * 16 + n)] = static_cast<uint8_t>(
                drift_component(static_cast<int8_t>(b), static_cast<int16_t>(n)));
        }
    }
    return t;
}();

// The stored byte b drifted by the random bits r (drift_component, through the table): a load
// instead of a chain of arithmetic on 16-bit values.
inline uint8_t drift_byte(uint8_t b, int16_t r) noexcept {
    return drifted_bytes[size_t{b} * 16 + (static_cast<uint16_t>(r) & 15)];
}

// A stored entry's red, green and blue drifted by the random value r: each by its own nibble.
inline std::array<uint8_t, 3> drift_rgb(std::array<uint8_t, 3> rgb, int16_t r) noexcept {
    return {drift_byte(rgb[0], r), drift_byte(rgb[1], sar16(r, 4)),
            drift_byte(rgb[2], sar16(r, 8))};
}

// The drift of the stored entry `at` by the random value r. The table is indexed as a member of
// the show, not through a pointer: so the compiler sees that these byte stores touch no other
// field, and keeps the rest of a pattern loop's state in registers.
inline void drift_stored_entry(Show& s, int16_t at, int16_t r) noexcept {
    const size_t i = static_cast<size_t>(at) * 3;
    s.palette[i] = drift_byte(s.palette[i], r);
    s.palette[i + 1] = drift_byte(s.palette[i + 1], sar16(r, 4));
    s.palette[i + 2] = drift_byte(s.palette[i + 2], sar16(r, 8));
}

}  // namespace detail

inline void drift_palette_entry(Show& s, int16_t pick, int16_t step) noexcept {
    const int16_t k = add16(rem16(pick, 255), 1);
    if (s.dac_stale && !s.dac_table_kept) {  // the DAC is to take the table as it is now
        s.dac_table = s.palette;
        s.dac_table_kept = true;
    }
    detail::drift_stored_entry(s, stored_entry(s, k), step);
}

inline void mutate_palette_entry(Show& s) noexcept {
    const auto r = next_randoms<2>(s.random);
    drift_palette_entry(s, r[0], r[1]);
}

// colour + 1, and 1 once it passes 255.
inline void advance_colour(int16_t& colour) noexcept {
    colour = add16(colour, 1);
    if (colour > 255) colour = 1;
}

inline void advance_colour(Show& s) noexcept {
    advance_colour(s.pen_colour);
}

// colour = value, except that 0 is stored as 1.
inline void set_colour(int16_t& colour, int16_t value) noexcept {
    colour = value == 0 ? int16_t{1} : value;
}

inline void set_colour(Show& s, int16_t value) noexcept {
    set_colour(s.pen_colour, value);
}

}  // namespace octascope
