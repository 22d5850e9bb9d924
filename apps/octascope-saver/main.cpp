// octascope-saver: the show as a screensaver, in the window a daemon gives it, the root window or
// a window of its own on X, or on a layer of every output on Wayland. It shows the animation from
// its first frame, paced by the display's refresh, until a signal, its window going away, q,
// Escape or a close on its own window, or any input on the Wayland overlay. Its options win over
// the user's settings (host/settings.h).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <span>

#include "control/frame_loop.h"
#include "host/pacing.h"
#include "host/realtime.h"
#include "host/settings.h"
#include "host/wayland/wayland_host.h"
#include "host/x11/present_rates.h"
#include "host/x11/x11_host.h"
#include "options.h"

namespace {

using namespace octascope;

// The saver's screen as the real-time loop sees it: the X or Wayland host, with the rates counted
// at each present and drawn over the picture when asked for (-fps).
template <class Host>
struct SaverScreen {
    Host& host;
    const RealtimeShow& show;
    bool draw_rates;
    PresentRates rates{};
    double now = 0;  // when the last refresh's events were read

    void present(const Adapter& a) {
        if (draw_rates && rates.count(now, show.frames_run())) host.set_caption(rates.text());
        host.present(a);
    }
    double read_events(KeyboardBuffer& keys) { return now = host.read_events(keys); }
};

// OCTASCOPE_SAVER_STILL=N, for tests: the show runs N frames at once and then holds that picture,
// so that a screenshot can be compared with the renderer's. Nothing when unset; false when not a
// number.
bool still_frames(std::optional<uint64_t>& frames) {
    const char* text = std::getenv("OCTASCOPE_SAVER_STILL");
    if (text == nullptr) return true;
    char* end;
    errno = 0;
    const unsigned long long n = std::strtoull(text, &end, 10);
    if (*text < '0' || *text > '9' || *end != '\0' || errno != 0) return false;
    frames = n;
    return true;
}

// The show on the host's screen from its first frame until it ends, `still` frames run at once
// and held when given.
template <class Host>
void run_saver(Host& host, const SaverOptions& options, std::optional<uint64_t> still) {
    host.set_present_interval(options.delay_us / 1e6);
    host.set_gentle(options.gentle);
    // The show keeps its speed across the longest time between presents.
    auto rt = std::make_unique<RealtimeShow>(options.speed, 0.25 + options.delay_us / 1e6);
    SaverScreen<Host> screen{host, *rt, options.fps};
    screen.now = monotonic_seconds();
    rt->begin(options.seed.value_or(static_cast<uint16_t>(std::time(nullptr))), screen.now);
    if (still) {
        run_turns(rt->show(), *still);
        rt->pause();
    }
    // The daemon's window has no keys: only an end closes the buffer.
    run_realtime(*rt, screen);
}

}  // namespace

int main(int argc, char** argv) {
    // The variable is read apart from the file, as what it says of itself matters only where no
    // option chooses.
    std::string warnings, gentle_warning;
    Settings settings = user_settings(nullptr, std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"),
                                      "octascope-saver", warnings);
    if (const std::optional<bool> gentle =
            gentle_from_environment(std::getenv(gentle_variable), gentle_warning)) {
        settings.gentle = gentle;
    }
    std::string error;
    const std::optional<SaverOptions> options =
        parse_saver_options(std::span<const char* const>(argv + 1, static_cast<size_t>(argc - 1)),
                            std::getenv("XSCREENSAVER_WINDOW"), error, settings);
    if (!options) {
        std::fprintf(stderr, "octascope-saver: %s\n", error.c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(saver_usage().c_str(), stdout);
        return 0;
    }
    std::fputs(warnings.c_str(), stderr);
    if (!gentle_warning.empty() && !options->gentle_given) {
        std::fprintf(stderr, "octascope-saver: %s\n", gentle_warning.c_str());
    }
    std::optional<uint64_t> still;
    if (!still_frames(still)) {
        std::fprintf(stderr, "octascope-saver: OCTASCOPE_SAVER_STILL takes a number of frames\n");
        return 2;
    }

    if (options->layer != SaverLayer::none) {
        WaylandHost host;
        const WaylandLayer layer = options->layer == SaverLayer::overlay ? WaylandLayer::overlay
                                                                         : WaylandLayer::background;
        if (const std::optional<WaylandOpenError> failed = host.open(layer)) {
            std::fprintf(stderr, "octascope-saver: %s\n", failed->message.c_str());
            return failed->status;
        }
        run_saver(host, *options, still);
        if (!host.failure().empty()) {
            std::fprintf(stderr, "octascope-saver: %s\n", host.failure().c_str());
            return 1;
        }
        return 0;
    }
    X11Host host;
    if (const std::optional<X11OpenError> failed = host.open(options->target)) {
        // The message may name the display as DISPLAY gives it.
        std::fprintf(stderr, "octascope-saver: %s\n", shown_name(failed->message).c_str());
        return failed->status;
    }
    run_saver(host, *options, still);
    return 0;
}
