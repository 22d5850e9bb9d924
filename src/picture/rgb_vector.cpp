// The scaled copy by area on the processor's vector units, through Highway: the file is compiled
// once for each unit (hwy/foreach_target.h includes it again for each), and the copy takes the
// widest this processor runs, or the one a caller names. On x86 that is AVX2, AVX-512 and
// AVX-512 with Ice Lake's additions (its byte permutations); below AVX2 the plain copy of rgb.cpp
// serves, as Highway 1.0 has no SSE2 unit and its SSSE3 and SSE4 ones ran no faster than the
// plain copy (SSSE3 has no 32-bit multiply). Elsewhere it is the unit the build targets. The
// arithmetic is the plain copy's, lane for lane, so every unit writes the same pixels as it.
//
// A row of the output: the source rows under it, each converted once to three planes of linear
// components and kept while later rows need it; their blend down the columns (vectors along
// the row); the blend along the row, each block of output columns taking its taps from one load
// of the vertical blend by lane permutations; and the 12-bit components to 8 bits. For a format
// whose components are whole bytes every unit does it all in 16-bit lanes, enlarged or shrunk
// (up to 16 taps an axis), with the encoding exact in registers: on AVX2 in float arithmetic
// (scale_pairs, whose rows inside one source row encode only their columns over two source
// columns and take the others' pixels from the colour table's entries; shrink_pairs, whose
// source rows are colours of four lanes rather than planes), on AVX-512 by a binary search or,
// with the byte permutations, two small tables.
// For other formats AVX-512 enlarges (two taps a pixel on both axes) in 32-bit lanes, encoded
// through the colour table's tables, a pixel inside one source pixel on both axes copied from
// its entry; the rest is the plain copy's.
#if !defined(OCTASCOPE_RGB_VECTOR_ONCE)
#define OCTASCOPE_RGB_VECTOR_ONCE
#include "picture/rgb_vector.h"

#include "display/adapter.h"
#include "picture/linear.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#endif

// Not in the WebAssembly module: there the kernel (Highway's WASM unit, with the engine's byte
// shuffle in place of Highway's, which goes through memory a byte at a time) wrote the same
// pixels but ran about a fifth slower than the plain copy under V8, whose 64-bit sums serve it
// well; the exact encoding through the colour tables, scalar there, is most of the copy.
#if __has_include(<hwy/highway.h>) && !defined(__wasm__)
#define OCTASCOPE_HAS_HIGHWAY 1
// The kernels need nothing of AES, carry-less multiplication or half floats, so a unit is taken
// wherever its own instructions are.
#define HWY_DISABLE_PCLMUL_AES
#define HWY_DISABLE_F16C
#define HWY_DISABLED_TARGETS (HWY_SSSE3 | HWY_SSE4)
#define HWY_WANT_AVX3_DL
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "picture/rgb_vector.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>
#else
#define OCTASCOPE_HAS_HIGHWAY 0
#define HWY_ONCE 1
#endif

#if OCTASCOPE_HAS_HIGHWAY
HWY_BEFORE_NAMESPACE();
namespace octascope::rgb_vector::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using D = hn::ScalableTag<int32_t>;
constexpr int source_planes = 3 * frame_width;

int Lanes() {
    return static_cast<int>(hn::Lanes(D()));
}

// Source row r as three planes of 12-bit linear components.
void convert_row(const Job& j, int r, int32_t* planes) {
    const auto unpack = [planes](int x, uint64_t v) {
        planes[x] = static_cast<int32_t>(v & 0xfff);
        planes[frame_width + x] = static_cast<int32_t>((v >> 21) & 0xfff);
        planes[2 * frame_width + x] = static_cast<int32_t>(v >> 42);
    };
    if (j.linear_source != nullptr) {
        const uint64_t* src = j.linear_source + static_cast<ptrdiff_t>(r) * frame_width;
        for (int x = 0; x < frame_width; ++x) unpack(x, src[x]);
    } else {
        const uint8_t* src = j.frame + static_cast<ptrdiff_t>(r) * frame_width;
        for (int x = 0; x < frame_width; ++x) unpack(x, j.linear[src[x]]);
    }
}

// Source row r in its slot of `slots` (`size` components each), converted by `convert` unless
// the slot holds it already. Rows are asked for in order and at most row_taps at a time, so the
// slots of a row's taps are all different.
template <typename T, typename Convert>
const T* slot_row(const Job& j, T* slots, ptrdiff_t size, int r, Convert convert) {
    const int slot = r % j.row_taps;
    T* row = slots + slot * size;
    if (j.plan->source_tags[slot] != r) {
        convert(j, r, row);
        j.plan->source_tags[slot] = r;
    }
    return row;
}

// Source row r's planes.
const int32_t* source_row(const Job& j, int r) {
    return slot_row(j, j.plan->source_rows.data(), source_planes, r, convert_row);
}

// Output row y's blend down the columns of its two source rows, three planes of 640 rounded to
// 12 bits.
const int32_t* vertical(const Job& j, int y) {
    const auto row = static_cast<size_t>(y);
    if (const int sy = j.row_single[row]; sy >= 0) return source_row(j, sy);
    const int first = j.row_first[row];
    const uint16_t* w = j.row_weights + row * static_cast<size_t>(j.row_taps);
    for (int t = 0; t < j.row_taps; ++t) source_row(j, first + t);
    const D d;
    const auto half = hn::Set(d, 256);
    const auto slot = [&](int t) {
        return j.plan->source_rows.data() +
               static_cast<ptrdiff_t>((first + t) % j.row_taps) * source_planes;
    };
    const int n = static_cast<int>(hn::Lanes(d));
    // (a (512 - w) + b w + 256) / 512 as a + ((b - a) w + 256) / 512: 512 a is whole 512ths.
    const int32_t* top = slot(0);
    const int32_t* bottom = slot(1);
    const auto w_bottom = hn::Set(d, w[1]);
    for (int x = 0; x < source_planes; x += n) {
        const auto a = hn::LoadU(d, top + x);
        const auto step = hn::Mul(hn::Sub(hn::LoadU(d, bottom + x), a), w_bottom);
        hn::StoreU(hn::Add(a, hn::ShiftRight<9>(hn::Add(step, half))), d,
                   j.plan->vertical.data() + x);
    }
    return j.plan->vertical.data();
}

// The row's blend along it from the vertical blend v, two taps a column, three planes of
// padded_width.
void horizontal(const Job& j, const int32_t* v) {
    const D d;
    const int n = static_cast<int>(hn::Lanes(d));
    const auto half = hn::Set(d, 256);
    const auto plane = static_cast<ptrdiff_t>(j.plan->padded_width);
    for (int x0 = 0, b = 0; x0 < j.plan->padded_width; x0 += n, ++b) {
        // One load, the permutations and the weight shared by the three planes.
        const int base = j.plan->block_base[b];
        const auto first = hn::SetTableIndices(d, j.plan->column_index.data() + x0);
        const auto second = hn::SetTableIndices(d, j.plan->column_index.data() + plane + x0);
        const auto take = [](auto v, auto lanes) { return hn::TableLookupLanes(v, lanes); };
        const auto w_second = hn::LoadU(d, j.plan->column_weight.data() + x0);
        for (int c = 0; c < 3; ++c) {
            const auto loaded = hn::LoadU(d, v + c * frame_width + base);
            const auto a = take(loaded, first);
            const auto step = hn::Mul(hn::Sub(take(loaded, second), a), w_second);
            hn::StoreU(hn::Add(a, hn::ShiftRight<9>(hn::Add(step, half))), d,
                       j.plan->blended.data() + c * plane + x0);
        }
    }
}

// The row's blend as pixels; on a row inside one source row, a column inside one source column
// is that source pixel's entry.
void encode(const Job& j, int y, uint32_t* pixels) {
    const int32_t* red = j.plan->blended.data();
    const int32_t* green = red + j.plan->padded_width;
    const int32_t* blue = green + j.plan->padded_width;
    const uint32_t* to_red = j.from_linear[0];
    const uint32_t* to_green = j.from_linear[1];
    const uint32_t* to_blue = j.from_linear[2];
    const uint32_t fixed = j.fixed;
    const auto at = [&](int x) {
        return to_red[red[x]] | to_green[green[x]] | to_blue[blue[x]] | fixed;
    };
    const int sy = j.row_single[static_cast<size_t>(y)];
    if (sy >= 0 && j.frame != nullptr) {
        const uint8_t* src = j.frame + static_cast<ptrdiff_t>(sy) * frame_width;
        for (int x = 0; x < j.width; ++x) {
            const int sx = j.column_single[x];
            pixels[x] = sx >= 0 ? j.pixels[src[sx]] : at(x);
        }
        return;
    }
    for (int x = 0; x < j.width; ++x) pixels[x] = at(x);
}

