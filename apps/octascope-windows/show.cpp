// octascope.exe: the show on Windows, as on Linux: a borderless window over the primary monitor,
// the banner, a key to start, any key to end with status 0. Its arguments are ignored;
// OCTASCOPE_GENTLE in the environment asks for the gentle presentation, read as every door reads
// it (host/settings.h).
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "host/realtime.h"
#include "host/settings.h"
#include "host/win32/win32_host.h"

int main() {
    std::string warning;
    const bool gentle =
        octascope::gentle_from_environment(std::getenv(octascope::gentle_variable), warning)
            .value_or(false);
    if (!warning.empty()) std::fprintf(stderr, "octascope: %s\n", warning.c_str());
    auto show = std::make_unique<octascope::RealtimeShow>();
    octascope::Win32Host host;
    host.set_gentle(gentle);
    return octascope::run_show(*show, host);
}
