// The adapter's picture through the DAC's colours into a host's pixel format, scaled.
#include "host/rgb.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "host/fit.h"

namespace octascope {

namespace {

using Pixels = std::array<uint32_t, 256>;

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

// Linear colours: three 12-bit components in lanes of 21 bits, wide enough for a sum of colours
// weighted in 512ths (4095 * 512 and the rounding's half stay below 2^21).
constexpr int lane = 21;
constexpr int weight_bits = 9;
constexpr int weight_one = 1 << weight_bits;
constexpr uint64_t lane_ones = 1 | uint64_t{1} << lane | uint64_t{1} << (2 * lane);
constexpr uint64_t lane_mask = 0xfff * lane_ones;
constexpr int linear_max = 4095;

// A sum of colours whose weights add up to weight_one, back to 12 bits a component, rounded.
uint64_t reduce(uint64_t sum) noexcept {
    return ((sum + weight_one / 2 * lane_ones) >> weight_bits) & lane_mask;
}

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

// The picture scaled by area, any number of taps on either axis (a picture shrunk).
void resample(const Adapter& a, const ColourTable& table, const ScaleMaps::Axis& columns,
              const ScaleMaps::Axis& rows, uint64_t* blended, uint8_t* out,
              ptrdiff_t pitch) noexcept {
    const Encoder encode(table);
    const uint64_t* linear = table.linear.data();
    const auto column_taps = static_cast<size_t>(columns.taps);
    const auto row_taps = static_cast<size_t>(rows.taps);
    for (int y = 0; y < rows.size; ++y, out += pitch) {
        auto* pixels = reinterpret_cast<uint32_t*>(out);
        const uint16_t* row_weights = &rows.weights[static_cast<size_t>(y) * row_taps];
        const uint8_t* src = &a.frame[size_t{rows.first[static_cast<size_t>(y)]} * frame_width];
        // Down the columns first, then along the row.
        for (int x = 0; x < frame_width; ++x) {
            uint64_t sum = 0;
            for (size_t t = 0; t < row_taps; ++t) {
                sum += linear[src[t * frame_width + static_cast<size_t>(x)]] * row_weights[t];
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

void build_colour_table(const Adapter& a, const PixelFormat& format, ColourTable& table) noexcept {
    if (!table.has_format || table.format != format) {
        const auto in_order = [&](uint32_t v) { return format.byte_swapped ? swap_bytes(v) : v; };
        const uint32_t masks[3] = {format.red_mask, format.green_mask, format.blue_mask};
        const uint8_t* to_srgb = linear_tables().to_srgb.data();
        for (size_t c = 0; c < 3; ++c) {
            for (size_t v = 0; v <= linear_max; ++v) {
                table.from_linear[c][v] = in_order(place_component(to_srgb[v], masks[c]));
            }
        }
        table.fixed = in_order(format.fixed_bits);
        table.format = format;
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
        table.linear[i] = r | uint64_t{g} << lane | uint64_t{b} << (2 * lane);
    }
}

uint16_t srgb_to_linear(uint8_t v) noexcept {
    return linear_tables().from_srgb[v];
}

uint8_t linear_to_srgb(uint16_t v) noexcept {
    return linear_tables().to_srgb[std::min<size_t>(v, linear_max)];
}

ScaleMaps::ScaleMaps(int w, int h) : factor_(whole_factor(w, h)) {
    if (factor_ != 0) {
        columns_.size = w;
        rows_.size = h;
        return;
    }
    columns_ = make_axis(w, frame_width);
    rows_ = make_axis(h, frame_height);
    blended_row_.resize(frame_width);
}

void scale_picture(const Adapter& a, const ColourTable& table, ScaleMaps& maps, uint8_t* out,
                   ptrdiff_t pitch) noexcept {
    if (maps.factor_ == 0) {
        const auto scale = maps.columns_.taps == 2 && maps.rows_.taps == 2 ? enlarge : resample;
        scale(a, table, maps.columns_, maps.rows_, maps.blended_row_.data(), out, pitch);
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

void scale_linear_picture(const uint64_t* picture, const ColourTable& table, ScaleMaps& maps,
                          uint8_t* out, ptrdiff_t pitch) noexcept {
    const Encoder encode(table);
    if (maps.factor_ != 0) {
        const int factor = maps.factor_;
        const size_t row_bytes = static_cast<size_t>(frame_width * factor) * 4;
        for (int y = 0; y < frame_height; ++y, picture += frame_width) {
            auto* pixels = reinterpret_cast<uint32_t*>(out);
            for (int x = 0; x < frame_width; ++x) {
                const uint32_t pixel = encode(picture[x] << weight_bits);
                for (int k = 0; k < factor; ++k) *pixels++ = pixel;
            }
            for (int k = 1; k < factor; ++k) std::memcpy(out + k * pitch, out, row_bytes);
            out += factor * pitch;
        }
        return;
    }
    const ScaleMaps::Axis& columns = maps.columns_;
    const ScaleMaps::Axis& rows = maps.rows_;
    uint64_t* blended = maps.blended_row_.data();
    if (columns.taps == 2 && rows.taps == 2) {
        enlarge_linear(picture, encode, columns, rows, blended, out, pitch);
        return;
    }
    const auto column_taps = static_cast<size_t>(columns.taps);
    const auto row_taps = static_cast<size_t>(rows.taps);
    for (int y = 0; y < rows.size; ++y, out += pitch) {
        auto* pixels = reinterpret_cast<uint32_t*>(out);
        const uint16_t* row_weights = &rows.weights[static_cast<size_t>(y) * row_taps];
        const uint64_t* src = picture + size_t{rows.first[static_cast<size_t>(y)]} * frame_width;
        for (int x = 0; x < frame_width; ++x) {
            uint64_t sum = 0;
            for (size_t t = 0; t < row_taps; ++t) {
                sum += src[t * frame_width + static_cast<size_t>(x)] * row_weights[t];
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
