// octascope: the show. Its arguments are ignored.
#include <memory>

#include "control/startup.h"
#include "host/sdl/sdl_host.h"

int main() {
    auto show = std::make_unique<octascope::Show>();
    octascope::SdlHost host(show->adapter);
    return octascope::run_main(*show, host);
}
