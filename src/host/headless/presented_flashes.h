// The flash count of a show as it is presented, frame by frame, on a surface of the picture's own
// 640x480, whatever the size of a video made beside it. A plain picture is counted by its palette
// indices against the colours the presenter shows them in: the same frames as its RGB, without
// making the RGB. A gentle one is counted as the pixels the presenter draws.
#pragma once

#include <memory>
#include <vector>

#include "display/adapter.h"
#include "flashes/flashes.h"
#include "host/headless/rgb_surface.h"
#include "picture/presentation.h"
#include "picture/rgb.h"

namespace octascope {

class PresentedFlashes {
  public:
    // Into `analyser`, which takes frames of frame_width x frame_height.
    explicit PresentedFlashes(FlashAnalyser& analyser);

    // The show whose screen `a` holds as `shown` presents it at now_seconds. `drawn`: a surface
    // of 640x480 already presented so at this time, whose picture is counted as it is; or null.
    void add(Presentation& shown, const Adapter& a, double now_seconds,
             const RgbSurface* drawn = nullptr);

  private:
    FlashAnalyser& analyser_;
    // Gentle, when no surface is given: the presenter draws 640x480 pixels of 4 bytes here.
    std::unique_ptr<Presenter> presenter_;
    std::vector<uint8_t> pixels_;
    std::unique_ptr<ColourTable> colours_;  // plain: the DAC's colours as the presenter makes them
    uint8_t palette_[768] = {};
};

}  // namespace octascope
