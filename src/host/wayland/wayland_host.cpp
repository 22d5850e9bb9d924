// The screensaver's Wayland host: the registry's globals; on each output a black layer surface
// with the picture's box on a subsurface, drawn into two wl_shm buffers in turn; the seats' input
// on the overlay, frame callbacks, signals and the connection's end.
#include "host/wayland/wayland_host.h"

#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/signalfd.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/options.h"
#include "host/pacing.h"
#include "host/refresh.h"
#include "picture/caption.h"
#include "picture/presentation.h"
#include "picture/presenter.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"

namespace octascope {

namespace {

// The longest wait for a compositor's first answer: a socket that takes the connection and says
// nothing is not a compositor.
constexpr int first_answer_ms = 5000;

// XRGB8888, the format every compositor takes: a 32-bit pixel 0xXXRRGGBB, little-endian.
constexpr PixelFormat shm_format{0x00ff0000u, 0x0000ff00u, 0x000000ffu, 0,
                                 std::endian::native == std::endian::big};

// One wl_shm buffer: its memory, mapped here and shared with the compositor through a memfd.
struct ShmBuffer {
    wl_buffer* buffer = nullptr;
    uint8_t* memory = nullptr;  // the whole mapping
    uint8_t* data = nullptr;    // the buffer's first pixel in it
    size_t size = 0;
    int width = 0, height = 0;
    ptrdiff_t stride = 0;
    bool busy = false;  // attached and not yet released by the compositor
    bool fresh = true;  // never shown: the whole of it is damaged at its first attach

    void free() {
        if (buffer != nullptr) wl_buffer_destroy(buffer);
        if (memory != nullptr) munmap(memory, size);
        *this = ShmBuffer{};
    }
};

}  // namespace

struct WaylandHost::Connection {
    // One output and the saver's surface on it, which the presenter draws through.
    struct Output final : Surface {
        Connection* c = nullptr;
        uint32_t name = 0;  // the registry's name of its wl_output
        wl_output* output = nullptr;
        uint32_t version = 0;
        int32_t scale = 1;
        int32_t pending_scale = 1;  // told, applied at the output's done
        double refresh_rate = 0;    // presents a second; 0 until told
        // The layer surface, black all over, and the picture's box on a subsurface of it: a
        // present writes and sends only the box.
        wl_surface* surface = nullptr;
        zwlr_layer_surface_v1* layer = nullptr;
        wl_surface* box_surface = nullptr;
        wl_subsurface* box_subsurface = nullptr;
        ShmBuffer black;
        FitRect area{0, 0, 0, 0};    // the box's surface in the output's pixels, on whole points
        ShmBuffer* drawn = nullptr;  // the box's buffer drawn at this present
        bool black_due = false;      // a configure or a new size waits for a commit of the black
        int32_t buffer_scale = 1;    // the scale the surfaces were last told
        int width = 0, height = 0;   // in surface coordinates, from the last configure
        bool told = false;           // its first done has come
        bool configured = false;
        bool closed = false;           // the compositor took the surface away
        wl_callback* frame = nullptr;  // the frame asked for and not yet done
        Presenter presenter;
        std::array<ShmBuffer, 2> buffers;

        ~Output();
        void fill_black(std::span<const FitRect> strips) override;
        Pixels box_pixels(const FitRect& box) override;
        void box_drawn(const FitRect& box) override;
        void send(const FitRect& box, bool strips_filled) override;
    };
    // One seat and its input devices, on the overlay.
    struct Seat {
        Connection* c = nullptr;
        uint32_t name = 0;
        wl_seat* seat = nullptr;
        wl_keyboard* keyboard = nullptr;
        wl_pointer* pointer = nullptr;
        wl_touch* touch = nullptr;
        wl_fixed_t pointer_x = 0, pointer_y = 0;  // where the pointer entered or last was

