// The adapter's picture as a host shows it: each pixel's palette index looked up in the DAC, the
// 6-bit components widened to 8 bits. One table of 256 pixels is built from the DAC for the
// output's pixel format, then every picture is a copy through it: enlarged by a whole factor as
// blocks, or scaled by any other factor by area, through maps precomputed for the output's size.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "display/adapter.h"
#include "picture/linear.h"
#include "picture/rgb_vector.h"
#include "picture/rgb_wasm.h"

namespace octascope {

// A pixel of 32 bits: the bits each component takes, bits set in every pixel (an opaque alpha),
// and whether the output stores its pixels in the other byte order than this machine.
struct PixelFormat {
    uint32_t red_mask = 0;
    uint32_t green_mask = 0;
    uint32_t blue_mask = 0;
    uint32_t fixed_bits = 0;
    bool byte_swapped = false;

    bool operator==(const PixelFormat&) const = default;
};

// Red, green, blue and 255 as bytes in that order in memory.
PixelFormat rgba_byte_order() noexcept;

// The shift of a component whose mask is one whole byte, with the byte order applied; else -1.
constexpr int byte_shift(uint32_t mask, bool swapped) noexcept {
    for (int shift = 0; shift < 32; shift += 8) {
        if (mask == uint32_t{0xff} << shift) return swapped ? 24 - shift : shift;
    }
    return -1;
}

// How a linear component goes into a field of fewer than 8 bits. The nearest level, or, for the
// gentle presentation, red to the level at or below it and green and blue to the level at or above
// it, so that no colour's red share grows in the rounding: a colour outside the saturated-red cone
// stays outside it on any surface, however coarse its fields (fields of 8 bits or more always take
// the nearest, whose rounding is too fine to matter).
enum class FieldRounding { nearest, away_from_red };

// The 256 colours of the DAC as pixels of one format, with what a blend of them needs: each colour
// in linear light (12 bits a component, red, green and blue at bits 0, 21 and 42, so that a sum of
// weighted colours is one integer multiply-add a colour), and each 12-bit linear component as the
// nearest 8-bit value placed in the format (built when the format changes).
struct ColourTable {
    std::array<uint32_t, 256> pixels{};
    std::array<uint64_t, 256> linear{};
    std::array<std::array<uint32_t, 4096>, 3> from_linear{};  // red, green, blue
    uint32_t fixed = 0;  // the format's fixed bits, byte order applied
    PixelFormat format{};
    FieldRounding rounding = FieldRounding::nearest;
    bool has_format = false;

    static constexpr size_t size() noexcept { return 256; }
    uint32_t& operator[](size_t i) noexcept { return pixels[i]; }
    uint32_t operator[](size_t i) const noexcept { return pixels[i]; }
};

void build_colour_table(const Adapter& a, const PixelFormat& format, ColourTable& table,
                        FieldRounding rounding = FieldRounding::nearest) noexcept;

// An 8-bit sRGB component in linear light, 0 to 4095, and back, rounded to the nearest.
uint16_t srgb_to_linear(uint8_t v) noexcept;
uint8_t linear_to_srgb(uint16_t v) noexcept;

// How a w x h output shows the 640x480 picture. At a whole factor every source pixel is a block
// and the copy repeats pixels and rows. At any other size each output pixel is the average, in
// linear light, of the source pixels under its footprint weighted by how much of it each covers:
// per output column and row the first source pixel and the weights (in 512ths), built once for
// the size. Holds the row of scratch the copy uses, so one ScaleMaps serves one copy at a time.
class ScaleMaps {
  public:
    ScaleMaps() = default;
    // Copies by area run on the unit of simd_choice(), or on the one given (one of
    // simd_levels(): for tests and benchmarks); level() is the unit taken, the plain copy where the
    // unit has no kernel for the size or would be slower than it there.
    ScaleMaps(int w, int h);
    ScaleMaps(int w, int h, SimdLevel level);
    // Copies by area on the web page's SIMD kernel (rgb_wasm.h) where one is given and its plan
    // takes the size (two taps a pixel on both axes), into the page's RGBA pixels; else as
    // ScaleMaps(w, h).
    ScaleMaps(int w, int h, rgb_wasm::Kernel kernel);

    int width() const noexcept { return columns_.size; }
    int height() const noexcept { return rows_.size; }
    // The whole factor of the enlargement, or 0 when the picture is resampled by area.
    int factor() const noexcept { return factor_; }
    SimdLevel level() const noexcept { return level_; }
    // Whether copies by area take the web page's SIMD kernel.
    bool on_wasm_kernel() const noexcept { return wasm_kernel_ != nullptr; }

    // One axis: output pixel i takes `taps` source pixels from first[i], weighted by
    // weights[i * taps ...] (summing to 512), or, where one source pixel covers it whole, that
    // one alone: single[i], else -1.
    struct Axis {
        int size = 0;
        int taps = 0;
        std::vector<uint16_t> first;
        std::vector<int16_t> single;
        std::vector<uint16_t> weights;
    };

