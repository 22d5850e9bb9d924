// The gentle presentation: samples of the show every half second, cross-faded in linear light.
#include "picture/gentle.h"

#include <algorithm>
#include <cmath>

#include "picture/linear.h"
#include "picture/rgb.h"

namespace octascope {

using linear::half_weight;
using linear::weight_one;

void gentle_colours(const Adapter& a, std::array<uint64_t, 256>& colours) noexcept {
    constexpr double s = gentle_red_share;
    for (size_t i = 0; i < colours.size(); ++i) {
        const int r = srgb_to_linear(dac_to_8bit(a.dac[i * 3]));
        const int g = srgb_to_linear(dac_to_8bit(a.dac[i * 3 + 1]));
        const int b = srgb_to_linear(dac_to_8bit(a.dac[i * 3 + 2]));
        // How far red stands above the share: (1 - s) R - s (G + B), positive inside the cone.
        const double over = (1 - s) * r - s * (g + b);
        if (over <= 0) {
            colours[i] = linear::pack(r, g, b);
            continue;
        }
        // Toward the grey of equal luminance, y: its own measure is (1 - s) y - 2 s y = -(3s - 1)
        // y, and the measure is linear along the way, so the fraction of the colour kept is (3s -
        // 1) y / ((3s - 1) y + over); rounded down, so the share ends at or below s.
        const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
        const double keep = (3 * s - 1) * y / ((3 * s - 1) * y + over);
        const auto toward = [&](int c) {
            const double v = y + keep * (c - y);
            return std::clamp(static_cast<int>(std::lround(v)), 0, 4095);
        };
        int nr = toward(r), ng = toward(g), nb = toward(b);
        // The rounding may leave the share a hair above s: take red down until it is not.
        while (nr > 0 && (1 - s) * nr - s * (ng + nb) > 0) --nr;
        colours[i] = linear::pack(nr, ng, nb);
    }
}

GentlePicture::GentlePicture() {
    for (Sample& s : samples_) s.indices.assign(size_t{frame_width} * frame_height, 0);
}

void GentlePicture::take(const Adapter& a, Sample& s) noexcept {
    std::copy(a.frame.begin(), a.frame.end(), s.indices.begin());
    gentle_colours(a, s.colours);
}

void GentlePicture::advance(const Adapter& a, double now_seconds) noexcept {
    constexpr double t = fade_seconds;
    if (started_ && now_seconds <= now_) return;
    blended_ = false;
    now_ = now_seconds;
    if (!started_) {
        take(a, samples_[0]);
        samples_[1].indices = samples_[0].indices;
        samples_[1].colours = samples_[0].colours;
        last_ = 1;
        taken_at_ = now_seconds;
        started_ = true;
    }
    const double since = now_seconds - taken_at_;
    if (since >= t) {
        // The fade under way has ended at its sample; the next goes from there to the show as it
        // is now, on the grid of boundaries T apart (a gap of several T held the last sample).
        taken_at_ += t * std::floor(since / t);
        last_ ^= 1;
        take(a, samples_[last_]);
    }
    const Sample& from = samples_[last_ ^ 1];
    const Sample& to = samples_[last_];
    const double along = std::clamp((now_seconds - taken_at_) / t, 0.0, 1.0);
    const auto w = static_cast<uint64_t>(std::lround(along * weight_one));
    for (size_t i = 0; i < 256; ++i) {
        from_weighted_[i] = from.colours[i] * (weight_one - w) + half_weight;
        to_weighted_[i] = to.colours[i] * w;
    }
}

void GentlePicture::blend(size_t first, size_t count, uint64_t* out) const noexcept {
    const uint8_t* fi = samples_[last_ ^ 1].indices.data() + first;
    const uint8_t* ti = samples_[last_].indices.data() + first;
    for (size_t p = 0; p < count; ++p) {
        out[p] = mix(fi[p], ti[p]);
    }
}

void GentlePicture::encode(size_t first, size_t count, const ColourTable& table, uint32_t* pairs,
                           uint64_t* known, uint32_t* out) const noexcept {
    const uint8_t* fi = samples_[last_ ^ 1].indices.data() + first;
    const uint8_t* ti = samples_[last_].indices.data() + first;
    for (size_t p = 0; p < count; ++p) {
        const size_t key = size_t{fi[p]} << 8 | ti[p];
        const uint64_t bit = uint64_t{1} << (key & 63);
        if ((known[key >> 6] & bit) == 0) {
            pairs[key] = encode_linear(table, mix(fi[p], ti[p]));
            known[key >> 6] |= bit;
        }
        out[p] = pairs[key];
    }
}

const uint64_t* GentlePicture::picture() noexcept {
    if (!blended_) {
        picture_.resize(size_t{frame_width} * frame_height);
        blend(0, picture_.size(), picture_.data());
        blended_ = true;
    }
    return picture_.data();
}

const uint64_t* GentlePicture::present(const Adapter& a, double now_seconds) noexcept {
    advance(a, now_seconds);
    return picture();
}

}  // namespace octascope