        ~Seat();
    };

    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    uint32_t compositor_version = 0;
    wl_subcompositor* subcompositor = nullptr;
    wl_shm* shm = nullptr;
    zwlr_layer_shell_v1* shell = nullptr;
    uint32_t shell_version = 0;
    std::vector<std::unique_ptr<Output>> outputs;
    std::vector<std::unique_ptr<Seat>> seats;

    WaylandLayer layer = WaylandLayer::background;
    bool ready = false;   // the globals are bound: outputs get their surfaces once told of
    bool ending = false;  // a signal, or input on the overlay
    std::string failure;  // the connection failed
    int signal_fd = -1;
    RefreshDeadline deadline;
    Presentation presentation;  // one show on every output
    std::string caption;

    ~Connection();
    void fail(std::string line);
    void fail_connection();
    void make_surface(Output& o);
    void make_box_surface(Output& o);
    bool make_buffer(ShmBuffer& b, int w, int h, int box_x);
    void present_on(Output& o, const Adapter& a, double now);
    void update_refresh_rate();
    bool dispatch_for(double wait_seconds, bool wait_for_signals);
    bool roundtrip(int timeout_ms);
};

namespace {

using Connection = WaylandHost::Connection;

// The listeners: each takes its object's owner as the data pointer.

void buffer_release(void* data, wl_buffer*) {
    static_cast<ShmBuffer*>(data)->busy = false;
}
constexpr wl_buffer_listener buffer_listener{buffer_release};

void frame_done(void* data, wl_callback* callback, uint32_t) {
    auto& o = *static_cast<Connection::Output*>(data);
    wl_callback_destroy(callback);
    o.frame = nullptr;
}
constexpr wl_callback_listener frame_listener{frame_done};

void layer_configure(void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t width,
                     uint32_t height) {
    auto& o = *static_cast<Connection::Output*>(data);
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    o.width = static_cast<int>(std::min<uint32_t>(width, INT16_MAX));
    o.height = static_cast<int>(std::min<uint32_t>(height, INT16_MAX));
    o.configured = true;
    o.black_due = true;  // a configure wants an answer in a commit of the layer surface
}

void layer_closed(void* data, zwlr_layer_surface_v1*) {
    auto& o = *static_cast<Connection::Output*>(data);
    // It is not shown again; the output itself stays until the registry removes it.
    if (o.frame != nullptr) wl_callback_destroy(o.frame);
    o.frame = nullptr;
    for (ShmBuffer& b : o.buffers) b.free();
    o.black.free();
    if (o.box_subsurface != nullptr) wl_subsurface_destroy(o.box_subsurface);
    if (o.box_surface != nullptr) wl_surface_destroy(o.box_surface);
    zwlr_layer_surface_v1_destroy(o.layer);
    wl_surface_destroy(o.surface);
    o.box_subsurface = nullptr;
    o.box_surface = nullptr;
    o.layer = nullptr;
    o.surface = nullptr;
    o.presenter = Presenter{};
    o.configured = false;
    o.closed = true;
}
constexpr zwlr_layer_surface_v1_listener layer_listener{layer_configure, layer_closed};

void output_geometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                     const char*, int32_t) {}

void output_mode(void* data, wl_output*, uint32_t flags, int32_t, int32_t, int32_t refresh_mhz) {
    auto& o = *static_cast<Connection::Output*>(data);
    if ((flags & WL_OUTPUT_MODE_CURRENT) != 0 && refresh_mhz > 0)
        o.refresh_rate = refresh_mhz / 1e3;
}

void output_done(void* data, wl_output*) {
    auto& o = *static_cast<Connection::Output*>(data);
    o.scale = std::clamp(o.pending_scale, 1, 8);
    o.told = true;
    o.c->update_refresh_rate();
    if (o.surface == nullptr && !o.closed && o.c->ready) o.c->make_surface(o);
}

void output_scale(void* data, wl_output*, int32_t factor) {
    static_cast<Connection::Output*>(data)->pending_scale = factor;
}
// The name and description events come from version 4 on, which is not bound.
constexpr wl_output_listener output_listener{output_geometry, output_mode, output_done,
                                             output_scale,    nullptr,     nullptr};

void keyboard_keymap(void*, wl_keyboard*, uint32_t, int32_t fd, uint32_t) {
    close(fd);  // no key is told from another
}
void keyboard_enter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}
void keyboard_leave(void*, wl_keyboard*, uint32_t, wl_surface*) {}
void keyboard_key(void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t state) {
    if (state == WL_KEYBOARD_KEY_STATE_PRESSED)
        static_cast<Connection::Seat*>(data)->c->ending = true;
}
void keyboard_modifiers(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void keyboard_repeat_info(void*, wl_keyboard*, int32_t, int32_t) {}
constexpr wl_keyboard_listener keyboard_listener{keyboard_keymap,    keyboard_enter,
                                                 keyboard_leave,     keyboard_key,
                                                 keyboard_modifiers, keyboard_repeat_info};

void pointer_enter(void* data, wl_pointer* pointer, uint32_t serial, wl_surface*, wl_fixed_t x,
                   wl_fixed_t y) {
    auto& s = *static_cast<Connection::Seat*>(data);
    // No cursor over the show. A surface that comes under a pointer at rest gets an enter, which
    // is not a motion: only a move away from here ends the overlay.
    wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);
    s.pointer_x = x;
    s.pointer_y = y;
}
void pointer_leave(void*, wl_pointer*, uint32_t, wl_surface*) {}
void pointer_motion(void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
    auto& s = *static_cast<Connection::Seat*>(data);
    if (x != s.pointer_x || y != s.pointer_y) s.c->ending = true;
}
void pointer_button(void* data, wl_pointer*, uint32_t, uint32_t, uint32_t, uint32_t state) {
    if (state == WL_POINTER_BUTTON_STATE_PRESSED)
        static_cast<Connection::Seat*>(data)->c->ending = true;
}
void pointer_axis(void* data, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {
    static_cast<Connection::Seat*>(data)->c->ending = true;  // a wheel turned
}
void pointer_frame(void*, wl_pointer*) {}
void pointer_axis_source(void*, wl_pointer*, uint32_t) {}
void pointer_axis_stop(void*, wl_pointer*, uint32_t, uint32_t) {}
void pointer_axis_discrete(void*, wl_pointer*, uint32_t, int32_t) {}
// axis_value120 comes from version 8 on, which is not bound.
constexpr wl_pointer_listener pointer_listener{
    pointer_enter, pointer_leave,       pointer_motion,    pointer_button,        pointer_axis,
    pointer_frame, pointer_axis_source, pointer_axis_stop, pointer_axis_discrete, nullptr};

void touch_down(void* data, wl_touch*, uint32_t, uint32_t, wl_surface*, int32_t, wl_fixed_t,
                wl_fixed_t) {
    static_cast<Connection::Seat*>(data)->c->ending = true;
}
void touch_up(void*, wl_touch*, uint32_t, uint32_t, int32_t) {}
void touch_motion(void*, wl_touch*, uint32_t, int32_t, wl_fixed_t, wl_fixed_t) {}
void touch_frame(void*, wl_touch*) {}
void touch_cancel(void*, wl_touch*) {}
// The shape and orientation events come from version 6 on, which is not bound.
constexpr wl_touch_listener touch_listener{touch_down,   touch_up, touch_motion, touch_frame,
                                           touch_cancel, nullptr,  nullptr};

void seat_capabilities(void* data, wl_seat* seat, uint32_t caps) {
    auto& s = *static_cast<Connection::Seat*>(data);
    if ((caps & WL_SEAT_CAPABILITY_KEYBOARD) != 0 && s.keyboard == nullptr) {
        s.keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(s.keyboard, &keyboard_listener, &s);
    } else if ((caps & WL_SEAT_CAPABILITY_KEYBOARD) == 0 && s.keyboard != nullptr) {
        wl_keyboard_destroy(s.keyboard);
        s.keyboard = nullptr;
    }
    if ((caps & WL_SEAT_CAPABILITY_POINTER) != 0 && s.pointer == nullptr) {
        s.pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(s.pointer, &pointer_listener, &s);
    } else if ((caps & WL_SEAT_CAPABILITY_POINTER) == 0 && s.pointer != nullptr) {
        wl_pointer_destroy(s.pointer);
        s.pointer = nullptr;
    }
    if ((caps & WL_SEAT_CAPABILITY_TOUCH) != 0 && s.touch == nullptr) {
        s.touch = wl_seat_get_touch(seat);
        wl_touch_add_listener(s.touch, &touch_listener, &s);
    } else if ((caps & WL_SEAT_CAPABILITY_TOUCH) == 0 && s.touch != nullptr) {
        wl_touch_destroy(s.touch);
        s.touch = nullptr;
    }
}
void seat_name(void*, wl_seat*, const char*) {}
constexpr wl_seat_listener seat_listener{seat_capabilities, seat_name};

template <class T>
T* bind(wl_registry* registry, uint32_t name, const wl_interface& interface, uint32_t version) {
    return static_cast<T*>(wl_registry_bind(registry, name, &interface, version));
}

void registry_global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                     uint32_t version) {
    auto& c = *static_cast<Connection*>(data);
    const std::string_view which(interface);
    if (which == wl_compositor_interface.name && c.compositor == nullptr && version >= 3) {
        c.compositor_version = std::min(version, 4u);
        c.compositor =
            bind<wl_compositor>(registry, name, wl_compositor_interface, c.compositor_version);
    } else if (which == wl_subcompositor_interface.name && c.subcompositor == nullptr) {
        c.subcompositor = bind<wl_subcompositor>(registry, name, wl_subcompositor_interface, 1);
    } else if (which == wl_shm_interface.name && c.shm == nullptr) {
        c.shm = bind<wl_shm>(registry, name, wl_shm_interface, 1);
    } else if (which == zwlr_layer_shell_v1_interface.name && c.shell == nullptr) {
        c.shell_version = std::min(version, 4u);
        c.shell = bind<zwlr_layer_shell_v1>(registry, name, zwlr_layer_shell_v1_interface,
                                            c.shell_version);
    } else if (which == wl_output_interface.name) {
        auto o = std::make_unique<Connection::Output>();
        o->c = &c;
        o->name = name;
        o->version = std::min(version, 3u);
        o->output = bind<wl_output>(registry, name, wl_output_interface, o->version);
        wl_output_add_listener(o->output, &output_listener, o.get());
        // An output of the first version has no done event: its surface is made at once.
        if (o->version < 2 && c.ready) c.make_surface(*o);
        c.outputs.push_back(std::move(o));
    } else if (which == wl_seat_interface.name && c.layer == WaylandLayer::overlay) {
        auto s = std::make_unique<Connection::Seat>();
        s->c = &c;
        s->name = name;
        s->seat = bind<wl_seat>(registry, name, wl_seat_interface, std::min(version, 5u));
        wl_seat_add_listener(s->seat, &seat_listener, s.get());
        c.seats.push_back(std::move(s));
    }
}

