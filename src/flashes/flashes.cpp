// The flash analyser: per-pixel values in fixed point, sums by cells, trackers by area.
#include "flashes/flashes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace octascope {

namespace {

// Linear light in 16 bits (0 to 65535) for each 8-bit sRGB value.
struct Linear16 {
    std::array<uint32_t, 256> of{};
    // Below the knee at 0.04045 the curve is a straight line, above it a power; 10, for example,
    // gives 0.0392 / 12.92 * 65535, rounded to 199, and 255 gives 65535.
    Linear16() {
        for (int v = 0; v < 256; ++v) {
            const double c = v / 255.0;
            const double l = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
            of[static_cast<size_t>(v)] = static_cast<uint32_t>(std::lround(l * 65535));
        }
    }
};

// The table is built on the first call and shared afterwards, so the powers are computed once, not
// per frame.
const Linear16& linear16() {
    static const Linear16 table;
    return table;
}

// Luminance in units of 1 / (65535 * 65536): the weights 0.2126, 0.7152 and 0.0722 in 65536ths,
// summing to 65536, so white is 65535 * 65536 and the sum fits 32 bits.
constexpr uint32_t luma_r = 13933, luma_g = 46871, luma_b = 4732;
constexpr double luma_one = 65535.0 * 65536.0;
constexpr double red_one = 65535.0;  // the red value's R - G - B in linear 16ths

// One pixel's luminance and red value (R - G - B where R >= 4 (G + B), i.e. R / (R + G + B) >=
// 0.8, else 0) from its linear components.
inline void pixel_values(uint32_t r, uint32_t g, uint32_t b, uint32_t& luma, uint32_t& red) {
    // The largest sum, 65535 * 65536, is just below 2^32, so neither the weights nor the 16-bit
    // scale can grow without a wider type.
    luma = luma_r * r + luma_g * g + luma_b * b;
    // The ratio test is done in whole numbers, without a division that black would break. Passing
    // it means r is at least g + b, so the unsigned subtraction cannot wrap: 40000, 6000, 4000
    // just passes and gives 30000.
    red = r >= 4 * (g + b) ? r - g - b : 0;
}

}  // namespace

// Feeds one value and reports a counted transition. With threshold 0.1, the values 0.2, 0.25,
// 0.32, 0.40, 0.29 give 0, 0, +1, 0, -1: the rise is measured from 0.2 and the fall from the later
// peak 0.40.
int TransitionTracker::step(double v) noexcept {
    if (!started_) {
        // The first value is a starting point, not a change from zero.
        low_ = high_ = v;
        started_ = true;
        return 0;
    }
    low_ = std::min(low_, v);
    high_ = std::max(high_, v);
    // last_ is 0 until something is counted, so the first transition may go either way; after that
    // the directions alternate.
    if (last_ != 1 && v - low_ >= threshold_ && low_ < darker_limit_) {
        last_ = 1;
        // The peak restarts here. After a fall from 0.5 to 0.1 and a rise to 0.25, an old peak of
        // 0.5 would make the next 0.25 count as a fall.
        high_ = v;
        return 1;
    }
    // The darker state of a fall is v itself. A drop from 1.0 to 0.85 is not counted, but high_ is
    // kept, so going on down to 0.79 counts.
    if (last_ != -1 && high_ - v >= threshold_ && v < darker_limit_) {
        last_ = -1;
        low_ = v;
        return -1;
    }
    return 0;
}

bool FlashVerdict::pass() const noexcept {
    for (int c = 0; c < flash_channels; ++c) {
        if (worst[static_cast<size_t>(c)] > flash_max_transitions ||
            extended[static_cast<size_t>(c)])
            return false;
    }
    return true;
}

FlashAnalyser::FlashAnalyser(int width, int height, int fps)
    : width_(width), height_(height), fps_(fps) {
    // Later code divides by the cell height and takes remainders by fps, so neither may be zero.
    if (!flash_frame_size_ok(width, height) || fps < 1) std::abort();
    cell_w_ = width / 8;
    cell_h_ = height / 8;
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    last_luma_.assign(pixels, 0);
    last_red_.assign(pixels, 0);
    row_luma_.assign(static_cast<size_t>(width), 0);
    row_red_.assign(static_cast<size_t>(width), 0);
    cell_luma_.assign(64, 0);
    cell_red_.assign(64, 0);
    // The order of these insertions is the tracker numbering add relies on: 0 and 1 for the whole
    // frame, 2 to 50 for general regions, 51 to 99 for red ones.
    trackers_.emplace_back(general_flash_threshold, general_flash_darker_limit);
    // An infinite limit switches the darker-state condition off for red.
    trackers_.emplace_back(red_flash_threshold, HUGE_VAL);
    constexpr int regions = flash_region_grid * flash_region_grid;
    for (int i = 0; i < regions; ++i)
        trackers_.emplace_back(general_flash_threshold, general_flash_darker_limit);
    for (int i = 0; i < regions; ++i) trackers_.emplace_back(red_flash_threshold, HUGE_VAL);
    events_.assign(trackers_.size() * static_cast<size_t>(fps), 0);
    in_window_.assign(trackers_.size(), 0);
}

