// The screensaver's Xlib host: its window, MIT-SHM or plain images, events and signals.
#include "host/x11/x11_host.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>
#include <poll.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

#include "host/pacing.h"
#include "host/refresh.h"
#include "host/xlib/x_errors.h"
#include "picture/caption.h"
#include "picture/presenter.h"

namespace octascope {

namespace {

// Bits a pixel of the server's images at a depth; 0 when the depth has none.
int pixmap_bits_per_pixel(Display* display, int depth) {
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    int bits = 0;
    for (int i = 0; i < count; ++i) {
        if (formats[i].depth == depth) bits = formats[i].bits_per_pixel;
    }
    if (formats != nullptr) XFree(formats);
    return bits;
}

// The first error of the requests sent so far, after waiting for the server to handle them.
int sync_error(Display* display) {
    return sync_x_error(display).code;
}

}  // namespace

struct X11Host::Connection final : Surface {
    Display* display = nullptr;
    Window window = 0;
    bool own_window = false;
    Atom delete_window = 0;
    Visual* visual = nullptr;
    int depth = 0;
    GC gc = nullptr;
    int signal_fd = -1;
    double refresh_rate = 60;
    RefreshDeadline deadline;

    int screen_width = 0;
    int screen_height = 0;
    bool ending = false;
    // The newest size a ConfigureNotify gave, not yet acted on.
    bool resize_due = false;
    int due_width = 0;
    int due_height = 0;

    PixelFormat format;
    Presentation presentation;  // the show's, over time
    Presenter presenter;
    XImage* image = nullptr;
    bool shm_available = false;
    bool shm_attached = false;
    XShmSegmentInfo shm{};
    std::string caption;

