// The desktop host through SDL2: the window, its events and the pacing of presents.
#include "host/sdl/sdl_host.h"

#include <SDL2/SDL.h>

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
#if OCTASCOPE_X11
#include <SDL2/SDL_syswm.h>

#include "host/xlib/x11_desk.h"
#include "host/xlib/x_errors.h"
#endif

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

#if OCTASCOPE_X11
// Whether a window manager runs on the X display SDL is about to use. Without one, a window that
// covers the screen needs no full-screen state.
bool manager_on_display() {
    // An error about another window (a check window that has gone, one a manager has let go of)
    // is no fault of the show's; only one saying that the show's own window is gone ends it.
    trap_x_errors("octascope");
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    const bool runs = window_manager_runs(display);
    XCloseDisplay(display);
    return runs;
}
#endif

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

#if OCTASCOPE_X11
// On X11: the keyboard held until the window has the focus, and the window manager followed.
struct SdlHost::Desk : X11Desk {
    using X11Desk::X11Desk;
};
#else
struct SdlHost::Desk {};
#endif

SdlHost::SdlHost() = default;

SdlHost::~SdlHost() {
    set_text_mode();
}

bool SdlHost::open_display() {
    SDL_LogSetOutputFunction(log_to_stderr, nullptr);
    // The host handles the ending signals itself: SDL's own would only post a quit event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The session's screensaver and its idle lock stay in charge (SDL would inhibit both, on X11
    // and on Wayland), unless the show is asked to keep the screen awake.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, keep_awake_ ? "0" : "1");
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
#if OCTASCOPE_X11
    const bool follow_x11 = x11;
    if (!x11 || manager_on_display()) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
#else
    const bool follow_x11 = false;
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
#endif
    if (follow_x11) flags |= SDL_WINDOW_HIDDEN;
    SDL_Rect desktop{0, 0, frame_width, frame_height};
    SDL_GetDisplayBounds(0, &desktop);
    // The title says so where the gentle presentation is on, for a task switcher's list.
    window_ = SDL_CreateWindow(presentation_.gentle() ? "Octascope (gentle)" : "Octascope",
                               desktop.x, desktop.y, desktop.w, desktop.h, flags);
#if OCTASCOPE_X11
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (follow_x11 && window_ != nullptr && SDL_GetWindowWMInfo(window_, &wm) &&
        wm.subsystem == SDL_SYSWM_X11) {
        // The X events themselves, for the window manager's comings and goings and the grab.
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
        desk_ = std::make_unique<Desk>(wm.info.x11.display, wm.info.x11.window);
        desk_->map(monotonic_seconds());
    }
#endif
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
#if OCTASCOPE_X11
    // Whatever the manager was at the window's making, it may have changed since.
    if (desk_ != nullptr) desk_->settle(now);
#endif
    return true;
}

void SdlHost::set_text_mode() {
    // The keyboard is let go first, whatever ends the show. Where the connection was lost, the
    // end of the process closes it, which lets go of everything the show held.
#if OCTASCOPE_X11
    if (desk_ != nullptr) desk_->release();
#endif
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
#if OCTASCOPE_X11
            case SDL_SYSWMEVENT:
                if (desk_ != nullptr && event.syswm.msg->subsystem == SDL_SYSWM_X11) {
                    desk_->note(event.syswm.msg->msg.x11.event, now);
                }
                break;
#endif
            default:
                break;
        }
    }
#if OCTASCOPE_X11
    if (desk_ != nullptr) {
        if (desk_->window_gone()) {
            // Another client destroyed the window: a failure, said in one line. Nothing of the
            // window is left to close, and the end of the process closes the connection.
            std::fputs("octascope: the window was closed from outside\n", stderr);
            std::_Exit(1);
        }
        for (int grabbed = desk_->keep(now); grabbed > 0; --grabbed) keys.press();
    }
#endif
    return now;
}

}  // namespace octascope
