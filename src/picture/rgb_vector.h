// The scaled copy by area on a processor's vector unit: what one copy hands the kernels of
// rgb_vector.cpp, and the kernels for each unit this build has, chosen at run time. A leaf of the
// picture's layer: it includes none of its other headers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace octascope {

// The units a copy by area can run on: the plain copy, every processor's (and the WebAssembly
// module's); the x86 vector units of 32 and 64 bytes, the last also with AVX-512's byte
// permutations and the rest of Ice Lake's set; another processor's own.
enum class SimdLevel { plain, avx2, avx512, avx512_vbmi, native };

const char* simd_level_name(SimdLevel level) noexcept;

// The units this build has and this processor runs, the plain copy first and the widest last.
std::span<const SimdLevel> simd_levels() noexcept;

}  // namespace octascope

namespace octascope::rgb_vector {

// One enlargement by area (two taps a pixel on both axes), in the layout the kernels take. The
// source is the adapter's indices (looked up in `linear`) or, when `linear_source` is set,
// 640x480 linear colours packed as ColourTable::linear packs them. Columns come in blocks of
// `lanes`: block b loads the vertical blend from source column block_base[b], and tap t (0 or 1)
// of output column x takes lane column_index[t * padded_width + x] of that load; the second
// tap's weight is column_weight[x].
struct Job {
    const uint8_t* frame = nullptr;
    const uint64_t* linear_source = nullptr;
    const uint64_t* linear = nullptr;  // 256 linear colours
    const uint32_t* from_linear[3] = {};
    uint32_t fixed = 0;
    const uint32_t* pixels = nullptr;  // 256 pixels
    // Where a format's three components are whole bytes: the shift of each in a pixel (byte order
    // applied), else -1; and the encoding to 8 bits as the steps of a binary search, srgb_steps
    // (see srgb_search_steps).
    int shifts[3] = {-1, -1, -1};
    const uint16_t* srgb_steps = nullptr;
    const uint8_t* srgb_bytes = nullptr;  // see SrgbBytes

    int height = 0;
    int row_taps = 2;  // slots of source rows kept
    const uint16_t* row_first = nullptr;
    const int16_t* row_single = nullptr;
    const uint16_t* row_weights = nullptr;

    int width = 0;
    int padded_width = 0;  // a whole number of blocks
    const int16_t* column_single = nullptr;
    const int32_t* block_base = nullptr;
    const int32_t* column_index = nullptr;
    const int32_t* column_weight = nullptr;

    // Scratch: row_taps source rows as three planes of 640 linear components, the source row
    // each holds (-1 for none), the rows' vertical blend as three planes of 640, and the output
    // row's blend as three planes of padded_width.
    int32_t* source_rows = nullptr;
    int* source_tags = nullptr;
    int32_t* vertical = nullptr;
    int32_t* blended = nullptr;

    // An enlargement (two taps on both axes) in 16-bit lanes, where the unit has a kernel for it:
    // the linear components as three tables of 256; in blocks of 32 output columns, each loading
    // 32 source columns from wide_base[b], the lanes of the two taps and the second's weight in
    // 32768ths (at most 511 / 512: a column of one source column takes it twice, weight 0); and
    // scratch for two source rows and their blend, three planes of 640 each.
    const uint16_t* linear16 = nullptr;
    const int32_t* wide_base = nullptr;
    const uint16_t* wide_first = nullptr;
    const uint16_t* wide_second = nullptr;
    const int16_t* wide_weight = nullptr;
    uint16_t* wide_rows = nullptr;
    uint16_t* wide_vertical = nullptr;
    // Any other copy by area in 16-bit lanes, where the unit has it (has_wide_enlarge): in blocks
    // of 16 output columns, each loading 64 source columns from narrow_base[b], tap t of column x
    // is lane narrow_index[t * padded_width + x] of that load, weighted narrow_weight[...]; the
    // rows' taps in row_taps slots of wide_rows (source_tags telling which row each holds).
    int column_taps = 0;
    const int32_t* narrow_base = nullptr;
    const uint16_t* narrow_index = nullptr;
    const int32_t* narrow_weight = nullptr;

    // The AVX2 unit's copy in 16-bit lanes (has_pair_kernels): source rows and their blend as
    // three planes of plane_stride components (the columns past 640 zero). Along the row either
    // in groups of 8 output columns, group g loading 8 components from pair_base[g] and 8 from
    // one further, both taken by the byte shuffle pair_control[16 g ...] and blended by
    // pair_weight (the second tap's, in 32768ths); or, where a group lies over more, by
    // gathering each column's taps two at a time: from tap_index[p * padded_width + x], weights
    // tap_weight[...] (the first in the low 16 bits), for tap_pairs pairs.
    // The 256 colours in 16-bit lanes, red, green, blue and zero, and a source row's width of
    // them as scratch.
    const uint64_t* pair_colours = nullptr;
    uint64_t* pair_row = nullptr;
    const int32_t* pair_base = nullptr;
    const uint8_t* pair_control = nullptr;
    const int16_t* pair_weight = nullptr;
    int tap_pairs = 0;
    const int32_t* tap_index = nullptr;
    const int32_t* tap_weight = nullptr;

    uint8_t* out = nullptr;
    ptrdiff_t pitch = 0;
};

// The components a plane of the AVX2 unit's 16-bit rows holds: a source row and room for the
// loads and gathers that reach past its end (they read zeros there, weighted 0).
inline constexpr int plane_stride = 656;

// Whether the level has the AVX2 unit's kernels in 16-bit lanes (Job::pair_base and after).
bool has_pair_kernels(SimdLevel level) noexcept;

// The unit's encoding of 12-bit linear components to 8-bit sRGB values, as its kernels do it:
// `count` components from `in` to `out` (for tests, over all 4096 inputs).
void encode_srgb(SimdLevel level, const uint16_t* in, uint8_t* out, int count) noexcept;

// The 12-bit linear components at which each 8-bit sRGB value begins, as a binary search takes
// them: for the step of bit b (7 down to 0), at (1 << (7 - b)) - 1 + p, that of the value with
// the bits above b those of p and bit b set. Padded with 32 more for whole-vector loads.
using SrgbSteps = std::array<uint16_t, 255 + 32>;

// The encoding to 8 bits in four tables of 256: the values of components 0 to 255; the value at
// component 16 r (r from 16 up, below that unused); the first and the second place in 16 r to
// 16 r + 15 where the value steps up by one (16 for none; above 255 there are at most two).
using SrgbBytes = std::array<uint8_t, 4 * 256>;

// The 32-bit lanes of a vector of the level, 1 for the plain copy.
int lanes(SimdLevel level) noexcept;

// The most taps a copy in 16-bit lanes other than an enlargement takes on either axis.
inline constexpr int max_narrow_taps = 16;

// Whether the level has kernels in 16-bit lanes (Job::linear16 and after).
bool has_wide_enlarge(SimdLevel level) noexcept;

// Whether this build has a kernel for the level and this processor runs it.
bool runs(SimdLevel level) noexcept;

// The copy on the level's kernel (one that runs here).
void scale(SimdLevel level, const Job& job) noexcept;

}  // namespace octascope::rgb_vector
