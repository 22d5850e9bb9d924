// The desktop host through SDL2: the window, its events and the pacing of presents.
#include "host/sdl/sdl_host.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>
#include <thread>

#include "host/pacing.h"
#include "picture/caption.h"
#include "picture/presenter.h"

namespace octascope {

namespace {

// The desktop drivers, in order. SDL would otherwise fall back to its offscreen driver and
// "succeed" without a screen.
constexpr const char* real_drivers[] = {"x11", "wayland", "kmsdrm"};

void log_to_stderr(void*, int, SDL_LogPriority, const char* message) {
    std::fprintf(stderr, "octascope: %s\n", message);
}

volatile std::sig_atomic_t ending_signal_number = 0;

void note_signal(int signal_number) {
    ending_signal_number = signal_number;
}

void catch_ending_signals() {
    struct sigaction action {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal_number, &action, nullptr);
}

// An X error on our window means another client destroyed it: end quietly, in one line. Xlib
// allows no requests from here; the keyboard grab went with the window, and the process's end
// closes the connection.
int window_lost(Display*, XErrorEvent*) {
    std::fputs("octascope: the window was closed from outside\n", stderr);
    std::_Exit(1);
}
int connection_lost(Display*) {
    std::fputs("octascope: the connection to the display was lost\n", stderr);
    std::_Exit(1);
}

// Xlib's errors go through one handler for the whole process; while a window manager's check
// window is read, the error of one that has gone is expected and ignored.
int ignore_x_error(Display*, XErrorEvent*) {
    return 0;
}

// The 32-bit items of a window's property of that type, at most `most` of them, handed to
// use(items, count); nothing is handed where the window has no such property.
template <class Use>
void read_property(Display* display, Window window, Atom property, Atom type, long most,
                   Use&& use) {
    Atom actual;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, most, False, type, &actual, &format,
                           &items, &after, &data) == Success &&
        actual == type && format == 32) {
        use(reinterpret_cast<const unsigned long*>(data), items);
    }
    if (data != nullptr) XFree(data);
}

// A window-valued property of a window, or None.
Window window_property(Display* display, Window window, Atom property) {
    Window value = None;
    read_property(display, window, property, XA_WINDOW, 1,
                  [&](const unsigned long* items, unsigned long count) {
                      if (count == 1) value = static_cast<Window>(items[0]);
                  });
    return value;
}

// Whether a window manager runs on the X display: one that does names a check window on the root
// window, and that window names itself. A manager that has ended leaves the root's property
// behind, naming a window that is gone. Without a manager, a window that covers the screen needs
// no full-screen state.
bool window_manager_runs(Display* display, Atom check) {
    const Window named = window_property(display, DefaultRootWindow(display), check);
    if (named == None) return false;
    auto* const previous = XSetErrorHandler(ignore_x_error);
    const bool itself = window_property(display, named, check) == named;
    XSync(display, False);
    XSetErrorHandler(previous);
    return itself;
}

bool window_manager_runs() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    const bool runs =
        window_manager_runs(display, XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False));
    XCloseDisplay(display);
    return runs;
}

// How long after a window manager came, or took the window over, the show keeps asking it for
// full screen and the focus, and how often: a manager that is starting takes the window over
// some moments after it names itself, and ignores what it is asked before that.
constexpr double settle_seconds = 2;
constexpr double ask_period_seconds = 0.1;
constexpr double map_period_seconds = 0.5;

}  // namespace

bool is_buffered_key(int sdl_scancode) {
    switch (sdl_scancode) {
        case SDL_SCANCODE_LSHIFT:
        case SDL_SCANCODE_RSHIFT:
        case SDL_SCANCODE_LCTRL:
        case SDL_SCANCODE_RCTRL:
        case SDL_SCANCODE_LALT:
        case SDL_SCANCODE_RALT:
        case SDL_SCANCODE_LGUI:
        case SDL_SCANCODE_RGUI:
        case SDL_SCANCODE_MODE:
        case SDL_SCANCODE_CAPSLOCK:
        case SDL_SCANCODE_NUMLOCKCLEAR:
        case SDL_SCANCODE_SCROLLLOCK:
            return false;
        default:
            return true;
    }
}

