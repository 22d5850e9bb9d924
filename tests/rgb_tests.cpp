// The colour conversion every host shares: the DAC's colours in any 32-bit pixel format, the RGB
// and RGBA copies byte for byte as a plain per-pixel lookup gives them, and the scaled picture:
// blocks at whole factors, else area averages in linear light against a plain reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "picture/rgb.h"

namespace octascope {
namespace {

// Every index in the frame and a DAC with every 6-bit value in every component.
std::unique_ptr<Adapter> busy_adapter() {
    auto a = std::make_unique<Adapter>();
    uint32_t x = 12345;
    for (uint8_t& p : a->frame) {
        x = x * 1103515245u + 12345u;
        p = static_cast<uint8_t>(x >> 16);
    }
    for (int i = 0; i < dac_bytes; ++i) a->dac[static_cast<size_t>(i)] = (i * 29 + i / 3) & 63;
    return a;
}

const uint8_t* dac_entry(const Adapter& a, int x, int y) {
    return &a.dac[a.frame[static_cast<size_t>(y) * frame_width + x] * 3u];
}

TEST(ColourTable, PlacesEachComponentInItsMaskWithTheFixedBitsAndByteOrder) {
    auto a = std::make_unique<Adapter>();
    a->dac[3] = 63, a->dac[4] = 32, a->dac[5] = 1;  // entry 1: 255, 130, 4 in 8 bits
    struct Case {
        const char* name;
        PixelFormat format;
        uint32_t expected;
    } const cases[] = {
        {"x8r8g8b8", {0xff0000, 0xff00, 0xff, 0, false}, 0x00ff8204},
        {"x8b8g8r8", {0xff, 0xff00, 0xff0000, 0, false}, 0x000482ff},
        {"opaque alpha", {0xff0000, 0xff00, 0xff, 0xff000000, false}, 0xffff8204},
        {"other byte order", {0xff0000, 0xff00, 0xff, 0, true}, 0x0482ff00},
        // 130 of 255 in 6 bits is 32 (round(130 * 63 / 255)); 255 and 4 in 5 bits are 31 and 0.
        {"r5g6b5 in 32 bits", {0xf800, 0x07e0, 0x001f, 0, false}, (31u << 11) | (32u << 5) | 0},
        // 10 bits: 255 is 1023, 130 is 522, 4 is 16.
        {"x2r10g10b10", {0x3ff00000, 0xffc00, 0x3ff, 0, false}, (1023u << 20) | (522u << 10) | 16},
    };
    for (const Case& c : cases) {
        ColourTable table;
        build_colour_table(*a, c.format, table);
        EXPECT_EQ(table[1], c.expected) << c.name;
        EXPECT_EQ(table[0], c.format.byte_swapped ? 0u : c.format.fixed_bits) << c.name;
    }
}

TEST(RgbCopies, MatchAPlainLookupByteForByteAtEveryScaleAndWriteNothingPastTheEnd) {
    const auto a = busy_adapter();
    for (int scale : {1, 2, 3, 5}) {
        const size_t size = size_t{frame_width} * frame_height * 3 * scale * scale;
        std::vector<uint8_t> out(size + 16, 0xa5);
        convert_to_rgb(*a, scale, out.data());
        const size_t row = size_t{frame_width} * scale * 3;
        size_t mismatches = 0;
        for (int y = 0; y < frame_height * scale; ++y) {
            for (int x = 0; x < frame_width * scale; ++x) {
                const uint8_t* dac = dac_entry(*a, x / scale, y / scale);
                const uint8_t* got = &out[y * row + x * 3u];
                for (int k = 0; k < 3; ++k) mismatches += got[k] != dac_to_8bit(dac[k]);
            }
        }
        EXPECT_EQ(mismatches, 0u) << "scale " << scale;
        EXPECT_TRUE(std::all_of(out.begin() + static_cast<ptrdiff_t>(size), out.end(),
                                [](uint8_t b) { return b == 0xa5; }))
            << "scale " << scale;
    }

    // RGBA rows with padding between them: the padding is left alone.
    const int pitch = frame_width * 4 + 12;
    std::vector<uint8_t> rgba(size_t{pitch} * frame_height, 0xa5);
    convert_to_rgba(*a, rgba.data(), pitch);
    size_t mismatches = 0, padding = 0;
    for (int y = 0; y < frame_height; ++y) {
        for (int x = 0; x < frame_width; ++x) {
            const uint8_t* dac = dac_entry(*a, x, y);
            const uint8_t expected[4] = {dac_to_8bit(dac[0]), dac_to_8bit(dac[1]),
                                         dac_to_8bit(dac[2]), 255};
            mismatches += std::memcmp(&rgba[size_t{pitch} * y + x * 4u], expected, 4) != 0;
        }
        for (int k = frame_width * 4; k < pitch; ++k)
            padding += rgba[size_t{pitch} * y + k] != 0xa5;
    }
    EXPECT_EQ(mismatches, 0u);
    EXPECT_EQ(padding, 0u);
}

// The table a picture is checked through: x8r8g8b8, as most X servers take it.
ColourTable xrgb_table(const Adapter& a) {
    ColourTable table;
    build_colour_table(a, {0xff0000, 0xff00, 0xff, 0, false}, table);
    return table;
}

struct Scaled {
    std::vector<uint8_t> bytes;
    size_t pitch;
    uint32_t at(int x, int y) const {
        uint32_t pixel;
        std::memcpy(&pixel, &bytes[pitch * y + x * 4u], 4);
        return pixel;
    }
    // Whether the bytes between the rows and after the last are as they were.
    bool padding_untouched(int w, int h) const {
        for (int y = 0; y < h; ++y) {
            for (size_t k = w * 4u; k < pitch; ++k) {
                if (bytes[pitch * y + k] != 0xa5) return false;
            }
        }
        return true;
    }
};

Scaled scale(const Adapter& a, const ColourTable& table, int w, int h,
             SimdLevel level = simd_levels().back()) {
    ScaleMaps maps(w, h, level);
    EXPECT_EQ(maps.width(), w);
    EXPECT_EQ(maps.height(), h);
    Scaled s{std::vector<uint8_t>((w * 4u + 12) * h, 0xa5), w * 4u + 12};
    scale_picture(a, table, maps, s.bytes.data(), static_cast<ptrdiff_t>(s.pitch));
    return s;
}

TEST(ScaledPicture, AtAWholeFactorEverySourcePixelIsABlockOfItsOwnEntry) {
    const auto a = busy_adapter();
    const ColourTable table = xrgb_table(*a);
    for (int k : {1, 2, 3, 4}) {
        const int w = frame_width * k, h = frame_height * k;
        EXPECT_EQ(ScaleMaps(w, h).factor(), k);
        const Scaled s = scale(*a, table, w, h, SimdLevel::plain);
        size_t mismatches = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                mismatches += s.at(x, y) != table[a->frame[size_t{frame_width} * (y / k) + x / k]];
            }
        }
        EXPECT_EQ(mismatches, 0u) << "factor " << k;
        EXPECT_TRUE(s.padding_untouched(w, h)) << "factor " << k;
    }
    // The same colours as a picture in linear light come out as the same blocks, in formats whose
    // components are whole bytes (placed from one table) and others (through the table's own).
    for (const PixelFormat format :
         {PixelFormat{0xff0000, 0xff00, 0xff, 0xff000000, true}, rgba_byte_order(),
          PixelFormat{0xf800, 0x07e0, 0x001f, 0, false}}) {
        ColourTable other;
        build_colour_table(*a, format, other);
        std::vector<uint64_t> linear(a->frame.size());
        for (size_t i = 0; i < linear.size(); ++i) linear[i] = other.linear[a->frame[i]];
        for (int k : {1, 2, 3}) {
            const Scaled indexed = scale(*a, other, frame_width * k, frame_height * k);
            ScaleMaps maps(frame_width * k, frame_height * k);
            Scaled lit{std::vector<uint8_t>(indexed.bytes.size(), 0xa5), indexed.pitch};
            scale_linear_picture(linear.data(), other, maps, lit.bytes.data(),
                                 static_cast<ptrdiff_t>(lit.pitch));
            EXPECT_TRUE(lit.bytes == indexed.bytes)
                << "factor " << k << " red mask " << std::hex << format.red_mask;
        }
    }
}