#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
// 12-bit linear components to 8-bit values, 32 at a time, exactly the table's: a binary search of
// the values' first components, the tables of its eight steps held in registers (the larger in
// two and four: the unit's permutations take 32 and 64 16-bit lanes). Three searches go side by
// side or more, as each step waits on the one before.
class SrgbSearch {
  public:
    explicit SrgbSearch(const uint16_t* s) noexcept
        : step7_(_mm512_set1_epi16(static_cast<int16_t>(s[0]))),
          step6_(_mm512_loadu_si512(s + 1)),
          step5_(_mm512_loadu_si512(s + 3)),
          step4_(_mm512_loadu_si512(s + 7)),
          step3_(_mm512_loadu_si512(s + 15)),
          step2_(_mm512_loadu_si512(s + 31)),
          step1_{_mm512_loadu_si512(s + 63), _mm512_loadu_si512(s + 95)},
          step0_{_mm512_loadu_si512(s + 127), _mm512_loadu_si512(s + 159),
                 _mm512_loadu_si512(s + 191), _mm512_loadu_si512(s + 223)} {}

    template <int n>
    void operator()(__m512i (&c)[n]) const noexcept {
        __m512i v[n];
        for (int k = 0; k < n; ++k) {
            v[k] = _mm512_maskz_mov_epi16(_mm512_cmpge_epu16_mask(c[k], step7_),
                                          _mm512_set1_epi16(128));
        }
        const auto step = [&](int bit, auto first_of) {
            const __m512i one = _mm512_set1_epi16(static_cast<int16_t>(1 << bit));
            for (int k = 0; k < n; ++k) {
                const __m512i first = first_of(_mm512_srli_epi16(v[k], bit + 1));
                v[k] = _mm512_mask_add_epi16(v[k], _mm512_cmpge_epu16_mask(c[k], first), v[k], one);
            }
        };
        step(6, [&](__m512i p) { return _mm512_permutexvar_epi16(p, step6_); });
        step(5, [&](__m512i p) { return _mm512_permutexvar_epi16(p, step5_); });
        step(4, [&](__m512i p) { return _mm512_permutexvar_epi16(p, step4_); });
        step(3, [&](__m512i p) { return _mm512_permutexvar_epi16(p, step3_); });
        step(2, [&](__m512i p) { return _mm512_permutexvar_epi16(p, step2_); });
        step(1, [&](__m512i p) { return _mm512_permutex2var_epi16(step1_[0], p, step1_[1]); });
        step(0, [&](__m512i p) {
            const __m512i low = _mm512_permutex2var_epi16(step0_[0], p, step0_[1]);
            const __m512i high = _mm512_permutex2var_epi16(step0_[2], p, step0_[3]);
            return _mm512_mask_blend_epi16(_mm512_test_epi16_mask(p, _mm512_set1_epi16(64)), low,
                                           high);
        });
        for (int k = 0; k < n; ++k) c[k] = v[k];
    }

  private:
    __m512i step7_, step6_, step5_, step4_, step3_, step2_, step1_[2], step0_[4];
};

#if HWY_TARGET == HWY_AVX3_DL
// 12-bit linear components to 8-bit values, 64 at a time, exactly the table's, through the
// unit's byte permutation (128 bytes of table from two registers): below 256 a table of 256
// values; above, the value at the start of each run of 16 (c / 16) and where in the run the at
// most two steps up fall (Job::srgb_bytes).
class SrgbBytes {
  public:
    explicit SrgbBytes(const uint8_t* t) noexcept {
        for (int q = 0; q < 16; ++q) table_[q] = _mm512_loadu_si512(t + 64 * q);
    }

    // Components of 64 pixels, in two vectors of 32 (16-bit lanes), to their values, likewise.
    void operator()(__m512i& first, __m512i& second) const noexcept {
        const auto bytes = [](__m512i a, __m512i b) {
            return _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvtepi16_epi8(a)),
                                      _mm512_cvtepi16_epi8(b), 1);
        };
        const __m512i run = bytes(_mm512_srli_epi16(first, 4), _mm512_srli_epi16(second, 4));
        const __m512i low = bytes(first, second);  // c mod 256
        const __m512i in_run = _mm512_and_si512(low, _mm512_set1_epi8(15));
        const auto look_up = [&](int table, __m512i index) {
            const __m512i a =
                _mm512_permutex2var_epi8(table_[4 * table], index, table_[4 * table + 1]);
            const __m512i b =
                _mm512_permutex2var_epi8(table_[4 * table + 2], index, table_[4 * table + 3]);
            return _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), a, b);
        };
        __m512i v = look_up(1, run);
        const __m512i one = _mm512_set1_epi8(1);
        v = _mm512_mask_add_epi8(v, _mm512_cmpge_epu8_mask(in_run, look_up(2, run)), v, one);
        v = _mm512_mask_add_epi8(v, _mm512_cmpge_epu8_mask(in_run, look_up(3, run)), v, one);
        v = _mm512_mask_blend_epi8(_mm512_cmplt_epu8_mask(run, _mm512_set1_epi8(16)), v,
                                   look_up(0, low));
        first = _mm512_cvtepu8_epi16(_mm512_castsi512_si256(v));
        second = _mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(v, 1));
    }

    // The three components of 64 pixels: the first three vectors to values, into the last three.
    void operator()(__m512i (&c)[6]) const noexcept {
        for (int k = 0; k < 3; ++k) (*this)(c[k], c[3 + k]);
    }

  private:
    __m512i table_[16];  // four tables of 256: below 256, run starts, first and second steps
};

// The unit's encoding of linear components to 8 bits in 16-bit lanes: by byte permutations.
SrgbBytes srgb_encoding(const Job& j) noexcept {
    return SrgbBytes(j.srgb_bytes);
}
#else
// The unit's encoding of linear components to 8 bits in 16-bit lanes: by the search.
SrgbSearch srgb_encoding(const Job& j) noexcept {
    return SrgbSearch(j.srgb_steps);
}
#endif

// 32 pixels of 8-bit components (16-bit lanes) with the byte shifts of a format, the last
// `count` of them (up to 32) stored.
void store_bytes(const Job& j, const __m512i (&v)[3], uint32_t* pixels, int count) {
    const __m512i fixed = _mm512_set1_epi32(static_cast<int>(j.fixed));
    for (int half = 0; half < 2 && count > 16 * half; ++half) {
        const auto widen = [half](__m512i w) {
            return _mm512_cvtepu16_epi32(half == 0 ? _mm512_castsi512_si256(w)
                                                   : _mm512_extracti64x4_epi64(w, 1));
        };
        __m512i pixel = fixed;
        for (int k = 0; k < 3; ++k) {
            pixel = _mm512_or_si512(pixel,
                                    _mm512_sllv_epi32(widen(v[k]), _mm512_set1_epi32(j.shifts[k])));
        }
        const int left = count - 16 * half;
        const auto mask = static_cast<__mmask16>(left >= 16 ? 0xffff : (1u << left) - 1);
        _mm512_mask_storeu_epi32(pixels + 16 * half, mask, pixel);
    }
}

// The row's blend (32-bit planes) as pixels of a format whose components are whole bytes.
void encode_bytes(const Job& j, uint32_t* pixels) {
    const SrgbSearch search(j.srgb_steps);
    const auto plane = static_cast<ptrdiff_t>(j.plan->padded_width);
    const auto narrow = [](const int32_t* at) {
        const __m256i low = _mm512_cvtepi32_epi16(_mm512_loadu_si512(at));
        const __m256i high = _mm512_cvtepi32_epi16(_mm512_loadu_si512(at + 16));
        return _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
    };
    for (int x = 0; x < j.width; x += 32) {
        __m512i v[3] = {narrow(j.plan->blended.data() + x),
                        narrow(j.plan->blended.data() + plane + x),
                        narrow(j.plan->blended.data() + 2 * plane + x)};
        search(v);
        store_bytes(j, v, pixels + x, j.width - x);
    }
}