    ~Connection();
    void make_image();
    void free_image();
    void resize(int new_width, int new_height);
    void draw_caption();
    // The presenter's surface: the strips on the window, the box in the image, sent with
    // XShmPutImage or XPutImage.
    void fill_black(std::span<const FitRect> strips) override;
    Pixels box_pixels(const FitRect& box) override;
    void box_drawn(const FitRect& box) override;
    void send(const FitRect& box, bool strips_filled) override;
    void handle_events();
    void handle_event(const XEvent& event);
    bool signal_waiting() const;
};

X11Host::X11Host() : x_(std::make_unique<Connection>()) {}
X11Host::~X11Host() = default;

double X11Host::refresh_rate() const noexcept {
    return x_->refresh_rate;
}

bool X11Host::shared_memory() const noexcept {
    return x_->shm_attached;
}

int X11Host::width() const noexcept {
    return x_->presenter.width();
}

int X11Host::height() const noexcept {
    return x_->presenter.height();
}

int X11Host::picture_width() const noexcept {
    return x_->presenter.fit().w;
}

int X11Host::picture_height() const noexcept {
    return x_->presenter.fit().h;
}

void X11Host::set_gentle(bool on) {
    x_->presentation.set_gentle(on);
}

void X11Host::set_present_interval(double seconds) noexcept {
    x_->deadline.set_period(seconds);
}

void X11Host::set_caption(std::string_view text) {
    x_->caption.assign(text);  // into the capacity reserved at open
}

X11Host::Connection::~Connection() {
    if (display != nullptr) {
        free_image();
        if (gc != nullptr) XFreeGC(display, gc);
        if (own_window) XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
    if (signal_fd >= 0) close(signal_fd);
}

std::optional<X11OpenError> X11Host::open(const X11Target& target) {
    Connection& c = *x_;
    c.display = XOpenDisplay(nullptr);
    if (c.display == nullptr) {
        const char* name = std::getenv("DISPLAY");
        return X11OpenError{1, std::string("cannot open display \"") + (name ? name : "") + "\""};
    }
    // A lost server ends the process in one line; the shared memory is already marked for
    // removal by then, so nothing is left behind.
    trap_x_errors("octascope-saver");
    const int screen = DefaultScreen(c.display);
    const Window root = RootWindow(c.display, screen);
    c.screen_width = DisplayWidth(c.display, screen);
    c.screen_height = DisplayHeight(c.display, screen);

    XWindowAttributes attributes;
    if (target.kind == X11Target::Kind::own_window) {
        c.own_window = true;
        c.window = XCreateSimpleWindow(c.display, root, 0, 0, frame_width, frame_height, 0, 0,
                                       BlackPixel(c.display, screen));
        XStoreName(c.display, c.window, "Octascope");
        XClassHint class_hint{const_cast<char*>("octascope-saver"), const_cast<char*>("Octascope")};
        XSetClassHint(c.display, c.window, &class_hint);
        c.delete_window = XInternAtom(c.display, "WM_DELETE_WINDOW", False);
        XSetWMProtocols(c.display, c.window, &c.delete_window, 1);
        XSelectInput(c.display, c.window, KeyPressMask | StructureNotifyMask | ExposureMask);
        XMapWindow(c.display, c.window);
    } else {
        c.window = target.kind == X11Target::Kind::root ? root : target.window;
        // Only the structure and exposure of a window that is not ours: its keys and buttons
        // belong to whoever made it.
        XSelectInput(c.display, c.window, StructureNotifyMask | ExposureMask);
    }
    const bool found = XGetWindowAttributes(c.display, c.window, &attributes) != 0;
    if (sync_error(c.display) != 0 || !found) {
        char id[32];
        std::snprintf(id, sizeof id, "0x%lx", c.window);
        return X11OpenError{2, std::string("no window ") + id};
    }
    if (attributes.c_class == InputOnly) return X11OpenError{2, "the window cannot be drawn in"};
    c.visual = attributes.visual;
    c.depth = attributes.depth;
    if (c.visual->c_class != TrueColor && c.visual->c_class != DirectColor) {
        return X11OpenError{1, "the window's visual is not a true-colour one"};
    }
    c.format.red_mask = static_cast<uint32_t>(c.visual->red_mask);
    c.format.green_mask = static_cast<uint32_t>(c.visual->green_mask);
    c.format.blue_mask = static_cast<uint32_t>(c.visual->blue_mask);
    // In a visual with an alpha channel (depth 32) the picture is opaque.
    if (c.depth == 32) {
        c.format.fixed_bits = ~(c.format.red_mask | c.format.green_mask | c.format.blue_mask);
    }
    const int native_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    c.format.byte_swapped = ImageByteOrder(c.display) != native_order;

    XGCValues values;
    values.foreground = 0;  // black in every true-colour visual
    values.graphics_exposures = False;
    c.gc = XCreateGC(c.display, c.window, GCForeground | GCGraphicsExposures, &values);
    if (sync_error(c.display) != 0) return X11OpenError{2, "the window went away"};

    int major, minor;
    Bool pixmaps;
    c.shm_available = XShmQueryVersion(c.display, &major, &minor, &pixmaps) &&
                      std::getenv("OCTASCOPE_NO_SHM") == nullptr;

    int event_base, error_base;
    if (XRRQueryExtension(c.display, &event_base, &error_base)) {
        if (XRRScreenConfiguration* config = XRRGetScreenInfo(c.display, root)) {
            const short rate = XRRConfigCurrentRate(config);
            if (rate > 0) c.refresh_rate = rate;
            XRRFreeScreenConfigInfo(config);
        }
    }
    c.deadline.set_refresh_rate(c.refresh_rate);
    c.caption.reserve(128);

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    // Blocked for the rest of the process: a signal that came during the shutdown must not kill
    // it on the way out.
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    c.signal_fd = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
    if (c.signal_fd < 0) return X11OpenError{1, std::string("signalfd: ") + std::strerror(errno)};

    // The picture is drawn 32 bits a pixel; decided from the depth's pixmap format, whatever the
    // window's size, so that a window too small for a picture yet cannot slip past.
    if (pixmap_bits_per_pixel(c.display, c.depth) != 32) {
        return X11OpenError{1, "the window's visual does not have 32 bits a pixel"};
    }
    c.resize(attributes.width, attributes.height);
    c.deadline.start(monotonic_seconds());
    return std::nullopt;
}

void X11Host::Connection::free_image() {
    if (image == nullptr) return;
    if (shm_attached) {
        XShmDetach(display, &shm);
        XSync(display, False);
        shmdt(shm.shmaddr);
        shm_attached = false;
    }
    XDestroyImage(image);  // frees the pixels too, unless they were shared
    image = nullptr;
}

void X11Host::Connection::make_image() {
    const auto w = static_cast<unsigned>(presenter.fit().w);
    const auto h = static_cast<unsigned>(presenter.fit().h);
    if (shm_available) {
        image = XShmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr,
                                &shm, w, h);
        if (image != nullptr) {
            shm.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * h,
                               IPC_CREAT | 0600);
            void* at = shm.shmid >= 0 ? shmat(shm.shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
            if (at != reinterpret_cast<void*>(-1)) {
                shm.shmaddr = image->data = static_cast<char*>(at);
                shm.readOnly = True;
                XShmAttach(display, &shm);
                shm_attached = sync_error(display) == 0;
                // Once the server holds it, the segment goes when both sides let go: a kill
                // leaves nothing behind.
                shmctl(shm.shmid, IPC_RMID, nullptr);
                if (!shm_attached) shmdt(at);
            } else if (shm.shmid >= 0) {
                shmctl(shm.shmid, IPC_RMID, nullptr);
            }
            if (!shm_attached) {
                image->data = nullptr;
                XDestroyImage(image);
                image = nullptr;
                // A server that refuses one segment (a remote display) refuses them all.
                shm_available = false;
            }
        }
    }
    if (image == nullptr) {
        image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr, w,
                             h, 32, 0);
        if (image != nullptr && image->bits_per_pixel != 32) {  // never drawn into: 4 bytes a pixel
            XDestroyImage(image);
            image = nullptr;
        }
        if (image != nullptr) {
            image->data =
                static_cast<char*>(std::malloc(static_cast<size_t>(image->bytes_per_line) * h));
            if (image->data == nullptr) {
                XDestroyImage(image);
                image = nullptr;
            }
        }
    }
}

