// 16-bit signed arithmetic as the original machine did it: every sum, product and shift wraps at
// 16 bits. All wrapping goes through these helpers; none relies on signed overflow.
#pragma once

#include <cassert>
#include <cstdint>

namespace octascope {

// The low 16 bits of v as a signed value (two's complement, well defined since C++20).
constexpr int16_t wrap16(int32_t v) noexcept {
    return static_cast<int16_t>(static_cast<uint16_t>(v));
}

constexpr int16_t add16(int16_t a, int16_t b) noexcept {
    return wrap16(int32_t{a} + b);
}
constexpr int16_t sub16(int16_t a, int16_t b) noexcept {
    return wrap16(int32_t{a} - b);
}
constexpr int16_t mul16(int16_t a, int16_t b) noexcept {
    return wrap16(int32_t{a} * b);
}
constexpr int16_t neg16(int16_t a) noexcept {
    return wrap16(-int32_t{a});
}

// Truncating division and a remainder with the dividend's sign. The divisor is never 0; the show
// never divides -32768 by -1 either (the machine would fault), though here it would wrap.
constexpr int16_t div16(int16_t a, int16_t b) noexcept {
    assert(b != 0 && !(a == INT16_MIN && b == -1));
    return wrap16(int32_t{a} / b);
}
constexpr int16_t rem16(int16_t a, int16_t b) noexcept {
    assert(b != 0 && !(a == INT16_MIN && b == -1));
    return wrap16(int32_t{a} % b);
}

// Left shift of the 16-bit pattern by 0 to 15; bits pushed past bit 15 are lost.
constexpr int16_t shl16(int16_t a, int count) noexcept {
    assert(count >= 0 && count <= 15);
    return wrap16(static_cast<int32_t>(static_cast<uint16_t>(a)) << (count & 15));
}

// Arithmetic right shift by 0 to 15: the sign bit fills the vacated bits.
constexpr int16_t sar16(int16_t a, int count) noexcept {
    assert(count >= 0 && count <= 15);
    return static_cast<int16_t>(a >> (count & 15));
}

// v++ and v-- of a 16-bit variable: the old value is returned, the new one wraps.
constexpr int16_t post_increment(int16_t& v) noexcept {
    const int16_t old = v;
    v = add16(v, 1);
    return old;
}
constexpr int16_t post_decrement(int16_t& v) noexcept {
    const int16_t old = v;
    v = sub16(v, 1);
    return old;
}

}  // namespace octascope
