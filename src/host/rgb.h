// The adapter's picture as a host shows it: each pixel's palette index looked up in the DAC, the
// 6-bit components widened to 8 bits. One table of 256 pixels is built from the DAC for the
// output's pixel format, then every picture is a copy through it, enlarged or shrunk with
// precomputed row and column maps.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "display/adapter.h"

namespace octascope {

// A pixel of 32 bits: the bits each component takes, bits set in every pixel (an opaque alpha),
// and whether the output stores its pixels in the other byte order than this machine.
struct PixelFormat {
    uint32_t red_mask = 0;
    uint32_t green_mask = 0;
    uint32_t blue_mask = 0;
    uint32_t fixed_bits = 0;
    bool byte_swapped = false;
};

// Red, green, blue and 255 as bytes in that order in memory.
PixelFormat rgba_byte_order() noexcept;

// The 256 colours of the DAC as pixels of one format.
using ColourTable = std::array<uint32_t, 256>;

void build_colour_table(const Adapter& a, const PixelFormat& format, ColourTable& table) noexcept;

// Which source column and row each output pixel of a w x h picture shows: nearest neighbour, the
// centre of an output pixel mapped into the 640x480 picture.
class ScaleMaps {
  public:
    ScaleMaps() = default;
    ScaleMaps(int w, int h);

    int width() const noexcept { return static_cast<int>(columns_.size()); }
    int height() const noexcept { return static_cast<int>(rows_.size()); }

  private:
    friend void scale_picture(const Adapter&, const ColourTable&, const ScaleMaps&, uint8_t*,
                              ptrdiff_t) noexcept;
    std::vector<uint16_t> columns_;
    std::vector<uint16_t> rows_;
    int factor_ = 0;  // the whole enlargement when the width is a multiple of 640, else 0
};

// Writes maps.width() by maps.height() pixels of 4 bytes, rows `pitch` bytes apart.
void scale_picture(const Adapter& a, const ColourTable& table, const ScaleMaps& maps, uint8_t* out,
                   ptrdiff_t pitch) noexcept;

// Writes frame_width * scale by frame_height * scale RGB pixels, 3 bytes each, row by row,
// each pixel enlarged to a scale x scale block.
void convert_to_rgb(const Adapter& a, int scale, uint8_t* out) noexcept;

// Writes frame_width by frame_height pixels of 4 bytes, red, green, blue and 255, rows `pitch`
// bytes apart: the byte order that GL drivers take without converting.
void convert_to_rgba(const Adapter& a, uint8_t* out, int pitch) noexcept;

}  // namespace octascope