void registry_global_remove(void* data, wl_registry*, uint32_t name) {
    auto& c = *static_cast<Connection*>(data);
    std::erase_if(c.outputs, [name](const auto& o) { return o->name == name; });
    std::erase_if(c.seats, [name](const auto& s) { return s->name == name; });
    c.update_refresh_rate();
}
constexpr wl_registry_listener registry_listener{registry_global, registry_global_remove};

void sync_done(void* data, wl_callback*, uint32_t) {
    *static_cast<bool*>(data) = true;
}
constexpr wl_callback_listener sync_listener{sync_done};

// The display's name as a message shows it.
std::string display_name() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    return shown_name(name != nullptr && *name != '\0' ? name : "wayland-0");
}

}  // namespace

WaylandHost::Connection::Output::~Output() {
    if (frame != nullptr) wl_callback_destroy(frame);
    for (ShmBuffer& b : buffers) b.free();
    black.free();
    if (box_subsurface != nullptr) wl_subsurface_destroy(box_subsurface);
    if (box_surface != nullptr) wl_surface_destroy(box_surface);
    if (layer != nullptr) zwlr_layer_surface_v1_destroy(layer);
    if (surface != nullptr) wl_surface_destroy(surface);
    if (output != nullptr) {
        if (version >= 3) {
            wl_output_release(output);
        } else {
            wl_output_destroy(output);
        }
    }
}