// The window's surface as the presenter draws on it: straight into it where it has 32-bit pixels,
// else into a picture of its own that SDL converts into it.
struct SdlHost::Screen final : Surface {
    SDL_Window* window = nullptr;
    SDL_Surface* surface = nullptr;  // the window's surface the presenter was fitted to
    Presenter presenter;
    // A 32-bit picture converted into the window's surface where that has other pixels.
    SDL_Surface* converted = nullptr;
    bool whole_due = true;     // the whole window to be sent, not only the picture
    CaptionPlace caption;      // where the gentle presentation's caption goes on this surface
    bool caption_due = false;  // drawn at this present, over the picture once it is drawn
    SDL_Rect caption_drawn{0, 0, 0, 0};  // the area it was drawn in at this present, to be sent

    explicit Screen(SDL_Window* w) : window(w) {}
    ~Screen() { SDL_FreeSurface(converted); }

    // Draws the gentle presentation's caption onto the window's surface over what is there; the
    // area drawn.
    SDL_Rect draw_caption() const {
        const FitRect& g = caption.ground;
        SDL_Rect ground{g.x, g.y, g.w, g.h};
        SDL_FillRect(surface, &ground, SDL_MapRGB(surface->format, 0, 0, 0));
        const Uint32 grey = SDL_MapRGB(surface->format, caption_grey, caption_grey, caption_grey);
        caption_strokes(gentle_caption, caption, [&](const FitRect& r) {
            SDL_Rect stroke{r.x, r.y, r.w, r.h};
            SDL_FillRect(surface, &stroke, grey);
        });
        return ground;
    }

    void fit_to(SDL_Surface* s) {
        surface = s;
        SDL_FreeSurface(converted);
        converted = nullptr;
        const SDL_PixelFormat* f = s->format;
        PixelFormat format;
        if (f->BytesPerPixel == 4) {
            // SDL's masks are of the pixel as a native integer: no bytes to swap.
            format = {f->Rmask, f->Gmask, f->Bmask, f->Amask, false};
        } else {
            // Drawn 32 bits a pixel for SDL to convert, which keeps each component's top bits:
            // each is rounded here to the surface's own precision, so that the conversion cuts
            // nothing (the gentle presentation's red margin holds for the rounded colours).
            const auto field = [](Uint8 loss, int shift) {
                return (0xffu >> loss << loss) << shift;
            };
            format = {field(f->Rloss, 16), field(f->Gloss, 8), field(f->Bloss, 0), 0, false};
        }
        presenter.resize(s->w, s->h, format);
        const FitRect& fit = presenter.fit();
        caption = place_caption(gentle_caption.size(), s->w, s->h, fit);
        if (f->BytesPerPixel != 4 && !presenter.empty()) {
            converted =
                SDL_CreateRGBSurfaceWithFormat(0, fit.w, fit.h, 32, SDL_PIXELFORMAT_XRGB8888);
        }
        whole_due = true;
    }

    SDL_Surface* target() const { return converted != nullptr ? converted : surface; }

    void fill_black(std::span<const FitRect> strips) override {
        const Uint32 black = SDL_MapRGB(surface->format, 0, 0, 0);
        for (const FitRect& r : strips) {
            SDL_Rect strip{r.x, r.y, r.w, r.h};
            SDL_FillRect(surface, &strip, black);
        }
    }

    Pixels box_pixels(const FitRect& fit) override {
        SDL_Surface* t = target();
        if (t == nullptr || SDL_LockSurface(t) != 0) return {};
        auto* pixels = static_cast<uint8_t*>(t->pixels);
        if (t == surface) pixels += static_cast<ptrdiff_t>(fit.y) * t->pitch + fit.x * 4;
        return {pixels, t->pitch};
    }