// The plain reference: output pixel (x, y) covers [x, x + 1) * 640 / w by [y, y + 1) * 480 / h of
// the picture; each source pixel under it counts by the area it covers, its colour in linear light
// by the sRGB formula.
double decode(double v) {
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
double encode(double v) {
    return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

struct Reference {
    std::array<double, 3> light;  // linear, 0 to 1
    bool one_source;              // the footprint lies within one source pixel
};

Reference reference_pixel(const Adapter& a, int w, int h, int x, int y) {
    const double x0 = x * double{frame_width} / w, x1 = (x + 1) * double{frame_width} / w;
    const double y0 = y * double{frame_height} / h, y1 = (y + 1) * double{frame_height} / h;
    std::array<double, 3> sum{};
    for (int sy = static_cast<int>(y0); sy < y1 && sy < frame_height; ++sy) {
        const double cover_y = std::min(y1, sy + 1.0) - std::max(y0, static_cast<double>(sy));
        for (int sx = static_cast<int>(x0); sx < x1 && sx < frame_width; ++sx) {
            const double cover =
                cover_y * (std::min(x1, sx + 1.0) - std::max(x0, static_cast<double>(sx)));
            const uint8_t* dac = dac_entry(a, sx, sy);
            for (int c = 0; c < 3; ++c) sum[c] += cover * decode(dac_to_8bit(dac[c]) / 255.0);
        }
    }
    const double area = (x1 - x0) * (y1 - y0);
    Reference r{};
    for (int c = 0; c < 3; ++c) r.light[c] = sum[c] / area;
    r.one_source = std::floor(x0) == std::ceil(x1) - 1 && std::floor(y0) == std::ceil(y1) - 1;
    return r;
}

// Every test of a copy by area runs on each unit this processor has, the plain copy first.
#define FOR_EACH_SIMD_LEVEL(level)              \
    for (const SimdLevel level : simd_levels()) \
        if (SCOPED_TRACE(simd_level_name(level)); true)

TEST(ScaledPicture, AtOtherSizesEachPixelIsTheAreaAverageInLinearLightOfWhatItCovers) {
    const auto a = busy_adapter();
    const ColourTable table = xrgb_table(*a);
    struct Case {
        int w, h;
    } const cases[] = {
        {1024, 768}, {1067, 800}, {1170, 878}, {753, 565},   // enlarged: 1.6, 1.67, 1.83, 1.18
        {200, 150},  {639, 479},  {100, 75},   {1000, 200},  // shrunk, and each axis its own way
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScaleMaps(c.w, c.h).factor(), 0);
        // The reference once, each unit's copy against it: each component's bounds, within 1 of
        // the reference once its light is allowed to differ by the weights' step, a 512th of full
        // light, and its value.
        struct Bounds {
            Reference r;
            std::array<double, 3> lo, hi, value;
        };
        std::vector<Bounds> reference;
        reference.reserve(static_cast<size_t>(c.w) * c.h);
        for (int y = 0; y < c.h; ++y) {
            for (int x = 0; x < c.w; ++x) {
                Bounds b{reference_pixel(*a, c.w, c.h, x, y), {}, {}, {}};
                for (int k = 0; k < 3; ++k) {
                    b.lo[k] = 255 * encode(std::max(0.0, b.r.light[k] - 1 / 512.0)) - 1;
                    b.hi[k] = 255 * encode(std::min(1.0, b.r.light[k] + 1 / 512.0)) + 1;
                    b.value[k] = 255 * encode(b.r.light[k]);
                }
                reference.push_back(b);
            }
        }
        FOR_EACH_SIMD_LEVEL(level) {
            const Scaled s = scale(*a, table, c.w, c.h, level);
            size_t wrong = 0;
            double total = 0;
            size_t whole_pixels = 0, whole_mismatches = 0;
            for (int y = 0; y < c.h; ++y) {
                for (int x = 0; x < c.w; ++x) {
                    const Bounds& b = reference[static_cast<size_t>(y) * c.w + x];
                    const uint32_t got = s.at(x, y);
                    for (int k = 0; k < 3; ++k) {
                        const int value = (got >> (16 - 8 * k)) & 0xff;
                        wrong += value < b.lo[k] || value > b.hi[k];
                        total += std::abs(value - b.value[k]);
                    }
                    // A pixel inside one source pixel is that pixel's entry, exactly.
                    if (b.r.one_source) {
                        ++whole_pixels;
                        const int sx = x * frame_width / c.w, sy = y * frame_height / c.h;
                        whole_mismatches += got != table[a->frame[size_t{frame_width} * sy + sx]];
                    }
                }
            }
            EXPECT_EQ(wrong, 0u) << c.w << "x" << c.h;
            EXPECT_LE(total / (3.0 * c.w * c.h), 0.3) << c.w << "x" << c.h;
            EXPECT_EQ(whole_mismatches, 0u) << c.w << "x" << c.h;
            if (c.w > frame_width && c.h > frame_height) {
                EXPECT_GT(whole_pixels, 0u) << c.w << "x" << c.h;
            }
            EXPECT_TRUE(s.padding_untouched(c.w, c.h)) << c.w << "x" << c.h;
        }
    }
}

TEST(ScaledPicture, AFlatPictureStaysExactlyItsColourAndHalfWhiteIsHalfTheLight) {
    auto a = std::make_unique<Adapter>();
    a->dac[3] = a->dac[4] = a->dac[5] = 63;  // 1: white
    a->dac[6] = 40, a->dac[7] = 21, a->dac[8] = 5;
    for (uint8_t& p : a->frame) p = 2;
    ColourTable table = xrgb_table(*a);
    FOR_EACH_SIMD_LEVEL(level) {
        for (auto [w, h] : {std::pair{1024, 768}, std::pair{200, 150}, std::pair{97, 1000},
                            std::pair{1, 1}, std::pair{7, 5}}) {
            const Scaled s = scale(*a, table, w, h, level);
            size_t off = 0;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) off += s.at(x, y) != table[2];
            }
            EXPECT_EQ(off, 0u) << w << "x" << h;
        }
    }
    // Black and white columns, halved: each pixel half white by area, the light of 50 % white,
    // not the 128 of a mean of the sRGB values.
    for (size_t i = 0; i < a->frame.size(); ++i) a->frame[i] = i % 2;
    table = xrgb_table(*a);
    FOR_EACH_SIMD_LEVEL(level) {
        const Scaled s = scale(*a, table, 320, 240, level);
        EXPECT_EQ(s.at(0, 0), 0xbcbcbcu);
        EXPECT_EQ(s.at(319, 239), 0xbcbcbcu);
    }
}

