// The host of the show on a desktop, through SDL2: a full-screen window showing the adapter, a
// keyboard buffer fed by the window's key presses, and the pacing of the frame loop.
//
// The picture's way to the screen: the adapter's 640x480 palette indices, each looked up in the
// DAC and widened to 8-bit RGBA (host/rgb.h), go into a streaming texture; the renderer draws it
// enlarged by the largest whole factor with nearest filtering (host/fit.h), centred on black, and
// presents at the display's refresh.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include "control/frame_loop.h"
#include "display/adapter.h"
#include "host/fit.h"
#include "host/keyboard.h"
#include "host/pacing.h"
#include "host/speed.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace octascope {

// Whether a key press goes into the keyboard buffer: every key but a lone modifier or lock.
bool is_buffered_key(int sdl_scancode);

class SdlHost {
  public:
    explicit SdlHost(const Adapter& adapter, double speed = show_speed);
    ~SdlHost();
    SdlHost(const SdlHost&) = delete;
    SdlHost& operator=(const SdlHost&) = delete;

    // Opens the full-screen window on a real display; false, with nothing shown, when there is
    // none. From then on SIGTERM, SIGINT and SIGHUP end the show as a closed window does.
    bool open_display();
    void wait_key();
    void set_text_mode();
    int64_t calendar_time() const;
    void write_stdout(std::string_view text);

    // The signal that ended the show, or 0.
    int ending_signal() const;

    static constexpr FrameHooks frame_hooks{};

    // Presents the picture, reads the window's events, and answers for the frames due before the
    // next present: none when a key is waiting.
    uint64_t frames_before_key_test();

  private:
    using Clock = std::chrono::steady_clock;

    void present();
    void read_events();
    double now() const;

    const Adapter& adapter_;
    FramePacer pacer_;
    KeyboardBuffer keys_;
    Clock::time_point epoch_ = Clock::now();
    Clock::time_point last_present_ = epoch_;
    Clock::duration refresh_period_ = std::chrono::microseconds(16667);
    bool video_ = false;
    bool shown_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
};

}  // namespace octascope
