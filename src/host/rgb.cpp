// The adapter's picture through the DAC's colours into a host's pixel format, scaled.
#include "host/rgb.h"

#include <bit>
#include <cstring>

namespace octascope {

namespace {

// An 8-bit component in the bits of mask: its top bits for a narrower field, widened for a wider.
uint32_t place_component(uint8_t value, uint32_t mask) noexcept {
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const uint32_t top = mask >> shift;
    return ((value * top + 127) / 255) << shift;
}

void store3(uint8_t* out, uint32_t pixel) noexcept {
    std::memcpy(out, &pixel, 3);
}

// Four pixels of 3 bytes from their table entries (the top byte zero), in an 8-byte and a 4-byte
// store; the shifts put the first pixel first in memory on a little-endian machine.
void store_rgb_quad(const ColourTable& table, const uint8_t* src, uint8_t* out) noexcept {
    const uint64_t p0 = table[src[0]], p1 = table[src[1]], p2 = table[src[2]], p3 = table[src[3]];
    const uint64_t low = p0 | p1 << 24 | p2 << 48;
    const auto high = static_cast<uint32_t>(p2 >> 16 | p3 << 8);
    std::memcpy(out, &low, 8);
    std::memcpy(out + 8, &high, 4);
}

// One row of 3-byte pixels, each written `scale` times: a 4-byte store a pixel whose fourth byte
// the next store overwrites, and the row's last pixel in 3 bytes so nothing spills past it.
void expand_rgb_row(const uint8_t* src, const ColourTable& table, int scale,
                    uint8_t* out) noexcept {
    constexpr int last = frame_width - 1;
    uint8_t* at = out;
    for (int x = 0; x < last; ++x) {
        const uint32_t pixel = table[src[x]];
        for (int k = 0; k < scale; ++k, at += 3) std::memcpy(at, &pixel, 4);
    }
    for (int k = 1; k < scale; ++k, at += 3) std::memcpy(at, &table[src[last]], 4);
    store3(at, table[src[last]]);
}

uint32_t swap_bytes(uint32_t v) noexcept {
    return (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24);
}

}  // namespace

PixelFormat rgba_byte_order() noexcept {
    if constexpr (std::endian::native == std::endian::little) {
        return {0x000000ffu, 0x0000ff00u, 0x00ff0000u, 0xff000000u, false};
    } else {
        return {0xff000000u, 0x00ff0000u, 0x0000ff00u, 0x000000ffu, false};
    }
}

void build_colour_table(const Adapter& a, const PixelFormat& format, ColourTable& table) noexcept {
    for (size_t i = 0; i < table.size(); ++i) {
        uint32_t pixel = format.fixed_bits;
        pixel |= place_component(dac_to_8bit(a.dac[i * 3]), format.red_mask);
        pixel |= place_component(dac_to_8bit(a.dac[i * 3 + 1]), format.green_mask);
        pixel |= place_component(dac_to_8bit(a.dac[i * 3 + 2]), format.blue_mask);
        table[i] = format.byte_swapped ? swap_bytes(pixel) : pixel;
    }
}

ScaleMaps::ScaleMaps(int w, int h)
    : columns_(static_cast<size_t>(w)),
      rows_(static_cast<size_t>(h)),
      factor_(w % frame_width == 0 ? w / frame_width : 0) {
    for (int x = 0; x < w; ++x) {
        columns_[static_cast<size_t>(x)] =
            static_cast<uint16_t>((2 * x + 1) * frame_width / (2 * w));
    }
    for (int y = 0; y < h; ++y) {
        rows_[static_cast<size_t>(y)] = static_cast<uint16_t>((2 * y + 1) * frame_height / (2 * h));
    }
}

void scale_picture(const Adapter& a, const ColourTable& table, const ScaleMaps& maps, uint8_t* out,
                   ptrdiff_t pitch) noexcept {
    const size_t row_bytes = maps.columns_.size() * 4;
    const uint8_t* previous = nullptr;
    int previous_row = -1;
    for (size_t y = 0; y < maps.rows_.size(); ++y, out += pitch) {
        const int row = maps.rows_[y];
        // A source row shown on several output rows is expanded once and then copied.
        if (row == previous_row) {
            std::memcpy(out, previous, row_bytes);
            continue;
        }
        const uint8_t* src = &a.frame[static_cast<size_t>(row) * frame_width];
        auto* pixels = reinterpret_cast<uint32_t*>(out);
        if (maps.factor_ == 1) {
            for (int x = 0; x < frame_width; ++x) pixels[x] = table[src[x]];
        } else if (maps.factor_ == 2) {
            // Two pixels in one 8-byte store.
            for (int x = 0; x < frame_width; ++x) {
                const uint64_t pixel = table[src[x]];
                const uint64_t pair = pixel | pixel << 32;
                std::memcpy(pixels + 2 * x, &pair, 8);
            }
        } else if (maps.factor_ > 1) {
            for (int x = 0; x < frame_width; ++x) {
                const uint32_t pixel = table[src[x]];
                for (int k = 0; k < maps.factor_; ++k) *pixels++ = pixel;
            }
        } else {
            for (uint16_t column : maps.columns_) *pixels++ = table[src[column]];
        }
        previous = out;
        previous_row = row;
    }
}

void convert_to_rgb(const Adapter& a, int scale, uint8_t* out) noexcept {
    // The RGB pixel in the first three bytes of each entry, the fourth zero.
    PixelFormat rgb = rgba_byte_order();
    rgb.fixed_bits = 0;
    ColourTable table;
    build_colour_table(a, rgb, table);
    if (scale == 1 && std::endian::native == std::endian::little) {
        static_assert(frame_width * frame_height % 4 == 0);
        const uint8_t* src = a.frame.data();
        for (size_t i = 0; i < a.frame.size(); i += 4, out += 12)
            store_rgb_quad(table, src + i, out);
        return;
    }
    const size_t out_row = static_cast<size_t>(frame_width) * scale * 3;
    for (int y = 0; y < frame_height; ++y) {
        expand_rgb_row(&a.frame[static_cast<size_t>(y) * frame_width], table, scale, out);
        for (int k = 1; k < scale; ++k) std::memcpy(out + out_row * k, out, out_row);
        out += out_row * scale;
    }
}

void convert_to_rgba(const Adapter& a, uint8_t* out, int pitch) noexcept {
    ColourTable table;
    build_colour_table(a, rgba_byte_order(), table);
    for (int y = 0; y < frame_height; ++y) {
        const uint8_t* src = &a.frame[static_cast<size_t>(y) * frame_width];
        auto* row = reinterpret_cast<uint32_t*>(out + static_cast<ptrdiff_t>(y) * pitch);
        for (int x = 0; x < frame_width; ++x) row[x] = table[src[x]];
    }
}

}  // namespace octascope
