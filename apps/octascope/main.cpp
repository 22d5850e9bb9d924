// octascope: the show. Its arguments are ignored. Ended by SIGTERM, SIGINT or SIGHUP, it closes
// its window and then ends by that signal, so that a script can tell it from an ending key.
#include <csignal>
#include <memory>

#include "host/realtime.h"
#include "host/sdl/sdl_host.h"

int main() {
    auto show = std::make_unique<octascope::RealtimeShow>();
    int status;
    int signal_number;
    {
        octascope::SdlHost host;
        status = octascope::run_show(*show, host);
        signal_number = host.ending_signal();
    }
    if (signal_number != 0) {
        std::signal(signal_number, SIG_DFL);
        std::raise(signal_number);
    }
    return status;
}
