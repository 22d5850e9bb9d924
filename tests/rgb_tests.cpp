// The colour conversion every host shares: the DAC's colours in any 32-bit pixel format, the RGB
// and RGBA copies byte for byte as a plain per-pixel lookup gives them, and the nearest-neighbour
// maps of an enlarged or shrunk picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "host/rgb.h"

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

TEST(ScaledPicture, EachOutputPixelShowsTheSourcePixelUnderItsCentre) {
    const auto a = busy_adapter();
    ColourTable table;
    for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint32_t>(i) * 0x01010101u;
    struct Case {
        int w, h;
    } const cases[] = {{640, 480}, {1280, 960}, {1920, 1440}, {200, 150}, {1000, 750}, {266, 200}};
    for (const Case& c : cases) {
        const ScaleMaps maps(c.w, c.h);
        ASSERT_EQ(maps.width(), c.w);
        ASSERT_EQ(maps.height(), c.h);
        const size_t pitch = c.w * 4u + 8;
        std::vector<uint8_t> out(pitch * c.h, 0xa5);
        scale_picture(*a, table, maps, out.data(), static_cast<ptrdiff_t>(pitch));
        size_t mismatches = 0, padding = 0;
        for (int y = 0; y < c.h; ++y) {
            // The source pixel whose area holds the centre of output pixel (x, y).
            const int sy = static_cast<int>((y + 0.5) * frame_height / c.h);
            for (int x = 0; x < c.w; ++x) {
                const int sx = static_cast<int>((x + 0.5) * frame_width / c.w);
                uint32_t got;
                std::memcpy(&got, &out[pitch * y + x * 4u], 4);
                mismatches += got != table[a->frame[size_t{frame_width} * sy + sx]];
            }
            padding += out[pitch * y + c.w * 4u] != 0xa5;
        }
        EXPECT_EQ(mismatches, 0u) << c.w << "x" << c.h;
        EXPECT_EQ(padding, 0u) << c.w << "x" << c.h;
    }
}

}  // namespace
}  // namespace octascope
