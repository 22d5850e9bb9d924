// The plan and the job of the web page's copy by area on its SIMD kernel (rgb_wasm.h): the maps'
// axes laid out as the kernel reads them, made once for the output's size, and each copy's colours
// and format handed to it.
#include <algorithm>

#include "picture/rgb.h"
#include "picture/rgb_wasm.h"

namespace octascope {

// Two taps a pixel on both axes (a picture enlarged, or shrunk a little), the columns in groups of
// 8 whose taps lie within 8 source columns of the group's first, or else within 16. False for any
// other size, and for a box of less than half the picture's area, where converting every source
// row costs the kernel more than the plain copy's whole work (at 320x240 the plain copy takes a
// tenth less time; at 480x360 the kernel takes a seventh less).
bool ScaleMaps::plan_wasm() {
    const Axis& columns = columns_;
    if (columns.taps != 2 || rows_.taps != 2 ||
        2 * columns.size * rows_.size < frame_width * frame_height)
        return false;
    rgb_wasm::Plan& p = wasm_;
    const int w = columns.size;
    const int groups = (w + rgb_wasm::group_columns - 1) / rgb_wasm::group_columns;
    const int padded = groups * rgb_wasm::group_columns;
    p.base.assign(static_cast<size_t>(groups), 0);
    p.control.assign(static_cast<size_t>(padded) * 2, 0);
    p.weight.assign(static_cast<size_t>(padded), 0);
    p.wide = false;
    for (int x0 = 0; x0 < w; x0 += rgb_wasm::group_columns) {
        const int base = columns.first[static_cast<size_t>(x0)];
        p.base[static_cast<size_t>(x0 / rgb_wasm::group_columns)] = base;
        for (int x = x0; x < std::min(x0 + rgb_wasm::group_columns, w); ++x) {
            const auto at = static_cast<size_t>(x);
            int first = columns.first[at] - base;
            int second = columns.weights[2 * at + 1];
            // All of the second: it alone, as the first tap weighted whole.
            if (second == linear::weight_one) ++first, second = 0;
            if (first >= 2 * rgb_wasm::group_columns) return false;
            if (first >= rgb_wasm::group_columns) p.wide = true;
            p.control[2 * at] = static_cast<uint8_t>(2 * first);
            p.control[2 * at + 1] = static_cast<uint8_t>(2 * first + 1);
            p.weight[at] = static_cast<int16_t>(64 * second);
        }
    }
    p.blended_stride = padded;
    p.blended.assign(static_cast<size_t>(padded) * 3, 0);
    p.rows.assign(2 * 3 * rgb_wasm::plane_stride, 0);
    p.tags.assign(2, -1);
    p.vertical.assign(3 * rgb_wasm::plane_stride, 0);
    p.colours.assign(256, 0);
    p.to_srgb.resize(linear::component_max + 1);
    for (size_t v = 0; v < p.to_srgb.size(); ++v) {
        p.to_srgb[v] = linear_to_srgb(static_cast<uint16_t>(v));
    }
    return true;
}

bool ScaleMaps::copy_wasm(const uint8_t* frame, const uint64_t* linear, const ColourTable& table,
                          uint8_t* out, ptrdiff_t pitch) noexcept {
    // Red, green and blue in bytes 0, 1 and 2, as the page's pixels have them.
    const PixelFormat& f = table.format;
    if (byte_shift(f.red_mask, f.byte_swapped) != 0 ||
        byte_shift(f.green_mask, f.byte_swapped) != 8 ||
        byte_shift(f.blue_mask, f.byte_swapped) != 16)
        return false;
    rgb_wasm::Plan& p = wasm_;
    if (frame != nullptr) {
        for (size_t i = 0; i < 256; ++i) {
            const uint64_t c = table.linear[i];
            p.colours[i] =
                linear::red(c) | uint64_t{linear::green(c)} << 16 | uint64_t{linear::blue(c)} << 32;
        }
    }
    rgb_wasm::Job j;
    j.frame = frame;
    j.linear_source = linear;
    j.colours = p.colours.data();
    j.to_srgb = p.to_srgb.data();
    j.fixed = table.fixed;
    j.width = columns_.size;
    j.height = rows_.size;
    j.row_first = rows_.first.data();
    j.row_single = rows_.single.data();
    j.row_weights = rows_.weights.data();
    j.wide = p.wide;
    j.base = p.base.data();
    j.control = p.control.data();
    j.weight = p.weight.data();
    j.rows = p.rows.data();
    j.tags = p.tags.data();
    j.vertical = p.vertical.data();
    j.blended = p.blended.data();
    j.blended_stride = p.blended_stride;
    j.out = out;
    j.pitch = static_cast<int32_t>(pitch);
    wasm_kernel_(&j);
    return true;
}

}  // namespace octascope