void X11Host::Connection::resize(int new_width, int new_height) {
    if (new_width == presenter.width() && new_height == presenter.height() && image != nullptr) {
        return;
    }
    free_image();
    // A window larger than the screen is never seen whole: the picture is fitted to the screen's
    // size and centred in the window, so a present costs no more than a full-screen one.
    presenter.resize(new_width, new_height, screen_width, screen_height, format);
    if (!presenter.empty()) make_image();
}

void X11Host::Connection::fill_black(std::span<const FitRect> strips) {
    for (const FitRect& r : strips) {
        XFillRectangle(display, window, gc, r.x, r.y, static_cast<unsigned>(r.w),
                       static_cast<unsigned>(r.h));
    }
}

Surface::Pixels X11Host::Connection::box_pixels(const FitRect&) {
    if (image == nullptr) return {};
    return {reinterpret_cast<uint8_t*>(image->data), image->bytes_per_line};
}

void X11Host::Connection::box_drawn(const FitRect&) {
    if (!caption.empty()) draw_caption();
}

void X11Host::Connection::send(const FitRect& fit, bool) {
    if (image != nullptr) {
        if (shm_attached) {
            XShmPutImage(display, window, gc, image, 0, 0, fit.x, fit.y,
                         static_cast<unsigned>(fit.w), static_cast<unsigned>(fit.h), False);
        } else {
            XPutImage(display, window, gc, image, 0, 0, fit.x, fit.y, static_cast<unsigned>(fit.w),
                      static_cast<unsigned>(fit.h));
        }
    }
    // The next picture is written into the same memory, so the server must be done with this one.
    // An error here means the window has gone.
    const int error = sync_error(display);
    if (error == BadWindow || error == BadDrawable) ending = true;
}

