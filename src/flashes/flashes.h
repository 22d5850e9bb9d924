// A flash analyser for pictures as presented: it counts, second by second, the general and the red
// flashes a viewer would see, by the public guidelines for photosensitive viewers (no more than
// three flashes of either kind in any one second), over the whole frame and over regions of it.
// Pure: frames in, counts out, no I/O.
//
// Values. Each pixel's sRGB components are decoded to linear light R, G, B in 0..1. Its luminance
// is Y = 0.2126 R + 0.7152 G + 0.0722 B. Its red value is (R - G - B) * 320, negatives taken as 0,
// where the pixel is saturated red, R / (R + G + B) >= 0.8, and 0 where it is not; so a change of
// the red value between two states is a change where at least one of them is saturated red.
//
// Transitions. One tracker follows one signal (a luminance or a red value of one area) frame by
// frame. It keeps the running extreme in the direction it last counted and counts a transition the
// other way when the signal has moved a threshold away from it: a rise when the signal stands at
// least the threshold above the lowest value since the last counted fall, a fall when it stands at
// least the threshold below the highest value since the last counted rise. A monotone run is
// therefore one transition however long it is (a slow fade from black to white counts once), and
// transitions alternate in direction. General: threshold 0.1 of luminance, and the darker state
// (the lowest value for a rise, the value reached for a fall) below 0.8. Red: threshold 20.
// A flash is a pair of opposing transitions: a window's flashes are its transitions / 2.
//
// Areas. Regions: the picture in 8 x 8 cells; a region is 2 x 2 cells (a quarter of the picture's
// width and height) at steps of one cell (half a region), 7 x 7 regions, each a tracker on the
// region's mean luminance and one on its mean red value. Whole frame: one tracker a kind on a
// signal that starts at the first frame's mean and then moves by the change of the frame's mean
// from one frame to the next only when at least a quarter of the frame's pixels changed in that
// change's direction (their own value rose for a rise of the mean, fell for a fall), and otherwise
// stays where it is; so a change confined to less than a quarter of the screen never counts.
//
// Seconds. At every frame each tracker's window is the last `fps` frames (one second, fewer at the
// start); a region method's window count is the worst region's. A second of the run (frames
// s*fps to (s+1)*fps - 1) takes the worst window that ends in it. The verdict fails a run when any
// second has more than three flashes (seven transitions or more) of a kind by a method, or when a
// kind by a method holds four to six transitions (two to three flashes) in four of any five
// consecutive seconds (the extended failure; a second over the limit holds them too).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace octascope {

// The four counts: general and red flashes, each over the whole frame and by regions.
enum FlashChannel : int { general_frame, red_frame, general_regions, red_regions };
inline constexpr int flash_channels = 4;
using FlashCounts = std::array<int, flash_channels>;  // transitions

inline constexpr int flash_region_grid = 7;                // regions a side
inline constexpr int flash_max_transitions = 6;            // three flashes
inline constexpr int flash_extended_transitions = 4;       // two flashes
inline constexpr int flash_extended_seconds = 4;           // of
inline constexpr int flash_extended_span = 5;              // consecutive seconds
inline constexpr double general_flash_threshold = 0.1;     // of luminance
inline constexpr double general_flash_darker_limit = 0.8;  // the darker state below this
inline constexpr double red_flash_threshold = 20;          // of the red value
inline constexpr double red_flash_scale = 320;             // (R - G - B) * 320
inline constexpr double red_saturation = 0.8;              // R / (R + G + B)

// A tracker of one signal, by the rule above.
class TransitionTracker {
  public:
    TransitionTracker(double threshold, double darker_limit)
        : threshold_(threshold), darker_limit_(darker_limit) {}
    // The next value; +1 for a counted rise, -1 for a counted fall, else 0.
    int step(double v) noexcept;

  private:
    double threshold_, darker_limit_;
    double low_ = 0, high_ = 0;
    int last_ = 0;
    bool started_ = false;
};

// What a run measured: per channel, the worst second's transitions, the seconds over three
// flashes and whether it is an extended failure; and each second's worst window.
struct FlashVerdict {
    FlashCounts worst{};
    FlashCounts seconds_over{};
    std::array<bool, flash_channels> extended{};
    // The seconds (from 0) that fail: over three flashes of a kind by a method, or holding two
    // or more in a span of an extended failure; in order.
    std::vector<size_t> failing_seconds;
    bool pass() const noexcept;
};

// The frames the analyser takes: sides that are multiples of 8, for the 8 x 8 cells.
constexpr bool flash_frame_size_ok(int width, int height) {
    return width >= 8 && height >= 8 && width % 8 == 0 && height % 8 == 0;
}

class FlashAnalyser {
  public:
    // Frames of a size flash_frame_size_ok takes, presented fps (at least 1) times a second.
    FlashAnalyser(int width, int height, int fps);

    // The next frame: 8-bit sRGB, red, green and blue, 3 bytes a pixel, rows `pitch` bytes apart.
    void add_rgb(const uint8_t* rgb, ptrdiff_t pitch);
    // The same with 4 bytes a pixel: red, green, blue and one unused.
    void add_rgbx(const uint8_t* rgbx, ptrdiff_t pitch);
    // The next frame as indices into 256 colours of 8-bit sRGB (768 bytes), rows `pitch` apart.
    void add_indexed(const uint8_t* indices, ptrdiff_t pitch, const uint8_t* palette_rgb);

    uint64_t frames() const noexcept { return frames_; }
    // The transitions in the window ending at the last frame.
    const FlashCounts& window() const noexcept { return window_; }
    // Each whole second so far, its worst window; with the second under way when `partial`.
    std::vector<FlashCounts> seconds(bool partial = true) const;
    // The verdict over the seconds so far, the one under way included.
    FlashVerdict verdict() const;

  private:
    template <class PixelAt>
    void add(PixelAt&& pixel_at);
    void count(int channel, size_t tracker, int event);

    int width_, height_, fps_;
    int cell_w_, cell_h_;
    uint64_t frames_ = 0;
    // Per pixel, the last frame's luminance and red value in fixed point (see flashes.cpp).
    std::vector<uint32_t> last_luma_;
    std::vector<uint32_t> last_red_;
    std::vector<uint32_t> row_luma_, row_red_;  // the row under way
    std::vector<uint64_t> cell_luma_, cell_red_;
    double frame_mean_[2] = {0, 0};            // the last frame's mean luminance and red value
    double frame_signal_[2] = {0, 0};          // the whole frame's general and red signals
    std::vector<TransitionTracker> trackers_;  // 2 whole-frame, then 49 general, 49 red regions
    // Per tracker, the last fps frames' events (0 or 1) in a ring and their sum.
    std::vector<uint8_t> events_;
    std::vector<int> in_window_;
    FlashCounts window_{};
    std::vector<FlashCounts> seconds_;
    FlashCounts current_second_{};
};

}  // namespace octascope