// The vector units write the plain copy's pixels, byte for byte, in any format: those whose
// components are whole bytes (encoded in vectors) and others (through the tables), enlarged and
// shrunk, at sizes whose rows end inside a vector; from the indexed picture and from the same
// colours in linear light. Rows inside one source row take their own layout where few columns
// lie over two source columns (1600 wide: every other source edge inside a column; 2887: rows
// that end inside a vector).
TEST(ScaledPicture, EveryVectorUnitWritesThePlainCopysPixels) {
    auto a = busy_adapter();
    // No two entries of the DAC alike by a pattern (busy_adapter's repeats every 32 entries).
    uint32_t x = 99;
    for (uint8_t& c : a->dac) {
        x = x * 1103515245u + 12345u;
        c = static_cast<uint8_t>((x >> 16) & 63);
    }
    const PixelFormat formats[] = {
        {0xff0000, 0xff00, 0xff, 0, false},          // x8r8g8b8
        rgba_byte_order(),                           // the web page's
        {0xff0000, 0xff00, 0xff, 0xff000000, true},  // another byte order, an opaque alpha
        {0x3ff00000, 0xffc00, 0x3ff, 0, false},      // x2r10g10b10
        {0xf800, 0x07e0, 0x001f, 0, false},          // r5g6b5 in 32 bits
    };
    // Shrunk among them: rows ending 7, 3 and 1 columns into a vector's 8, the most taps the
    // vector units take, one tap a column, exactly half, and rows enlarged under shrunk columns.
    struct Size {
        int w, h;
    } const sizes[] = {{1024, 768}, {1067, 800}, {1170, 878}, {753, 565}, {1001, 1999}, {1600, 600},
                       {2887, 481}, {200, 150},  {639, 479},  {33, 17},   {1, 1},       {199, 149},
                       {43, 33},    {321, 241},  {100, 75},   {640, 300}, {320, 240},   {300, 900}};
    for (const PixelFormat& format : formats) {
        ColourTable table;
        build_colour_table(*a, format, table);
        for (const Size& z : sizes) {
            const Scaled plain = scale(*a, table, z.w, z.h, SimdLevel::plain);
            // The same colours as a picture in linear light.
            std::vector<uint64_t> linear(a->frame.size());
            for (size_t i = 0; i < linear.size(); ++i) linear[i] = table.linear[a->frame[i]];
            FOR_EACH_SIMD_LEVEL(level) {
                const Scaled s = scale(*a, table, z.w, z.h, level);
                EXPECT_TRUE(s.bytes == plain.bytes)
                    << z.w << "x" << z.h << " red mask " << std::hex << format.red_mask;
                ScaleMaps maps(z.w, z.h, level);
                Scaled lit{std::vector<uint8_t>(plain.bytes.size(), 0xa5), plain.pitch};
                scale_linear_picture(linear.data(), table, maps, lit.bytes.data(),
                                     static_cast<ptrdiff_t>(lit.pitch));
                EXPECT_TRUE(lit.bytes == plain.bytes)
                    << "linear " << z.w << "x" << z.h << " red mask " << std::hex
                    << format.red_mask;
            }
        }
    }
}