// a + (b - a) * w / 32768, rounded: the plain copy's (a (512 - w') + b w' + 256) / 512 for
// w = 64 w' exactly, as 512 a is a whole number of 512ths.
inline __m512i blend16(__m512i a, __m512i b, __m512i w) {
    return _mm512_add_epi16(a, _mm512_mulhrs_epi16(_mm512_sub_epi16(b, a), w));
}

// Source row r as three planes of linear components in 16-bit lanes, looked up 32 at a time in
// tables of 256 held in registers: eight of 32 lanes, taken two at a time by the permutation.
void convert_row16(const Job& j, int r, uint16_t* planes) {
    const uint8_t* src = j.frame + static_cast<ptrdiff_t>(r) * frame_width;
    for (int c = 0; c < 3; ++c) {
        __m512i table[8];
        for (int q = 0; q < 8; ++q)
            table[q] = _mm512_loadu_si512(j.plan->linear16.data() + 256 * c + 32 * q);
        for (int x = 0; x < frame_width; x += 32) {
            const __m512i index =
                _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x)));
            const __mmask32 bit6 = _mm512_test_epi16_mask(index, _mm512_set1_epi16(64));
            const __mmask32 bit7 = _mm512_test_epi16_mask(index, _mm512_set1_epi16(128));
            __m512i quarter[4];
            for (int q = 0; q < 4; ++q) {
                quarter[q] = _mm512_permutex2var_epi16(table[2 * q], index, table[2 * q + 1]);
            }
            const __m512i low = _mm512_mask_blend_epi16(bit6, quarter[0], quarter[1]);
            const __m512i high = _mm512_mask_blend_epi16(bit6, quarter[2], quarter[3]);
            _mm512_storeu_si512(planes + c * frame_width + x,
                                _mm512_mask_blend_epi16(bit7, low, high));
        }
    }
}

// Source row r of a linear picture as three planes in 16-bit lanes, 32 colours at a time.
void convert_linear_row16(const Job& j, int r, uint16_t* planes) {
    const uint64_t* src = j.linear_source + static_cast<ptrdiff_t>(r) * frame_width;
    const __m512i mask = _mm512_set1_epi64(0xfff);
    for (int x = 0; x < frame_width; x += 32) {
        __m512i colours[4];
        for (int q = 0; q < 4; ++q) colours[q] = _mm512_loadu_si512(src + x + 8 * q);
        for (int c = 0; c < 3; ++c) {
            __m128i part[4];
            for (int q = 0; q < 4; ++q) {
                const __m512i component = _mm512_and_si512(
                    _mm512_srli_epi64(colours[q], static_cast<unsigned>(21 * c)), mask);
                part[q] = _mm512_cvtepi64_epi16(component);
            }
            __m512i v = _mm512_castsi128_si512(part[0]);
            v = _mm512_inserti32x4(v, part[1], 1);
            v = _mm512_inserti32x4(v, part[2], 2);
            v = _mm512_inserti32x4(v, part[3], 3);
            _mm512_storeu_si512(planes + c * frame_width + x, v);
        }
    }
}

// The enlargement in 16-bit lanes, for a format whose components are whole bytes.
void enlarge16(const Job& j) {
    const auto search = srgb_encoding(j);
    int held[2] = {-1, -1};  // the source row in each of the two slots
    const auto row = [&](int r) {
        uint16_t* planes = j.plan->wide_rows.data() + (r & 1) * 3 * frame_width;
        if (held[r & 1] != r) {
            if (j.linear_source != nullptr) {
                convert_linear_row16(j, r, planes);
            } else {
                convert_row16(j, r, planes);
            }
            held[r & 1] = r;
        }
        return planes;
    };
    uint8_t* out = j.out;
    for (int y = 0; y < j.height; ++y, out += j.pitch) {
        const auto at = static_cast<size_t>(y);
        const uint16_t* v;
        if (const int sy = j.row_single[at]; sy >= 0) {
            v = row(sy);
        } else {
            const int first = j.row_first[at];
            const uint16_t* top = row(first);
            const uint16_t* bottom = row(first + 1);
            const __m512i w =
                _mm512_set1_epi16(static_cast<int16_t>(64 * j.row_weights[2 * at + 1]));
            for (int x = 0; x < 3 * frame_width; x += 32) {
                _mm512_storeu_si512(
                    j.plan->wide_vertical.data() + x,
                    blend16(_mm512_loadu_si512(top + x), _mm512_loadu_si512(bottom + x), w));
            }
            v = j.plan->wide_vertical.data();
        }
        // Two blocks at a time, six searches side by side (the row is padded to 64 columns).
        auto* pixels = reinterpret_cast<uint32_t*>(out);
        for (int x = 0; x < j.width; x += 64) {
            __m512i c[6];
            for (int half = 0; half < 2; ++half) {
                const int at = x + 32 * half;
                const __m512i first = _mm512_loadu_si512(j.plan->wide_first.data() + at);
                const __m512i second = _mm512_loadu_si512(j.plan->wide_second.data() + at);
                const __m512i w = _mm512_loadu_si512(j.plan->wide_weight.data() + at);
                const int base = j.plan->wide_base[at / 32];
                for (int k = 0; k < 3; ++k) {
                    const __m512i src = _mm512_loadu_si512(v + k * frame_width + base);
                    c[3 * half + k] = blend16(_mm512_permutexvar_epi16(first, src),
                                              _mm512_permutexvar_epi16(second, src), w);
                }
            }
            search(c);
            store_bytes(j, {c[0], c[1], c[2]}, pixels + x, j.width - x);
            if (j.width - x > 32)
                store_bytes(j, {c[3], c[4], c[5]}, pixels + x + 32, j.width - x - 32);
        }
    }
}
// A picture shrunk (or any other taps), in 16-bit lanes for a format whose components are whole
// bytes: each source row converted once into one of row_taps slots, the rows' blend down the
// columns in 32-bit sums, and along the row in blocks of 16 output columns, each taking its taps
// from 64 source columns (two registers) by the unit's permutation.
void shrink16(const Job& j) {
    const auto search = srgb_encoding(j);
    constexpr int planes_size = 3 * frame_width;
    std::fill(j.plan->source_tags.data(), j.plan->source_tags.data() + j.row_taps, -1);
    const auto row = [&](int r) {
        const int slot = r % j.row_taps;
        uint16_t* planes = j.plan->wide_rows.data() + static_cast<ptrdiff_t>(slot) * planes_size;
        if (j.plan->source_tags[slot] != r) {
            if (j.linear_source != nullptr) {
                convert_linear_row16(j, r, planes);
            } else {
                convert_row16(j, r, planes);
            }
            j.plan->source_tags[slot] = r;
        }
        return planes;
    };
    const __m512i half = _mm512_set1_epi32(256);
    const auto narrow = [](__m512i low, __m512i high) {  // 2 x 16 sums to 32 16-bit lanes
        return _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvtepi32_epi16(low)),
                                  _mm512_cvtepi32_epi16(high), 1);
    };
    const auto plane = static_cast<ptrdiff_t>(j.plan->padded_width);
    uint8_t* out = j.out;
    for (int y = 0; y < j.height; ++y, out += j.pitch) {
        const auto at = static_cast<size_t>(y);
        const int first = j.row_first[at];
        const uint16_t* w = j.row_weights + at * static_cast<size_t>(j.row_taps);
        const uint16_t* taps[max_narrow_taps];
        for (int t = 0; t < j.row_taps; ++t) taps[t] = row(first + t);
        for (int x = 0; x < planes_size; x += 32) {
            __m512i low = _mm512_setzero_si512(), high = _mm512_setzero_si512();
            for (int t = 0; t < j.row_taps; ++t) {
                const __m512i weight = _mm512_set1_epi32(w[t]);
                const __m512i v = _mm512_loadu_si512(taps[t] + x);
                low = _mm512_add_epi32(
                    low,
                    _mm512_mullo_epi32(_mm512_cvtepu16_epi32(_mm512_castsi512_si256(v)), weight));
                high = _mm512_add_epi32(
                    high, _mm512_mullo_epi32(_mm512_cvtepu16_epi32(_mm512_extracti64x4_epi64(v, 1)),
                                             weight));
            }
            _mm512_storeu_si512(j.plan->wide_vertical.data() + x,
                                narrow(_mm512_srli_epi32(_mm512_add_epi32(low, half), 9),
                                       _mm512_srli_epi32(_mm512_add_epi32(high, half), 9)));
        }
        auto* pixels = reinterpret_cast<uint32_t*>(out);
        for (int x = 0; x < j.width; x += 64) {
            __m512i c[6];
            for (int k = 0; k < 3; ++k) {
                const uint16_t* v = j.plan->wide_vertical.data() + k * frame_width;
                __m512i sums[4];
                for (int q = 0; q < 4; ++q) {
                    const int x0 = x + 16 * q;
                    const int base = j.plan->narrow_base[x0 / 16];
                    const __m512i low = _mm512_loadu_si512(v + base);
                    const __m512i high = _mm512_loadu_si512(v + base + 32);
                    __m512i sum = half;
                    for (int t = 0; t < j.plan->column_taps; ++t) {
                        const __m512i index = _mm512_castsi256_si512(
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(
                                j.plan->narrow_index.data() + t * plane + x0)));
                        const __m512i taken = _mm512_permutex2var_epi16(low, index, high);
                        sum = _mm512_add_epi32(
                            sum,
                            _mm512_mullo_epi32(
                                _mm512_cvtepu16_epi32(_mm512_castsi512_si256(taken)),
                                _mm512_loadu_si512(j.plan->narrow_weight.data() + t * plane + x0)));
                    }
                    sums[q] = _mm512_srli_epi32(sum, 9);
                }
                c[k] = narrow(sums[0], sums[1]);
                c[3 + k] = narrow(sums[2], sums[3]);
            }
            search(c);
            store_bytes(j, {c[0], c[1], c[2]}, pixels + x, j.width - x);
            if (j.width - x > 32) {
                store_bytes(j, {c[3], c[4], c[5]}, pixels + x + 32, j.width - x - 32);
            }
        }
    }
}

