// The show's speed in frames per second, for every host that runs it in real time.
//
// One frame is a generator step and eight pixel writes through a 64 KiB bank window; a fast
// 486 of the show's day manages about twenty thousand of them a second, which is the pace the
// patterns were drawn at.
#pragma once

#include <cstdint>

namespace octascope {

inline constexpr int show_speed = 20000;
// The fastest speed a door takes: beyond it a present's batch of frames would outlast the refresh.
inline constexpr uint64_t max_speed = 2'000'000;

}  // namespace octascope
