#include "host/rgb.h"

#include <array>
#include <cstring>

namespace octascope {

void convert_to_rgb(const Adapter& a, int scale, uint8_t* out) noexcept {
    std::array<uint8_t, dac_bytes> rgb;
    for (int i = 0; i < dac_bytes; ++i) rgb[static_cast<size_t>(i)] = dac_to_8bit(a.dac[i]);
    const size_t out_row = static_cast<size_t>(frame_width) * scale * 3;
    for (int y = 0; y < frame_height; ++y) {
        const uint8_t* src = &a.frame[static_cast<size_t>(y) * frame_width];
        uint8_t* row = out;
        for (int x = 0; x < frame_width; ++x) {
            const uint8_t* colour = &rgb[src[x] * 3u];
            for (int k = 0; k < scale; ++k) {
                row[0] = colour[0];
                row[1] = colour[1];
                row[2] = colour[2];
                row += 3;
            }
        }
        for (int k = 1; k < scale; ++k) std::memcpy(out + out_row * k, out, out_row);
        out += out_row * scale;
    }
}

void convert_to_rgba(const Adapter& a, uint8_t* out, int pitch) noexcept {
    std::array<uint32_t, 256> colours;
    for (size_t i = 0; i < colours.size(); ++i) {
        const uint8_t rgba[4] = {dac_to_8bit(a.dac[i * 3]), dac_to_8bit(a.dac[i * 3 + 1]),
                                 dac_to_8bit(a.dac[i * 3 + 2]), 255};
        std::memcpy(&colours[i], rgba, sizeof rgba);
    }
    for (int y = 0; y < frame_height; ++y) {
        const uint8_t* src = &a.frame[static_cast<size_t>(y) * frame_width];
        auto* row = reinterpret_cast<uint32_t*>(out + static_cast<ptrdiff_t>(y) * pitch);
        for (int x = 0; x < frame_width; ++x) row[x] = colours[src[x]];
    }
}

}  // namespace octascope
