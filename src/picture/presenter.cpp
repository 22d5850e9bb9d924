// The shared way from the adapter to a surface: fit, maps, colour table, borders, the present.
#include "picture/presenter.h"

#include <algorithm>

namespace octascope {

void Presenter::resize(int width, int height, int area_width, int area_height,
                       const PixelFormat& format) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    const int area_w = std::clamp(area_width, 0, width_);
    const int area_h = std::clamp(area_height, 0, height_);
    FitRect fit = fit_picture(area_w, area_h);
    if (fit.w <= 0 || fit.h <= 0) {
        fit = {0, 0, 0, 0};
    } else {
        fit.x += (width_ - area_w) / 2;
        fit.y += (height_ - area_h) / 2;
    }
    if (fit.w != fit_.w || fit.h != fit_.h || maps_.width() != fit.w || maps_.height() != fit.h ||
        maps_stale_) {
        maps_stale_ = false;
        maps_ = fit.w > 0 ? ScaleMaps(fit.w, fit.h, wasm_kernel_) : ScaleMaps();
    }
    fit_ = fit;
    format_ = format;
    // The gentle present's pairs at a whole factor, made once rather than at a present.
    if (maps_.factor() != 0 && pair_pixels_.empty()) pair_pixels_.resize(GentlePicture::pair_count);
    repaint();
}

void Presenter::repaint() noexcept {
    // Above, below, left and right of the box; the whole surface when nothing fits.
    const FitRect& f = fit_;
    const FitRect strips[] = {
        {0, 0, width_, f.y},
        {0, f.y + f.h, width_, height_ - f.y - f.h},
        {0, f.y, f.x, f.h},
        {f.x + f.w, f.y, width_ - f.x - f.w, f.h},
    };
    borders_due_ = 0;
    for (const FitRect& r : strips) {
        if (r.w > 0 && r.h > 0) borders_[borders_due_++] = r;
    }
}

void Presenter::present(Presentation& shown, const Adapter& a, double now_seconds,
                        Surface& surface) {
    shown.advance(a, now_seconds);
    const bool strips = borders_due_ > 0;
    if (strips) {
        surface.fill_black(borders());
        borders_painted();
    }
    if (!empty()) {
        const Surface::Pixels box = surface.box_pixels(fit_);
        if (box.data != nullptr) {
            draw(shown, a, now_seconds, box.data, box.pitch);
            surface.box_drawn(fit_);
        }
    }
    surface.send(fit_, strips);
}

void Presenter::draw(Presentation& shown, const Adapter& a, double now_seconds, uint8_t* box,
                     ptrdiff_t pitch) noexcept {
    shown.advance(a, now_seconds);
    build_colour_table(a, format_, colours_,
                       shown.gentle() ? FieldRounding::away_from_red : FieldRounding::nearest);
    if (empty()) return;
    if (shown.gentle() && maps_.factor() != 0) {
        // At a whole factor each row of the picture goes out as soon as it is encoded, so the
        // picture is never held whole; the pairs encoded are this present's alone.
        pair_known_.fill(0);
        for (int y = 0; y < frame_height; ++y) {
            shown.encode(static_cast<size_t>(y) * frame_width, frame_width, colours_,
                         pair_pixels_.data(), pair_known_.data(), gentle_row_.data());
            enlarge_pixel_row(gentle_row_.data(), maps_,
                              box + static_cast<ptrdiff_t>(y) * maps_.factor() * pitch, pitch);
        }
    } else if (shown.gentle() && scales_blended(colours_, maps_)) {
        // By area on a unit that blends the source rows as it takes them: the picture is never
        // held whole.
        scale_blended_picture(shown.blend_source(), colours_, maps_, box, pitch);
    } else if (shown.gentle()) {
        scale_linear_picture(shown.picture(), colours_, maps_, box, pitch);
    } else {
        scale_picture(a, colours_, maps_, box, pitch);
    }
}

}  // namespace octascope