#endif

#if HWY_TARGET == HWY_AVX2
// 12-bit linear components to 8-bit sRGB values in float arithmetic, exactly the table's: for
// c >= 16, 255 (1.055 (c / 4095)^(5/12) - 0.055) as the octave's 2^(5 e / 12) (a table of 8
// indexed by the float's exponent) times a polynomial in its mantissa m (1 <= m < 2) for
// m^(5/12), less the offset; below 16 the straight segment, which lies above the curve from 16
// on (the curve is concave and meets it below 16) and below the curve's garbage under 16 (the
// exponents there take the table's large entries, so the garbage is positive and below 2^16),
// so the lesser of the two is the value. The polynomial is of degree 4, fitted by a linear
// program (tools/fit_srgb_polynomial.py) not to the curve but to the 4096 inputs: its error, up
// to 2.9e-5 relative, stays within each input's own distance from its rounding boundary, so
// that truncating the result plus a half gives the rounded value; in float arithmetic no result
// comes nearer a boundary than 1.1e-4 of a step. A test tries all 4096 inputs in both forms,
// 32-bit lanes and 16-bit ones.
class SrgbFloat {
  public:
    SrgbFloat() noexcept
        : octave_(_mm256_setr_ps(0x1.c47d88p+6f, 0x1.2e0046p+7f, 0x1.931f82p+7f, 0x1.ab1812p+4f,
                                 0x1.1d0d12p+5f, 0x1.7c7f5cp+5f, 0x1.fbe73cp+5f, 0x1.52fc18p+6f)),
          c0_(_mm256_set1_ps(0x1.a51156p-2f)),
          c1_(_mm256_set1_ps(0x1.a8c0c8p-1f)),
          c2_(_mm256_set1_ps(-0x1.476ae4p-2f)),
          c3_(_mm256_set1_ps(0x1.70b3a4p-4f)),
          c4_(_mm256_set1_ps(-0x1.69f458p-7f)),
          offset_(_mm256_set1_ps(-0x1.b0ccccp+3f)),  // a half less 255 * 0.055
          slope_(_mm256_set1_ps(0x1.9becf2p-1f)),    // 255 * 12.92 / 4095
          half_(_mm256_set1_ps(0.5f)),
          mantissa_(_mm256_set1_epi32(0x7fffff)),
          one_(_mm256_set1_epi32(0x3f800000)) {}

    // Eight components in 32-bit lanes to their values.
    __m256i operator()(__m256i c) const noexcept {
        const __m256 f = _mm256_cvtepi32_ps(c);
        const __m256 line = _mm256_fmadd_ps(f, slope_, half_);
        return _mm256_cvttps_epi32(_mm256_min_ps(curve(f), line));
    }

    // Sixteen components in 16-bit lanes to their values, likewise: the curve in two halves of
    // 32-bit lanes (taken apart within each 128-bit lane, which the pack puts back in order),
    // the line in 16-bit lanes.
    __m256i values16(__m256i c) const noexcept {
        const __m256i zero = _mm256_setzero_si256();
        const auto half = [&](__m256i lanes) {
            return _mm256_cvttps_epi32(curve(_mm256_cvtepi32_ps(lanes)));
        };
        const __m256i curves = _mm256_packus_epi32(half(_mm256_unpacklo_epi16(c, zero)),
                                                   half(_mm256_unpackhi_epi16(c, zero)));
        const __m256i slope = _mm256_set1_epi16(26362);  // 255 * 12.92 / 4095 in 32768ths
        return _mm256_min_epu16(curves, _mm256_mulhrs_epi16(c, slope));
    }

  private:
    // The curve plus a half at components f (c >= 16; positive garbage below).
    __m256 curve(__m256 f) const noexcept {
        const __m256i bits = _mm256_castps_si256(f);
        const __m256 m =
            _mm256_castsi256_ps(_mm256_or_si256(_mm256_and_si256(bits, mantissa_), one_));
        // The exponent's low 3 bits tell the 8 octaves from 16 up apart.
        const __m256 scale = _mm256_permutevar8x32_ps(octave_, _mm256_srli_epi32(bits, 23));
        __m256 p = _mm256_fmadd_ps(c4_, m, c3_);
        p = _mm256_fmadd_ps(p, m, c2_);
        p = _mm256_fmadd_ps(p, m, c1_);
        p = _mm256_fmadd_ps(p, m, c0_);
        return _mm256_fmadd_ps(scale, p, offset_);
    }

    __m256 octave_, c0_, c1_, c2_, c3_, c4_, offset_, slope_, half_;
    __m256i mantissa_, one_;
};

// Eight pixels from their three components' values (32-bit lanes) with a format's byte shifts.
struct PixelStore {
    __m256i fixed;
    __m128i shifts[3];
    explicit PixelStore(const Job& j) noexcept
        : fixed(_mm256_set1_epi32(static_cast<int>(j.fixed))),
          shifts{_mm_cvtsi32_si128(j.shifts[0]), _mm_cvtsi32_si128(j.shifts[1]),
                 _mm_cvtsi32_si128(j.shifts[2])} {}

    // The first `count` of them stored (all for 8 or more).
    void operator()(const __m256i (&v)[3], uint32_t* pixels, int count) const noexcept {
        __m256i pixel = fixed;
        for (int k = 0; k < 3; ++k)
            pixel = _mm256_or_si256(pixel, _mm256_sll_epi32(v[k], shifts[k]));
        if (count >= 8) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels), pixel);
        } else {
            const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(count),
                                                    _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
            _mm256_maskstore_epi32(reinterpret_cast<int*>(pixels), mask, pixel);
        }
    }
};

// Sixteen pixels from their three components' values (16-bit lanes, each below 256) with a
// format's byte shifts: the components' bytes put together as red, green, blue and zero, then
// each pixel's bytes moved where the format has them by one byte shuffle.
struct PixelStore16 {
    __m256i fixed, order;
    explicit PixelStore16(const Job& j) noexcept
        : fixed(_mm256_set1_epi32(static_cast<int>(j.fixed))) {
        alignas(32) int8_t bytes[32];
        for (int at = 0; at < 32; ++at) {
            // Byte `at` of a lane: its pixel's byte at % 4 from component k, or zero.
            int8_t from = -1;
            for (int k = 0; k < 3; ++k) {
                if (j.shifts[k] == 8 * (at % 4)) from = static_cast<int8_t>(at % 16 / 4 * 4 + k);
            }
            bytes[at] = from;
        }
        order = _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes));
    }

    // The first `count` of them stored (all for 16 or more).
    void operator()(const __m256i (&v)[3], uint32_t* pixels, int count) const noexcept {
        const __m256i red_green = _mm256_or_si256(v[0], _mm256_slli_epi16(v[1], 8));
        // The unpacks take pixels 0-3 and 8-11, then 4-7 and 12-15.
        const __m256i a = _mm256_unpacklo_epi16(red_green, v[2]);
        const __m256i b = _mm256_unpackhi_epi16(red_green, v[2]);
        const auto placed = [&](__m256i in_order) {
            return _mm256_or_si256(_mm256_shuffle_epi8(in_order, order), fixed);
        };
        const __m256i first = placed(_mm256_permute2x128_si256(a, b, 0x20));
        const __m256i second = placed(_mm256_permute2x128_si256(a, b, 0x31));
        if (count >= 16) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels), first);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels + 8), second);
            return;
        }
        const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        _mm256_maskstore_epi32(reinterpret_cast<int*>(pixels),
                               _mm256_cmpgt_epi32(_mm256_set1_epi32(count), lanes), first);
        _mm256_maskstore_epi32(reinterpret_cast<int*>(pixels + 8),
                               _mm256_cmpgt_epi32(_mm256_set1_epi32(count - 8), lanes), second);
    }
};

