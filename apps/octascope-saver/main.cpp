// octascope-saver: the show as a screensaver, in the window a daemon gives it, the root window or
// a window of its own. It shows the animation from its first frame, paced by the display's
// refresh, until a signal, its window going away, or q, Escape or a close on its own window.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <span>

#include "control/frame_loop.h"
#include "control/startup.h"
#include "host/pacing.h"
#include "host/x11/x11_host.h"
#include "options.h"

int main(int argc, char** argv) {
    using namespace octascope;
    std::string error;
    const std::optional<SaverOptions> options =
        parse_saver_options(std::span<const char* const>(argv + 1, static_cast<size_t>(argc - 1)),
                            std::getenv("XSCREENSAVER_WINDOW"), error);
    if (!options) {
        std::fprintf(stderr, "octascope-saver: %s\n", error.c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(saver_usage().c_str(), stdout);
        return 0;
    }

    X11Host host;
    if (const std::optional<X11OpenError> failed = host.open(options->target)) {
        std::fprintf(stderr, "octascope-saver: %s\n", failed->message.c_str());
        return failed->status;
    }

    auto show = std::make_unique<Show>();
    start_show(*show, options->seed.value_or(static_cast<uint16_t>(std::time(nullptr))));
    start_frames(*show);

    // At each refresh: the picture, then the frames due until the next one, then the wait.
    FramePacer pacer(options->speed);
    const double period = 1.0 / host.refresh_rate();
    double next_present = monotonic_seconds();
    pacer.start(next_present);
    for (;;) {
        host.present(show->adapter);
        run_turns(*show, pacer.frames_due(monotonic_seconds()));  // leaves the DAC up to date
        next_present += period;
        const double now = monotonic_seconds();
        if (next_present < now) next_present = now;  // fallen behind: no catching up in a burst
        if (!host.wait(next_present - now)) return 0;
    }
}
