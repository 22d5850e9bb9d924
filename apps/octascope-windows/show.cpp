// octascope.exe: the show on Windows, as on Linux: a borderless window over the primary monitor,
// the banner, a key to start, any key to end with status 0. Its arguments are ignored;
// OCTASCOPE_GENTLE=1 in the environment asks for the gentle presentation.
#include <cstdlib>
#include <memory>

#include "picture/gentle.h"
#include "host/realtime.h"
#include "host/win32/win32_host.h"

int main() {
    auto show = std::make_unique<octascope::RealtimeShow>();
    octascope::Win32Host host;
    host.set_gentle(octascope::gentle_requested(std::getenv("OCTASCOPE_GENTLE")));
    return octascope::run_show(*show, host);
}