// 16 colours of four 16-bit lanes each (red, green, blue, zero), in four vectors, to 16 lanes
// of each component stored at planes + x of three planes. The colours come in the order the
// in-lane shuffles leave in place: q0 holds columns 0, 1, 8 and 9, q1 2, 3, 10 and 11, q2 4, 5,
// 12 and 13, q3 6, 7, 14 and 15 (a permutation across the halves costs more than the rest of
// the shuffles on Zen 3); or, with `in_order`, q0 columns 0 to 3 and so on, which one
// permutation a plane puts in order.
template <bool in_order = false>
inline void store_planes(__m256i q0, __m256i q1, __m256i q2, __m256i q3, uint16_t* planes) {
    // In each 128-bit lane the two colours' reds, greens and blues as 32-bit pairs.
    const __m256i group = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, -1, -1, -1, -1,
                                           0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, -1, -1, -1, -1);
    q0 = _mm256_shuffle_epi8(q0, group);
    q1 = _mm256_shuffle_epi8(q1, group);
    q2 = _mm256_shuffle_epi8(q2, group);
    q3 = _mm256_shuffle_epi8(q3, group);
    const __m256i red_green_low = _mm256_unpacklo_epi32(q0, q1);
    const __m256i blue_low = _mm256_unpackhi_epi32(q0, q1);
    const __m256i red_green_high = _mm256_unpacklo_epi32(q2, q3);
    const __m256i blue_high = _mm256_unpackhi_epi32(q2, q3);
    // In order the pairs come as 0, 4, 8, 12 in the low lane and 2, 6, 10, 14 in the high one.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const auto store = [&](int k, __m256i v) {
        if constexpr (in_order) v = _mm256_permutevar8x32_epi32(v, order);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(planes + k * plane_stride), v);
    };
    store(0, _mm256_unpacklo_epi64(red_green_low, red_green_high));
    store(1, _mm256_unpackhi_epi64(red_green_low, red_green_high));
    store(2, _mm256_unpacklo_epi64(blue_low, blue_high));
}

// Four linear colours (ColourTable::linear's lanes of 21 bits) as four 16-bit lanes each: red,
// green, blue and zero.
inline __m256i linear_lanes16(__m256i v) {
    const __m256i red = _mm256_set1_epi64x(0xfff);
    const __m256i green = _mm256_set1_epi64x(int64_t{0xfff} << 16);
    const __m256i blue = _mm256_set1_epi64x(int64_t{0xfff} << 32);
    return _mm256_or_si256(
        _mm256_or_si256(_mm256_and_si256(v, red), _mm256_and_si256(_mm256_srli_epi64(v, 5), green)),
        _mm256_and_si256(_mm256_srli_epi64(v, 10), blue));
}

// Source row r's four linear colours from column x on, from the picture or blended from the
// cross-fade's two (the bits above each lane's 12 are left for linear_lanes16 to drop).
struct LinearRow {
    const Job& j;
    ptrdiff_t row;
    LinearRow(const Job& job, int r) noexcept
        : j(job), row(static_cast<ptrdiff_t>(r) * frame_width) {}
    __m256i picture(int x) const noexcept {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(j.linear_source + row + x));
    }
    __m256i blended(int x) const noexcept {
        const auto four = [at = row + x](const uint8_t* indices, const uint64_t* table) {
            uint32_t i;
            std::memcpy(&i, indices + at, 4);
            return _mm256_setr_epi64x(static_cast<int64_t>(table[i & 0xff]),
                                      static_cast<int64_t>(table[(i >> 8) & 0xff]),
                                      static_cast<int64_t>(table[(i >> 16) & 0xff]),
                                      static_cast<int64_t>(table[i >> 24]));
        };
        const BlendSource& b = j.blend;
        return _mm256_srli_epi64(
            _mm256_add_epi64(four(b.from, b.from_weighted), four(b.to, b.to_weighted)),
            linear::weight_bits);
    }
    // Calls f with the way to the row's colours this job has.
    template <typename F>
    void with(F f) const {
        if (j.blend.from != nullptr) {
            f([this](int x) { return blended(x); });
        } else {
            f([this](int x) { return picture(x); });
        }
    }
};

// Source row r as three planes of plane_stride 16-bit linear components.
void convert_row_pairs(const Job& j, int r, uint16_t* planes) {
    if (j.linear_source != nullptr || j.blend.from != nullptr) {
        LinearRow(j, r).with([planes](auto colours) {
            for (int x = 0; x < frame_width; x += 16) {
                store_planes<true>(linear_lanes16(colours(x)), linear_lanes16(colours(x + 4)),
                                   linear_lanes16(colours(x + 8)), linear_lanes16(colours(x + 12)),
                                   planes + x);
            }
        });
        return;
    }
    // The indexed source: each colour's entry taken into registers four at a time, then apart.
    const uint8_t* src = j.frame + static_cast<ptrdiff_t>(r) * frame_width;
    const uint64_t* table = j.plan->pair_colours.data();
    for (int x = 0; x < frame_width; x += 16) {
        // Sixteen indices in two loads, taken apart in registers.
        uint64_t low, high;
        std::memcpy(&low, src + x, 8);
        std::memcpy(&high, src + x + 8, 8);
        // Columns k and k + 1 of the first eight, then k and k + 1 of the next.
        const auto four = [table](uint64_t first, uint64_t next) {
            return _mm256_setr_epi64x(static_cast<int64_t>(table[first & 0xff]),
                                      static_cast<int64_t>(table[(first >> 8) & 0xff]),
                                      static_cast<int64_t>(table[next & 0xff]),
                                      static_cast<int64_t>(table[(next >> 8) & 0xff]));
        };
        store_planes(four(low, high), four(low >> 16, high >> 16), four(low >> 32, high >> 32),
                     four(low >> 48, high >> 48), planes + x);
    }
}

// Two 8-component loads into the halves of one vector.
inline __m256i load_halves(const uint16_t* low, const uint16_t* high) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

// Three planes of `count` blended components (16-bit lanes, `plane` apart) as pixels, 16 at a
// time, the last `count` stored: encoded in place, then put together as pixels. Each in a loop
// of its own, apart from the blend that fills the planes: the encoding's constants fill most of
// the registers, and alone its long chains of multiply-adds overlap those of the next columns
// instead of waiting beside the blend's shuffles or the pixels' (the 1024x768 copy by area:
// 0.89 ms against 1.01 with all three in one loop).
void encode_planes(const Job& j, uint16_t* blended, ptrdiff_t plane, uint32_t* pixels, int count) {
    const SrgbFloat encode;
    for (int x = 0; x < count; x += 16) {
        for (int k = 0; k < 3; ++k) {
            auto* at = reinterpret_cast<__m256i*>(blended + k * plane + x);
            _mm256_storeu_si256(at, encode.values16(_mm256_loadu_si256(at)));
        }
    }
    const PixelStore16 store16(j);
    for (int x = 0; x < count; x += 16) {
        __m256i c[3];
        for (int k = 0; k < 3; ++k) {
            c[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(blended + k * plane + x));
        }
        store16(c, pixels + x, count - x);
    }
}

