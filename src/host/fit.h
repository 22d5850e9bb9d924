// Where a host puts the 640x480 picture in a window or screen of any size.
#pragma once

#include <algorithm>

namespace octascope {

// Where the 640x480 picture goes in an output of the given size: enlarged by the largest whole
// factor that fits, or, on an output smaller than the picture, shrunk as far as needed keeping 4:3;
// centred either way.
struct FitRect {
    int x, y, w, h;
};

constexpr FitRect fit_picture(int out_w, int out_h, int pic_w = 640, int pic_h = 480) {
    const int k = std::min(out_w / pic_w, out_h / pic_h);
    int w, h;
    if (k >= 1) {
        w = pic_w * k;
        h = pic_h * k;
    } else if (out_w * pic_h <= out_h * pic_w) {
        w = out_w;
        h = out_w * pic_h / pic_w;
    } else {
        h = out_h;
        w = out_h * pic_w / pic_h;
    }
    return {(out_w - w) / 2, (out_h - h) / 2, w, h};
}

}  // namespace octascope
