// The host of the show on a desktop, through SDL2: a full-screen window showing the adapter, and
// the window's key presses for the show's keyboard buffer. On X11 the show holds the keyboard only
// until its window has the focus, and follows the window manager as it comes and goes (full screen,
// the focus). The session's idle rules apply: the screen saves and locks while the show runs,
// unless it is asked to keep the screen awake.
//
// The picture's way to the screen, all on the CPU: the shared presenter (picture/presenter.h) draws
// the adapter's picture in the window surface's own pixel format straight into that surface,
// fitted by the rule every host shares and centred on black; the surface
// goes to the window once a display refresh (on X11 as a shared memory image, as the saver's does).
// No renderer and no GL context.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "display/adapter.h"
#include "host/keyboard.h"
#include "host/refresh.h"
#include "picture/presentation.h"

struct SDL_Window;

namespace octascope {

// Whether a key press goes into the keyboard buffer: every key but a lone modifier or lock.
bool is_buffered_key(int sdl_scancode);

// A host of the real-time loop (host/realtime.h) that runs the whole show.
class SdlHost {
  public:
    SdlHost();
    ~SdlHost();
    SdlHost(const SdlHost&) = delete;
    SdlHost& operator=(const SdlHost&) = delete;

    // Opens the full-screen window on a real display; false, with nothing shown, when there is
    // none. From then on SIGTERM, SIGINT and SIGHUP end the show as a closed window does.
    bool open_display();
    void set_text_mode();
    int64_t calendar_time() const;
    void write_stdout(std::string_view text);

    // The signal that ended the show, or 0.
    int ending_signal() const;

    // The gentle presentation (picture/gentle.h) on or off; off by default. Asked for before the
    // display opens, the window's title says so; while it is on, a caption beside the picture
    // (picture/caption.h) does.
    void set_gentle(bool on);
    // Whether the show keeps the screen from saving, blanking or locking while it runs; off by
    // default. Takes effect at open_display().
    void set_keep_awake(bool on) { keep_awake_ = on; }

    // Shows the picture at the display's next refresh.
    void present(const Adapter& adapter);
    // Waits out the refresh period where vsync did not, then reads the window's events into the
    // keyboard buffer; the time now, in seconds on the steady clock.
    double read_events(KeyboardBuffer& keys);

  private:
    struct Screen;  // the window surface as last fitted, and the scaler's tables for it
    struct Desk;    // on X11: the keyboard held until focused, the window manager followed

    RefreshDeadline deadline_;
    Presentation presentation_;  // the show's, over time
    bool video_ = false;
    bool shown_ = false;
    bool keep_awake_ = false;
    double caption_since_ = -1;  // when the gentle presentation's caption was first shown
    SDL_Window* window_ = nullptr;
    std::unique_ptr<Screen> screen_;
    std::unique_ptr<Desk> desk_;
};

}  // namespace octascope
