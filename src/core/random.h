// The show's one random source: a 32-bit linear congruential generator whose results are bits 16
// to 30 of the state. Every part of the show draws from it, so the order of draws is behaviour.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace octascope {

struct RandomSource {
    uint32_t state = 1;  // the state before any seeding
};

inline constexpr uint32_t random_multiplier = 214013u;
inline constexpr uint32_t random_increment = 2531011u;

// A value from 0 to 32767.
inline int16_t next_random(RandomSource& r) noexcept {
    r.state = r.state * random_multiplier + random_increment;
    return static_cast<int16_t>((r.state >> 16) & 0x7fffu);
}

namespace detail {

// The multiply-add that takes the state `steps` steps on: steps - 1 of them composed into one.
struct RandomJump {
    uint32_t multiplier = 1;
    uint32_t increment = 0;
};

constexpr RandomJump random_jump(size_t steps) noexcept {
    RandomJump j;
    for (size_t i = 0; i < steps; ++i) {
        j = {j.multiplier * random_multiplier, j.increment * random_multiplier + random_increment};
    }
    return j;
}

template <size_t... I>
inline std::array<int16_t, sizeof...(I)> next_randoms(RandomSource& r,
                                                      std::index_sequence<I...>) noexcept {
    const uint32_t s = r.state;
    const std::array<uint32_t, sizeof...(I)> states = {
        (s * random_jump(I + 1).multiplier + random_jump(I + 1).increment)...};
    r.state = states.back();
    return {static_cast<int16_t>((states[I] >> 16) & 0x7fffu)...};
}

}  // namespace detail

// The next n values, as n calls of next_random give them. Each state is one multiply-add from the
// first, so the values do not wait for one another.
template <size_t n>
inline std::array<int16_t, n> next_randoms(RandomSource& r) noexcept {
    return detail::next_randoms(r, std::make_index_sequence<n>{});
}

inline void seed_random(RandomSource& r, uint16_t seed) noexcept {
    r.state = seed;
}

}  // namespace octascope
