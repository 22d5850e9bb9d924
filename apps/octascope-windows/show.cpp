// octascope.exe: the show on Windows, as on Linux: a borderless window over the primary monitor,
// the banner, a key to start, any key to end with status 0. Its arguments are ignored. The
// gentle presentation comes from the screensaver's settings (its dialog's Gentle) or from
// OCTASCOPE_GENTLE, which wins; OCTASCOPE_KEEP_AWAKE=1 keeps the screensaver and the lock away
// while the show runs.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "host/realtime.h"
#include "host/settings.h"
#include "host/win32/win32_host.h"
#include "saver_options.h"
#include "show_settings.h"

int main() {
    using namespace octascope;
    std::string warning;
    const ShowSettings settings = show_settings(
        std::getenv(gentle_variable), std::getenv(keep_awake_variable), load_settings(), warning);
    if (!warning.empty()) std::fprintf(stderr, "octascope.exe: %s\n", warning.c_str());
    auto show = std::make_unique<RealtimeShow>();
    Win32Host host;
    host.set_gentle(settings.gentle);
    host.set_keep_awake(settings.keep_awake);
    return run_show(*show, host);
}
