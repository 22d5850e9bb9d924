// The adapter's picture through the DAC's colours into a host's pixel format, scaled.
#include "picture/rgb.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "picture/fit.h"
#include "picture/linear.h"
#include "picture/rgb_vector.h"

namespace octascope {

namespace {

using Pixels = std::array<uint32_t, 256>;

// The WebAssembly module's vector copy is the SIMD kernel's (rgb_wasm.h), not these units'.
#if defined(__wasm__)
constexpr bool vector_units = false;
#else
constexpr bool vector_units = true;
#endif

// An 8-bit component in the bits of mask: its top bits for a narrower field, widened for a wider.
uint32_t place_component(uint8_t value, uint32_t mask) noexcept {
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const uint32_t top = mask >> shift;
    return ((value * top + 127) / 255) << shift;
}

void store3(uint8_t* out, uint32_t pixel) noexcept {
    std::memcpy(out, &pixel, 3);
}

// Four pixels of 3 bytes from their table entries (the top byte zero), in an 8-byte and a 4-byte
// store; the shifts put the first pixel first in memory on a little-endian machine.
void store_rgb_quad(const Pixels& table, const uint8_t* src, uint8_t* out) noexcept {
    const uint64_t p0 = table[src[0]], p1 = table[src[1]], p2 = table[src[2]], p3 = table[src[3]];
    const uint64_t low = p0 | p1 << 24 | p2 << 48;
    const auto high = static_cast<uint32_t>(p2 >> 16 | p3 << 8);
    std::memcpy(out, &low, 8);
    std::memcpy(out + 8, &high, 4);
}

// One row of 3-byte pixels, each written `scale` times: a 4-byte store a pixel whose fourth byte
// the next store overwrites, and the row's last pixel in 3 bytes so nothing spills past it.
void expand_rgb_row(const uint8_t* src, const Pixels& table, int scale, uint8_t* out) noexcept {
    constexpr int last = frame_width - 1;
    uint8_t* at = out;
    for (int x = 0; x < last; ++x) {
        const uint32_t pixel = table[src[x]];
        for (int k = 0; k < scale; ++k, at += 3) std::memcpy(at, &pixel, 4);
    }
    for (int k = 1; k < scale; ++k, at += 3) std::memcpy(at, &table[src[last]], 4);
    store3(at, table[src[last]]);
}

uint32_t swap_bytes(uint32_t v) noexcept {
    return (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24);
}

// An 8-bit red, green and blue as a pixel of the format.
uint32_t place_pixel(const PixelFormat& f, uint8_t r, uint8_t g, uint8_t b) noexcept {
    const uint32_t pixel = f.fixed_bits | place_component(r, f.red_mask) |
                           place_component(g, f.green_mask) | place_component(b, f.blue_mask);
    return f.byte_swapped ? swap_bytes(pixel) : pixel;
}

// The DAC's colours as pixels, for the copies that only look colours up.
void dac_pixels(const Adapter& a, const PixelFormat& format, Pixels& pixels) noexcept {
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = place_pixel(format, dac_to_8bit(a.dac[i * 3]), dac_to_8bit(a.dac[i * 3 + 1]),
                                dac_to_8bit(a.dac[i * 3 + 2]));
    }
}

using linear::lane;
using linear::lane_mask;
using linear::lane_ones;
using linear::reduce;
using linear::weight_bits;
constexpr int weight_one = linear::weight_one;
constexpr int linear_max = linear::component_max;

double srgb_decode(double v) {
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
double srgb_encode(double v) {
    return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

// The two conversions as tables, built once and never changed.
struct LinearTables {
    std::array<uint16_t, 256> from_srgb;
    std::array<uint8_t, linear_max + 1> to_srgb;
    LinearTables() {
        for (int v = 0; v < 256; ++v) {
            from_srgb[static_cast<size_t>(v)] =
                static_cast<uint16_t>(std::lround(srgb_decode(v / 255.0) * linear_max));
        }
        for (int v = 0; v <= linear_max; ++v) {
            to_srgb[static_cast<size_t>(v)] =
                static_cast<uint8_t>(std::lround(srgb_encode(v / double{linear_max}) * 255));
        }
    }
};

const LinearTables& linear_tables() {
    static const LinearTables tables;
    return tables;
}

// The encoding to 8 bits as a binary search's steps (rgb_vector.h), built once.
const rgb_vector::SrgbSteps& srgb_steps() {
    static const rgb_vector::SrgbSteps steps = [] {
        const uint8_t* to_srgb = linear_tables().to_srgb.data();
        std::array<uint16_t, 256> first{};  // the first linear component of each 8-bit value
        for (int k = 0, v = 0; k < 256; ++k) {
            while (v <= linear_max && to_srgb[v] < k) ++v;
            first[static_cast<size_t>(k)] = static_cast<uint16_t>(v);
        }
        rgb_vector::SrgbSteps s{};
        for (int bit = 7; bit >= 0; --bit) {
            const int count = 1 << (7 - bit);
            for (int p = 0; p < count; ++p) {
                s[static_cast<size_t>(count - 1 + p)] =
                    first[static_cast<size_t>((p << (bit + 1)) | (1 << bit))];
            }
        }
        return s;
    }();
    return steps;
}

// The encoding to 8 bits as the tables of rgb_vector::SrgbBytes, built once.
const rgb_vector::SrgbBytes& srgb_bytes() {
    static const rgb_vector::SrgbBytes bytes = [] {
        const uint8_t* to_srgb = linear_tables().to_srgb.data();
        rgb_vector::SrgbBytes t{};
        for (size_t c = 0; c < 256; ++c) t[c] = to_srgb[c];
        for (size_t run = 16; run < 256; ++run) {
            const uint8_t start = to_srgb[16 * run];
            t[256 + run] = start;
            t[512 + run] = t[768 + run] = 16;
            for (size_t at = 15; at >= 1; --at) {
                const int up = to_srgb[16 * run + at] - start;
                if (up >= 1) t[512 + run] = static_cast<uint8_t>(at);
                if (up >= 2) t[768 + run] = static_cast<uint8_t>(at);
            }
        }
        return t;
    }();
    return bytes;
}

// Sums of linear colours as pixels of a table's format, its tables held where the compiler can keep
// them in registers across the stores of a row.
struct Encoder {
    const uint32_t* red;
    const uint32_t* green;
    const uint32_t* blue;
    uint32_t fixed;

    explicit Encoder(const ColourTable& t) noexcept
        : red(t.from_linear[0].data()),
          green(t.from_linear[1].data()),
          blue(t.from_linear[2].data()),
          fixed(t.fixed) {}

    // A sum of colours weighted to weight_one, rounded as reduce() does; each lane is taken
    // apart as it is looked up.
    uint32_t operator()(uint64_t sum) const noexcept {
        const uint64_t c = (sum + weight_one / 2 * lane_ones) >> weight_bits;
        return red[c & 0xfff] | green[(c >> lane) & 0xfff] | blue[c >> (2 * lane)] | fixed;
    }
};

// The map of one axis: n output pixels over m source pixels. Output pixel i covers [i m, (i + 1) m)
// and source pixel j covers [j n, (j + 1) n), in units of 1 / (m n) of a source pixel.
ScaleMaps::Axis make_axis(int n, int m) {
    ScaleMaps::Axis axis;
    axis.size = n;
    if (n <= 0) return axis;
    struct Span {
        int first = 0;
        std::vector<int> weights;
    };
    std::vector<Span> spans(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const int64_t begin = int64_t{i} * m, end = begin + m;
        Span& span = spans[static_cast<size_t>(i)];
        span.first = static_cast<int>(begin / n);
        const int last = static_cast<int>((end - 1) / n);
        // Each weight is the rounded share of the footprint covered up to the source pixel's end
        // less that up to its start, so the weights sum to weight_one exactly and a flat colour
        // stays exactly itself.
        const auto share = [&](int64_t covered) {
            return static_cast<int>((covered * weight_one + m / 2) / m);
        };
        for (int j = span.first; j <= last; ++j) {
            const int64_t from = std::max(begin, int64_t{j} * n) - begin;
            const int64_t to = std::min(end, int64_t{j + 1} * n) - begin;
            span.weights.push_back(share(to) - share(from));
        }
        // A sliver too thin to weigh anything is left out.
        while (span.weights.size() > 1 && span.weights.back() == 0) span.weights.pop_back();
        while (span.weights.size() > 1 && span.weights.front() == 0) {
            span.weights.erase(span.weights.begin());
            ++span.first;
        }
        axis.taps = std::max(axis.taps, static_cast<int>(span.weights.size()));
    }
    const auto taps = static_cast<size_t>(axis.taps);
    axis.first.resize(static_cast<size_t>(n));
    axis.single.resize(static_cast<size_t>(n));
    axis.weights.assign(static_cast<size_t>(n) * taps, 0);
    for (size_t i = 0; i < spans.size(); ++i) {
        const Span& span = spans[i];
        // The taps start early enough that all of them lie in the picture.
        const int first = std::min(span.first, m - axis.taps);
        axis.first[i] = static_cast<uint16_t>(first);
        axis.single[i] = static_cast<int16_t>(span.weights.size() == 1 ? span.first : -1);
        for (size_t t = 0; t < span.weights.size(); ++t) {
            axis.weights[i * taps + static_cast<size_t>(span.first - first) + t] =
                static_cast<uint16_t>(span.weights[t]);
        }
    }
    return axis;
}

// The picture scaled by area, any number of taps on either axis (a picture shrunk): `linear(i)`
// is the linear colour of the source's pixel i, row by row.
template <class LinearSource>
void resample(const LinearSource& linear, const Encoder& encode, const ScaleMaps::Axis& columns,
              const ScaleMaps::Axis& rows, uint64_t* blended, uint8_t* out,
              ptrdiff_t pitch) noexcept {
    const auto column_taps = static_cast<size_t>(columns.taps);
    const auto row_taps = static_cast<size_t>(rows.taps);
    for (int y = 0; y < rows.size; ++y, out += pitch) {
        auto* pixels = reinterpret_cast<uint32_t*>(out);
        const uint16_t* row_weights = &rows.weights[static_cast<size_t>(y) * row_taps];
        const size_t src = size_t{rows.first[static_cast<size_t>(y)]} * frame_width;
        // Down the columns first, then along the row.
        for (int x = 0; x < frame_width; ++x) {
            uint64_t sum = 0;
            for (size_t t = 0; t < row_taps; ++t) {
                sum += linear(src + t * frame_width + static_cast<size_t>(x)) * row_weights[t];
            }
            blended[x] = reduce(sum);
        }
        for (int x = 0; x < columns.size; ++x) {
            const uint64_t* from = blended + columns.first[static_cast<size_t>(x)];
            const uint16_t* w = &columns.weights[static_cast<size_t>(x) * column_taps];
            uint64_t sum = 0;
            for (size_t t = 0; t < column_taps; ++t) sum += from[t] * w[t];
            pixels[x] = encode(sum);
        }
    }
}

// The picture enlarged by area: each output pixel lies over at most two source pixels a side, so
// most are one source pixel's entry or a blend of two, and only where a row and a column edge
// cross a blend of four.
void enlarge(const Adapter& a, const ColourTable& table, const ScaleMaps::Axis& columns,
             const ScaleMaps::Axis& rows, uint64_t* blended, uint8_t* out,
             ptrdiff_t pitch) noexcept {
    const Encoder encode(table);
    const uint64_t* linear = table.linear.data();
    const uint32_t* entries = table.pixels.data();
    const uint16_t* first = columns.first.data();
    const int16_t* single = columns.single.data();
    const uint16_t* weights = columns.weights.data();
    const int width = columns.size;
    for (int y = 0; y < rows.size; ++y, out += pitch) {
        auto* pixels = reinterpret_cast<uint32_t*>(out);
        const auto row = static_cast<size_t>(y);
        if (const int sy = rows.single[row]; sy >= 0) {
            const uint8_t* src = &a.frame[static_cast<size_t>(sy) * frame_width];
            for (int x = 0; x < width; ++x) {
                if (const int sx = single[x]; sx >= 0) {
                    pixels[x] = entries[src[sx]];
                } else {
                    const uint8_t* from = src + first[x];
                    const uint16_t* w = weights + 2 * x;
                    pixels[x] = encode(linear[from[0]] * w[0] + linear[from[1]] * w[1]);
                }
            }
            continue;
        }
        const uint8_t* top = &a.frame[size_t{rows.first[row]} * frame_width];
        const uint8_t* bottom = top + frame_width;
        const uint64_t w_top = rows.weights[2 * row], w_bottom = rows.weights[2 * row + 1];
        for (int x = 0; x < frame_width; ++x) {
            blended[x] = reduce(linear[top[x]] * w_top + linear[bottom[x]] * w_bottom);
        }
        for (int x = 0; x < width; ++x) {
            const uint64_t* from = blended + first[x];
            const uint16_t* w = weights + 2 * x;
            pixels[x] = encode(from[0] * w[0] + from[1] * w[1]);
        }
    }
}

// A linear picture enlarged by area, as enlarge() does the indexed one: an output row within one
// source row takes that row's pixels, each encoded once for the row, or blends of two neighbours;
// the next output row within the same source row is a copy; other rows blend two source rows first.
void enlarge_linear(const uint64_t* picture, const Encoder& encode, const ScaleMaps::Axis& columns,
                    const ScaleMaps::Axis& rows, uint64_t* blended, uint8_t* out,
                    ptrdiff_t pitch) noexcept {
    const uint16_t* first = columns.first.data();
    const int16_t* single = columns.single.data();
    const uint16_t* weights = columns.weights.data();
    const int width = columns.size;
    int encoded_row = -1;  // the source row whose pixels `blended` holds encoded
    for (int y = 0; y < rows.size; ++y, out += pitch) {
        auto* pixels = reinterpret_cast<uint32_t*>(out);
        const auto row = static_cast<size_t>(y);
        if (const int sy = rows.single[row]; sy >= 0) {
            if (y > 0 && rows.single[row - 1] == sy) {
                std::memcpy(out, out - pitch, static_cast<size_t>(width) * 4);
                continue;
            }
            const uint64_t* src = picture + static_cast<size_t>(sy) * frame_width;
            if (encoded_row != sy) {
                for (int x = 0; x < frame_width; ++x) blended[x] = encode(src[x] << weight_bits);
                encoded_row = sy;
            }
            for (int x = 0; x < width; ++x) {
                if (const int sx = single[x]; sx >= 0) {
                    pixels[x] = static_cast<uint32_t>(blended[sx]);
                } else {
                    const uint64_t* from = src + first[x];
                    const uint16_t* w = weights + 2 * x;
                    pixels[x] = encode(from[0] * w[0] + from[1] * w[1]);
                }
            }
            continue;
        }
        const uint64_t* top = picture + size_t{rows.first[row]} * frame_width;
        const uint64_t* bottom = top + frame_width;
        const uint64_t w_top = rows.weights[2 * row], w_bottom = rows.weights[2 * row + 1];
        for (int x = 0; x < frame_width; ++x)
            blended[x] = reduce(top[x] * w_top + bottom[x] * w_bottom);
        encoded_row = -1;
        for (int x = 0; x < width; ++x) {
            const uint64_t* from = blended + first[x];
            const uint16_t* w = weights + 2 * x;
            pixels[x] = encode(from[0] * w[0] + from[1] * w[1]);
        }
    }
}

}  // namespace

PixelFormat rgba_byte_order() noexcept {
    if constexpr (std::endian::native == std::endian::little) {
        return {0x000000ffu, 0x0000ff00u, 0x00ff0000u, 0xff000000u, false};
    } else {
        return {0xff000000u, 0x00ff0000u, 0x0000ff00u, 0x000000ffu, false};
    }
}

void build_colour_table(const Adapter& a, const PixelFormat& format, ColourTable& table,
                        FieldRounding rounding) noexcept {
    if (!table.has_format || table.format != format || table.rounding != rounding) {
        const auto in_order = [&](uint32_t v) { return format.byte_swapped ? swap_bytes(v) : v; };
        const uint32_t masks[3] = {format.red_mask, format.green_mask, format.blue_mask};
        const uint8_t* to_srgb = linear_tables().to_srgb.data();
        for (size_t c = 0; c < 3; ++c) {
            const uint32_t mask = masks[c];
            const int shift = mask == 0 ? 0 : std::countr_zero(mask);
            const uint32_t top = mask >> shift;
            if (rounding == FieldRounding::nearest || mask == 0 || top >= 255) {
                for (size_t v = 0; v <= linear_max; ++v) {
                    table.from_linear[c][v] = in_order(place_component(to_srgb[v], mask));
                }
                continue;
            }
            // Level k of the field is shown as the 8-bit value nearest k / top, whose linear
            // value rises with k: red takes the highest level not above v, green and blue the
            // lowest not below it.
            const auto shown = [&](uint32_t k) {
                return linear_tables().from_srgb[(k * 255 + top / 2) / top];
            };
            uint32_t k = 0;
            for (size_t v = 0; v <= linear_max; ++v) {
                if (c == 0) {
                    while (k < top && shown(k + 1) <= v) ++k;
                } else {
                    while (shown(k) < v) ++k;
                }
                table.from_linear[c][v] = in_order(k << shift);
            }
        }
        table.fixed = in_order(format.fixed_bits);
        table.format = format;
        table.rounding = rounding;
        table.has_format = true;
    }
    // Every 8-bit value comes back exactly from its linear value, so a colour's pixel is its
    // linear components placed.
    const uint16_t* to_linear = linear_tables().from_srgb.data();
    for (size_t i = 0; i < table.size(); ++i) {
        const uint16_t r = to_linear[dac_to_8bit(a.dac[i * 3])],
                       g = to_linear[dac_to_8bit(a.dac[i * 3 + 1])],
                       b = to_linear[dac_to_8bit(a.dac[i * 3 + 2])];
        table.pixels[i] = table.from_linear[0][r] | table.from_linear[1][g] |
                          table.from_linear[2][b] | table.fixed;
        table.linear[i] = linear::pack(r, g, b);
    }
}

uint16_t srgb_to_linear(uint8_t v) noexcept {
    return linear_tables().from_srgb[v];
}

uint8_t linear_to_srgb(uint16_t v) noexcept {
    return linear_tables().to_srgb[std::min<size_t>(v, linear_max)];
}

const char* simd_level_name(SimdLevel level) noexcept {
    switch (level) {
        case SimdLevel::plain:
            return "plain";
        case SimdLevel::avx2:
            return "avx2";
        case SimdLevel::avx512:
            return "avx512";
        case SimdLevel::avx512_vbmi:
            return "avx512-vbmi";
        case SimdLevel::native:
            return "native";
    }
    return "?";
}

std::span<const SimdLevel> simd_levels() noexcept {
    struct Levels {
        std::array<SimdLevel, 5> list{};
        size_t count = 0;
        Levels() noexcept {
            for (SimdLevel l : {SimdLevel::plain, SimdLevel::avx2, SimdLevel::avx512,
                                SimdLevel::avx512_vbmi, SimdLevel::native}) {
                if (rgb_vector::runs(l)) list[count++] = l;
            }
        }
    };
    static const Levels levels;
    return {levels.list.data(), levels.count};
}

SimdLevel choose_simd_level(const char* name, std::span<const SimdLevel> runs,
                            bool& known) noexcept {
    known = name == nullptr;
    if (name == nullptr) return runs.back();
    for (SimdLevel asked : {SimdLevel::plain, SimdLevel::avx2, SimdLevel::avx512,
                            SimdLevel::avx512_vbmi, SimdLevel::native}) {
        if (std::strcmp(name, simd_level_name(asked)) != 0) continue;
        known = true;
        // The levels run from the narrowest, plain always first.
        SimdLevel taken = runs.front();
        for (SimdLevel l : runs) {
            if (l <= asked) taken = l;
        }
        return taken;
    }
    return runs.back();
}

SimdLevel simd_choice() noexcept {
#if defined(__wasm__)
    // The WebAssembly module has no environment, and imports nothing to ask for one.
    return simd_levels().back();
#else
    static const SimdLevel choice = [] {
        bool known = true;
        const SimdLevel level = choose_simd_level(std::getenv(simd_variable), simd_levels(), known);
        if (!known) {
            std::fprintf(stderr, "%s takes plain, avx2, avx512 or avx512-vbmi; taking %s\n",
                         simd_variable, simd_level_name(level));
        }
        return level;
    }();
    return choice;
#endif
}

ScaleMaps::ScaleMaps(int w, int h) : ScaleMaps(w, h, simd_choice()) {}

ScaleMaps::ScaleMaps(int w, int h, SimdLevel level) : factor_(whole_factor(w, h)) {
    if (factor_ != 0) {
        columns_.size = w;
        rows_.size = h;
        return;
    }
    columns_ = make_axis(w, frame_width);
    rows_ = make_axis(h, frame_height);
    blended_row_.resize(frame_width);
    // The vector units enlarge (two taps a pixel on both axes) and, where they have 16-bit
    // kernels, shrink.
    if (!vector_units || level == SimdLevel::plain || !rgb_vector::runs(level) || w <= 0 || h <= 0)
        return;
    if (rgb_vector::has_pair_kernels(level)) {
        if (plan_pairs()) level_ = level;
        return;
    }
    if (columns_.taps == 2 && rows_.taps == 2 && plan_enlargement(level)) {
        level_ = level;
    } else if (rgb_vector::has_wide_enlarge(level) && plan_narrow()) {
        level_ = level;
    }
}

ScaleMaps::ScaleMaps(int w, int h, rgb_wasm::Kernel kernel) : ScaleMaps(w, h) {
    if (factor_ == 0 && kernel != nullptr && w > 0 && h > 0 && plan_wasm()) wasm_kernel_ = kernel;
}

// The columns of an enlargement in blocks of the unit's lanes, and its scratch; false if some
// block lies over more source columns than a load has lanes (a picture shrunk).
bool ScaleMaps::plan_enlargement(SimdLevel level) {
    const int w = columns_.size;
    // A block loads the vertical blend from the first
    // source column of its taps (no later than a load's width from the row's end), and each tap
    // is a lane of that load: a block of n output pixels lies over at most n source columns
    // when enlarged (over (n - 1) / scale + 2 < n + 1).
    const int lanes = rgb_vector::lanes(level);
    rgb_vector::Plan& p = vector_;
    // Whole vectors of 32 components for the encoding too.
    const int block = std::max(lanes, 32);
    p.padded_width = (w + block - 1) / block * block;
    const auto plane = static_cast<size_t>(p.padded_width);
    p.block_base.assign(plane / static_cast<size_t>(lanes), 0);
    p.column_index.assign(plane * 2, 0);
    p.column_weight.assign(plane, 0);
    for (int x0 = 0; x0 < w; x0 += lanes) {
        const int end = std::min(x0 + lanes, w);
        const int base =
            std::min<int>(columns_.first[static_cast<size_t>(x0)], frame_width - lanes);
        if (columns_.first[static_cast<size_t>(end - 1)] + 1 - base >= lanes) return false;
        p.block_base[static_cast<size_t>(x0 / lanes)] = base;
        for (int x = x0; x < end; ++x) {
            const auto at = static_cast<size_t>(x);
            p.column_index[at] = columns_.first[at] - base;
            p.column_index[plane + at] = columns_.first[at] + 1 - base;
            p.column_weight[at] = columns_.weights[2 * at + 1];
        }
    }
    if (rgb_vector::has_wide_enlarge(level)) {
        // Blocks of 32 columns, each over at most 32 source columns (as every block is when
        // enlarged: 32 output pixels lie over at most 31 / scale + 2 source pixels).
        p.wide = true;
        const size_t padded = (static_cast<size_t>(w) + 63) / 64 * 64;
        p.wide_base.assign(padded / 32, 0);
        p.wide_first.assign(padded, 0);
        p.wide_second.assign(padded, 0);
        p.wide_weight.assign(padded, 0);
        for (size_t x = 0; x < static_cast<size_t>(w); ++x) {
            const size_t b = x / 32;
            if (x % 32 == 0) p.wide_base[b] = std::min<int>(columns_.first[x], frame_width - 32);
            const int first = columns_.first[x] - p.wide_base[b];
            if (first + 1 >= 32) p.wide = false;
            const int second_weight = columns_.weights[2 * x + 1];
            // All of the second: it alone, as both taps.
            p.wide_first[x] =
                static_cast<uint16_t>(second_weight == weight_one ? first + 1 : first);
            p.wide_second[x] = static_cast<uint16_t>(first + 1);
            p.wide_weight[x] =
                static_cast<int16_t>(second_weight == weight_one ? 0 : 64 * second_weight);
        }
        p.linear16.assign(3 * 256, 0);
        p.wide_rows.assign(2 * 3 * frame_width, 0);
        p.wide_vertical.assign(3 * frame_width, 0);
    }
    p.source_rows.assign(static_cast<size_t>(rows_.taps) * 3 * frame_width, 0);
    p.source_tags.assign(static_cast<size_t>(rows_.taps), -1);
    p.vertical.assign(3 * frame_width, 0);
    p.blended.assign(3 * plane, 0);
    return true;
}

// The columns of any other copy in blocks of 16 over 64 source columns, and its scratch; false
// if a block lies over more, or an axis has more taps than the kernel takes.
bool ScaleMaps::plan_narrow() {
    const int w = columns_.size;
    const int taps = columns_.taps;
    if (taps > rgb_vector::max_narrow_taps || rows_.taps > rgb_vector::max_narrow_taps)
        return false;
    rgb_vector::Plan& p = vector_;
    p.padded_width = (w + 63) / 64 * 64;
    const auto plane = static_cast<size_t>(p.padded_width);
    p.narrow_base.assign(plane / 16, 0);
    p.narrow_index.assign(plane * static_cast<size_t>(taps), 0);
    p.narrow_weight.assign(plane * static_cast<size_t>(taps), 0);
    for (int x0 = 0; x0 < w; x0 += 16) {
        const int end = std::min(x0 + 16, w);
        const int base = std::min<int>(columns_.first[static_cast<size_t>(x0)], frame_width - 64);
        if (columns_.first[static_cast<size_t>(end - 1)] + taps - 1 - base >= 64) return false;
        p.narrow_base[static_cast<size_t>(x0 / 16)] = base;
        for (int x = x0; x < end; ++x) {
            for (int t = 0; t < taps; ++t) {
                const size_t at = static_cast<size_t>(t) * plane + static_cast<size_t>(x);
                p.narrow_index[at] =
                    static_cast<uint16_t>(columns_.first[static_cast<size_t>(x)] + t - base);
                p.narrow_weight[at] = columns_.weights[static_cast<size_t>(x) * taps + t];
            }
        }
    }
    p.narrow = true;
    p.column_taps = taps;
    p.linear16.assign(3 * 256, 0);
    p.wide_rows.assign(static_cast<size_t>(rows_.taps) * 3 * frame_width, 0);
    p.wide_vertical.assign(3 * frame_width, 0);
    p.source_tags.assign(static_cast<size_t>(rows_.taps), -1);
    return true;
}

// The AVX2 unit's plan: the columns of a two-tap axis in groups of 8, each within 8 source
// columns of its first so that one shuffle of two loads takes both taps; any other axis as each
// column's first tap and the weights of its taps four at a time; and the scratch. False if an
// axis has more taps than the kernel takes.
bool ScaleMaps::plan_pairs() {
    const int w = columns_.size;
    const int taps = columns_.taps;
    if (taps > rgb_vector::max_narrow_taps || rows_.taps > rgb_vector::max_narrow_taps)
        return false;
    rgb_vector::Plan& p = vector_;
    p.padded_width = (w + 15) / 16 * 16;
    const auto plane = static_cast<size_t>(p.padded_width);
    bool shuffled = taps == 2;
    if (shuffled) {
        p.pair_base.assign(plane / 8, 0);
        p.pair_control.assign(plane * 2, 0);
        p.pair_weight.assign(plane, 0);
        p.pair_window = true;
        for (int x0 = 0; x0 < w && shuffled; x0 += 8) {
            const int base = columns_.first[static_cast<size_t>(x0)];
            p.pair_base[static_cast<size_t>(x0 / 8)] = base;
            for (int x = x0; x < std::min(x0 + 8, w); ++x) {
                const auto at = static_cast<size_t>(x);
                int first = columns_.first[at] - base;
                int second = columns_.weights[2 * at + 1];
                // All of the second: it alone, as the first tap weighted whole.
                if (second == weight_one) ++first, second = 0;
                if (first > 7) {
                    shuffled = false;
                    break;
                }
                if (second != 0 && first + 1 > 7) p.pair_window = false;
                p.pair_control[2 * at] = static_cast<uint8_t>(2 * first);
                p.pair_control[2 * at + 1] = static_cast<uint8_t>(2 * first + 1);
                p.pair_weight[at] = static_cast<int16_t>(64 * second);
            }
        }
    }
    if (!shuffled) {
        p.pair_base.clear();
        p.tap_pairs = (taps + 1) / 2;
        // Four taps a load: the first two pairs' weights, then the next two's.
        const auto loads = static_cast<size_t>(p.tap_pairs + 1) / 2;
        // Columns past the width take their taps from column 0, weighted 0.
        p.tap_index.assign(plane, 0);
        p.tap_weight.assign(plane * loads * 8, 0);
        p.blended.assign(3 * plane, 0);
        for (size_t x = 0; x < static_cast<size_t>(w); ++x) {
            p.tap_index[x] = columns_.first[x];
            const uint16_t* weights = &columns_.weights[x * static_cast<size_t>(taps)];
            for (size_t t = 0; t < static_cast<size_t>(taps); ++t) {
                // Tap t's weight in the low or high 16 bits of three lanes (red, green, blue).
                int32_t* at = &p.tap_weight[x * loads * 8 + t / 4 * 8 + t % 4 / 2 * 4];
                for (int c = 0; c < 3; ++c) at[c] |= weights[t] << (t % 2 * 16);
            }
        }
    }
    if (shuffled) {
        p.blended16_plane = p.padded_width + 32;
        p.blended16.assign(3 * static_cast<size_t>(p.blended16_plane), 0);
    }
    p.pure_rows = shuffled && plan_pure_rows();
    p.pairs = true;
    p.linear16.assign(3 * 256, 0);
    p.pair_colours.assign(256, 0);
    const size_t row_lanes = shuffled ? 3 * rgb_vector::plane_stride : rgb_vector::colour_row_lanes;
    p.wide_rows.assign(static_cast<size_t>(rows_.taps) * row_lanes, 0);
    p.wide_vertical.assign(row_lanes, 0);
    p.source_tags.assign(static_cast<size_t>(rows_.taps), -1);
    return true;
}

// The AVX2 unit's layout of a row inside one source row when enlarged (rgb_vector::Plan's
// pure_rows): the columns over two source columns (straddles) in blocks of 16, each half's taps
// within 16 source columns of its first; false where some are not, or where the layout would
// not pay: the straddles' blends and the merge must cost less than blending every column.
bool ScaleMaps::plan_pure_rows() {
    rgb_vector::Plan& p = vector_;
    const int w = columns_.size;
    std::vector<int> straddle;  // the output columns over two source columns, in order
    for (int x = 0; x < w; ++x) {
        if (columns_.single[static_cast<size_t>(x)] < 0) straddle.push_back(x);
    }
    const int count = static_cast<int>(straddle.size());
    const int straddles = (count + 15) / 16 * 16;
    // A block of 16 straddles costs about what a block of 16 columns blended and encoded does;
    // the source row's pixels and the merge add about 0.4 of that for each 16 columns (as
    // measured on Zen 3: about even where 60% of the columns straddle).
    const int blocks = p.padded_width / 16;
    if (10 * (straddles / 16) >= 6 * blocks) return false;
    p.straddles = straddles;
    p.straddle_base.assign(static_cast<size_t>(straddles / 8), 0);
    p.straddle_control.assign(static_cast<size_t>(straddles) * 8, 0x80);
    p.straddle_weight.assign(static_cast<size_t>(straddles), 0);
    for (int s = 0; s < straddles; ++s) {
        const int block = s / 16, lane = s % 16;
        // Past the last straddle the half's lanes repeat its last, unused.
        const auto x = static_cast<size_t>(straddle[static_cast<size_t>(std::min(s, count - 1))]);
        const int first = columns_.first[x];
        if (s % 8 == 0) p.straddle_base[static_cast<size_t>(s / 8)] = first;
        const int offset = first - p.straddle_base[static_cast<size_t>(s / 8)];
        if (offset + 1 >= 16) return false;
        // Tap t's lane (offset + t) from the first window of 8 or the next.
        for (int t = 0; t < 2; ++t) {
            const int at = offset + t;
            uint8_t* control = &p.straddle_control[static_cast<size_t>(128 * block + 64 * t +
                                                                       32 * (at / 8) + 2 * lane)];
            control[0] = static_cast<uint8_t>(2 * (at % 8));
            control[1] = static_cast<uint8_t>(2 * (at % 8) + 1);
        }
        p.straddle_weight[static_cast<size_t>(s)] =
            static_cast<int16_t>(64 * columns_.weights[2 * x + 1]);
    }
    p.merge_base.assign(static_cast<size_t>(p.padded_width / 4), 0);
    p.merge_lane.assign(static_cast<size_t>(p.padded_width), 0);
    for (int x0 = 0, s = 0; x0 < w; x0 += 8) {
        const int end = std::min(x0 + 8, w);
        int source = -1;  // the first source column the group's entries take
        const int first_straddle = s;
        for (int x = x0; x < end; ++x) {
            const int sx = columns_.single[static_cast<size_t>(x)];
            int32_t lane;
            if (sx < 0) {
                lane = static_cast<int32_t>(0x80000000u |
                                            static_cast<uint32_t>(s++ - first_straddle) << 8);
            } else {
                if (source < 0) source = sx;
                if (sx - source >= 8) return false;
                lane = sx - source;
            }
            p.merge_lane[static_cast<size_t>(x)] = lane;
        }
        p.merge_base[static_cast<size_t>(x0 / 4)] = std::max(source, 0);
        p.merge_base[static_cast<size_t>(x0 / 4 + 1)] = first_straddle;
    }
    p.row_pixels.assign(frame_width + 8, 0);
    p.straddle_pixels.assign(static_cast<size_t>(straddles) + 8, 0);
    return true;
}

// The vector copy of an enlargement by maps.level(), its source still to be given.
struct VectorCopy {
    // Whether the maps' unit copies into the table's format: the copies other than enlargements
    // are for formats whose components are whole bytes only (else the plain copy's).
    static bool takes(const ColourTable& table, const ScaleMaps& maps) noexcept {
        if (!vector_units || maps.level_ == SimdLevel::plain) return false;
        const PixelFormat& f = table.format;
        return !(maps.vector_.narrow || maps.vector_.pairs) ||
               (byte_shift(f.red_mask, f.byte_swapped) >= 0 &&
                byte_shift(f.green_mask, f.byte_swapped) >= 0 &&
                byte_shift(f.blue_mask, f.byte_swapped) >= 0);
    }
    static rgb_vector::Job job(const ColourTable& table, ScaleMaps& maps, uint8_t* out,
                               ptrdiff_t pitch) noexcept;
    // The copy, from the adapter's indices or from linear colours. Out of line, as the plain
    // copies' loops come out slower with it inlined beside them.
    [[gnu::noinline]] static void copy(const uint8_t* frame, const uint64_t* linear,
                                       const ColourTable& table, ScaleMaps& maps, uint8_t* out,
                                       ptrdiff_t pitch,
                                       const rgb_vector::BlendSource& blend = {}) noexcept {
        rgb_vector::Job j = job(table, maps, out, pitch);
        j.frame = frame;
        j.linear_source = linear;
        j.blend = blend;
        rgb_vector::scale(maps.level_, j);
    }
};

rgb_vector::Job VectorCopy::job(const ColourTable& table, ScaleMaps& maps, uint8_t* out,
                                ptrdiff_t pitch) noexcept {
    rgb_vector::Plan& p = maps.vector_;
    rgb_vector::Job job;
    job.linear = table.linear.data();
    for (size_t c = 0; c < 3; ++c) job.from_linear[c] = table.from_linear[c].data();
    job.fixed = table.fixed;
    job.pixels = table.pixels.data();
    const PixelFormat& f = table.format;
    const int shifts[3] = {byte_shift(f.red_mask, f.byte_swapped),
                           byte_shift(f.green_mask, f.byte_swapped),
                           byte_shift(f.blue_mask, f.byte_swapped)};
    job.bytes = shifts[0] >= 0 && shifts[1] >= 0 && shifts[2] >= 0;
    if (job.bytes) {
        std::copy(shifts, shifts + 3, job.shifts);
        job.srgb_steps = srgb_steps().data();
        job.srgb_bytes = srgb_bytes().data();
    }
    // The 16-bit kernels' tables of this copy's colours.
    if ((p.wide || p.narrow || p.pairs) && job.bytes) {
        for (size_t i = 0; i < 256; ++i) {
            const uint64_t v = table.linear[i];
            p.linear16[i] = static_cast<uint16_t>(v & 0xfff);
            p.linear16[256 + i] = static_cast<uint16_t>((v >> lane) & 0xfff);
            p.linear16[512 + i] = static_cast<uint16_t>(v >> (2 * lane));
        }
    }
    if (p.pairs && job.bytes) {
        for (size_t i = 0; i < 256; ++i) {
            p.pair_colours[i] = p.linear16[i] | uint64_t{p.linear16[256 + i]} << 16 |
                                uint64_t{p.linear16[512 + i]} << 32;
        }
    }
    job.height = maps.rows_.size;
    job.row_taps = maps.rows_.taps;
    job.row_first = maps.rows_.first.data();
    job.row_single = maps.rows_.single.data();
    job.row_weights = maps.rows_.weights.data();
    job.width = maps.columns_.size;
    job.column_single = maps.columns_.single.data();
    job.plan = &p;
    job.out = out;
    job.pitch = pitch;
    return job;
}

void scale_picture(const Adapter& a, const ColourTable& table, ScaleMaps& maps, uint8_t* out,
                   ptrdiff_t pitch) noexcept {
    if (maps.factor_ == 0 && maps.wasm_kernel_ != nullptr &&
        maps.copy_wasm(a.frame.data(), nullptr, table, out, pitch))
        return;
    if (maps.factor_ == 0 && VectorCopy::takes(table, maps)) {
        VectorCopy::copy(a.frame.data(), nullptr, table, maps, out, pitch);
        return;
    }
    if (maps.factor_ == 0) {
        if (maps.columns_.taps == 2 && maps.rows_.taps == 2) {
            enlarge(a, table, maps.columns_, maps.rows_, maps.blended_row_.data(), out, pitch);
        } else {
            const uint8_t* frame = a.frame.data();
            const uint64_t* linear = table.linear.data();
            resample([frame, linear](size_t i) { return linear[frame[i]]; }, Encoder(table),
                     maps.columns_, maps.rows_, maps.blended_row_.data(), out, pitch);
        }
        return;
    }
    const int factor = maps.factor_;
    const size_t row_bytes = static_cast<size_t>(frame_width * factor) * 4;
    for (int y = 0; y < frame_height; ++y) {
        const uint8_t* src = &a.frame[static_cast<size_t>(y) * frame_width];
        auto* pixels = reinterpret_cast<uint32_t*>(out);
        if (factor == 1) {
            for (int x = 0; x < frame_width; ++x) pixels[x] = table.pixels[src[x]];
        } else if (factor == 2) {
            // Two pixels in one 8-byte store.
            for (int x = 0; x < frame_width; ++x) {
                const uint64_t pixel = table.pixels[src[x]];
                const uint64_t pair = pixel | pixel << 32;
                std::memcpy(pixels + 2 * x, &pair, 8);
            }
        } else if (factor == 3) {
            // A known count, so that the compiler's code for it does not depend on its context.
            for (int x = 0; x < frame_width; ++x, pixels += 3) {
                const uint32_t pixel = table.pixels[src[x]];
                pixels[0] = pixel, pixels[1] = pixel, pixels[2] = pixel;
            }
        } else {
            for (int x = 0; x < frame_width; ++x) {
                const uint32_t pixel = table.pixels[src[x]];
                for (int k = 0; k < factor; ++k) *pixels++ = pixel;
            }
        }
        // The row's other copies: each source row is expanded once.
        for (int k = 1; k < factor; ++k) std::memcpy(out + k * pitch, out, row_bytes);
        out += factor * pitch;
    }
}

void enlarge_linear_row(const uint64_t* row, const ColourTable& table, const ScaleMaps& maps,
                        uint8_t* out, ptrdiff_t pitch) noexcept {
    const int factor = maps.factor_;
    // Each colour is already 12 bits a component: looked up as it is, no rounding.
    const Encoder encode(table);
    const auto pixel_of = [&encode](uint64_t c) {
        return encode.red[c & 0xfff] | encode.green[(c >> lane) & 0xfff] |
               encode.blue[c >> (2 * lane)] | encode.fixed;
    };
    auto* pixels = reinterpret_cast<uint32_t*>(out);
    if (factor == 2) {
        // Two pixels in one 8-byte store.
        for (int x = 0; x < frame_width; ++x) {
            const uint64_t pixel = pixel_of(row[x]);
            const uint64_t pair = pixel | pixel << 32;
            std::memcpy(pixels + 2 * x, &pair, 8);
        }
    } else {
        for (int x = 0; x < frame_width; ++x) {
            const uint32_t pixel = pixel_of(row[x]);
            for (int k = 0; k < factor; ++k) *pixels++ = pixel;
        }
    }
    const size_t row_bytes = static_cast<size_t>(frame_width * factor) * 4;
    for (int k = 1; k < factor; ++k) std::memcpy(out + k * pitch, out, row_bytes);
}

void enlarge_pixel_row(const uint32_t* row, const ScaleMaps& maps, uint8_t* out,
                       ptrdiff_t pitch) noexcept {
    const int factor = maps.factor_;
    auto* pixels = reinterpret_cast<uint32_t*>(out);
    if (factor == 2) {
        // Two pixels in one 8-byte store.
        for (int x = 0; x < frame_width; ++x) {
            const uint64_t pair = row[x] | uint64_t{row[x]} << 32;
            std::memcpy(pixels + 2 * x, &pair, 8);
        }
    } else {
        for (int x = 0; x < frame_width; ++x) {
            for (int k = 0; k < factor; ++k) *pixels++ = row[x];
        }
    }
    const size_t row_bytes = static_cast<size_t>(frame_width * factor) * 4;
    for (int k = 1; k < factor; ++k) std::memcpy(out + k * pitch, out, row_bytes);
}

void scale_linear_picture(const uint64_t* picture, const ColourTable& table, ScaleMaps& maps,
                          uint8_t* out, ptrdiff_t pitch) noexcept {
    const Encoder encode(table);
    if (maps.factor_ != 0) {
        for (int y = 0; y < frame_height; ++y) {
            enlarge_linear_row(picture + static_cast<size_t>(y) * frame_width, table, maps,
                               out + static_cast<ptrdiff_t>(y) * maps.factor_ * pitch, pitch);
        }
        return;
    }
    if (maps.wasm_kernel_ != nullptr && maps.copy_wasm(nullptr, picture, table, out, pitch)) return;
    if (VectorCopy::takes(table, maps)) {
        VectorCopy::copy(nullptr, picture, table, maps, out, pitch);
        return;
    }
    const ScaleMaps::Axis& columns = maps.columns_;
    const ScaleMaps::Axis& rows = maps.rows_;
    uint64_t* blended = maps.blended_row_.data();
    if (columns.taps == 2 && rows.taps == 2) {
        enlarge_linear(picture, encode, columns, rows, blended, out, pitch);
        return;
    }
    resample([picture](size_t i) { return picture[i]; }, encode, columns, rows, blended, out,
             pitch);
}

bool scales_blended(const ColourTable& table, const ScaleMaps& maps) noexcept {
    return maps.factor_ == 0 && maps.vector_.pairs && VectorCopy::takes(table, maps) &&
           rgb_vector::has_pair_kernels(maps.level_);
}

void scale_blended_picture(const rgb_vector::BlendSource& source, const ColourTable& table,
                           ScaleMaps& maps, uint8_t* out, ptrdiff_t pitch) noexcept {
    VectorCopy::copy(nullptr, nullptr, table, maps, out, pitch, source);
}

void convert_to_rgb(const Adapter& a, int scale, uint8_t* out) noexcept {
    // The RGB pixel in the first three bytes of each entry, the fourth zero.
    PixelFormat rgb = rgba_byte_order();
    rgb.fixed_bits = 0;
    Pixels table;
    dac_pixels(a, rgb, table);
    if (scale == 1 && std::endian::native == std::endian::little) {
        static_assert(frame_width * frame_height % 4 == 0);
        const uint8_t* src = a.frame.data();
        for (size_t i = 0; i < a.frame.size(); i += 4, out += 12)
            store_rgb_quad(table, src + i, out);
        return;
    }
    const size_t out_row = static_cast<size_t>(frame_width) * scale * 3;
    for (int y = 0; y < frame_height; ++y) {
        expand_rgb_row(&a.frame[static_cast<size_t>(y) * frame_width], table, scale, out);
        for (int k = 1; k < scale; ++k) std::memcpy(out + out_row * k, out, out_row);
        out += out_row * scale;
    }
}

void convert_linear_to_rgb(const uint64_t* picture, int scale, uint8_t* out) noexcept {
    const uint8_t* to_srgb = linear_tables().to_srgb.data();
    if (scale == 1) {
        for (size_t p = 0; p < size_t{frame_width} * frame_height; ++p, out += 3) {
            const uint64_t c = picture[p];
            out[0] = to_srgb[c & 0xfff];
            out[1] = to_srgb[(c >> lane) & 0xfff];
            out[2] = to_srgb[(c >> (2 * lane)) & 0xfff];
        }
        return;
    }
    const size_t out_row = static_cast<size_t>(frame_width) * scale * 3;
    for (int y = 0; y < frame_height; ++y, picture += frame_width) {
        uint8_t* at = out;
        for (int x = 0; x < frame_width; ++x) {
            const uint64_t c = picture[x];
            const uint8_t rgb[3] = {to_srgb[c & 0xfff], to_srgb[(c >> lane) & 0xfff],
                                    to_srgb[(c >> (2 * lane)) & 0xfff]};
            for (int k = 0; k < scale; ++k, at += 3) std::memcpy(at, rgb, 3);
        }
        for (int k = 1; k < scale; ++k) std::memcpy(out + out_row * k, out, out_row);
        out += out_row * scale;
    }
}

void convert_to_rgba(const Adapter& a, uint8_t* out, int pitch) noexcept {
    Pixels table;
    dac_pixels(a, rgba_byte_order(), table);
    for (int y = 0; y < frame_height; ++y) {
        const uint8_t* src = &a.frame[static_cast<size_t>(y) * frame_width];
        auto* row = reinterpret_cast<uint32_t*>(out + static_cast<ptrdiff_t>(y) * pitch);
        for (int x = 0; x < frame_width; ++x) row[x] = table[src[x]];
    }
}

}  // namespace octascope
