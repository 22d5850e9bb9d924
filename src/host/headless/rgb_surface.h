// A picture of any size in RGB, 3 bytes a pixel row by row, that a Presenter presents the show
// onto as a screen's presenter presents onto a window: the same fit, scaler, gentle stage and
// sequence of a present. The renderer's pictures, videos and flash counts are made of it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "display/adapter.h"
#include "picture/presentation.h"
#include "picture/presenter.h"

namespace octascope {

class RgbSurface final : public Surface {
  public:
    // A surface of width x height (each at least 1); the picture fitted by the screens' rule,
    // black around it.
    RgbSurface(int width, int height);

    int width() const noexcept { return width_; }
    int height() const noexcept { return height_; }
    const Presenter& presenter() const noexcept { return presenter_; }

    // Presents the show whose screen `a` holds as `shown` presents it at now_seconds; rgb() holds
    // it until the next present.
    void present(Presentation& shown, const Adapter& a, double now_seconds);
    const uint8_t* rgb() const noexcept { return rgb_.data(); }

  private:
    void fill_black(std::span<const FitRect> strips) override;
    Pixels box_pixels(const FitRect& box) override;
    void box_drawn(const FitRect& box) override;
    void send(const FitRect&, bool) override {}

    int width_, height_;
    Presenter presenter_;
    std::vector<uint8_t> box_;  // the picture's box, 4 bytes a pixel, as the presenter draws it
    std::vector<uint8_t> rgb_;
};

}  // namespace octascope