WaylandHost::Connection::Seat::~Seat() {
    if (keyboard != nullptr) wl_keyboard_destroy(keyboard);
    if (pointer != nullptr) wl_pointer_destroy(pointer);
    if (touch != nullptr) wl_touch_destroy(touch);
    if (seat != nullptr) wl_seat_destroy(seat);
}

WaylandHost::Connection::~Connection() {
    outputs.clear();
    seats.clear();
    if (shell != nullptr) {
        if (shell_version >= 3) {
            zwlr_layer_shell_v1_destroy(shell);
        } else {
            wl_proxy_destroy(reinterpret_cast<wl_proxy*>(shell));
        }
    }
    if (shm != nullptr) wl_shm_destroy(shm);
    if (subcompositor != nullptr) wl_subcompositor_destroy(subcompositor);
    if (compositor != nullptr) wl_compositor_destroy(compositor);
    if (registry != nullptr) wl_registry_destroy(registry);
    if (display != nullptr) {
        if (failure.empty()) wl_display_flush(display);
        wl_display_disconnect(display);
    }
    if (signal_fd >= 0) close(signal_fd);
}

void WaylandHost::Connection::fail(std::string line) {
    if (failure.empty()) failure = std::move(line);
    ending = true;
}

void WaylandHost::Connection::fail_connection() {
    const int error = wl_display_get_error(display);
    if (error == EPROTO) {
        const wl_interface* interface = nullptr;
        uint32_t id = 0;
        const uint32_t code = wl_display_get_protocol_error(display, &interface, &id);
        fail("the compositor ended the connection: error " + std::to_string(code) + " of " +
             (interface != nullptr ? interface->name : "an object"));
    } else {
        fail("the connection to the compositor was lost");
    }
}

