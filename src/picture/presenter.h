// How the adapter's picture reaches a surface, for every host: the surface's size and pixel format
// give the fit (picture/fit.h) and the scale maps; each present builds the DAC's colour table in
// that format and draws the show's presentation (picture/presentation.h, one for every surface of a
// show) into the picture's box; the black strips around the box are painted once after each
// resize or expose. A host lends a Surface, its platform's few calls: where the box's pixels
// live, how a strip is filled, and how the surface is sent; present() makes them in order.
//
//   adapter (640x480 indices, DAC) -> colour table -> scaler -> box of the surface
//   with the gentle presentation:  -> colour table, gentle picture (linear) -> scaler -> box
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "display/adapter.h"
#include "picture/fit.h"
#include "picture/gentle.h"
#include "picture/presentation.h"
#include "picture/rgb.h"

namespace octascope {

// A host's surface for one present, in the order present() calls it: the black strips filled,
// then the box's pixels asked for, drawn and handed back, then the whole sent. One call each a
// present, none a pixel.
class Surface {
  public:
    // fit().w by fit().h pixels of 4 bytes in the presenter's format, rows `pitch` bytes apart.
    struct Pixels {
        uint8_t* data = nullptr;  // none: no picture at this present (a surface that is busy)
        ptrdiff_t pitch = 0;
    };

    // Paints these strips of the surface black.
    virtual void fill_black(std::span<const FitRect> strips) = 0;
    // Where the box's pixels are to be drawn (a lock, a shared image, a bitmap).
    virtual Pixels box_pixels(const FitRect& box) = 0;
    // They hold the picture now (an unlock, a conversion, a caption drawn over it).
    virtual void box_drawn(const FitRect& box) = 0;
    // Sends the box to the screen, or the whole surface where strips were filled at this present.
    virtual void send(const FitRect& box, bool strips_filled) = 0;

  protected:
    ~Surface() = default;
};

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

    // Copies by area on the web page's SIMD kernel (nullptr: as ScaleMaps chooses), from the next
    // resize on.
    void set_wasm_kernel(rgb_wasm::Kernel kernel) noexcept {
        wasm_kernel_ = kernel;
        maps_stale_ = true;
    }
    bool on_wasm_kernel() const noexcept { return maps_.on_wasm_kernel(); }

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

    // One present onto the surface: the strips still due filled, the show as `shown` presents it
    // at now_seconds drawn into the box (when there is one), and the surface sent. The
    // presentation is advanced to now_seconds whatever the box.
    void present(Presentation& shown, const Adapter& a, double now_seconds, Surface& surface);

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
    rgb_wasm::Kernel wasm_kernel_ = nullptr;
    bool maps_stale_ = false;  // the kernel changed since the maps were made
    std::array<FitRect, 4> borders_{};
    size_t borders_due_ = 0;
    std::array<uint32_t, frame_width>
        gentle_row_{};  // a row of the gentle picture at a whole factor, encoded
    // The gentle present's (from, to) pairs encoded at a whole factor, and which of them this
    // present has met (one bit a pair).
    std::vector<uint32_t> pair_pixels_;
    std::array<uint64_t, GentlePicture::pair_count / 64> pair_known_{};
};

}  // namespace octascope
