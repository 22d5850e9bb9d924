// The colour conversion's cost: the RGB copy the pictures and videos take, the RGBA copy the
// desktop host presents, and the scaled copy of the saver at a full-HD screen's and a preview's
// size. Prints the best of many runs of each, in milliseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "host/rgb.h"

namespace {

template <class F>
double best_ms(F&& run) {
    double best = 1e9;
    for (int i = 0; i < 300; ++i) {
        const auto begin = std::chrono::steady_clock::now();
        run();
        const auto end = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(end - begin).count());
    }
    return best;
}

}  // namespace

int main() {
    using namespace octascope;
    auto a = std::make_unique<Adapter>();
    uint32_t x = 1;
    for (uint8_t& p : a->frame) p = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 16);
    for (int i = 0; i < dac_bytes; ++i) a->dac[static_cast<size_t>(i)] = (i * 29) & 63;

    std::vector<uint8_t> out(size_t{frame_width} * frame_height * 4 * 9);
    for (int scale : {1, 2, 3}) {
        std::printf("convert_to_rgb, scale %d:      %.3f ms\n", scale,
                    best_ms([&] { convert_to_rgb(*a, scale, out.data()); }));
    }
    std::printf("convert_to_rgba:                %.3f ms\n",
                best_ms([&] { convert_to_rgba(*a, out.data(), frame_width * 4); }));
    for (auto [w, h] : {std::pair{1280, 960}, std::pair{1440, 1080}, std::pair{200, 150}}) {
        const ScaleMaps maps(w, h);
        ColourTable table;
        std::printf("table and scaled copy %dx%d: %.3f ms\n", w, h, best_ms([&] {
                        build_colour_table(*a, {0xff0000, 0xff00, 0xff, 0, false}, table);
                        scale_picture(*a, table, maps, out.data(), w * 4);
                    }));
    }
    return 0;
}