void WaylandHost::Connection::make_surface(Output& o) {
    o.surface = wl_compositor_create_surface(compositor);
    const uint32_t on = layer == WaylandLayer::overlay ? ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY
                                                       : ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND;
    o.layer = zwlr_layer_shell_v1_get_layer_surface(shell, o.surface, o.output, on, "octascope");
    zwlr_layer_surface_v1_add_listener(o.layer, &layer_listener, &o);
    // The whole output, under panels too: anchored to every edge, sized by the compositor, and
    // kept clear of nobody's zone.
    zwlr_layer_surface_v1_set_size(o.layer, 0, 0);
    zwlr_layer_surface_v1_set_anchor(
        o.layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                     ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    zwlr_layer_surface_v1_set_exclusive_zone(o.layer, -1);
    if (layer == WaylandLayer::overlay) {
        zwlr_layer_surface_v1_set_keyboard_interactivity(
            o.layer, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
    }
    // Opaque: nothing under it needs drawing.
    wl_region* all = wl_compositor_create_region(compositor);
    wl_region_add(all, 0, 0, INT32_MAX, INT32_MAX);
    wl_surface_set_opaque_region(o.surface, all);
    wl_region_destroy(all);
    // The first commit has no buffer; the configure that answers it gives the size.
    wl_surface_commit(o.surface);
}

bool WaylandHost::Connection::make_buffer(ShmBuffer& b, int w, int h, int box_x) {
    // The box's rows start on a cache line, as the scaler writes them fastest there: the rows are a
    // whole number of lines apart, and the buffer starts in its memory where the box's first
    // pixel falls on a line.
    constexpr ptrdiff_t line = 64;
    const ptrdiff_t stride = (static_cast<ptrdiff_t>(w) * 4 + line - 1) / line * line;
    const ptrdiff_t offset = (line - box_x * 4 % line) % line;
    const size_t size = static_cast<size_t>(offset + stride * h);
    const int fd = memfd_create("octascope-saver", MFD_CLOEXEC);
    if (fd < 0) return false;
    // The new memory is zero: black, so the borders need no painting.
    void* data = ftruncate(fd, static_cast<off_t>(size)) == 0
                     ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                     : MAP_FAILED;
    if (data == MAP_FAILED) {
        close(fd);
        return false;
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<int32_t>(size));
    b.buffer = wl_shm_pool_create_buffer(pool, static_cast<int32_t>(offset), w, h,
                                         static_cast<int32_t>(stride), WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);  // the compositor holds its own
    wl_buffer_add_listener(b.buffer, &buffer_listener, &b);
    b.memory = static_cast<uint8_t*>(data);
    b.data = b.memory + offset;
    b.size = size;
    b.width = w;
    b.height = h;
    b.stride = stride;
    b.busy = false;
    b.fresh = true;
    return true;
}

void WaylandHost::Connection::make_box_surface(Output& o) {
    o.box_surface = wl_compositor_create_surface(compositor);
    o.box_subsurface = wl_subcompositor_get_subsurface(subcompositor, o.box_surface, o.surface);
    // The box's pictures are shown as they come, not at the layer surface's commits.
    wl_subsurface_set_desync(o.box_subsurface);
    wl_region* all = wl_compositor_create_region(compositor);
    wl_region_add(all, 0, 0, INT32_MAX, INT32_MAX);
    wl_surface_set_opaque_region(o.box_surface, all);
    wl_region_destroy(all);
    wl_surface_set_buffer_scale(o.box_surface, o.buffer_scale);
}

void WaylandHost::Connection::present_on(Output& o, const Adapter& a, double now) {
    if (!o.configured || o.surface == nullptr) return;
    // The output's pixels: its size in surface coordinates times its scale.
    const int scale = o.scale;
    const int w = o.width * scale;
    const int h = o.height * scale;
    if (w <= 0 || h <= 0 || static_cast<int64_t>(w) * h > (int64_t{1} << 28)) return;
    if (w != o.presenter.width() || h != o.presenter.height() || scale != o.buffer_scale) {
        for (ShmBuffer& b : o.buffers) b.free();
        o.black.free();
        o.presenter.resize(w, h, shm_format);
        // The box's surface starts on a whole point of the layer surface and covers the box,
        // with a sliver of black where the box does not start or end on one.
        const FitRect& fit = o.presenter.fit();
        const int x0 = fit.x / scale * scale, y0 = fit.y / scale * scale;
        const int x1 = (fit.x + fit.w + scale - 1) / scale * scale;
        const int y1 = (fit.y + fit.h + scale - 1) / scale * scale;
        o.area = {x0, y0, x1 - x0, y1 - y0};
        wl_surface_set_buffer_scale(o.surface, scale);
        if (o.box_surface != nullptr) wl_surface_set_buffer_scale(o.box_surface, scale);
        o.buffer_scale = scale;
        o.black_due = true;
    }
    if (o.black_due) {
        // The layer surface is black all over, under the box, whether or not the box leaves
        // strips: new memory is zero, which is black; it is written once and stays attached.
        if (o.black.buffer == nullptr && !make_buffer(o.black, w, h, 0)) {
            fail(std::string("cannot make a picture's buffer: ") + std::strerror(errno));
            return;
        }
        wl_surface_attach(o.surface, o.black.buffer, 0, 0);
        wl_surface_damage(o.surface, 0, 0, INT32_MAX, INT32_MAX);
        if (o.box_surface == nullptr) {
            // The box's surface is made once the layer surface is mapped: a compositor may follow
            // only the subsurfaces that come after (sway 1.7 does).
            wl_surface_commit(o.surface);
            make_box_surface(o);
        }
        wl_subsurface_set_position(o.box_subsurface, o.area.x / scale, o.area.y / scale);
        wl_surface_commit(o.surface);  // with the box's new place
        o.black_due = false;
        // The box is drawn and sent again at once: a frame asked for before may never come, as a
        // compositor that has nothing new to show draws no frame.
        if (o.frame != nullptr) {
            wl_callback_destroy(o.frame);
            o.frame = nullptr;
        }
    }
    if (o.frame == nullptr) o.presenter.present(presentation, a, now, o);
}

void WaylandHost::Connection::Output::fill_black(std::span<const FitRect>) {
    // Nothing to paint: the strips are the black layer surface's, seen around the box.
}

Surface::Pixels WaylandHost::Connection::Output::box_pixels(const FitRect& fit) {
    drawn = nullptr;
    if (frame != nullptr || c->ending) return {};
    for (ShmBuffer& b : buffers) {
        if (b.busy) continue;
        if (b.buffer == nullptr && !c->make_buffer(b, area.w, area.h, fit.x - area.x)) {
            c->fail(std::string("cannot make a picture's buffer: ") + std::strerror(errno));
            return {};
        }
        drawn = &b;
        return {b.data + (fit.y - area.y) * b.stride + (fit.x - area.x) * 4, b.stride};
    }
    return {};  // both still read: this output skips a refresh
}

void WaylandHost::Connection::Output::box_drawn(const FitRect& fit) {
    if (!c->caption.empty()) {
        // White on black, the same in either byte order.
        draw_text_cells(c->caption,
                        drawn->data + (fit.y - area.y) * drawn->stride + (fit.x - area.x) * 4,
                        drawn->stride, fit.w, fit.h, 0xffffffffu, 0);
    }
}

void WaylandHost::Connection::Output::send(const FitRect& fit, bool) {
    if (drawn == nullptr) return;
    ShmBuffer& b = *drawn;
    drawn = nullptr;
    wl_surface_attach(box_surface, b.buffer, 0, 0);
    if (b.fresh || c->compositor_version < 4) {
        wl_surface_damage(box_surface, 0, 0, INT32_MAX, INT32_MAX);
        b.fresh = false;
    } else {
        wl_surface_damage_buffer(box_surface, fit.x - area.x, fit.y - area.y, fit.w, fit.h);
    }
    frame = wl_surface_frame(box_surface);
    wl_callback_add_listener(frame, &frame_listener, this);
    wl_surface_commit(box_surface);
    b.busy = true;
}

void WaylandHost::Connection::update_refresh_rate() {
    double fastest = 0;
    for (const auto& o : outputs) fastest = std::max(fastest, o->refresh_rate);
    deadline.set_refresh_rate(fastest);
}

bool WaylandHost::Connection::dispatch_for(double wait_seconds, bool wait_for_signals) {
    // One wait on the connection and the signals, no longer than wait_seconds, and the events
    // that came. False when the connection failed.
    while (wl_display_prepare_read(display) != 0) {
        if (wl_display_dispatch_pending(display) < 0) return false;
    }
    if (wl_display_flush(display) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(display);
        return false;
    }
    const int timeout_ms = wait_seconds > 0 ? static_cast<int>(std::ceil(wait_seconds * 1000)) : 0;
    pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {signal_fd, POLLIN, 0}};
    const int n = poll(fds, wait_for_signals ? 2 : 1, timeout_ms);
    if (n < 0 && errno != EINTR) {
        wl_display_cancel_read(display);
        return false;
    }
    if (n > 0 && fds[0].revents != 0) {
        if (wl_display_read_events(display) < 0) return false;
    } else {
        wl_display_cancel_read(display);
    }
    if (wl_display_dispatch_pending(display) < 0) return false;
    if (wait_for_signals && fds[1].revents != 0) ending = true;  // SIGTERM, SIGINT or SIGHUP
    return true;
}

bool WaylandHost::Connection::roundtrip(int timeout_ms) {
    bool done = false;
    wl_callback* sync = wl_display_sync(display);
    wl_callback_add_listener(sync, &sync_listener, &done);
    const double due = monotonic_seconds() + timeout_ms / 1e3;
    bool ok = true;
    for (double now; !done && ok && (now = monotonic_seconds()) < due;) {
        ok = dispatch_for(due - now, false);
    }
    wl_callback_destroy(sync);
    return ok && done;
}

WaylandHost::WaylandHost() : w_(std::make_unique<Connection>()) {}
WaylandHost::~WaylandHost() = default;

double WaylandHost::refresh_rate() const noexcept {
    return 1 / w_->deadline.refresh_period();
}

void WaylandHost::set_present_interval(double seconds) noexcept {
    w_->deadline.set_period(seconds);
}

void WaylandHost::set_caption(std::string_view text) {
    w_->caption.assign(text);  // into the capacity reserved at open
}

void WaylandHost::set_gentle(bool on) {
    w_->presentation.set_gentle(on);
}

const std::string& WaylandHost::failure() const noexcept {
    return w_->failure;
}

std::optional<WaylandOpenError> WaylandHost::open(WaylandLayer layer) {
    Connection& c = *w_;
    c.layer = layer;
    c.caption.reserve(128);
    c.display = wl_display_connect(nullptr);
    if (c.display == nullptr) {
        return WaylandOpenError{1,
                                "cannot connect to the Wayland display \"" + display_name() + "\""};
    }
    c.registry = wl_display_get_registry(c.display);
    wl_registry_add_listener(c.registry, &registry_listener, &c);
    if (!c.roundtrip(first_answer_ms)) {
        return WaylandOpenError{1, "no Wayland compositor answers on \"" + display_name() + "\""};
    }
    if (c.shell == nullptr) {
        return WaylandOpenError{
            1, "the compositor does not offer the layer shell (zwlr_layer_shell_v1)"};
    }
    if (c.compositor == nullptr || c.subcompositor == nullptr || c.shm == nullptr) {
        return WaylandOpenError{1,
                                "the compositor lacks one of wl_compositor, wl_subcompositor and "
                                "wl_shm"};
    }

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    // Blocked for the rest of the process: a signal that came during the shutdown must not kill
    // it on the way out.
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    c.signal_fd = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
    if (c.signal_fd < 0) {
        return WaylandOpenError{1, std::string("signalfd: ") + std::strerror(errno)};
    }

    // The outputs told of so far get their surfaces at their done events, or now.
    c.ready = true;
    for (const auto& o : c.outputs) {
        if (o->surface == nullptr && (o->version < 2 || o->told)) c.make_surface(*o);
    }
    if (!c.roundtrip(first_answer_ms)) {
        c.fail_connection();
        return WaylandOpenError{1, c.failure};
    }
    c.deadline.start(monotonic_seconds());
    return std::nullopt;
}

void WaylandHost::present(const Adapter& a) {
    Connection& c = *w_;
    if (c.ending) return;
    const double now = monotonic_seconds();
    c.presentation.advance(a, now);  // whether or not an output is drawn
    for (const auto& o : c.outputs) c.present_on(*o, a, now);
}

double WaylandHost::read_events(KeyboardBuffer& keys) {
    Connection& c = *w_;
    double now = monotonic_seconds();
    c.deadline.advance(now);
    // The signals are looked at on every call, also when the present has used up the period.
    while (!c.ending) {
        if (!c.dispatch_for(c.deadline.wait_seconds(now), true)) {
            c.fail_connection();
            break;
        }
        now = monotonic_seconds();
        if (c.deadline.wait_seconds(now) == 0) break;
    }
    if (c.ending) keys.close();
    return now;
}

}  // namespace octascope
