// Where a host puts the 640x480 picture in a window or screen of any size: one rule for every
// host, so that the show, the saver, its preview and the web page (in device pixels) agree.
#pragma once

#include <algorithm>

namespace octascope {

// The picture's box in an output: its top-left corner and size, centred on black.
struct FitRect {
    int x, y, w, h;
};

// Let s be the largest scale at which the picture fits, min(out_w / pic_w, out_h / pic_h). When
// the largest whole factor k = floor(s) is at least 1 and fills at least 85 % of what s would
// (k / s >= 0.85), the picture is shown at k times its size, every pixel a k x k block. Otherwise
// it is scaled by s itself (the caller resamples it by area): the limiting side is filled and the
// other is the nearest whole size that keeps 4:3.
constexpr FitRect fit_picture(int out_w, int out_h, int pic_w = 640, int pic_h = 480) {
    out_w = std::max(out_w, 0);
    out_h = std::max(out_h, 0);
    const bool width_limits = out_w * pic_h <= out_h * pic_w;
    const int k = std::min(out_w / pic_w, out_h / pic_h);
    // k / s >= 0.85 as 20 k >= 17 s, in whole numbers: s is out_w / pic_w or out_h / pic_h.
    const bool whole =
        k >= 1 && (width_limits ? 20 * k * pic_w >= 17 * out_w : 20 * k * pic_h >= 17 * out_h);
    int w, h;
    if (whole) {
        w = pic_w * k;
        h = pic_h * k;
    } else if (width_limits) {
        w = out_w;
        h = (2 * out_w * pic_h + pic_w) / (2 * pic_w);  // rounded; never more than out_h
    } else {
        h = out_h;
        w = (2 * out_h * pic_w + pic_h) / (2 * pic_h);
    }
    return {(out_w - w) / 2, (out_h - h) / 2, w, h};
}

// Whether a box shows the picture at a whole factor, each pixel a block of whole pixels.
constexpr int whole_factor(int w, int h, int pic_w = 640, int pic_h = 480) {
    return w > 0 && w % pic_w == 0 && h == w / pic_w * pic_h ? w / pic_w : 0;
}

}  // namespace octascope
