// The desktop host through SDL2: the window, its events and the pacing of presents.
#include "host/sdl/sdl_host.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>
#include <thread>

#include "host/fit.h"
#include "host/pacing.h"
#include "host/rgb.h"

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

// An X error on our window means another client destroyed it: end quietly, in one line.
int window_lost(Display*, XErrorEvent*) {
    std::fputs("octascope: the window was closed from outside\n", stderr);
    std::_Exit(1);
}
int connection_lost(Display*) {
    std::fputs("octascope: the connection to the display was lost\n", stderr);
    std::_Exit(1);
}

// Whether a window manager runs on the X display: one that does names its check window on the
// root window. Without one, a window that covers the screen needs no full-screen state.
bool window_manager_runs() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    bool found = false;
    if (check != None) {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                               &type, &format, &items, &after, &data) == Success) {
            found = type == XA_WINDOW && items == 1;
        }
        if (data != nullptr) XFree(data);
    }
    XCloseDisplay(display);
    return found;
}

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

    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // The window starts out covering the whole desktop, so that it fills the screen even where no
    // window manager is there to make it full-screen; only a window manager is asked for the
    // full-screen state, since SDL waits for its answer. The window is made for OpenGL from the
    // start, as the renderer would otherwise make it again.
    const bool x11 = std::string_view(SDL_GetCurrentVideoDriver()) == "x11";
    Uint32 flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_OPENGL;
    if (!x11 || window_manager_runs()) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_Rect desktop{0, 0, frame_width, frame_height};
    SDL_GetDisplayBounds(0, &desktop);
    window_ = SDL_CreateWindow("Octascope", desktop.x, desktop.y, desktop.w, desktop.h, flags);
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (x11 && window_ != nullptr && SDL_GetWindowWMInfo(window_, &wm) &&
        wm.subsystem == SDL_SYSWM_X11) {
        XSetErrorHandler(window_lost);
        XSetIOErrorHandler(connection_lost);
    }
    if (window_ != nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
    if (renderer_ != nullptr) {
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING,
                                     frame_width, frame_height);
    }
    if (texture_ == nullptr) {
        std::fprintf(stderr, "octascope: %s\n", SDL_GetError());
        set_text_mode();
        return false;
    }
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(SDL_GetWindowDisplayIndex(window_), &mode) == 0 &&
        mode.refresh_rate > 0) {
        refresh_period_ = 1.0 / mode.refresh_rate;
    }
    last_present_ = monotonic_seconds();
    return true;
}

void SdlHost::set_text_mode() {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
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

void SdlHost::present(const Adapter& adapter) {
    if (renderer_ == nullptr) return;
    void* pixels;
    int pitch;
    if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) == 0) {
        convert_to_rgba(adapter, static_cast<uint8_t*>(pixels), pitch);
        SDL_UnlockTexture(texture_);
    }
    int out_w, out_h;
    SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
    const FitRect fit = fit_picture(out_w, out_h);
    const SDL_Rect dest{fit.x, fit.y, fit.w, fit.h};
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &dest);
    if (!shown_) {
        SDL_ShowWindow(window_);
        SDL_ShowCursor(SDL_DISABLE);
        shown_ = true;
    }
    SDL_RenderPresent(renderer_);
}

double SdlHost::read_events(KeyboardBuffer& keys) {
    // Where vsync does not hold the present back (some servers ignore it), keep to the display's
    // refresh by waiting out the rest of the period.
    const double next = last_present_ + refresh_period_;
    double now = monotonic_seconds();
    if (now < next - refresh_period_ / 4) {
        std::this_thread::sleep_for(std::chrono::duration<double>(next - now));
        last_present_ = next;
        now = monotonic_seconds();
    } else {
        last_present_ = now;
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
                break;
            default:
                break;
        }
    }
    return now;
}

}  // namespace octascope