// Each weight is the footprint's share rounded to the nearest 512th. At 641 columns over 640,
// output column k + 1 lies over source columns k and k + 1, the first covering 0.8 (k + 1) 512ths
// of it; with only column k white, that share of white's light (4095 linear) is all the pixel
// has: rounded, 1, 2, 5 and 6 512ths (of 0.8, 2.4, 4.8, 6.4) are 8, 16, 40 and 48 linear.
TEST(ScaledPicture, EachWeightIsTheFootprintsShareRoundedToTheNearest512th) {
    auto a = std::make_unique<Adapter>();
    a->dac[3] = a->dac[4] = a->dac[5] = 63;  // 1: white
    struct Case {
        int white_column;
        uint32_t next;  // the pixel of output column white_column + 1
    } const cases[] = {{0, 0x060606}, {2, 0x0d0d0d}, {5, 0x191919}, {7, 0x1c1c1c}};
    for (const Case& c : cases) {
        for (size_t i = 0; i < a->frame.size(); ++i)
            a->frame[i] = i % frame_width == size_t(c.white_column);
        const ColourTable table = xrgb_table(*a);
        const Scaled s = scale(*a, table, 641, 480);
        EXPECT_EQ(s.at(c.white_column + 1, 0), c.next) << c.white_column;
        EXPECT_EQ(s.at(c.white_column + 1, 479), c.next) << c.white_column;
        EXPECT_EQ(s.at(c.white_column + 2, 0), 0u) << c.white_column;
    }
}

