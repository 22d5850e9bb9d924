// octascope: the show. Its arguments are ignored; the gentle presentation is asked for by
// OCTASCOPE_GENTLE in the environment or by gentle in the settings file (host/settings.h), a screen
// kept from saving and locking by OCTASCOPE_KEEP_AWAKE in the same words. Ended by SIGTERM, SIGINT
// or SIGHUP, it closes its window and then ends by that signal, so that a script can tell it from
// an ending key.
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
        // Only a word for on keeps the screen awake: the session's idle rules are the safe side.
        const char* keep_awake = std::getenv("OCTASCOPE_KEEP_AWAKE");
        host.set_keep_awake(keep_awake != nullptr &&
                            octascope::read_switch(keep_awake) == octascope::Switch::on);
        status = octascope::run_show(*show, host);
        signal_number = host.ending_signal();
    }
    if (signal_number != 0) {
        std::signal(signal_number, SIG_DFL);
        std::raise(signal_number);
    }
    return status;
}