  private:
    friend struct VectorCopy;
    friend void scale_picture(const Adapter&, const ColourTable&, ScaleMaps&, uint8_t*,
                              ptrdiff_t) noexcept;
    friend void scale_linear_picture(const uint64_t*, const ColourTable&, ScaleMaps&, uint8_t*,
                                     ptrdiff_t) noexcept;
    friend bool scales_blended(const ColourTable&, const ScaleMaps&) noexcept;
    friend void scale_blended_picture(const rgb_vector::BlendSource&, const ColourTable&,
                                      ScaleMaps&, uint8_t*, ptrdiff_t) noexcept;
    friend void enlarge_linear_row(const uint64_t*, const ColourTable&, const ScaleMaps&, uint8_t*,
                                   ptrdiff_t) noexcept;
    friend void enlarge_pixel_row(const uint32_t*, const ScaleMaps&, uint8_t*, ptrdiff_t) noexcept;
    Axis columns_;
    Axis rows_;
    int factor_ = 0;
    SimdLevel level_ = SimdLevel::plain;
    std::vector<uint64_t> blended_row_;  // a source row's width of linear colours
    // The vector copy's layout and scratch for the unit taken.
    rgb_vector::Plan vector_;
    bool plan_enlargement(SimdLevel level);
    bool plan_narrow();
    bool plan_pairs();
    bool plan_pure_rows();
    // The web page's SIMD kernel and its plan (rgb_wasm.cpp); the copy on it, false where the
    // table's format is not one it writes.
    rgb_wasm::Kernel wasm_kernel_ = nullptr;
    rgb_wasm::Plan wasm_;
    bool plan_wasm();
    bool copy_wasm(const uint8_t* frame, const uint64_t* linear, const ColourTable& table,
                   uint8_t* out, ptrdiff_t pitch) noexcept;
};

// Writes maps.width() by maps.height() pixels of 4 bytes, rows `pitch` bytes apart.
void scale_picture(const Adapter& a, const ColourTable& table, ScaleMaps& maps, uint8_t* out,
                   ptrdiff_t pitch) noexcept;

// The same for a picture already in linear light: frame_width by frame_height colours in the
// format of ColourTable::linear, row by row (a picture that is no longer one of the DAC's 256
// colours a pixel, such as a blend of two moments of the show). The table gives the output's
// pixel format.
void scale_linear_picture(const uint64_t* picture, const ColourTable& table, ScaleMaps& maps,
                          uint8_t* out, ptrdiff_t pitch) noexcept;

// Whether scale_blended_picture copies with these maps into the table's format: on the AVX2
// unit's copy in 16-bit lanes, not at a whole factor. Elsewhere the caller blends the picture
// whole for scale_linear_picture.
bool scales_blended(const ColourTable& table, const ScaleMaps& maps) noexcept;

// What scale_linear_picture writes of the cross-fade `source`, each source row blended as the
// copy takes it, so that the picture is never held whole (where scales_blended says so).
void scale_blended_picture(const rgb_vector::BlendSource& source, const ColourTable& table,
                           ScaleMaps& maps, uint8_t* out, ptrdiff_t pitch) noexcept;

// One source row of such a picture at the maps' whole factor (factor() != 0): factor rows of
// frame_width * factor pixels from `out`, rows `pitch` bytes apart. A picture made a row at a time
// goes out so without being held whole.
void enlarge_linear_row(const uint64_t* row, const ColourTable& table, const ScaleMaps& maps,
                        uint8_t* out, ptrdiff_t pitch) noexcept;
// The same for a row of frame_width pixels already encoded for the surface.
void enlarge_pixel_row(const uint32_t* row, const ScaleMaps& maps, uint8_t* out,
                       ptrdiff_t pitch) noexcept;

// One colour in the format of ColourTable::linear (12 bits a component) as the surface's pixel.
inline uint32_t encode_linear(const ColourTable& t, uint64_t c) noexcept {
    return t.from_linear[0][c & 0xfff] | t.from_linear[1][(c >> linear::lane) & 0xfff] |
           t.from_linear[2][(c >> (2 * linear::lane)) & 0xfff] | t.fixed;
}

// Writes frame_width * scale by frame_height * scale RGB pixels, 3 bytes each, row by row,
// each pixel enlarged to a scale x scale block.
void convert_to_rgb(const Adapter& a, int scale, uint8_t* out) noexcept;

// The same from a picture in linear light (as scale_linear_picture takes it), each colour the
// nearest 8-bit sRGB.
void convert_linear_to_rgb(const uint64_t* picture, int scale, uint8_t* out) noexcept;

// Writes frame_width by frame_height pixels of 4 bytes, red, green, blue and 255, rows `pitch`
// bytes apart: the byte order that GL drivers take without converting.
void convert_to_rgba(const Adapter& a, uint8_t* out, int pitch) noexcept;

}  // namespace octascope