// A row of output from the vertical blend v (three planes) when the shuffles enlarge: each
// 16 columns take both taps from two loads of 8 components a plane; blended into the plan's
// blended16, then encoded. Out of line, like pure_row, so that each loop has the registers to
// itself.
[[gnu::noinline]] void shuffled_row(const Job& j, const uint16_t* v, uint32_t* pixels) {
    const int32_t* const pair_base = j.plan->pair_base.data();
    const uint8_t* const pair_control = j.plan->pair_control.data();
    const int16_t* const pair_weight = j.plan->pair_weight.data();
    uint16_t* const blended = j.plan->blended16.data();
    const ptrdiff_t plane = j.plan->blended16_plane;
    const int width = j.width;
    // The loop for one way to the second taps, chosen once for the row.
    const auto blend = [&](auto window) {
        const __m256i two = _mm256_set1_epi8(2);
        for (int x = 0; x < width; x += 16) {
            const __m256i control =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pair_control + 2 * x));
            const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pair_weight + x));
            const int base0 = pair_base[x / 8], base1 = pair_base[x / 8 + 1];
            for (int k = 0; k < 3; ++k) {
                const uint16_t* p = v + k * plane_stride;
                const __m256i taps = load_halves(p + base0, p + base1);
                const __m256i a = _mm256_shuffle_epi8(taps, control);
                // The second taps from the same load, or from one a component on.
                __m256i b;
                if constexpr (decltype(window)::value) {
                    b = _mm256_shuffle_epi8(taps, _mm256_add_epi8(control, two));
                } else {
                    b = _mm256_shuffle_epi8(load_halves(p + base0 + 1, p + base1 + 1), control);
                }
                _mm256_storeu_si256(
                    reinterpret_cast<__m256i*>(blended + k * plane + x),
                    _mm256_add_epi16(a, _mm256_mulhrs_epi16(_mm256_sub_epi16(b, a), w)));
            }
        }
    };
    if (j.plan->pair_window) {
        blend(std::true_type{});
    } else {
        blend(std::false_type{});
    }
    encode_planes(j, blended, plane, pixels, width);
}

// A row of the indexed picture inside source row sy (its planes v) when enlarged, as Plan's
// pure_rows lays it out: the columns inside one source column are that source pixel's entry,
// only the others blended (into blended16) and encoded.
[[gnu::noinline]] void pure_row(const Job& j, const uint16_t* v, int sy, uint32_t* pixels) {
    const Plan& plan = *j.plan;
    uint32_t* row_pixels = j.plan->row_pixels.data();
    uint32_t* straddle_pixels = j.plan->straddle_pixels.data();
    const uint8_t* src = j.frame + static_cast<ptrdiff_t>(sy) * frame_width;
    const uint32_t* entries = j.pixels;
    // Eight indices in one load, two entries in one store.
    for (int x = 0; x < frame_width; x += 8) {
        uint64_t indices;
        std::memcpy(&indices, src + x, 8);
        for (int k = 0; k < 8; k += 2, indices >>= 16) {
            const uint64_t pair = entries[indices & 0xff] | uint64_t{entries[(indices >> 8) & 0xff]}
                                                                << 32;
            std::memcpy(row_pixels + x + k, &pair, 8);
        }
    }
    const int32_t* straddle_base = plan.straddle_base.data();
    const uint8_t* straddle_control = plan.straddle_control.data();
    const int16_t* straddle_weight = plan.straddle_weight.data();
    uint16_t* const blended = j.plan->blended16.data();
    const ptrdiff_t plane = j.plan->blended16_plane;
    for (int s = 0; s < plan.straddles; s += 16) {
        const auto control = [&](int q) {
            return _mm256_loadu_si256(
                reinterpret_cast<const __m256i*>(straddle_control + 8 * s + 32 * q));
        };
        const __m256i first_low = control(0), first_high = control(1);
        const __m256i second_low = control(2), second_high = control(3);
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(straddle_weight + s));
        const int base0 = straddle_base[s / 8], base1 = straddle_base[s / 8 + 1];
        for (int k = 0; k < 3; ++k) {
            const uint16_t* p = v + k * plane_stride;
            const __m256i low = load_halves(p + base0, p + base1);
            const __m256i high = load_halves(p + base0 + 8, p + base1 + 8);
            const __m256i a = _mm256_or_si256(_mm256_shuffle_epi8(low, first_low),
                                              _mm256_shuffle_epi8(high, first_high));
            const __m256i b = _mm256_or_si256(_mm256_shuffle_epi8(low, second_low),
                                              _mm256_shuffle_epi8(high, second_high));
            _mm256_storeu_si256(
                reinterpret_cast<__m256i*>(blended + k * plane + s),
                _mm256_add_epi16(a, _mm256_mulhrs_epi16(_mm256_sub_epi16(b, a), w)));
        }
    }
    encode_planes(j, blended, plane, straddle_pixels, plan.straddles);
    const int32_t* merge_base = plan.merge_base.data();
    const int32_t* merge_lane = plan.merge_lane.data();
    // The width in a local: the stores of pixels might otherwise change it.
    const int width = j.width;
    for (int x = 0; x < width; x += 8) {
        const __m256i lane = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(merge_lane + x));
        const auto window = [](const uint32_t* at) {
            return _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)));
        };
        const __m256 entry = _mm256_permutevar8x32_ps(window(row_pixels + merge_base[x / 4]), lane);
        const __m256 straddle = _mm256_permutevar8x32_ps(
            window(straddle_pixels + merge_base[x / 4 + 1]), _mm256_srli_epi32(lane, 8));
        const __m256i pixel =
            _mm256_castps_si256(_mm256_blendv_ps(entry, straddle, _mm256_castsi256_ps(lane)));
        if (width - x >= 8) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels + x), pixel);
        } else {
            const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(width - x),
                                                    _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
            _mm256_maskstore_epi32(reinterpret_cast<int*>(pixels + x), mask, pixel);
        }
    }
}

// The blend down the columns of `pairs` pairs of source rows (taps[2 p] and taps[2 p + 1], the
// weights of pair p in weights[p], the first in the low 16 bits), `lanes` lanes (a whole number
// of 16) in 32-bit sums rounded to 16 bits.
template <int pairs>
void blend_down(const uint16_t* const* taps, const int* weights, int lanes,
                uint16_t* out) noexcept {
    // In locals, as the stores might otherwise alias them.
    __m256i w[pairs];
    const uint16_t* row[2 * pairs];
    for (int p = 0; p < pairs; ++p) {
        w[p] = _mm256_set1_epi32(weights[p]);
        row[2 * p] = taps[2 * p];
        row[2 * p + 1] = taps[2 * p + 1];
    }
    const __m256i half = _mm256_set1_epi32(256);
    for (int x = 0; x < lanes; x += 16) {
        __m256i low = half, high = half;
        for (int p = 0; p < pairs; ++p) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row[2 * p] + x));
            const __m256i b =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row[2 * p + 1] + x));
            low = _mm256_add_epi32(low, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), w[p]));
            high = _mm256_add_epi32(high, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), w[p]));
        }
        // The pack puts the interleaved halves back in order.
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(out + x),
            _mm256_packus_epi32(_mm256_srli_epi32(low, 9), _mm256_srli_epi32(high, 9)));
    }
}

using BlendDown = void (*)(const uint16_t* const*, const int*, int, uint16_t*) noexcept;

// The blend down for a number of pairs of rows (1 to max_narrow_taps / 2).
BlendDown blend_down_of(int pairs) noexcept {
    static constexpr BlendDown forms[] = {&blend_down<1>, &blend_down<2>, &blend_down<3>,
                                          &blend_down<4>, &blend_down<5>, &blend_down<6>,
                                          &blend_down<7>, &blend_down<8>};
    static_assert(std::size(forms) == max_narrow_taps / 2);
    return forms[pairs - 1];
}

// The source rows of a copy in 16-bit lanes and their blend down the columns: each source row
// converted once, by `convert`, into one of row_taps slots of `lanes` components; output row y's
// blend two taps as a + (b - a) w, more in 32-bit sums of pairs.
template <void (*convert)(const Job&, int, uint16_t*)>
class RowsDown {
  public:
    RowsDown(const Job& j, int lanes) noexcept
        : j_(j), lanes_(lanes), down_(blend_down_of((j.row_taps + 1) / 2)) {
        std::fill(j.plan->source_tags.data(), j.plan->source_tags.data() + j.row_taps, -1);
    }

