// The cost of one of the saver's presents: the picture expanded through the DAC, scaled to the
// root window's fit and sent with XShmPutImage (or XPutImage), waiting until the server has it.
// Runs the show as the saver does for the given seconds and prints the mean times on stdout.
// Usage: saver-present [SECONDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "control/frame_loop.h"
#include "control/startup.h"
#include "picture/rgb.h"
#include "host/x11/x11_host.h"

int main(int argc, char** argv) {
    using namespace octascope;
    using Clock = std::chrono::steady_clock;
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5;
    X11Host host;
    if (const auto failed = host.open({X11Target::Kind::root, 0})) {
        std::fprintf(stderr, "saver-present: %s\n", failed->message.c_str());
        return 1;
    }
    auto show = std::make_unique<Show>();
    start_show(*show, 1);
    start_frames(*show);

    const int frames_per_present = 20000 / 60;
    double present_ms = 0, convert_ms = 0;
    long presents = 0;
    const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(seconds));
    while (Clock::now() < end) {
        run_turns(*show, frames_per_present);
        const Clock::time_point begin = Clock::now();
        host.present(show->adapter);
        present_ms += std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
        ++presents;  // back to back: nothing draws on the bench's root window, so no events
    }

    // The expansion and scale alone, into memory of the same size as the saver's picture.
    const int w = host.picture_width();
    const int h = host.picture_height();
    ScaleMaps maps(w, h);
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
    ColourTable table;
    const int rounds = 200;
    for (int i = 0; i < rounds; ++i) {
        const Clock::time_point begin = Clock::now();
        build_colour_table(show->adapter, {0xff0000, 0xff00, 0xff, 0, false}, table);
        scale_picture(show->adapter, table, maps, pixels.data(), w * 4);
        convert_ms += std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
    }
    std::printf("screen %dx%d, picture %dx%d, %s\n", host.width(), host.height(), w, h,
                host.shared_memory() ? "MIT-SHM" : "XPutImage");
    std::printf("one present (expansion, scale, put, server done): %.3f ms, mean of %ld\n",
                present_ms / static_cast<double>(presents), presents);
    std::printf("expansion and scale alone:                        %.3f ms, mean of %d\n",
                convert_ms / rounds, rounds);
    return 0;
}
