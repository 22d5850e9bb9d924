// The scaled copy by area on a processor's vector unit: what one copy hands the kernels of
// rgb_vector.cpp, and the kernels for each unit this build has, chosen at run time. A leaf of the
// picture's layer: it includes none of its other headers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace octascope {

// The units a copy by area can run on: the plain copy, every processor's (and the WebAssembly
// module's); the x86 vector units of 32 and 64 bytes, the last also with AVX-512's byte
// permutations and the rest of Ice Lake's set; another processor's own.
enum class SimdLevel { plain, avx2, avx512, avx512_vbmi, native };

const char* simd_level_name(SimdLevel level) noexcept;

// The units this build has and this processor runs, the plain copy first and the widest last.
std::span<const SimdLevel> simd_levels() noexcept;

// The environment variable that names the widest unit the copies may take.
inline constexpr const char* simd_variable = "OCTASCOPE_SIMD";

// The unit a name asks for (simd_level_name's, or nullptr for none) among the units `runs`
// (plain first, widest last): the widest of them no wider than the one named; for none, or a
// name it does not know (then `known` is false), the widest.
SimdLevel choose_simd_level(const char* name, std::span<const SimdLevel> runs,
                            bool& known) noexcept;

// The unit the copies take unless told otherwise: choose_simd_level over OCTASCOPE_SIMD and
// simd_levels(), read once; a name it does not know is told in one line on stderr.
SimdLevel simd_choice() noexcept;

}  // namespace octascope

namespace octascope::rgb_vector {

// A copy by area's layout for a unit's kernels, made once for the output's size (ScaleMaps
// makes it) along with the kernels' scratch; which parts are made depends on the unit.
struct Plan {
    int padded_width = 0;  // the output's columns, a whole number of the kernel's blocks

    // An enlargement (two taps a pixel on both axes) in 32-bit lanes. Columns come in blocks of
    // the unit's lanes: block b loads the vertical blend from source column block_base[b], and
    // tap t (0 or 1) of output column x takes lane column_index[t * padded_width + x] of that
    // load; the second tap's weight is column_weight[x]. Scratch: a slot of three planes of 640
    // linear components for each row tap, the source row each holds (source_tags, -1 for none),
    // the rows' vertical blend as three planes of 640, and the output row's blend as three planes
    // of padded_width.
    std::vector<int32_t> block_base, column_index, column_weight;
    std::vector<int32_t> source_rows, vertical, blended;
    std::vector<int> source_tags;

    // An enlargement in 16-bit lanes on AVX-512 (wide): in blocks of 32 output columns, each
    // loading 32 source columns from wide_base[b], the lanes of the two taps and the second's
    // weight in 32768ths (at most 511 / 512: a column of one source column takes it twice,
    // weight 0). The linear components as three tables of 256 (linear16, filled for each copy),
    // and scratch for the source rows and their blend (wide_rows, wide_vertical).
    bool wide = false;
    std::vector<int32_t> wide_base;
    std::vector<uint16_t> wide_first, wide_second, linear16, wide_rows, wide_vertical;
    std::vector<int16_t> wide_weight;

    // Any other copy in 16-bit lanes on AVX-512 (narrow): in blocks of 16 output columns, each
    // loading 64 source columns from narrow_base[b], tap t of column x is lane
    // narrow_index[t * padded_width + x] of that load, weighted narrow_weight[...]; the rows'
    // taps in slots of wide_rows (source_tags telling which row each holds).
    bool narrow = false;
    int column_taps = 0;
    std::vector<int32_t> narrow_base, narrow_weight;
    std::vector<uint16_t> narrow_index;

    // The AVX2 unit's copy in 16-bit lanes (pairs), in one of two forms. Either source rows and
    // their blend as three planes of plane_stride components (the columns past 640 zero) in
    // wide_rows and wide_vertical, and along the row in groups of 8 output columns, group g
    // loading 8 components from pair_base[g] and 8 from one further, both taken by the byte
    // shuffle pair_control[16 g ...] and blended by pair_weight (the second tap's, in 32768ths).
    // Or, where a group lies over more (pair_base empty), source rows and their blend as colours
    // of four lanes (colour_row_lanes a row), and output column x's taps, tap_pairs pairs, taken
    // four at a time from source column tap_index[x] on: load q's weights are the 8 lanes from
    // tap_weight[8 (x l + q)], l loads a column (tap_pairs + 1) / 2, taps 4 q and 4 q + 1 in lanes
    // 0 to 2 (red, green and blue; the first in the low 16 bits), lane 3 zero, the next two taps
    // likewise in lanes 4 to 7; the row's components, before they are encoded, as three planes of
    // padded_width in `blended`. The 256 colours in 16-bit lanes, red, green, blue and zero
    // (pair_colours, filled for each copy).
    bool pairs = false;
    int tap_pairs = 0;
    std::vector<int32_t> pair_base, tap_index, tap_weight;
    std::vector<uint8_t> pair_control;
    std::vector<int16_t> pair_weight;
    std::vector<uint64_t> pair_colours;
    // Whether each group's second taps lie in its first load too (the shuffle 2 bytes on): one
    // load a plane for both taps.
    bool pair_window = false;
    // The shuffles' row (or a row's straddles, below) blended, then encoded in place: three
    // planes of blended16_plane components, 64 bytes more than padded_width (a multiple of 16),
    // so that no two planes lie a multiple of 4 KB apart, where a load from one would wait on
    // the store to the other just before it.
    int blended16_plane = 0;
    std::vector<uint16_t> blended16;

