// octascope-saver: the show as a screensaver, in the window a daemon gives it, the root window or
// a window of its own. It shows the animation from its first frame, paced by the display's
// refresh, until a signal, its window going away, or q, Escape or a close on its own window.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <span>

#include "control/startup.h"
#include "host/pacing.h"
#include "host/x11/x11_host.h"
#include "options.h"

namespace {

double seconds_now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// TEMPORARY until the stepping frame loop: drives run_frames through its key test.
struct SaverLoop {
    octascope::X11Host& host;
    const octascope::Adapter& adapter;
    octascope::FramePacer pacer;
    double period;
    double next_present = 0;
    uint64_t frames_left = 0;

    bool key_waiting() {
        if (frames_left > 0) {
            --frames_left;
            return false;
        }
        next_present += period;
        const double now = seconds_now();
        if (next_present < now) next_present = now;
        if (!host.wait(next_present - now)) return true;
        host.present(adapter);
        frames_left = pacer.frames_due(seconds_now()) - 1;
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    using namespace octascope;
    std::string error;
    const std::optional<SaverOptions> options = parse_saver_options(
        std::span<const char* const>(argv + 1, static_cast<size_t>(argc - 1)),
        std::getenv("XSCREENSAVER_WINDOW"), error);
    if (!options) {
        std::fprintf(stderr, "octascope-saver: %s\n", error.c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(saver_usage, stdout);
        return 0;
    }

    X11Host host;
    if (const std::optional<X11OpenError> failed = host.open(options->target)) {
        std::fprintf(stderr, "octascope-saver: %s\n", failed->message.c_str());
        return failed->status;
    }

    auto show = std::make_unique<Show>();
    const uint16_t seed = options->seed.value_or(static_cast<uint16_t>(std::time(nullptr)));
    set_svga_mode(show->display);
    generate_palette(*show);
    set_svga_mode(show->display);
    seed_random(show->random, seed);

    SaverLoop loop{host, show->display, FramePacer(options->speed), 1.0 / host.refresh_rate()};
    host.present(show->display);
    loop.next_present = seconds_now();
    loop.pacer.start(loop.next_present);
    run_frames(*show, loop);
    return 0;
}