    // Output row y's blend: the source row itself on a row inside one, else the blend in the
    // plan's vertical scratch; null on a row inside the same source row as the one above, which
    // is a copy of it.
    const uint16_t* operator()(int y) const noexcept {
        const Job& j = j_;
        const auto at = static_cast<size_t>(y);
        if (const int sy = j.row_single[at]; sy >= 0) {
            return y > 0 && j.row_single[at - 1] == sy ? nullptr : row(sy);
        }
        uint16_t* const vertical = j.plan->wide_vertical.data();
        if (j.row_taps == 2) {
            const uint16_t* top = row(j.row_first[at]);
            const uint16_t* bottom = row(j.row_first[at] + 1);
            const __m256i w =
                _mm256_set1_epi16(static_cast<int16_t>(64 * j.row_weights[2 * at + 1]));
            for (int x = 0; x < lanes_; x += 16) {
                const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + x));
                const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom + x));
                _mm256_storeu_si256(
                    reinterpret_cast<__m256i*>(vertical + x),
                    _mm256_add_epi16(a, _mm256_mulhrs_epi16(_mm256_sub_epi16(b, a), w)));
            }
            return vertical;
        }
        const int first = j.row_first[at];
        const uint16_t* w = j.row_weights + at * static_cast<size_t>(j.row_taps);
        const uint16_t* taps[max_narrow_taps + 1];
        int weights[max_narrow_taps / 2 + 1];
        const int pairs = (j.row_taps + 1) / 2;
        for (int t = 0; t < j.row_taps; ++t) taps[t] = row(first + t);
        if (j.row_taps % 2 != 0) taps[j.row_taps] = taps[0];  // weighted 0
        for (int p = 0; p < pairs; ++p) {
            const int second = 2 * p + 1 < j.row_taps ? w[2 * p + 1] : 0;
            weights[p] = w[2 * p] | second << 16;
        }
        down_(taps, weights, lanes_, vertical);
        return vertical;
    }

  private:
    const uint16_t* row(int r) const noexcept {
        return slot_row(j_, j_.plan->wide_rows.data(), lanes_, r, convert);
    }

    const Job& j_;
    int lanes_;
    BlendDown down_;
};

// The copy by area in 16-bit lanes for a format whose components are whole bytes, two taps a
// column: each source row converted once into one of row_taps slots; the blend down the columns
// (two taps as a + (b - a) w, more in 32-bit sums of pairs); along the row by shuffles, on a row
// inside one source row only in the columns that need it; encoded in float arithmetic.
void scale_pairs(const Job& j) {
    const RowsDown<convert_row_pairs> down(j, 3 * plane_stride);
    uint8_t* out = j.out;
    for (int y = 0; y < j.height; ++y, out += j.pitch) {
        const auto at = static_cast<size_t>(y);
        const uint16_t* v = down(y);
        if (v == nullptr) {
            std::memcpy(out, out - j.pitch, static_cast<size_t>(j.width) * 4);
            continue;
        }
        auto* pixels = reinterpret_cast<uint32_t*>(out);
        if (const int sy = j.row_single[at]; sy >= 0 && j.plan->pure_rows && j.frame != nullptr) {
            pure_row(j, v, sy, pixels);
            continue;
        }
        shuffled_row(j, v, pixels);
    }
}

// Source row r as the shrink takes it: each column's colour in four 16-bit lanes (red, green,
// blue, zero), colour_row_lanes in all (the columns past 640 zero).
void convert_row_colours(const Job& j, int r, uint16_t* row) {
    if (j.linear_source != nullptr || j.blend.from != nullptr) {
        LinearRow(j, r).with([row](auto colours) {
            for (int x = 0; x < frame_width; x += 4) {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + 4 * x),
                                    linear_lanes16(colours(x)));
            }
        });
        return;
    }
    // The indexed source: each colour's entry as it is, four to a vector.
    const uint8_t* src = j.frame + static_cast<ptrdiff_t>(r) * frame_width;
    const uint64_t* table = j.plan->pair_colours.data();
    // Two colours' entries in one register, by a load of each half.
    const auto two = [table](uint8_t first, uint8_t second) {
        const __m128d low =
            _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(table + first)));
        return _mm_castpd_si128(_mm_loadh_pd(low, reinterpret_cast<const double*>(table + second)));
    };
    for (int x = 0; x < frame_width; x += 8) {
        // Eight indices in one load, taken apart in registers: fewer loads than one a byte.
        uint64_t indices;
        std::memcpy(&indices, src + x, 8);
        for (int q = 0; q < 2; ++q, indices >>= 32) {
            const auto i = static_cast<uint32_t>(indices);
            const __m128i low = two(static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8));
            const __m128i high = two(static_cast<uint8_t>(i >> 16), static_cast<uint8_t>(i >> 24));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + 4 * (x + 4 * q)),
                                _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1));
        }
    }
}

// The shrink's blend along an output row from its colours (four lanes a column), in groups of
// 8 output columns: each column's taps four columns to a load, the two halves' neighbours paired
// component by component by a byte shuffle and summed by `madd`; the halves of two columns (x + k
// and x + 4 + k) summed into one vector, and four such vectors turned into the group's three
// components; encoded and stored as pixels.
class ShrinkAlong {
  public:
    explicit ShrinkAlong(const Job& j) noexcept
        : pair_up_(_mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, -1, -1, -1, -1, 0, 1, 8,
                                    9, 2, 3, 10, 11, 4, 5, 12, 13, -1, -1, -1, -1)),
          half_(_mm256_set1_epi32(256)),
          store_(j),
          tap_index_(j.plan->tap_index.data()),
          tap_weight_(j.plan->tap_weight.data()),
          blended_(j.plan->blended.data()),
          plane_(j.plan->padded_width),
          width_(j.width) {}

    // The row for `pairs` pairs of taps a column.
    template <int pairs>
    void row(const uint16_t* v, uint32_t* pixels) const noexcept {
        constexpr int loads = (pairs + 1) / 2;
        // The object's constants in locals, which the stores cannot alias, so that they stay in
        // registers.
        const __m256i pair_up = pair_up_, half = half_;
        const SrgbFloat encode = encode_;
        const PixelStore store = store_;
        // Column x's sums, the first half's pairs of taps in the low half, the others' in the
        // high (32-bit lanes red, green, blue and zero).
        const auto sums = [&](int x) {
            const uint16_t* from = v + 4 * tap_index_[x];
            const int32_t* w = tap_weight_ + static_cast<ptrdiff_t>(x) * loads * 8;
            __m256i sum = _mm256_setzero_si256();
            for (int q = 0; q < loads; ++q) {
                const __m256i taps =
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 16 * q));
                sum = _mm256_add_epi32(
                    sum, _mm256_madd_epi16(
                             _mm256_shuffle_epi8(taps, pair_up),
                             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + 8 * q))));
            }
            return sum;
        };
        // The eight columns from x on: red, green and blue in order, to be encoded.
        const auto components = [&](int x, __m256i(&c)[3]) {
            __m256i both[4];  // columns x + k and x + 4 + k, a half each
            for (int k = 0; k < 4; ++k) {
                const __m256i a = sums(x + k), b = sums(x + 4 + k);
                both[k] = _mm256_add_epi32(_mm256_blend_epi32(a, b, 0xf0),
                                           _mm256_permute2x128_si256(a, b, 0x21));
            }
            const __m256i low01 = _mm256_unpacklo_epi32(both[0], both[1]);
            const __m256i high01 = _mm256_unpackhi_epi32(both[0], both[1]);
            const __m256i low23 = _mm256_unpacklo_epi32(both[2], both[3]);
            const __m256i high23 = _mm256_unpackhi_epi32(both[2], both[3]);
            const auto rounded = [&](__m256i sum) {
                return _mm256_srli_epi32(_mm256_add_epi32(sum, half), 9);
            };
            c[0] = rounded(_mm256_unpacklo_epi64(low01, low23));
            c[1] = rounded(_mm256_unpackhi_epi64(low01, low23));
            c[2] = rounded(_mm256_unpacklo_epi64(high01, high23));
        };
        // The row's components first, then their encoding: apart, each loop keeps what it uses
        // in registers (the encoding's constants fill most of them).
        for (int x = 0; x < width_; x += 8) {
            __m256i c[3];
            components(x, c);
            for (int k = 0; k < 3; ++k) {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(blended_ + k * plane_ + x), c[k]);
            }
        }
        for (int x = 0; x < width_; x += 8) {
            __m256i c[3];
            for (int k = 0; k < 3; ++k) {
                c[k] = encode(_mm256_loadu_si256(
                    reinterpret_cast<const __m256i*>(blended_ + k * plane_ + x)));
            }
            store(c, pixels + x, width_ - x);
        }
    }

    using Row = void (ShrinkAlong::*)(const uint16_t*, uint32_t*) const noexcept;

    // The row's form for a number of pairs of taps (1 to max_narrow_taps / 2).
    static Row row_of(int pairs) noexcept {
        static constexpr Row rows[] = {
            &ShrinkAlong::row<1>, &ShrinkAlong::row<2>, &ShrinkAlong::row<3>, &ShrinkAlong::row<4>,
            &ShrinkAlong::row<5>, &ShrinkAlong::row<6>, &ShrinkAlong::row<7>, &ShrinkAlong::row<8>};
        static_assert(std::size(rows) == max_narrow_taps / 2);
        return rows[pairs - 1];
    }

  private:
    SrgbFloat encode_;
    __m256i pair_up_, half_;
    PixelStore store_;
    const int32_t* tap_index_;
    const int32_t* tap_weight_;
    int32_t* blended_;
    ptrdiff_t plane_;
    int width_;
};

