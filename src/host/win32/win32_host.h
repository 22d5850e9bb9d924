// The Windows host: the adapter's picture in a window through GDI, the window's input, and
// presents paced by the display's refresh.
//
// The picture's way to the screen: the shared presenter (picture/presenter.h) draws the picture as
// 32-bit pixels of a device-independent bitmap at the size the fit rule gives the window, and
// the bitmap goes onto the window with SetDIBitsToDevice, centred on black. GDI waits for no
// refresh: where the desktop compositor runs, the wait after each present ends at its next
// composition pass (DwmFlush), which follows the display's refresh; elsewhere the host waits out
// each refresh on the performance counter, at the monitor's rate where Windows tells it, else
// 60 Hz. A window over a monitor takes the monitor's new size when the display changes.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "display/adapter.h"
#include "host/keyboard.h"
#include "host/refresh.h"

struct HWND__;  // a window handle, HWND, without the Windows headers

namespace octascope {

// Seconds on the performance counter, the steady clock the host's pacing runs on.
double performance_seconds() noexcept;

// The seconds since the epoch.
int64_t calendar_seconds() noexcept;

// What a window takes as input, and what ends it.
enum class InputRule {
    keys,     // the show: every key but a lone modifier or lock is a key press; closing it ends it
    saver,    // a key, a click or a mouse move of more than a few pixels ends it
    preview,  // only the window going ends it
};

// Whether a window of that rule refuses Windows' system command `command` (WM_SYSCOMMAND's):
// a running saver refuses to start the screensaver again; the show refuses the screensaver and
// the monitor's sleep only when asked to keep the display awake; a preview refuses nothing.
bool refuses_system_command(InputRule rule, bool keep_awake, unsigned command) noexcept;

// Whether a key press goes into the show's keyboard buffer: every key but a lone modifier or lock.
bool is_buffered_key(unsigned virtual_key) noexcept;

// Where a window goes: a borderless one over a rectangle of the desktop, or a child that fills
// the client area of another program's window.
struct ScreenPlace {
    int x = 0, y = 0, width = 0, height = 0;  // desktop coordinates of the borderless window
    HWND__* parent = nullptr;                 // the window to fill, for a child
};

// The places of the desktop's monitors, the primary one first.
std::vector<ScreenPlace> monitor_places();

// One window showing one adapter.
class Win32Screen {
  public:
    Win32Screen();
    ~Win32Screen();
    Win32Screen(const Win32Screen&) = delete;
    Win32Screen& operator=(const Win32Screen&) = delete;

    // Opens the window and shows it; false when Windows refuses.
    bool open(const ScreenPlace& place, InputRule rule);
    void close() noexcept;

    // The gentle presentation (picture/gentle.h) on or off, which the title says; off by default.
    void set_gentle(bool on);
    // Whether the window refuses the screensaver and the monitor's sleep (refuses_system_command);
    // off by default.
    void set_keep_awake(bool on) noexcept;
    // Draws the picture, fitted to the window's size now.
    void present(const Adapter& a) noexcept;

    // The key presses since the last call.
    int take_keys() noexcept;
    // Whether the window's input has ended it (or it has gone).
    bool ended() const noexcept;
    // The refresh rate of the monitor the window is on, presents a second; 0 when not known.
    double refresh_rate() const noexcept;
    // Whether the display changed (its resolution, or the monitor's scale) since the last call;
    // the window has taken its monitor's new size by then.
    bool take_display_change() noexcept;
    HWND__* window() const noexcept;

    struct State;  // the window's, which its window procedure reaches

  private:
    std::unique_ptr<State> s_;
};

// The desktop compositor, through dwmapi.dll loaded at run time from the system folder, so that
// the programs start where it is missing: whether it composes the desktop now, and a wait for its
// next composition pass.
class DesktopCompositor {
  public:
    using EnabledCall = long(__stdcall*)(int* enabled);  // DwmIsCompositionEnabled
    using FlushCall = long(__stdcall*)();                // DwmFlush

    // No compositor: the timer paces.
    DesktopCompositor() = default;
    DesktopCompositor(EnabledCall enabled, FlushCall flush) noexcept
        : enabled_(enabled), flush_(flush) {}
    // The calls of the DLL of that name in the system folder; none where it or they are missing.
    static DesktopCompositor load(const wchar_t* dll_name) noexcept;
    // Windows' own, dwmapi.dll, loaded once.
    static DesktopCompositor system() noexcept;

    // Whether it is there and composes the desktop now (Windows 7 can turn it off).
    bool running() const noexcept;
    // Waits for its next composition pass; false when the call failed.
    bool flush() const noexcept;

  private:
    EnabledCall enabled_ = nullptr;
    FlushCall flush_ = nullptr;
};

// Waits for the thread's messages, or for that many seconds at most (to the millisecond).
void wait_for_messages(double seconds) noexcept;

// The clock a RefreshClock runs on and its wait between passes: the performance counter and the
// wait for messages, or a test's own.
struct WaitClock {
    double (*now)() noexcept = performance_seconds;
    void (*wait)(double seconds) noexcept = wait_for_messages;
};

// The thread's message pump and the display's refresh: waits until the next present is due
// (host/refresh.h), handling every window's messages meanwhile.
class RefreshClock {
  public:
    // Periods of 1 / refresh_rate seconds; 60 Hz when the rate is not known (0). Where the
    // compositor runs, a present comes at its pass nearest the deadline.
    explicit RefreshClock(double refresh_rate,
                          DesktopCompositor compositor = DesktopCompositor::system(),
                          WaitClock clock = {});
    ~RefreshClock();
    RefreshClock(const RefreshClock&) = delete;
    RefreshClock& operator=(const RefreshClock&) = delete;

    // Handles messages until the next present is due and returns the time then. Where the
    // compositor runs, the wait ends at its next pass within a refresh of the deadline, and the
    // deadlines after it keep that pass's phase.
    double wait_refresh() noexcept;
    // The display's new rate (after a change of mode).
    void set_refresh_rate(double refresh_rate) noexcept {
        deadline_.set_refresh_rate(refresh_rate);
    }
    // Whether the thread was asked to quit.
    bool quit() const noexcept { return quit_; }

  private:
    void pump() noexcept;

    RefreshDeadline deadline_;
    DesktopCompositor compositor_;
    WaitClock clock_;
    bool quit_ = false;
};

// The host of the show: a borderless window over the primary monitor, and the services of the
// whole show in real time (host/realtime.h).
class Win32Host {
  public:
    Win32Host() = default;

    bool open_display();
    void present(const Adapter& a) noexcept { screen_.present(a); }
    void set_gentle(bool on) { screen_.set_gentle(on); }
    // Keeps the display awake while the show runs (before open_display): no screensaver, no sleep
    // of the monitor, no lock for idleness. Off by default: they come as over any program.
    void set_keep_awake(bool on) noexcept { keep_awake_ = on; }
    // Waits out the refresh and reads the window's key presses; closing the window closes the
    // buffer.
    double read_events(KeyboardBuffer& keys);
    void set_text_mode();
    int64_t calendar_time() const { return calendar_seconds(); }
    void write_stdout(std::string_view text);

  private:
    Win32Screen screen_;
    std::unique_ptr<RefreshClock> clock_;
    bool keep_awake_ = false;
};

}  // namespace octascope
