// A colour in linear light as the scaler, the gentle stage and the vector units carry it: three
// 12-bit components, red, green and blue, in lanes of 21 bits of one 64-bit word, wide enough for
// a sum of colours weighted in 512ths (4095 * 512 and the rounding's half stay below 2^21), so a
// blend of colours is one integer multiply-add a colour.
#pragma once

#include <cstdint>

namespace octascope::linear {

inline constexpr int lane = 21;
inline constexpr int component_bits = 12;
inline constexpr uint32_t component_max = (1u << component_bits) - 1;  // 4095
inline constexpr int weight_bits = 9;
inline constexpr uint64_t weight_one = uint64_t{1} << weight_bits;  // weights sum to this
inline constexpr uint64_t lane_ones = 1 | uint64_t{1} << lane | uint64_t{1} << (2 * lane);
inline constexpr uint64_t lane_mask = component_max * lane_ones;
// Half a weight in each lane: added before the shift, it rounds a weighted sum to the nearest.
inline constexpr uint64_t half_weight = weight_one / 2 * lane_ones;

constexpr uint64_t pack(uint32_t r, uint32_t g, uint32_t b) noexcept {
    return r | uint64_t{g} << lane | uint64_t{b} << (2 * lane);
}
constexpr uint32_t red(uint64_t c) noexcept {
    return c & component_max;
}
constexpr uint32_t green(uint64_t c) noexcept {
    return (c >> lane) & component_max;
}
constexpr uint32_t blue(uint64_t c) noexcept {
    return (c >> (2 * lane)) & component_max;
}

// A sum of colours whose weights add up to weight_one, back to 12 bits a component, rounded.
constexpr uint64_t reduce(uint64_t sum) noexcept {
    return ((sum + half_weight) >> weight_bits) & lane_mask;
}

}  // namespace octascope::linear
