// The show's presentation over time, shared by every surface of one show.
#include "picture/presentation.h"

#include <algorithm>

namespace octascope {

void Presentation::set_gentle(bool on) {
    if (on && !stage_) stage_ = std::make_unique<GentlePicture>();
    if (on && !gentle_) {
        // Afresh: the samples and the clock both start again at the next present.
        stage_->reset();
        advanced_ = false;
    }
    gentle_ = on;
}

void Presentation::advance(const Adapter& a, double now_seconds) noexcept {
    now_ = advanced_ ? std::max(now_, now_seconds) : now_seconds;
    advanced_ = true;
    if (gentle_) stage_->advance(a, now_);
}

}  // namespace octascope
