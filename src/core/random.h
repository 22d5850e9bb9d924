// The show's one random source: a 32-bit linear congruential generator whose results are bits 16
// to 30 of the state. Every part of the show draws from it, so the order of draws is behaviour.
#pragma once

#include <cstdint>

namespace octascope {

struct RandomSource {
    uint32_t state = 1;  // the state before any seeding
};

// A value from 0 to 32767.
inline int16_t next_random(RandomSource& r) noexcept {
    r.state = r.state * 214013u + 2531011u;
    return static_cast<int16_t>((r.state >> 16) & 0x7fffu);
}

inline void seed_random(RandomSource& r, uint16_t seed) noexcept {
    r.state = seed;
}

}  // namespace octascope