    void box_drawn(const FitRect& fit) override {
        SDL_UnlockSurface(target());
        SDL_Rect picture{fit.x, fit.y, fit.w, fit.h};
        if (converted != nullptr) SDL_BlitSurface(converted, nullptr, surface, &picture);
        caption_drawn = caption_due ? draw_caption() : SDL_Rect{0, 0, 0, 0};
    }

    // Only the picture and the caption change from one refresh to the next.
    void send(const FitRect& fit, bool strips_filled) override {
        if (whole_due || strips_filled) {
            SDL_UpdateWindowSurface(window);
            whole_due = false;
        } else {
            const SDL_Rect rects[2] = {{fit.x, fit.y, fit.w, fit.h}, caption_drawn};
            SDL_UpdateWindowSurfaceRects(window, rects, caption_drawn.w > 0 ? 2 : 1);
        }
    }
};

// The show's hold on an X display. While the window is up it holds the keyboard, so that no
// other window (a window manager's own among them) takes its keys: the grab is taken again
// whenever the window lost it (unmapped, reparented, or let go by SDL on a change of focus), at
// the next frame, until the server grants it. And it follows the window manager: when one
// appears, or takes the window over, or maps it without the focus, the manager is asked for the
// full-screen state and for the focus until it has given both.
struct SdlHost::X11Desk {
    Display* display;
    Window window;
    Window root;
    Atom wm_check, wm_state, wm_fullscreen, active_window;
    bool keyboard_held = false;
    bool mapped_once = false;
    double next_map = 0;  // seconds on the steady clock
    double settle_until = 0;
    double next_ask = 0;

    X11Desk(Display* d, Window w)
        : display(d),
          window(w),
          root(DefaultRootWindow(d)),
          wm_check(XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False)),
          wm_state(XInternAtom(d, "_NET_WM_STATE", False)),
          wm_fullscreen(XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False)),
          active_window(XInternAtom(d, "_NET_ACTIVE_WINDOW", False)) {
        // The root window's properties tell when a window manager comes or goes; SDL's own
        // events on the root are kept.
        XWindowAttributes attributes;
        long mask = PropertyChangeMask;
        if (XGetWindowAttributes(d, root, &attributes) != 0) mask |= attributes.your_event_mask;
        XSelectInput(d, root, mask);
    }

    // Asks for the window to be mapped. Until it has been, once, the request is made again now
    // and then: a window manager that is starting may drop it.
    void map(double now) {
        XMapRaised(display, window);
        XFlush(display);
        next_map = now + map_period_seconds;
    }

    void settle(double now) {
        settle_until = now + settle_seconds;
        next_ask = now;
    }

    void note(const XEvent& event, double now) {
        switch (event.type) {
            case PropertyNotify:
                if (event.xproperty.window == root && event.xproperty.atom == wm_check) {
                    settle(now);
                }
                break;
            case MapNotify:
            case ReparentNotify:
                // Mapped anew or taken over: the grab went with the unmapping, and the focus may
                // be elsewhere.
                if ((event.type == MapNotify ? event.xmap.window : event.xreparent.window) ==
                    window) {
                    mapped_once = mapped_once || event.type == MapNotify;
                    keyboard_held = false;
                    settle(now);
                }
                break;
            case UnmapNotify:
                if (event.xunmap.window == window) keyboard_held = false;
                break;
            case FocusOut:
                if (event.xfocus.window == window && event.xfocus.mode == NotifyUngrab) {
                    keyboard_held = false;
                }
                break;
            default:
                break;
        }
    }

    bool has_fullscreen_state() {
        bool found = false;
        read_property(display, window, wm_state, XA_ATOM, 64,
                      [&](const unsigned long* atoms, unsigned long count) {
                          found = std::find(atoms, atoms + count, wm_fullscreen) != atoms + count;
                      });
        return found;
    }

    bool has_focus() {
        Window focus;
        int revert;
        XGetInputFocus(display, &focus, &revert);
        return focus == window;
    }

    // A request to the window manager about this window, as a client message to the root.
    void ask(Atom type, long a, long b, long c, long d) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = type;
        event.xclient.format = 32;
        event.xclient.data.l[0] = a;
        event.xclient.data.l[1] = b;
        event.xclient.data.l[2] = c;
        event.xclient.data.l[3] = d;
        XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    }

    // Once a frame: the mapping until it is done, the grab while it is not held, and while
    // settling the full screen and the focus.
    void keep(double now) {
        if (!mapped_once && now >= next_map) map(now);
        if (!keyboard_held) {
            keyboard_held = XGrabKeyboard(display, window, False, GrabModeAsync, GrabModeAsync,
                                          CurrentTime) == GrabSuccess;
        }
        if (now >= settle_until || now < next_ask) return;
        next_ask = now + ask_period_seconds;
        if (window_manager_runs(display, wm_check)) {
            constexpr long add = 1, from_application = 1;
            if (!has_fullscreen_state()) {
                ask(wm_state, add, static_cast<long>(wm_fullscreen), 0, from_application);
            }
            if (!has_focus()) ask(active_window, from_application, CurrentTime, None, 0);
            XFlush(display);
        } else if (mapped_once && !has_focus()) {
            // Without a manager the focus is the show's to take; a window that is not viewable
            // yet refuses it, which is no fault.
            auto* const previous = XSetErrorHandler(ignore_x_error);
            XSetInputFocus(display, window, RevertToParent, CurrentTime);
            XSync(display, False);
            XSetErrorHandler(previous);
        }
    }

    void release() {
        XUngrabKeyboard(display, CurrentTime);
        XFlush(display);
        keyboard_held = false;
    }
};

