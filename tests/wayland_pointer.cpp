// The Wayland tests' pointer: a virtual pointer on the compositor at WAYLAND_DISPLAY that moves a
// step (move) or clicks its left button (click) ten times a second, up to a hundred times, so that
// a client that takes the seat's pointer a little later still sees it. A test ends it once it has
// done its work. Usage: wayland_pointer move|click
#include <poll.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace {

struct Globals {
    wl_seat* seat = nullptr;
    zwlr_virtual_pointer_manager_v1* manager = nullptr;
};

void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto& g = *static_cast<Globals*>(data);
    const std::string_view which(interface);
    if (which == wl_seat_interface.name && g.seat == nullptr) {
        g.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (which == zwlr_virtual_pointer_manager_v1_interface.name) {
        g.manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    }
}
void global_remove(void*, wl_registry*, uint32_t) {}
constexpr wl_registry_listener registry_listener{global, global_remove};

constexpr uint32_t left_button = 0x110;  // BTN_LEFT

}  // namespace

int main(int argc, char** argv) {
    const bool click = argc == 2 && std::strcmp(argv[1], "click") == 0;
    if (argc != 2 || (!click && std::strcmp(argv[1], "move") != 0)) {
        std::fputs("usage: wayland_pointer move|click\n", stderr);
        return 2;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fputs("wayland_pointer: no compositor\n", stderr);
        return 1;
    }
    Globals g;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, &g);
    wl_display_roundtrip(display);
    if (g.manager == nullptr) {
        std::fputs("wayland_pointer: the compositor makes no virtual pointers\n", stderr);
        return 1;
    }
    zwlr_virtual_pointer_v1* pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(g.manager, g.seat);
    for (uint32_t i = 0; i < 100; ++i) {
        const uint32_t time_ms = i * 100;
        if (click) {
            zwlr_virtual_pointer_v1_button(pointer, time_ms, left_button,
                                           WL_POINTER_BUTTON_STATE_PRESSED);
            zwlr_virtual_pointer_v1_frame(pointer);
            zwlr_virtual_pointer_v1_button(pointer, time_ms, left_button,
                                           WL_POINTER_BUTTON_STATE_RELEASED);
        } else {
            // Back and forth, so that it stays on the output.
            const wl_fixed_t step = wl_fixed_from_int(i % 2 == 0 ? 7 : -7);
            zwlr_virtual_pointer_v1_motion(pointer, time_ms, step, step);
        }
        zwlr_virtual_pointer_v1_frame(pointer);
        if (wl_display_roundtrip(display) < 0) break;
        poll(nullptr, 0, 100);
    }
    zwlr_virtual_pointer_v1_destroy(pointer);
    zwlr_virtual_pointer_manager_v1_destroy(g.manager);
    if (g.seat != nullptr) wl_seat_destroy(g.seat);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return 0;
}