void X11Host::Connection::draw_caption() {
    // White on black character cells over the picture.
    const uint32_t all = format.red_mask | format.green_mask | format.blue_mask | format.fixed_bits;
    const uint32_t white = format.byte_swapped ? __builtin_bswap32(all) : all;
    const uint32_t black =
        format.byte_swapped ? __builtin_bswap32(format.fixed_bits) : format.fixed_bits;
    const FitRect& fit = presenter.fit();
    draw_text_cells(caption, reinterpret_cast<uint8_t*>(image->data), image->bytes_per_line, fit.w,
                    fit.h, white, black);
}

void X11Host::present(const Adapter& a) {
    Connection& c = *x_;
    if (c.ending) return;
    c.presenter.present(c.presentation, a, monotonic_seconds(), c);
}

void X11Host::Connection::handle_event(const XEvent& event) {
    switch (event.type) {
        case ConfigureNotify:
            // Only the last of a run of sizes counts: the image is made again once the events
            // that have come are handled.
            if (event.xconfigure.window == window) {
                resize_due = true;
                due_width = event.xconfigure.width;
                due_height = event.xconfigure.height;
            }
            break;
        case Expose:
            if (event.xexpose.count == 0) presenter.repaint();
            break;
        case DestroyNotify:
            if (event.xdestroywindow.window == window) ending = true;
            break;
        case KeyPress:
            if (own_window) {
                XKeyEvent key = event.xkey;
                const KeySym sym = XLookupKeysym(&key, 0);
                if (sym == XK_q || sym == XK_Q || sym == XK_Escape) ending = true;
            }
            break;
        case ClientMessage:
            if (own_window && static_cast<Atom>(event.xclient.data.l[0]) == delete_window) {
                ending = true;
            }
            break;
        default:
            break;
    }
}

bool X11Host::Connection::signal_waiting() const {
    pollfd fd{signal_fd, POLLIN, 0};
    return poll(&fd, 1, 0) > 0 && fd.revents != 0;
}

void X11Host::Connection::handle_events() {
    // The events in batches of what has come from the server, each followed by a look at the
    // signals, and no further once the next present is due: a storm of events keeps neither the
    // picture nor SIGTERM waiting.
    for (int queued; !ending && (queued = XEventsQueued(display, QueuedAfterFlush)) > 0;) {
        for (; queued > 0 && !ending; --queued) {
            XEvent event;
            XNextEvent(display, &event);
            handle_event(event);
        }
        if (signal_waiting()) ending = true;
        if (deadline.wait_seconds(monotonic_seconds()) == 0) break;
    }
    if (resize_due && !ending) {
        resize_due = false;
        // The root window is the screen: its size is the screen's new size.
        if (window == DefaultRootWindow(display)) {
            screen_width = due_width;
            screen_height = due_height;
        }
        resize(due_width, due_height);
    }
}

double X11Host::read_events(KeyboardBuffer& keys) {
    Connection& c = *x_;
    double now = monotonic_seconds();
    c.deadline.advance(now);
    pollfd fds[2] = {{ConnectionNumber(c.display), POLLIN, 0}, {c.signal_fd, POLLIN, 0}};
    // The signals are looked at on every call, also when the present has used up the period: a
    // slow server must not keep the saver from its end. A hang-up on the connection is read by
    // XPending, which ends through the lost server's handler.
    for (;;) {
        c.handle_events();
        if (c.ending) break;
        const double wait = c.deadline.wait_seconds(now);
        const int timeout_ms = static_cast<int>(std::ceil(wait * 1000));
        if (poll(fds, 2, timeout_ms) < 0 && errno != EINTR) c.ending = true;
        if (fds[1].revents != 0) c.ending = true;  // SIGTERM or SIGINT
        now = monotonic_seconds();
        if (c.ending) break;
        if (c.deadline.wait_seconds(now) == 0) {
            c.handle_events();
            break;
        }
    }
    if (c.ending) keys.close();
    return now;
}

}  // namespace octascope
