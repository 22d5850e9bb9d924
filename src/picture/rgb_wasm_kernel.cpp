// The web page's copy by area in WebAssembly SIMD, a module of its own: built with SIMD while the
// core is built without, it imports the core's memory and exports one function, the copy of the
// job the core describes (rgb_wasm.h). It has no data, stack or globals of its own (the build
// refuses one that has), so it writes nothing of the core's but the job's scratch and output.
//
// Its pixels are the plain copy's (rgb.cpp), lane for lane: a blend of two taps is a + (b - a) w
// with w in 32768ths and the rounding multiply, which is (a (512 - w) + b w + 256) / 512 exactly,
// and each component is encoded through the plain copy's own table (in float arithmetic, without
// a fused multiply-add and with 4 lanes, the encoding costs more here than the table's lookups).
#include <wasm_simd128.h>

#include <cstddef>
#include <cstdint>

#include "picture/rgb_wasm.h"

namespace {

using octascope::rgb_wasm::group_columns;
using octascope::rgb_wasm::Job;
using octascope::rgb_wasm::plane_stride;

constexpr int frame_width = 640;
constexpr int planes_size = 3 * plane_stride;

// Source row r as three planes of 16-bit linear components.
void convert_row(const Job& j, int r, uint16_t* planes) {
    if (j.linear_source != nullptr) {
        const uint64_t* src = j.linear_source + r * frame_width;
        for (int x = 0; x < frame_width; ++x) {
            const uint64_t c = src[x];
            planes[x] = static_cast<uint16_t>(c & 0xfff);
            planes[plane_stride + x] = static_cast<uint16_t>((c >> 21) & 0xfff);
            planes[2 * plane_stride + x] = static_cast<uint16_t>(c >> 42);
        }
        return;
    }
    // Eight colours at a time, two to a vector, taken apart into the planes by shuffles.
    const uint8_t* src = j.frame + r * frame_width;
    const uint64_t* colours = j.colours;
    for (int x = 0; x < frame_width; x += 8) {
        v128_t q[4];
        for (int k = 0; k < 4; ++k) {
            q[k] = wasm_v128_load64_lane(colours + src[x + 2 * k + 1],
                                         wasm_v128_load64_zero(colours + src[x + 2 * k]), 1);
        }
        // Reds and greens, and blues and zeros, of four colours each.
        const v128_t red_green_low = wasm_i16x8_shuffle(q[0], q[1], 0, 4, 8, 12, 1, 5, 9, 13);
        const v128_t red_green_high = wasm_i16x8_shuffle(q[2], q[3], 0, 4, 8, 12, 1, 5, 9, 13);
        const v128_t blue_low = wasm_i16x8_shuffle(q[0], q[1], 2, 6, 10, 14, 3, 7, 11, 15);
        const v128_t blue_high = wasm_i16x8_shuffle(q[2], q[3], 2, 6, 10, 14, 3, 7, 11, 15);
        wasm_v128_store(planes + x, wasm_i64x2_shuffle(red_green_low, red_green_high, 0, 2));
        wasm_v128_store(planes + plane_stride + x,
                        wasm_i64x2_shuffle(red_green_low, red_green_high, 1, 3));
        wasm_v128_store(planes + 2 * plane_stride + x,
                        wasm_i64x2_shuffle(blue_low, blue_high, 0, 2));
    }
}

// Source row r's planes, converted unless its slot holds it already. Rows are asked for in order
// and two at a time, so the slots of a row's two taps differ.
const uint16_t* source_row(const Job& j, int r) {
    const int slot = r % 2;
    uint16_t* planes = j.rows + slot * planes_size;
    if (j.tags[slot] != r) {
        convert_row(j, r, planes);
        j.tags[slot] = r;
    }
    return planes;
}

// Output row y's blend down the columns of its two source rows: three planes, rounded to 12 bits.
const uint16_t* vertical(const Job& j, int y) {
    if (const int sy = j.row_single[y]; sy >= 0) return source_row(j, sy);
    const uint16_t* top = source_row(j, j.row_first[y]);
    const uint16_t* bottom = source_row(j, j.row_first[y] + 1);
    const v128_t weight = wasm_i16x8_splat(static_cast<int16_t>(64 * j.row_weights[2 * y + 1]));
    uint16_t* out = j.vertical;
    for (int x = 0; x < planes_size; x += 8) {
        const v128_t a = wasm_v128_load(top + x);
        const v128_t b = wasm_v128_load(bottom + x);
        wasm_v128_store(out + x,
                        wasm_i16x8_add(a, wasm_i16x8_q15mulr_sat(wasm_i16x8_sub(b, a), weight)));
    }
    return out;
}

// Three rows of 12-bit components as `count` pixels, red, green and blue at bytes 0, 1 and 2.
void encode(const uint8_t* to_srgb, uint32_t fixed, const uint16_t* red, const uint16_t* green,
            const uint16_t* blue, int count, uint32_t* pixels) {
    for (int x = 0; x < count; ++x) {
        pixels[x] = to_srgb[red[x]] | to_srgb[green[x]] << 8 | to_srgb[blue[x]] << 16 | fixed;
    }
}

// One plane's taps of a group of columns: the components at its columns' lanes of the 8 (or, for
// a group over more source columns, 16) from p; a second control, 16 less, takes lanes 8 to 15
// from the second load, and either swizzle leaves 0 for a lane the other takes.
template <bool wide>
inline v128_t taps(const uint16_t* p, v128_t control, v128_t high) {
    const v128_t low = wasm_i8x16_swizzle(wasm_v128_load(p), control);
    if (!wide) return low;
    return wasm_v128_or(low, wasm_i8x16_swizzle(wasm_v128_load(p + 8), high));
}

// The row along it in groups: blended by shuffles into three planes, then encoded. The job's
// tables are taken into locals, as the stores may alias anything.
template <bool wide>
void groups(const Job& j, const uint16_t* v, uint32_t* pixels) {
    const int stride = j.blended_stride;
    uint16_t* const red = j.blended;
    const int32_t* const bases = j.base;
    const uint8_t* const controls = j.control;
    const int16_t* const weights = j.weight;
    const int width = j.width;
    const v128_t sixteen = wasm_i8x16_splat(16);
    for (int x = 0, g = 0; x < width; x += group_columns, ++g) {
        const v128_t control = wasm_v128_load(controls + 16 * g);
        const v128_t high = wasm_i8x16_sub(control, sixteen);
        const v128_t weight = wasm_v128_load(weights + x);
        const uint16_t* p = v + bases[g];
        for (int k = 0; k < 3; ++k, p += plane_stride) {
            const v128_t a = taps<wide>(p, control, high);
            const v128_t b = taps<wide>(p + 1, control, high);
            wasm_v128_store(
                red + k * stride + x,
                wasm_i16x8_add(a, wasm_i16x8_q15mulr_sat(wasm_i16x8_sub(b, a), weight)));
        }
    }
    encode(j.to_srgb, j.fixed, red, red + stride, red + 2 * stride, width, pixels);
}

}  // namespace

extern "C" __attribute__((export_name("scale"))) void scale(const Job* job) {
    const Job& j = *job;
    j.tags[0] = j.tags[1] = -1;
    uint8_t* out = j.out;
    for (int y = 0; y < j.height; ++y, out += j.pitch) {
        // A row inside the same source row as the one above is a copy of it.
        if (y > 0 && j.row_single[y] >= 0 && j.row_single[y] == j.row_single[y - 1]) {
            __builtin_memcpy(out, out - j.pitch, static_cast<size_t>(j.width) * 4);
            continue;
        }
        const uint16_t* v = vertical(j, y);
        auto* pixels = reinterpret_cast<uint32_t*>(out);
        if (j.wide) {
            groups<true>(j, v, pixels);
        } else {
            groups<false>(j, v, pixels);
        }
    }
}
