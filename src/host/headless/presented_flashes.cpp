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
    if (drawn != nullptr && drawn->width() == frame_width && drawn->height() == frame_height) {
        analyser_.add_rgb(drawn->rgb(), frame_width * 3);
        return;
    }
    if (!presenter_) {
        presenter_ = std::make_unique<Presenter>();
        presenter_->resize(frame_width, frame_height, rgba_byte_order());
        pixels_.resize(size_t{frame_width} * frame_height * 4);
    }
    // The picture fills the surface: there are no strips, and the pixels need no packing.
    presenter_->draw(shown, a, now_seconds, pixels_.data(), frame_width * 4);
    analyser_.add_rgbx(pixels_.data(), frame_width * 4);
}

}  // namespace octascope