TEST(LinearLight, EveryEightBitValueComesBackFromItsLinearValue) {
    for (int v = 0; v < 256; ++v) {
        EXPECT_EQ(linear_to_srgb(srgb_to_linear(static_cast<uint8_t>(v))), v) << v;
    }
    EXPECT_EQ(srgb_to_linear(0), 0);
    EXPECT_EQ(srgb_to_linear(255), 4095);
}

// OCTASCOPE_SIMD names the widest unit to take: the widest the processor runs at most, and the
// widest for no name or one not known.
TEST(SimdChoice, TakesTheWidestUnitThatRunsUpToTheOneNamed) {
    using L = SimdLevel;
    const std::vector<L> avx2 = {L::plain, L::avx2};
    const std::vector<L> all = {L::plain, L::avx2, L::avx512, L::avx512_vbmi};
    const std::vector<L> other = {L::plain, L::native};
    struct Case {
        const char* name;
        const std::vector<L>& runs;
        L expected;
        bool known;
    } const cases[] = {
        {nullptr, avx2, L::avx2, true},
        {"plain", all, L::plain, true},
        {"avx2", all, L::avx2, true},
        {"avx512", all, L::avx512, true},
        {"avx512-vbmi", all, L::avx512_vbmi, true},
        {"avx512-vbmi", avx2, L::avx2, true},
        {"avx512", avx2, L::avx2, true},
        {"avx2", other, L::plain, true},
        {"native", other, L::native, true},
        {"AVX2", avx2, L::avx2, false},
        {"avx512_vbmi", all, L::avx512_vbmi, false},
        {"", all, L::avx512_vbmi, false},
    };
    for (const Case& c : cases) {
        bool known = !c.known;
        EXPECT_EQ(choose_simd_level(c.name, c.runs, known), c.expected)
            << (c.name ? c.name : "(none)");
        EXPECT_EQ(known, c.known) << (c.name ? c.name : "(none)");
    }
}