SdlHost::SdlHost() = default;

SdlHost::~SdlHost() {
    set_text_mode();
}

bool SdlHost::open_display() {
    SDL_LogSetOutputFunction(log_to_stderr, nullptr);
    // The host handles the ending signals itself: SDL's own would only post a quit event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (std::getenv("SDL_VIDEODRIVER") != nullptr) {
        video_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    } else {
        for (const char* driver : real_drivers) {
            // Without either variable there is no Wayland socket to find, and the attempt would
            // only print a complaint.
            if (std::string_view(driver) == "wayland" &&
                std::getenv("WAYLAND_DISPLAY") == nullptr &&
                std::getenv("XDG_RUNTIME_DIR") == nullptr) {
                continue;
            }
            SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
            if ((video_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)) break;
        }
    }
    if (!video_) return false;
    catch_ending_signals();

    // On X11 the window's surface is an image the server shares, whatever GL could do: SDL would
    // otherwise open a GL context only to decide. Wayland has no surface of its own in SDL 2,
    // which makes one of a texture.
    const bool x11 = std::string_view(SDL_GetCurrentVideoDriver()) == "x11";
    if (x11) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The window starts out covering the whole desktop, so that it fills the screen even where no
    // window manager is there to make it full-screen; only a window manager is asked for the
    // full-screen state, since SDL waits for its answer. On X11 the host maps the window itself:
    // SDL would wait for it to be mapped, for ever where a manager that is starting drops the
    // request.
    Uint32 flags = SDL_WINDOW_BORDERLESS;
    if (!x11 || window_manager_runs()) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (x11) flags |= SDL_WINDOW_HIDDEN;
    SDL_Rect desktop{0, 0, frame_width, frame_height};
    SDL_GetDisplayBounds(0, &desktop);
    // The title says so where the gentle presentation is on, for a task switcher's list.
    window_ = SDL_CreateWindow(presentation_.gentle() ? "Octascope (gentle)" : "Octascope",
                               desktop.x, desktop.y, desktop.w, desktop.h, flags);
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (x11 && window_ != nullptr && SDL_GetWindowWMInfo(window_, &wm) &&
        wm.subsystem == SDL_SYSWM_X11) {
        XSetErrorHandler(window_lost);
        XSetIOErrorHandler(connection_lost);
        // The X events themselves, for the window manager's comings and goings and the grab.
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
        desk_ = std::make_unique<X11Desk>(wm.info.x11.display, wm.info.x11.window);
        // SDL keeps the grab too while the window has the focus, rather than letting it go.
        SDL_SetWindowKeyboardGrab(window_, SDL_TRUE);
        desk_->map(monotonic_seconds());
    }
    if (window_ == nullptr || SDL_GetWindowSurface(window_) == nullptr) {
        std::fprintf(stderr, "octascope: %s\n", SDL_GetError());
        set_text_mode();
        return false;
    }
    screen_ = std::make_unique<Screen>(window_);
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(SDL_GetWindowDisplayIndex(window_), &mode) == 0) {
        deadline_.set_refresh_rate(mode.refresh_rate);
    }
    const double now = monotonic_seconds();
    deadline_.start(now);
    // Whatever the manager was at the window's making, it may have changed since.
    if (desk_ != nullptr) desk_->settle(now);
    return true;
}

