// The host of the show on a desktop, through SDL2: a full-screen window showing the adapter, and
// the window's key presses for the show's keyboard buffer.
//
// The picture's way to the screen: the adapter's 640x480 palette indices, each looked up in the
// DAC and widened to 8-bit RGBA (host/rgb.h), go into a streaming texture; the renderer draws it
// enlarged by the largest whole factor with nearest filtering (host/fit.h), centred on black, and
// presents at the display's refresh.
#pragma once

#include <cstdint>
#include <string_view>

#include "display/adapter.h"
#include "host/keyboard.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace octascope {

// Whether a key press goes into the keyboard buffer: every key but a lone modifier or lock.
bool is_buffered_key(int sdl_scancode);

// A host of the real-time loop (host/realtime.h) that runs the whole show.
class SdlHost {
  public:
    SdlHost() = default;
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

    // Shows the picture at the display's next refresh.
    void present(const Adapter& adapter);
    // Waits out the refresh period where vsync did not, then reads the window's events into the
    // keyboard buffer; the time now, in seconds on the steady clock.
    double read_events(KeyboardBuffer& keys);

  private:
    double last_present_ = 0;  // seconds on the steady clock
    double refresh_period_ = 1.0 / 60;
    bool video_ = false;
    bool shown_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
};

}  // namespace octascope
