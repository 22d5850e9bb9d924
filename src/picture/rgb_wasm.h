// The web page's copy by area in WebAssembly SIMD: what the core hands the kernel, a small module
// of its own (rgb_wasm_kernel.cpp) that shares the core's memory and is loaded only where the
// browser runs SIMD; the plain copy serves elsewhere. Both modules see this same layout. The
// kernel keeps nothing of its own: every table and all its scratch are the core's, named here.
// A leaf of the picture's layer: it includes none of its other headers.
#pragma once

#include <cstdint>
#include <vector>

namespace octascope::rgb_wasm {

// The 16-bit components a plane of a source row holds: the row's 640 and zeros past its end, where
// the loads of the last columns reach (weighted 0 there).
inline constexpr int plane_stride = 656;
// Output columns of a group: they lie within 8 source columns of the group's first (an
// enlargement's always do), so that one load of 8 components and one of the next 8 hold both taps
// of each; or, wide, within 16 (a picture shrunk to no less than half), in two loads of 8 each.
inline constexpr int group_columns = 8;

// One copy of two taps a pixel on both axes, in 16-bit lanes: each source row converted once to
// three planes of plane_stride linear components (red, green, blue) in one of two slots of `rows`,
// kept while the next output row needs it; their blend down the columns into `vertical`; the
// blend along the row into three planes of `blended`; each 12-bit component to 8 bits through
// `to_srgb`, in the byte order of the page's pixels.
struct Job {
    const uint8_t* frame = nullptr;           // 640x480 palette indices, or null
    const uint64_t* linear_source = nullptr;  // or 640x480 colours packed as ColourTable::linear
    // The 256 colours' 12-bit components in 16-bit lanes: red, green, blue and zero.
    const uint64_t* colours = nullptr;
    const uint8_t* to_srgb = nullptr;  // 4096 values, the plain copy's encoding
    uint32_t fixed = 0;  // bits set in every pixel, whose red, green and blue are bytes 0, 1 and 2

    int32_t width = 0;
    int32_t height = 0;
    // Down the columns, as ScaleMaps' rows: each output row's first source row, the source row it
    // lies inside whole (else -1), and two weights in 512ths.
    const uint16_t* row_first = nullptr;
    const int16_t* row_single = nullptr;
    const uint16_t* row_weights = nullptr;
    // Along the row, in groups of group_columns output columns: group g loads from source column
    // base[g], takes each column's taps by the byte shuffle control[16 g ...] (of the loads from
    // base and from base + 1), and weights the second by weight[x] (in 32768ths, below one).
    bool wide = false;
    const int32_t* base = nullptr;
    const uint8_t* control = nullptr;
    const int16_t* weight = nullptr;

    // Scratch: two slots of three planes, the source row each holds (-1 for none), the vertical
    // blend's three planes, and the row's blend as three planes of blended_stride (the width
    // rounded up to a whole group).
    uint16_t* rows = nullptr;
    int32_t* tags = nullptr;
    uint16_t* vertical = nullptr;
    uint16_t* blended = nullptr;
    int32_t blended_stride = 0;

    uint8_t* out = nullptr;
    int32_t pitch = 0;  // bytes between rows of out
};

// The kernel's one export, as the core calls it through the module's function table.
using Kernel = void (*)(const Job*);

// A copy's layout for the kernel, made once for the output's size (ScaleMaps makes it), and the
// kernel's tables and scratch, which the job points into.
struct Plan {
    bool wide = false;
    int blended_stride = 0;
    std::vector<int32_t> base;
    std::vector<uint8_t> control;
    std::vector<int16_t> weight;
    std::vector<uint64_t> colours;
    std::vector<uint16_t> rows, vertical, blended;
    std::vector<int32_t> tags;
    std::vector<uint8_t> to_srgb;
};

}  // namespace octascope::rgb_wasm