// The copy by area in 16-bit lanes where a group of output columns lies over more source columns
// than the shuffles of scale_pairs reach (a picture shrunk): each source row converted once into
// one of row_taps slots as colours of four lanes; the blend down the columns lane by lane (two
// taps as a + (b - a) w, more in 32-bit sums of pairs); along the row by ShrinkAlong.
void shrink_pairs(const Job& j) {
    const RowsDown<convert_row_colours> down(j, colour_row_lanes);
    const ShrinkAlong along(j);
    const ShrinkAlong::Row along_row = ShrinkAlong::row_of(j.plan->tap_pairs);
    uint8_t* out = j.out;
    for (int y = 0; y < j.height; ++y, out += j.pitch) {
        const uint16_t* v = down(y);
        if (v == nullptr) {
            std::memcpy(out, out - j.pitch, static_cast<size_t>(j.width) * 4);
            continue;
        }
        (along.*along_row)(v, reinterpret_cast<uint32_t*>(out));
    }
}

// The unit's encoding of 12-bit components to 8 bits, `count` of them, in both its forms: each
// value where the two agree, else one off it, so that a test of the values tries both.
void EncodeSrgb(const uint16_t* in, uint8_t* out, int count) {
    const SrgbFloat encode;
    for (int x = 0; x < count; x += 16) {
        alignas(32) int32_t wide[16] = {};
        alignas(32) uint16_t narrow[16] = {};
        for (int k = 0; k < 16 && x + k < count; ++k) wide[k] = narrow[k] = in[x + k];
        for (int half = 0; half < 2; ++half) {
            auto* at = reinterpret_cast<__m256i*>(wide + 8 * half);
            _mm256_store_si256(at, encode(_mm256_load_si256(at)));
        }
        auto* at = reinterpret_cast<__m256i*>(narrow);
        _mm256_store_si256(at, encode.values16(_mm256_load_si256(at)));
        for (int k = 0; k < 16 && x + k < count; ++k) {
            const int value = narrow[k] == wide[k] ? narrow[k] : narrow[k] ^ 1;
            out[x + k] = static_cast<uint8_t>(value);
        }
    }
}
#endif

void Scale(const Job& j) {
#if HWY_TARGET == HWY_AVX2
    if (j.plan->pairs && j.bytes) {
        if (j.plan->pair_base.empty()) {
            shrink_pairs(j);
        } else {
            scale_pairs(j);
        }
        return;
    }
#endif
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
    if (j.plan->narrow && j.bytes) {
        shrink16(j);
        return;
    }
    if (j.plan->wide && j.bytes) {
        enlarge16(j);
        return;
    }
#endif
    std::fill(j.plan->source_tags.data(), j.plan->source_tags.data() + j.row_taps, -1);
    uint8_t* out = j.out;
    for (int y = 0; y < j.height; ++y, out += j.pitch) {
        horizontal(j, vertical(j, y));
        auto* pixels = reinterpret_cast<uint32_t*>(out);
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
        if (j.bytes) {
            encode_bytes(j, pixels);
            continue;
        }
#endif
        encode(j, y, pixels);
    }
}

}  // namespace octascope::rgb_vector::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
#endif

#if HWY_ONCE
#if OCTASCOPE_HAS_HIGHWAY
// Highway's checks of its arguments, on in a debug or sanitizer build, report through this
// function of its library, which the headers alone do not bring.
namespace hwy {
void Abort(const char* file, int line, const char* format, ...) {
    std::fprintf(stderr, "%s:%d: ", file, line);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    std::abort();
}
}  // namespace hwy
#endif

namespace octascope::rgb_vector {

namespace {

struct Kernel {
    SimdLevel level;
    int (*lanes)();
    void (*scale)(const Job&);
    void (*encode)(const uint16_t*, uint8_t*, int) = nullptr;  // the AVX2 unit's
};

#if OCTASCOPE_HAS_HIGHWAY
constexpr Kernel kernels[] = {
#if HWY_ARCH_X86
#if HWY_TARGETS & HWY_AVX2
    {SimdLevel::avx2, &N_AVX2::Lanes, &N_AVX2::Scale, &N_AVX2::EncodeSrgb},
#endif
#if HWY_TARGETS & HWY_AVX3
    {SimdLevel::avx512, &N_AVX3::Lanes, &N_AVX3::Scale},
#endif
#if HWY_TARGETS & HWY_AVX3_DL
    {SimdLevel::avx512_vbmi, &N_AVX3_DL::Lanes, &N_AVX3_DL::Scale},
#endif
#else
    // Another processor: the unit this build targets.
    Kernel{SimdLevel::native, &HWY_STATIC_DISPATCH(Lanes), &HWY_STATIC_DISPATCH(Scale)},
#endif
};
#else
constexpr Kernel kernels[] = {{SimdLevel::plain, nullptr, nullptr}};
#endif

const Kernel* kernel(SimdLevel level) noexcept {
    for (const Kernel& k : kernels) {
        if (k.level == level && k.scale != nullptr) return &k;
    }
    return nullptr;
}

}  // namespace

bool has_wide_enlarge(SimdLevel level) noexcept {
#if OCTASCOPE_HAS_HIGHWAY && HWY_ARCH_X86 && (HWY_TARGETS & (HWY_AVX3 | HWY_AVX3_DL))
    return level == SimdLevel::avx512 || level == SimdLevel::avx512_vbmi;
#else
    static_cast<void>(level);
    return false;
#endif
}

CpuFeatures cpu_features() noexcept {
    CpuFeatures cpu;
#if defined(__x86_64__) || defined(__i386__)
    // The compiler's test looks at the operating system's support for the wider registers too.
    __builtin_cpu_init();
    cpu.sse4 = __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1") &&
               __builtin_cpu_supports("sse4.2");
    cpu.avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
               __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("fma");
    cpu.avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                 __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw");
    cpu.avx512_vbmi = __builtin_cpu_supports("avx512vbmi");
#endif
    return cpu;
}

// Highway compiles the avx512-vbmi kernel for its AVX3_DL target, which also names VPCLMULQDQ,
// VBMI2, VAES, AVX-VNNI, BITALG and VPOPCNTDQ; the kernel's code has none of their
// instructions (no carry-less products, AES rounds, dot products, bit counts or concatenating
// shifts are asked for, and the compiler makes none of these of its own), so its own
// instructions are what a processor needs. The vector_isa test disassembles every unit to keep
// it so, and holds the avx512 unit to no byte permutation and the AVX2 unit to no AVX-512.
bool unit_runs(SimdLevel level, const CpuFeatures& cpu) noexcept {
    const bool avx2 = cpu.sse4 && cpu.avx2;
    const bool avx512 = avx2 && cpu.avx512;
    switch (level) {
        case SimdLevel::plain:
            return true;
        case SimdLevel::avx2:
            return avx2;
        case SimdLevel::avx512:
            return avx512;
        case SimdLevel::avx512_vbmi:
            return avx512 && cpu.avx512_vbmi;
        case SimdLevel::native:
#if defined(__x86_64__) || defined(__i386__)
            return false;
#else
            return true;
#endif
    }
    return false;
}

bool has_pair_kernels(SimdLevel level) noexcept {
    const Kernel* k = kernel(level);
    return k != nullptr && k->encode != nullptr;
}

void encode_srgb(SimdLevel level, const uint16_t* in, uint8_t* out, int count) noexcept {
    kernel(level)->encode(in, out, count);
}

int lanes(SimdLevel level) noexcept {
    const Kernel* k = kernel(level);
    return k != nullptr ? k->lanes() : 1;
}

bool runs(SimdLevel level) noexcept {
    if (level == SimdLevel::plain) return true;
    return kernel(level) != nullptr && unit_runs(level, cpu_features());
}

void scale(SimdLevel level, const Job& job) noexcept {
    kernel(level)->scale(job);
}

}  // namespace octascope::rgb_vector
#endif
