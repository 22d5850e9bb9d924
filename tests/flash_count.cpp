// The flash analyser over pictures taken from a screen, for the end-to-end tests: reads frames of
// W x H pixels of 4 bytes (blue, green, red and one unused, as a little-endian X server of depth
// 24 gives them) from standard input, presented FPS times a second, and prints the verdict;
// exit status 0 when they pass, 3 when they fail, 2 on bad arguments or a short last frame.
// Usage: flash_count W H FPS < frames
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "flashes/flashes.h"

int main(int argc, char** argv) {
    using namespace octascope;
    if (argc != 4) {
        std::fputs("usage: flash_count W H FPS < frames\n", stderr);
        return 2;
    }
    const int w = std::atoi(argv[1]), h = std::atoi(argv[2]), fps = std::atoi(argv[3]);
    if (!flash_frame_size_ok(w, h) || fps < 1) {
        std::fputs("flash_count: sides a multiple of 8, a rate of at least 1\n", stderr);
        return 2;
    }
    FlashAnalyser flashes(w, h, fps);
    const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
    std::vector<uint8_t> bgrx(pixels * 4), rgb(pixels * 3);
    size_t n;
    while ((n = std::fread(bgrx.data(), 1, bgrx.size(), stdin)) == bgrx.size()) {
        for (size_t p = 0; p < pixels; ++p) {
            rgb[p * 3] = bgrx[p * 4 + 2];
            rgb[p * 3 + 1] = bgrx[p * 4 + 1];
            rgb[p * 3 + 2] = bgrx[p * 4];
        }
        flashes.add_rgb(rgb.data(), w * 3);
    }
    if (n != 0) {
        std::fputs("flash_count: a short last frame\n", stderr);
        return 2;
    }
    const FlashVerdict v = flashes.verdict();
    std::printf(
        "%llu frames: %s; worst transitions: general %d frame, %d regions; red %d frame, "
        "%d regions\n",
        static_cast<unsigned long long>(flashes.frames()), v.pass() ? "pass" : "fail",
        v.worst[general_frame], v.worst[general_regions], v.worst[red_frame], v.worst[red_regions]);
    return v.pass() ? 0 : 3;
}