// A processor runs the widest unit whose kernel's instructions it has, whatever else its
// compiler target names: Ice Lake and Tiger Lake, without AVX-VNNI, take avx512-vbmi.
TEST(SimdChoice, AProcessorRunsEachUnitWhoseInstructionsItHas) {
    using L = SimdLevel;
    struct Case {
        const char* processor;
        rgb_vector::CpuFeatures cpu;
        L widest;
    } const cases[] = {
        {"SSE2 only", {false, false, false, false}, L::plain},
        {"Sandy Bridge (AVX, no AVX2)", {true, false, false, false}, L::plain},
        {"Haswell, Zen 3", {true, true, false, false}, L::avx2},
        {"Skylake-SP", {true, true, true, false}, L::avx512},
        {"Ice Lake, Tiger Lake, Zen 4", {true, true, true, true}, L::avx512_vbmi},
        {"VBMI without AVX-512's base", {true, true, false, true}, L::avx2},
        {"AVX2 without SSE4", {false, true, true, true}, L::plain},
    };
    for (const Case& c : cases) {
        L widest = L::plain;
        for (L level : {L::avx2, L::avx512, L::avx512_vbmi}) {
            if (rgb_vector::unit_runs(level, c.cpu)) widest = level;
        }
        EXPECT_EQ(widest, c.widest) << c.processor;
        EXPECT_TRUE(rgb_vector::unit_runs(L::plain, c.cpu)) << c.processor;
    }
}

// A unit that encodes in arithmetic gives every one of the 4096 linear components the table's
// 8-bit value: the approximation is exact only because no input lies near a rounding boundary.
TEST(LinearLight, EveryVectorEncodingGivesTheTablesValueForEveryComponent) {
    std::vector<uint16_t> in(4096);
    for (size_t c = 0; c < in.size(); ++c) in[c] = static_cast<uint16_t>(c);
    for (const SimdLevel level : simd_levels()) {
        if (!rgb_vector::has_pair_kernels(level)) continue;
        std::vector<uint8_t> out(in.size());
        rgb_vector::encode_srgb(level, in.data(), out.data(), static_cast<int>(in.size()));
        size_t wrong = 0;
        for (size_t c = 0; c < in.size(); ++c) wrong += out[c] != linear_to_srgb(in[c]);
        EXPECT_EQ(wrong, 0u) << simd_level_name(level);
    }
}

}  // namespace
}  // namespace octascope
