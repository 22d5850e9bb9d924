// octascope: the show. Its arguments are ignored; the gentle presentation is asked for by
// OCTASCOPE_GENTLE in the environment or by gentle in the settings file (host/settings.h). Ended by
// SIGTERM, SIGINT or SIGHUP, it closes its window and then ends by that signal, so that a script
// can tell it from an ending key.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "host/realtime.h"
#include "host/sdl/sdl_host.h"
#include "host/settings.h"

int main() {
    std::string warnings;
    const octascope::Settings settings = octascope::user_settings(
        std::getenv(octascope::gentle_variable), std::getenv("XDG_CONFIG_HOME"),
        std::getenv("HOME"), "octascope", warnings);
    std::fputs(warnings.c_str(), stderr);
    auto show = std::make_unique<octascope::RealtimeShow>();
    int status;
    int signal_number;
    {
        octascope::SdlHost host;
        host.set_gentle(settings.gentle.value_or(false));
        status = octascope::run_show(*show, host);
        signal_number = host.ending_signal();
    }
    if (signal_number != 0) {
        std::signal(signal_number, SIG_DFL);
        std::raise(signal_number);
    }
    return status;
}
