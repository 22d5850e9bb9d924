// The show's presentation over time: what every surface of one show draws at a present. It holds
// the gentle stage (picture/gentle.h) when that is asked for, in the picture's own 640x480, so that
// a show drawn on several surfaces (a saver's screens, the page's canvas and its box) is one
// presentation whatever each surface's size and fit, and the gentle promise holds for the show
// rather than for each surface apart. Each surface's Presenter (picture/presenter.h) draws from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "display/adapter.h"
#include "picture/gentle.h"

namespace octascope {

class Presentation {
  public:
    // The gentle presentation on or off; off unless asked for. It never changes the show, only what
    // is drawn. Turned on after being off, it starts afresh from the picture of the next present.
    void set_gentle(bool on);
    bool gentle() const noexcept { return gentle_; }

    // The show whose screen `a` holds, as presented at now_seconds on a steady clock. The same
    // time again changes nothing, so every surface drawn at one present shows one picture; a time
    // earlier than the last one is taken as the last one (a clock that goes back stands still).
    void advance(const Adapter& a, double now_seconds) noexcept;
    // The time of the presentation: the latest time it was advanced to.
    double now() const noexcept { return now_; }

    // The gentle picture at the last advance, for a gentle presentation: frame_width x
    // frame_height colours in the format of ColourTable::linear. Any run of its pixels, row by row
    // from 0, blended as it is asked for; or the whole picture, blended once an advance and held
    // only once some surface needs it whole.
    void blend(size_t first, size_t count, uint64_t* out) const noexcept {
        stage_->blend(first, count, out);
    }
    const uint64_t* picture() noexcept { return stage_->picture(); }
    // A run of it as surface pixels, each (from, to) pair of indices encoded once; see
    // GentlePicture::encode.
    void encode(size_t first, size_t count, const ColourTable& table, uint32_t* pairs,
                uint64_t* known, uint32_t* out) const noexcept {
        stage_->encode(first, count, table, pairs, known, out);
    }

    // The same as two samples to blend (GentlePicture::source).
    rgb_vector::BlendSource blend_source() const noexcept { return stage_->source(); }

  private:
    bool gentle_ = false;
    bool advanced_ = false;
    double now_ = 0;
    std::unique_ptr<GentlePicture> stage_;  // made when first turned on
};

}  // namespace octascope