void FlashAnalyser::count(int channel, size_t tracker, int event) {
    // The slot still holds this tracker's event from fps frames ago. It must be replaced on every
    // frame, event or not, and before frames_ advances, or old events would stay in the sum.
    uint8_t& slot =
        events_[tracker * static_cast<size_t>(fps_) + frames_ % static_cast<size_t>(fps_)];
    in_window_[tracker] += (event != 0) - slot;
    slot = event != 0;
    window_[static_cast<size_t>(channel)] =
        std::max(window_[static_cast<size_t>(channel)], in_window_[tracker]);
}

// Takes one frame through row_values, which fills a row of luminance and red values for a given y.
// One pass compares pixels with the previous frame and sums the cells; the trackers then run on
// those sums.
template <class RowValues>
void FlashAnalyser::add(RowValues&& row_values) {
    std::vector<uint32_t>& luma_row = row_luma_;
    std::vector<uint32_t>& red_row = row_red_;
    std::fill(cell_luma_.begin(), cell_luma_.end(), 0);
    std::fill(cell_red_.begin(), cell_red_.end(), 0);
    uint64_t rises[2] = {0, 0}, falls[2] = {0, 0};
    for (int y = 0; y < height_; ++y) {
        row_values(y, luma_row.data(), red_row.data());
        uint32_t* last_l = &last_luma_[static_cast<size_t>(y) * static_cast<size_t>(width_)];
        uint32_t* last_r = &last_red_[static_cast<size_t>(y) * static_cast<size_t>(width_)];
        const size_t cell_row = static_cast<size_t>(y / cell_h_) * 8;
        for (int cx = 0; cx < 8; ++cx) {
            // One white pixel nearly fills 32 bits, so the sums need 64.
            uint64_t sum_l = 0, sum_r = 0;
            uint32_t up_l = 0, down_l = 0, up_r = 0, down_r = 0;
            for (int x = cx * cell_w_, end = x + cell_w_; x < end; ++x) {
                const uint32_t l = luma_row[static_cast<size_t>(x)];
                const uint32_t r = red_row[static_cast<size_t>(x)];
                // The comparisons must come before last_l and last_r are overwritten below.
                up_l += l > last_l[x];
                down_l += l < last_l[x];
                up_r += r > last_r[x];
                down_r += r < last_r[x];
                last_l[x] = l;
                last_r[x] = r;
                sum_l += l;
                sum_r += r;
            }
            cell_luma_[cell_row + static_cast<size_t>(cx)] += sum_l;
            cell_red_[cell_row + static_cast<size_t>(cx)] += sum_r;
            rises[0] += up_l;
            falls[0] += down_l;
            rises[1] += up_r;
            falls[1] += down_r;
        }
    }

    // count only raises these maxima, so they start from zero on each frame.
    window_ = {};
    // The whole frame: each kind's mean, and its signal moved by a change that covers a quarter.
    const double pixels = static_cast<double>(width_) * height_;
    const double scale[2] = {1 / (luma_one * pixels), red_flash_scale / (red_one * pixels)};
    for (int kind = 0; kind < 2; ++kind) {
        const std::vector<uint64_t>& cells = kind == 0 ? cell_luma_ : cell_red_;
        uint64_t sum = 0;
        for (uint64_t c : cells) sum += c;
        const double mean = static_cast<double>(sum) * scale[kind];
        // The stored pixels are still zero on the first frame, so its rises mean nothing and the
        // signal simply takes the mean.
        if (frames_ == 0) {
            frame_signal_[kind] = mean;
        } else {
            const double change = mean - frame_mean_[kind];
            const uint64_t moved = change > 0 ? rises[kind] : change < 0 ? falls[kind] : 0;
            // At 640x480 a change needs 76800 pixels moving its way. A smaller one is dropped for
            // good, since frame_mean_ moves on regardless; the signal may therefore drift from the
            // mean.
            if (4 * moved >= static_cast<uint64_t>(pixels)) frame_signal_[kind] += change;
        }
        frame_mean_[kind] = mean;
        const auto t = static_cast<size_t>(kind);
        count(kind == 0 ? general_frame : red_frame, t, trackers_[t].step(frame_signal_[kind]));
    }
    // The regions: 2 x 2 cells at steps of one.
    constexpr int grid = flash_region_grid;
    const double region_pixels = 4.0 * cell_w_ * cell_h_;
    const double region_scale[2] = {1 / (luma_one * region_pixels),
                                    red_flash_scale / (red_one * region_pixels)};
    for (int kind = 0; kind < 2; ++kind) {
        const std::vector<uint64_t>& cells = kind == 0 ? cell_luma_ : cell_red_;
        for (int j = 0; j < grid; ++j) {
            for (int i = 0; i < grid; ++i) {
                // The region's top left cell; i and j stop at 6, so c + 9 is at most 63.
                const auto c = static_cast<size_t>(j * 8 + i);
                const uint64_t sum = cells[c] + cells[c + 1] + cells[c + 8] + cells[c + 9];
                const size_t t = 2 + static_cast<size_t>(kind * grid * grid + j * grid + i);
                count(kind == 0 ? general_regions : red_regions, t,
                      trackers_[t].step(static_cast<double>(sum) * region_scale[kind]));
            }
        }
    }

    for (int c = 0; c < flash_channels; ++c) {
        const auto i = static_cast<size_t>(c);
        // The window reaches back over the second's boundary, so a burst straddling two seconds is
        // still counted whole.
        current_second_[i] = std::max(current_second_[i], window_[i]);
    }
    ++frames_;
    if (frames_ % static_cast<uint64_t>(fps_) == 0) {
        seconds_.push_back(current_second_);
        current_second_ = {};
    }
}

