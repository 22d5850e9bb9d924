// The flash count of what a 640x480 surface presents.
#include "host/headless/presented_flashes.h"

#include <cstring>

namespace octascope {

PresentedFlashes::PresentedFlashes(FlashAnalyser& analyser) : analyser_(analyser) {}

void PresentedFlashes::add(Presentation& shown, const Adapter& a, double now_seconds,
                           const RgbSurface* drawn) {
    if (!shown.gentle()) {
        if (!colours_) colours_ = std::make_unique<ColourTable>();
        shown.advance(a, now_seconds);  // as a surface's draw would
        // The colour table's pixels are red, green, blue and 255 in memory (rgba_byte_order).
        build_colour_table(a, rgba_byte_order(), *colours_);
        for (size_t i = 0; i < 256; ++i) std::memcpy(&palette_[i * 3], &colours_->pixels[i], 3);
        analyser_.add_indexed(a.frame.data(), frame_width, palette_);
        return;
    }
    if (drawn == nullptr || drawn->width() != frame_width || drawn->height() != frame_height) {
        if (!surface_) surface_ = std::make_unique<RgbSurface>(frame_width, frame_height);
        surface_->present(shown, a, now_seconds);
        drawn = surface_.get();
    }
    analyser_.add_rgb(drawn->rgb(), frame_width * 3);
}

}  // namespace octascope
