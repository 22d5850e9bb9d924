// The gentle presentation: a calmer picture of the show for viewers who are sensitive to flashing,
// between the show's frames and what a host puts on a screen or into a video. It works in time
// (the present's now_seconds), never in presents, and never touches the show: it only reads the
// adapter.
//
// What it presents. Every fade_seconds (T) it takes a sample of the show: the screen's indices
// and the DAC's colours as they are, the colours made safe (below). Between two samples the
// picture is the linear cross-fade, in linear light, from the sample before to the last one, over
// the T seconds after the last was taken: at time t in [t_k, t_k + T] it is
// S_{k-1} + (t - t_k) / T * (S_k - S_{k-1}). A still show's samples are all one picture, so the
// picture reaches the still exactly by the end of the fade after the one under way, at most 2T
// after the show stops changing, and then stays it.
//
// Why it passes a flash analyser, by construction, at any refresh rate.
// General flashes. Within one fade every pixel's colour is linear in time, so every pixel's
// luminance, every region's mean and the whole frame's mean are linear in time: monotone. The
// presented frames sample a signal that is monotone between the fade boundaries t_k, which lie T
// apart. A transition tracker (flashes/flashes.h) counts alternating transitions, each a move of a
// whole threshold from the running extreme; between two consecutive transitions the sampled
// sequence must turn (from the frame before the first to the second it is not monotone: were it
// monotone, either the second move would be against it, or the first would have been counted a
// frame earlier), and a sampled sequence can turn only where a boundary lies between the frames
// around the turn. So k transitions in one second of presents need k - 1 turns at distinct
// frames, and so k - 1 boundaries in an open interval no longer than one second: (k - 2) T < 1,
// k < 1 / T + 2. With T = 0.5 s, k <= 3 in every second: at most 1.5 flashes, and never the four
// transitions a second of an extended failure. The whole frame's signal, which moves only by
// changes that cover a quarter of the frame, is monotone within a fade too (each of its steps is
// the frame mean's step or nothing), so the same holds for it. Rounding the blend to 12 bits and
// the output to 8 bits moves a value by far less than a threshold (about 1/100 of luminance at
// most), which cannot make a whole threshold's move against a fade.
// Red flashes. The red value is not linear in the colour (it counts only inside the saturated-red
// cone R >= 0.8 (R + G + B)), so instead every colour the presentation uses is kept outside that
// cone: each DAC colour whose red share is above 0.75 is taken toward the grey of its own
// luminance just as far as brings the share to 0.75 (its luminance unchanged). The colours with
// R <= 0.75 (R + G + B) form a convex set (a half-space of linear colours), so every blend of two
// such colours and every average of them over an area, a region or the frame, stays in it; after
// the rounding to a surface's pixels a colour may fall just inside the cone, but only where it is
// so dark that its red value stays below 20, the red threshold. So no area's red value can change
// by 20: no red transition exists at all. The margin, the largest red value of any colour drawn
// (any blend or area mean, in a surface's precision, widened back to 8 bits as a screen shows it):
// 2.5 on surfaces of 8 bits a component (the page, the SDL show, Windows, the saver at depth 24)
// and of 10 (the saver at depth 30, which carries the 8-bit values). On coarser fields the nearest
// level would not do (r5g6b5 reached 16.7, x1r5g5b5 30, over the threshold), so there the gentle
// presentation rounds red down and green and blue up (FieldRounding::away_from_red in
// picture/rgb.h), which never raises a colour's red share: 1.3 on r5g6b5 and x1r5g5b5 (the SDL
// show at depths 16 and 15). Like any rounding it is monotone in each component, so a fade stays
// monotone pixel by pixel, and it moves a value by at most one level of the field.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "display/adapter.h"
#include "picture/linear.h"
#include "picture/rgb.h"

namespace octascope {

// The largest red share R / (R + G + B), in linear light, of a colour the presentation shows.
inline constexpr double gentle_red_share = 0.75;

// The DAC's 256 colours in the format of ColourTable::linear, saturated reds made safe.
void gentle_colours(const Adapter& a, std::array<uint64_t, 256>& colours) noexcept;

class GentlePicture {
  public:
    static constexpr double fade_seconds = 0.5;

    GentlePicture();

    // The picture presented at now_seconds (a steady clock) of the show whose screen `a` holds
    // now: frame_width x frame_height colours in the format of ColourTable::linear, row by row,
    // valid until the next call. The first call, or the first after reset(), shows the screen
    // as it is and starts the samples there.
    const uint64_t* present(const Adapter& a, double now_seconds) noexcept;

    // The same in two steps, for a caller that takes the picture a row at a time: advance() to
    // the present at now_seconds, then blend() any run of its pixels (row by row from 0), or take
    // picture(), the whole of it, blended once an advance. Advancing to the time of the last
    // advance, or to an earlier one, changes nothing: a clock that goes back is taken as standing
    // still, so the picture never walks back along its fade.
    void advance(const Adapter& a, double now_seconds) noexcept;
    void blend(size_t first, size_t count, uint64_t* out) const noexcept;
    const uint64_t* picture() noexcept;

    // The same run as surface pixels through `table`, each pixel as blend() and the table's
    // encoding make it. A picture has far fewer (from, to) pairs of indices than pixels, so each
    // pair is blended and encoded once: `pairs` (pair_count entries, keyed from << 8 | to) holds
    // the pairs met since the caller last cleared `known` (one bit a pair), which it does at each
    // advance or change of table.
    static constexpr size_t pair_count = 256 * 256;
    void encode(size_t first, size_t count, const ColourTable& table, uint32_t* pairs,
                uint64_t* known, uint32_t* out) const noexcept;

    // The picture at the last advance as its two samples and their weighted colours, for a copy
    // that blends it a row at a time itself (scale_blended_picture); valid until the next advance.
    rgb_vector::BlendSource source() const noexcept {
        return {samples_[last_ ^ 1].indices.data(), samples_[last_].indices.data(),
                from_weighted_.data(), to_weighted_.data()};
    }

    // Starts again from the next present (the presentation turned off, then on).
    void reset() noexcept { started_ = false; }

  private:
    struct Sample {
        std::vector<uint8_t> indices;
        std::array<uint64_t, 256> colours{};
    };
    void take(const Adapter& a, Sample& s) noexcept;
    // The present's colour of a pixel whose index is `from` in the sample before and `to` in the
    // last.
    uint64_t mix(uint8_t from, uint8_t to) const noexcept {
        return ((from_weighted_[from] + to_weighted_[to]) >> linear::weight_bits) &
               linear::lane_mask;
    }

    Sample samples_[2];
    // The two samples' colours weighted for the present, so that each pixel is two lookups and
    // an add.
    std::array<uint64_t, 256> from_weighted_{}, to_weighted_{};
    int last_ = 0;  // the sample the fade is going to; the other is where it comes from
    double taken_at_ = 0;
    double now_ = 0;  // the time of the last advance
    bool started_ = false;
    bool blended_ = false;           // picture_ holds the last advance's picture
    std::vector<uint64_t> picture_;  // made when first asked for
};

}  // namespace octascope
