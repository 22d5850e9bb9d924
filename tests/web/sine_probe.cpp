// The Lissajous row's use of the sine, for every 16-bit phase: sin(phase * 0.0005) * 118 truncated
// toward zero, as the generator computes a coordinate. Built natively it prints the 65536 values
// from phase -32768 up; built for wasm it exports them, so that a test can tell whether the two
// builds' sines agree everywhere the show can take one.
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

int16_t truncated_sine(int16_t phase) {
    const double angle = static_cast<double>(phase) * 0.0005;
    return static_cast<int16_t>(std::sin(angle) * 118.0);
}

}  // namespace

#ifdef __wasm__
extern "C" __attribute__((export_name("truncated_sine"))) int wasm_truncated_sine(int phase) {
    return truncated_sine(static_cast<int16_t>(phase));
}
#else
int main() {
    for (int phase = -32768; phase < 32768; ++phase) {
        std::printf("%d\n", truncated_sine(static_cast<int16_t>(phase)));
    }
}
#endif
