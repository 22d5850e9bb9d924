// octascope: the show. Its arguments are ignored; OCTASCOPE_GENTLE=1 in the environment asks for
// the gentle presentation, OCTASCOPE_KEEP_AWAKE=1 for a screen kept from saving and locking. Ended
// by SIGTERM, SIGINT or SIGHUP, it closes its window and then ends by that signal, so that a script
// can tell it from an ending key.
#include <csignal>
#include <cstdlib>
#include <memory>

#include "host/realtime.h"
#include "host/sdl/sdl_host.h"
#include "picture/gentle.h"

int main() {
    auto show = std::make_unique<octascope::RealtimeShow>();
    int status;
    int signal_number;
    {
        octascope::SdlHost host;
        host.set_gentle(octascope::gentle_requested(std::getenv("OCTASCOPE_GENTLE")));
        host.set_keep_awake(octascope::setting_on(std::getenv("OCTASCOPE_KEEP_AWAKE")));
        status = octascope::run_show(*show, host);
        signal_number = host.ending_signal();
    }
    if (signal_number != 0) {
        std::signal(signal_number, SIG_DFL);
        std::raise(signal_number);
    }
    return status;
}
