// The RGB surface: the presenter draws the box in 4-byte pixels, red, green, blue and 255 in
// memory, which are packed to 3 bytes into the picture.
#include "host/headless/rgb_surface.h"

#include <algorithm>
#include <cstring>

namespace octascope {

RgbSurface::RgbSurface(int width, int height)
    : width_(std::max(width, 1)),
      height_(std::max(height, 1)),
      rgb_(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 3) {
    presenter_.resize(width_, height_, rgba_byte_order());
    const FitRect& f = presenter_.fit();
    box_.resize(static_cast<size_t>(std::max(f.w, 0)) * static_cast<size_t>(std::max(f.h, 0)) * 4);
}

void RgbSurface::present(Presentation& shown, const Adapter& a, double now_seconds) {
    presenter_.present(shown, a, now_seconds, *this);
}

void RgbSurface::fill_black(std::span<const FitRect> strips) {
    for (const FitRect& r : strips) {
        for (int y = r.y; y < r.y + r.h; ++y) {
            std::memset(&rgb_[(static_cast<size_t>(y) * width_ + r.x) * 3], 0,
                        static_cast<size_t>(r.w) * 3);
        }
    }
}

Surface::Pixels RgbSurface::box_pixels(const FitRect& box) {
    return {box_.data(), static_cast<ptrdiff_t>(box.w) * 4};
}

void RgbSurface::box_drawn(const FitRect& box) {
    const ptrdiff_t pitch = static_cast<ptrdiff_t>(box.w) * 4;
    for (int y = 0; y < box.h; ++y) {
        const uint8_t* in = box_.data() + y * pitch;
        uint8_t* out = rgb_.data() + (static_cast<size_t>(box.y + y) * width_ + box.x) * 3;
        // Four bytes at a time, the fourth overwritten by the next pixel; the last pixel's three.
        for (int x = 0; x + 1 < box.w; ++x, in += 4, out += 3) std::memcpy(out, in, 4);
        std::memcpy(out, in, 3);
    }
}

}  // namespace octascope
