// octascope.exe: the show on Windows, as on Linux: a borderless window over the primary monitor,
// the banner, a key to start, any key to end with status 0. Its arguments are ignored.
#include <memory>

#include "host/realtime.h"
#include "host/win32/win32_host.h"

int main() {
    auto show = std::make_unique<octascope::RealtimeShow>();
    octascope::Win32Host host;
    return octascope::run_show(*show, host);
}
