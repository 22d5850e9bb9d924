// The adapter's picture as a host shows it: each pixel's palette index looked up in the DAC, the
// 6-bit components widened to 8 bits.
#pragma once

#include <cstdint>

#include "display/adapter.h"

namespace octascope {

// Writes frame_width * scale by frame_height * scale RGB pixels, 3 bytes each, row by row,
// each pixel enlarged to a scale x scale block.
void convert_to_rgb(const Adapter& a, int scale, uint8_t* out) noexcept;

// Writes frame_width by frame_height pixels of 4 bytes, red, green, blue and 255, rows `pitch`
// bytes apart: the byte order that GL drivers take without converting.
void convert_to_rgba(const Adapter& a, uint8_t* out, int pitch) noexcept;

}  // namespace octascope
