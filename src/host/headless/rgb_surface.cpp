// The RGB surface: the presenter draws the box in 4-byte pixels, which are packed to 3 bytes in
// place in the picture; the black around the box is there from the start and never drawn over.
#include "host/headless/rgb_surface.h"

#include <algorithm>
#include <cstring>

namespace octascope {

RgbSurface::RgbSurface(int width, int height)
    : width_(std::max(width, 1)),
      height_(std::max(height, 1)),
      rgb_(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 3, 0) {
    presenter_.resize(width_, height_, rgba_byte_order());
    const FitRect& f = presenter_.fit();
    box_.resize(static_cast<size_t>(std::max(f.w, 0)) * static_cast<size_t>(std::max(f.h, 0)) * 4);
    presenter_.borders_painted();  // the picture starts black
}

void RgbSurface::present(Presentation& shown, const Adapter& a, double now_seconds) noexcept {
    const FitRect& f = presenter_.fit();
    const ptrdiff_t pitch = static_cast<ptrdiff_t>(f.w) * 4;
    presenter_.draw(shown, a, now_seconds, box_.data(), pitch);
    for (int y = 0; y < f.h; ++y) {
        const uint8_t* in = box_.data() + y * pitch;
        uint8_t* out = rgb_.data() + (static_cast<size_t>(f.y + y) * width_ + f.x) * 3;
        // Four bytes at a time, the fourth overwritten by the next pixel; the last pixel's three.
        for (int x = 0; x + 1 < f.w; ++x, in += 4, out += 3) std::memcpy(out, in, 4);
        std::memcpy(out, in, 3);
    }
}

}  // namespace octascope