    // A row of the indexed picture inside one source row when the shuffles enlarge (pure_rows):
    // only its columns over two source columns (straddles) are blended and encoded, in their
    // order, 16 at a time: the two halves of block b take their taps from the 16 components at
    // straddle_base[2 b] and [2 b + 1] by the byte shuffles straddle_control[128 b ...] (the
    // first tap from the first 8 and from the next 8, then the second tap likewise), weighted
    // straddle_weight (the second's, in 32768ths), into straddle_pixels. Then each 8 columns
    // from 8 of the source row's pixels (row_pixels) at merge_base[2 g] and 8 of the straddles'
    // at merge_base[2 g + 1]: column x takes lane merge_lane[x] & 7 of the first, or for a
    // straddle (the sign bit set) lane (merge_lane[x] >> 8) & 7 of the second.
    bool pure_rows = false;
    int straddles = 0;  // a whole number of blocks
    std::vector<int32_t> straddle_base, merge_base, merge_lane;
    std::vector<uint8_t> straddle_control;
    std::vector<int16_t> straddle_weight;
    std::vector<uint32_t> row_pixels, straddle_pixels;
};

// A cross-fade of two indexed 640x480 pictures in linear light: pixel i is
// (from_weighted[from[i]] + to_weighted[to[i]]) >> 9, its lanes as ColourTable::linear packs
// them (each table holds the colours times their weight in 512ths, the rounding's half in
// from_weighted).
struct BlendSource {
    const uint8_t* from = nullptr;
    const uint8_t* to = nullptr;
    const uint64_t* from_weighted = nullptr;
    const uint64_t* to_weighted = nullptr;
};

// One copy by area: the source, the output's format and tables, the maps' axes and the plan.
// The source is the adapter's indices (looked up in `linear`); or, when `linear_source` is set,
// 640x480 linear colours packed as ColourTable::linear packs them; or, on the AVX2 unit's copy in
// 16-bit lanes (Plan::pairs) only, when `blend.from` is set, a cross-fade blended a source row at
// a time as the copy takes it.
struct Job {
    const uint8_t* frame = nullptr;
    const uint64_t* linear_source = nullptr;
    BlendSource blend;
    const uint64_t* linear = nullptr;  // 256 linear colours
    const uint32_t* from_linear[3] = {};
    uint32_t fixed = 0;
    const uint32_t* pixels = nullptr;  // 256 pixels
    // Whether a format's three components are whole bytes; then the shift of each in a pixel
    // (byte order applied, else -1), the encoding to 8 bits as the steps of a binary search
    // (SrgbSteps) and as small tables (SrgbBytes), and the plan's tables of colours filled.
    bool bytes = false;
    int shifts[3] = {-1, -1, -1};
    const uint16_t* srgb_steps = nullptr;
    const uint8_t* srgb_bytes = nullptr;

    int height = 0;
    int row_taps = 2;  // slots of source rows kept
    const uint16_t* row_first = nullptr;
    const int16_t* row_single = nullptr;
    const uint16_t* row_weights = nullptr;

    int width = 0;
    const int16_t* column_single = nullptr;

    Plan* plan = nullptr;  // the kernels' scratch changes with each copy

    uint8_t* out = nullptr;
    ptrdiff_t pitch = 0;
};

// The components a plane of the AVX2 unit's 16-bit rows holds: a source row and room for the
// loads and gathers that reach past its end (they read zeros there, weighted 0).
inline constexpr int plane_stride = 656;

// The 16-bit lanes of a source row of the AVX2 unit's shrink, four a column (red, green, blue and
// zero) with four columns past 640 for the loads that reach past its end (zeros, weighted 0).
inline constexpr int colour_row_lanes = 4 * 644;

// Whether the level has the AVX2 unit's kernels in 16-bit lanes (Plan::pairs).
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

// Whether the level has AVX-512's kernels in 16-bit lanes (Plan::wide and narrow).
bool has_wide_enlarge(SimdLevel level) noexcept;

// What a processor offers of the instructions the kernels use (the operating system keeping
// the registers they need): SSSE3 with SSE4.1 and 4.2; AVX2 with BMI1, BMI2 and FMA; AVX-512
// F, VL, DQ and BW; and AVX-512 VBMI, its byte permutations.
struct CpuFeatures {
    bool sse4 = false;
    bool avx2 = false;
    bool avx512 = false;
    bool avx512_vbmi = false;
};

CpuFeatures cpu_features() noexcept;

// Whether a processor with those features runs the level's kernel: by the instructions the
// kernel is made of, not by every extension its compiler target names (the avx512-vbmi kernel
// has only AVX-512's and VBMI's, so processors without AVX-VNNI, VAES or the like run it too).
bool unit_runs(SimdLevel level, const CpuFeatures& cpu) noexcept;

// Whether this build has a kernel for the level and this processor runs it.
bool runs(SimdLevel level) noexcept;

// The copy on the level's kernel (one that runs here).
void scale(SimdLevel level, const Job& job) noexcept;

}  // namespace octascope::rgb_vector
