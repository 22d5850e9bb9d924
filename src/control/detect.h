// Adapter detection: the emulated adapter exists wherever the host can open a display.
#pragma once

#include <cstdint>

namespace octascope {

// Nonzero when the host can show the adapter, 0 when it cannot.
template <class Host>
int16_t detect_card(Host& host) {
    return host.open_display() ? 1 : 0;
}

}  // namespace octascope