void SdlHost::set_text_mode() {
    // The keyboard is let go first, whatever ends the show. Where it ends through Xlib's error
    // handlers above, the window is gone (and its grab with it) or the server is, and the end of
    // the process closes the connection, which lets go of everything the show held.
    if (desk_ != nullptr) desk_->release();
    desk_.reset();
    screen_.reset();
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    window_ = nullptr;
    if (video_) SDL_Quit();
    video_ = false;
}

int64_t SdlHost::calendar_time() const {
    return static_cast<int64_t>(std::time(nullptr));
}

void SdlHost::write_stdout(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

int SdlHost::ending_signal() const {
    return ending_signal_number;
}

void SdlHost::set_gentle(bool on) {
    presentation_.set_gentle(on);
}

void SdlHost::present(const Adapter& adapter) {
    if (window_ == nullptr) return;
    // A new surface after the window changed size (a window manager making it full-screen).
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) return;
    Screen& screen = *screen_;
    if (surface != screen.surface || surface->w != screen.presenter.width() ||
        surface->h != screen.presenter.height()) {
        screen.fit_to(surface);
    }
    // The caption steady in its border, or over the picture for its first seconds, from the
    // presentation's first present.
    const double now = monotonic_seconds();
    screen.caption_due = false;
    if (presentation_.gentle()) {
        if (caption_since_ < 0) caption_since_ = now;
        screen.caption_due = caption_shown(screen.caption, now - caption_since_);
    }
    if (!shown_) {
        if (desk_ == nullptr) SDL_ShowWindow(window_);
        SDL_ShowCursor(SDL_DISABLE);
        shown_ = true;
    }
    screen.presenter.present(presentation_, adapter, now, screen);
}

double SdlHost::read_events(KeyboardBuffer& keys) {
    // Where vsync does not hold the present back (some servers ignore it), keep to the display's
    // refresh by waiting out the rest of the period.
    double now = monotonic_seconds();
    deadline_.advance(now);
    if (const double wait = deadline_.wait_seconds(now); wait > 0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(wait));
        now = monotonic_seconds();
    }

    if (ending_signal_number != 0) keys.close();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
            case SDL_KEYDOWN:
                if (is_buffered_key(event.key.keysym.scancode)) keys.press();  // full: dropped
                break;
            case SDL_QUIT:
                keys.close();
                break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) keys.close();
                // Newly mapped (a window manager maps it again when it takes the window over)
                // or uncovered: the next present sends all of it.
                if ((event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                     event.window.event == SDL_WINDOWEVENT_SHOWN) &&
                    screen_ != nullptr) {
                    screen_->presenter.repaint();
                }
                break;
            case SDL_SYSWMEVENT:
                if (desk_ != nullptr && event.syswm.msg->subsystem == SDL_SYSWM_X11) {
                    desk_->note(event.syswm.msg->msg.x11.event, now);
                }
                break;
            default:
                break;
        }
    }
    if (desk_ != nullptr) desk_->keep(now);
    return now;
}

}  // namespace octascope
