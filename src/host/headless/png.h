// PNG pictures of the adapter through libpng.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display/adapter.h"
#include "host/headless/output_file.h"

namespace octascope {

// Writes an 8-bit RGB picture, `width` by `height`, 3 bytes a pixel row by row; false with a
// message in `error` on failure.
bool write_png(OutputFile& file, const uint8_t* rgb, int width, int height, std::string& error);

// The same picture as the bytes of a PNG file, in `bytes`.
bool png_bytes(const uint8_t* rgb, int width, int height, std::vector<uint8_t>& bytes,
               std::string& error);

// The adapter's screen as a surface of width x height presents it (host/headless/rgb_surface.h).
bool write_screen_png(OutputFile& file, const Adapter& a, int width, int height,
                      std::string& error);

}  // namespace octascope