void FlashAnalyser::add_rgb(const uint8_t* rgb, ptrdiff_t pitch) {
    const uint32_t* lin = linear16().of.data();
    // pitch is signed, so rows stored bottom up work too if rgb points at the top row.
    add([&](int y, uint32_t* luma, uint32_t* red) {
        const uint8_t* p = rgb + static_cast<ptrdiff_t>(y) * pitch;
        for (int x = 0; x < width_; ++x, p += 3)
            pixel_values(lin[p[0]], lin[p[1]], lin[p[2]], luma[x], red[x]);
    });
}

void FlashAnalyser::add_rgbx(const uint8_t* rgbx, ptrdiff_t pitch) {
    const uint32_t* lin = linear16().of.data();
    add([&](int y, uint32_t* luma, uint32_t* red) {
        const uint8_t* p = rgbx + static_cast<ptrdiff_t>(y) * pitch;
        for (int x = 0; x < width_; ++x, p += 4)
            pixel_values(lin[p[0]], lin[p[1]], lin[p[2]], luma[x], red[x]);
    });
}

void FlashAnalyser::add_indexed(const uint8_t* indices, ptrdiff_t pitch,
                                const uint8_t* palette_rgb) {
    const uint32_t* lin = linear16().of.data();
    std::array<uint32_t, 256> luma_of, red_of;
    // The palette is converted anew for each frame. Since values, not indices, are compared
    // between frames, a palette change alone registers as a change in the picture.
    for (size_t i = 0; i < 256; ++i) {
        const uint8_t* c = palette_rgb + 3 * i;
        pixel_values(lin[c[0]], lin[c[1]], lin[c[2]], luma_of[i], red_of[i]);
    }
    add([&](int y, uint32_t* luma, uint32_t* red) {
        const uint8_t* p = indices + static_cast<ptrdiff_t>(y) * pitch;
        for (int x = 0; x < width_; ++x) {
            luma[x] = luma_of[p[x]];
            red[x] = red_of[p[x]];
        }
    });
}

std::vector<FlashCounts> FlashAnalyser::seconds(bool partial) const {
    std::vector<FlashCounts> all = seconds_;
    // A second is under way only if frames have arrived since the last whole one.
    if (partial && frames_ % static_cast<uint64_t>(fps_) != 0) all.push_back(current_second_);
    return all;
}

FlashVerdict FlashAnalyser::verdict() const {
    const std::vector<FlashCounts> all = seconds();
    FlashVerdict v;
    std::vector<bool> failing(all.size(), false);
    for (int c = 0; c < flash_channels; ++c) {
        const auto ch = static_cast<size_t>(c);
        int at_risk = 0;  // in the last flash_extended_span seconds
        for (size_t s = 0; s < all.size(); ++s) {
            const int n = all[s][ch];
            v.worst[ch] = std::max(v.worst[ch], n);
            v.seconds_over[ch] += n > flash_max_transitions;
            const auto risky = [&](size_t i) {
                const int t = all[i][ch];
                return t >= flash_extended_transitions;
            };
            // A sliding count: the new second enters and the one five back leaves. Transitions of
            // 4, 4, 0, 5, 4 reach four at the fifth second, which marks seconds 0, 1, 3 and 4 as
            // failing but not 2.
            at_risk += risky(s);
            if (s >= flash_extended_span) at_risk -= risky(s - flash_extended_span);
            if (n > flash_max_transitions) failing[s] = true;
            if (at_risk >= flash_extended_seconds) {
                v.extended[ch] = true;
                // Four risky seconds can occur before five have passed, so the start is held at 0
                // to keep the unsigned subtraction from wrapping.
                const size_t span_start =
                    s + 1 >= flash_extended_span ? s + 1 - flash_extended_span : 0;
                for (size_t i = span_start; i <= s; ++i) failing[i] = failing[i] || risky(i);
            }
        }
    }
    // The marks are shared by the channels, so a second failing in several is listed once.
    for (size_t s = 0; s < failing.size(); ++s) {
        if (failing[s]) v.failing_seconds.push_back(s);
    }
    return v;
}

}  // namespace octascope
