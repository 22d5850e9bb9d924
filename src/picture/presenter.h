// How the adapter's picture reaches a surface, for every host: the surface's size and pixel format
// give the fit (picture/fit.h) and the scale maps; each present builds the DAC's colour table in
// that format and draws the show's presentation (picture/presentation.h, one for every surface of a
// show) into the picture's box; the black strips around the box are painted once after each
// resize or expose. A host keeps only its platform calls: where the box's
// pixels live, how the strips are filled, and how the surface is sent.
//
//   adapter (640x480 indices, DAC) -> colour table -> scaler -> box of the surface
//   with the gentle presentation:  -> colour table, gentle picture (linear) -> scaler -> box
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "display/adapter.h"
#include "picture/fit.h"
#include "picture/gentle.h"
#include "picture/presentation.h"
#include "picture/rgb.h"

namespace octascope {

class Presenter {
  public:
    // The surface: its size in pixels and its pixel format. The picture is fitted to the whole
    // of it, or to an area of area_width x area_height centred in it (a window larger than the
    // screen is never seen whole). The maps are remade when the box's size changes; the borders
    // are due again.
    void resize(int width, int height, const PixelFormat& format) {
        resize(width, height, width, height, format);
    }
    void resize(int width, int height, int area_width, int area_height, const PixelFormat& format);

    int width() const noexcept { return width_; }
    int height() const noexcept { return height_; }
    // The picture's box in the surface; empty (w or h 0) when nothing fits.
    const FitRect& fit() const noexcept { return fit_; }
    // The whole factor of the enlargement, or 0 when the picture is scaled by area.
    int factor() const noexcept { return maps_.factor(); }
    bool empty() const noexcept { return fit_.w <= 0 || fit_.h <= 0; }

    // Draws the show whose screen `a` holds as `shown` presents it at now_seconds (on the steady
    // clock) into the box: fit().w by fit().h pixels of 4 bytes from `box`, rows `pitch` bytes
    // apart. The presentation is advanced to now_seconds whatever the box, also when it is empty
    // and nothing is drawn.
    void draw(Presentation& shown, const Adapter& a, double now_seconds, uint8_t* box,
              ptrdiff_t pitch) noexcept;

    // The black strips around the box still to be painted, empty ones left out; none once
    // painted.
    std::span<const FitRect> borders() const noexcept { return {borders_.data(), borders_due_}; }
    void borders_painted() noexcept { borders_due_ = 0; }
    // The surface was uncovered or lost its contents: the borders are due again.
    void repaint() noexcept;

    // The colour table of the last draw, in the surface's format.
    const ColourTable& colours() const noexcept { return colours_; }

  private:
    int width_ = 0, height_ = 0;
    FitRect fit_{0, 0, 0, 0};
    PixelFormat format_{};
    ColourTable colours_{};
    ScaleMaps maps_;
    std::array<FitRect, 4> borders_{};
    size_t borders_due_ = 0;
    std::array<uint64_t, frame_width>
        gentle_row_{};  // a row of the gentle picture at a whole factor
};

}  // namespace octascope
