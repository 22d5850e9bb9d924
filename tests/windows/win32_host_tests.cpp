// The Win32 host under wine: the keys that reach the show, the picture as GDI puts it in a
// window, read back pixel by pixel (whole pixels at 1x, scaled by area into a larger window and
// into a preview-sized one, centred on black), and the refresh clock with and without a desktop
// compositor.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <memory>
#include <vector>

#include "control/frame_loop.h"
#include "control/startup.h"
#include "host/realtime.h"
#include "host/win32/win32_host.h"
#include "picture/fit.h"
#include "picture/rgb.h"

namespace octascope {
namespace {

TEST(Win32Keys, LoneModifiersAndLocksAreNoKeys) {
    const unsigned no_keys[] = {VK_SHIFT,    VK_LSHIFT,  VK_RSHIFT,  VK_CONTROL, VK_LCONTROL,
                                VK_RCONTROL, VK_MENU,    VK_LMENU,   VK_RMENU,   VK_LWIN,
                                VK_RWIN,     VK_CAPITAL, VK_NUMLOCK, VK_SCROLL};
    for (unsigned key : no_keys) EXPECT_FALSE(is_buffered_key(key)) << key;
    const unsigned keys[] = {'A',   'Z',    '0',    VK_SPACE, VK_RETURN,  VK_ESCAPE,    VK_F1,
                             VK_F4, VK_F10, VK_TAB, VK_LEFT,  VK_NUMPAD5, VK_OEM_PERIOD};
    for (unsigned key : keys) EXPECT_TRUE(is_buffered_key(key)) << key;
}

// A window of this program at the top left of the screen, for a screen of the host to fill.
class Parent {
  public:
    Parent(int w, int h) {
        WNDCLASSW c{};
        c.lpfnWndProc = DefWindowProcW;
        c.hInstance = GetModuleHandleW(nullptr);
        c.lpszClassName = L"TestParent";
        // White, so that any pixel the host leaves undrawn shows.
        c.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        RegisterClassW(&c);
        window_ = CreateWindowExW(0, c.lpszClassName, L"Test", WS_POPUP | WS_VISIBLE, 0, 0, w, h,
                                  nullptr, nullptr, c.hInstance, nullptr);
    }
    ~Parent() { DestroyWindow(window_); }
    HWND window() const { return window_; }

  private:
    HWND window_;
};

void pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

// The window's pixels as 0x00RRGGBB, row by row.
std::vector<uint32_t> read_back(HWND window, int w, int h) {
    const HDC dc = GetDC(window);
    const HDC memory = CreateCompatibleDC(dc);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof info.bmiHeader, w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    const HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, w, h, dc, 0, 0, SRCCOPY);
    GdiFlush();
    std::vector<uint32_t> pixels(static_cast<const uint32_t*>(bits),
                                 static_cast<const uint32_t*>(bits) + w * h);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, dc);
    for (uint32_t& p : pixels) p &= 0xffffffu;
    return pixels;
}

uint32_t dac_colour(const Adapter& a, uint8_t index) {
    const auto c = [&](int k) { return uint32_t{dac_to_8bit(a.dac[index * 3 + k])}; };
    return c(0) << 16 | c(1) << 8 | c(2);
}

// Every pixel of a w x h window: black around the box the fit rule gives, and in it, at a whole
// factor, the adapter's pixels through the DAC as blocks; at any other size the shared scaler's
// picture, in place, unchanged.
void expect_picture(int w, int h) {
    auto show = std::make_unique<RealtimeShow>();
    show->begin(1, 0);
    run_turns(show->show(), 200000);
    const Adapter& a = show->adapter();

    Parent parent(w, h);
    Win32Screen screen;
    ASSERT_TRUE(screen.open({0, 0, 0, 0, parent.window()}, InputRule::preview));
    pump();
    screen.present(a);
    GdiFlush();
    const std::vector<uint32_t> got = read_back(parent.window(), w, h);

    const FitRect fit = fit_picture(w, h);
    const int k = whole_factor(fit.w, fit.h);
    std::vector<uint32_t> scaled(static_cast<size_t>(fit.w) * fit.h);
    if (k == 0) {
        auto table = std::make_unique<ColourTable>();
        build_colour_table(a, {0xff0000u, 0xff00u, 0xffu, 0, false}, *table);
        ScaleMaps maps(fit.w, fit.h);
        scale_picture(a, *table, maps, reinterpret_cast<uint8_t*>(scaled.data()), fit.w * 4);
    }
    int wrong = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint32_t want = 0;
            const int px = x - fit.x, py = y - fit.y;
            if (px >= 0 && px < fit.w && py >= 0 && py < fit.h) {
                want = k > 0 ? dac_colour(a, a.frame[static_cast<size_t>(py / k) * frame_width +
                                                     static_cast<size_t>(px / k)])
                             : scaled[static_cast<size_t>(py) * fit.w + px] & 0xffffffu;
            }
            const uint32_t pixel = got[static_cast<size_t>(y) * w + x];
            if (pixel != want && ++wrong <= 5) {
                ADD_FAILURE() << w << "x" << h << " at (" << x << ", " << y << "): " << std::hex
                              << pixel << ", not " << want;
            }
        }
    }
    EXPECT_EQ(wrong, 0) << w << "x" << h;
}

TEST(Win32Picture, WholePixelsAtTheWindowsOwnSize) {
    expect_picture(640, 480);
}

TEST(Win32Picture, ScaledToFitAndCentredOnBlack) {
    expect_picture(1000, 700);
}

TEST(Win32Picture, ShrunkIntoAPreview) {
    expect_picture(152, 112);
}

// A clock of the test's own, so that what the refresh clock decides does not hang on how busy the
// machine is: its waits and the compositors' flushes move it on, nothing else does.
double fake_seconds_now = 0;
double fake_seconds() noexcept {
    return fake_seconds_now;
}
void fake_wait(double seconds) noexcept {
    fake_seconds_now += seconds;
}

// Compositors of `rate` passes a second on that clock, against the refresh clock's 60 Hz, so that
// presents at their passes and presents on the timer differ: each flush waits for the next pass.
constexpr double clock_rate = 60;
template <int rate>
long __stdcall flush_to_next_pass() {
    fake_seconds_now = (std::floor(fake_seconds_now * rate + 1e-6) + 1) / rate;
    return S_OK;
}
long __stdcall composing(int* on) {
    *on = TRUE;
    return S_OK;
}
long __stdcall not_composing(int* on) {
    *on = FALSE;
    return S_OK;
}
// A stub's flush, which waits for nothing.
long __stdcall flush_at_once() {
    return S_OK;
}
long __stdcall flush_never_called() {
    ADD_FAILURE() << "a compositor that is off was flushed";
    return S_OK;
}

// The times of n waits of a clock at 60 Hz on that compositor, from a moment between passes.
std::vector<double> wait_times(const DesktopCompositor& compositor, int n) {
    fake_seconds_now = 100.0037;
    RefreshClock clock(clock_rate, compositor, {fake_seconds, fake_wait});
    std::vector<double> times;
    for (int i = 0; i < n; ++i) times.push_back(clock.wait_refresh());
    return times;
}

TEST(Win32Compositor, MissingOrOffIsNone) {
    EXPECT_FALSE(DesktopCompositor().running());
    EXPECT_FALSE(DesktopCompositor().flush());
    // A DLL that is not there: the programs still start, paced by the timer.
    const DesktopCompositor missing = DesktopCompositor::load(L"octascope-no-such-dll.dll");
    EXPECT_FALSE(missing.running());
    EXPECT_FALSE(missing.flush());
    // One without the compositor's calls.
    EXPECT_FALSE(DesktopCompositor::load(L"kernel32.dll").running());
    EXPECT_FALSE(DesktopCompositor(not_composing, flush_never_called).running());
}

// Presents at `rate` passes a second: each at a pass, never two between two passes, none sooner
// after the last than the deadline allows (three quarters of a refresh), and on average at most
// at the refresh's rate.
template <int rate>
void expect_presents_at_passes() {
    const std::vector<double> times =
        wait_times(DesktopCompositor(composing, flush_to_next_pass<rate>), 30);
    for (size_t i = 0; i < times.size(); ++i) {
        // A present on the timer's 60 Hz would drift through the phases of a compositor at 50 or
        // 61 Hz.
        const double passes = times[i] * rate;
        EXPECT_NEAR(passes, std::round(passes), 1e-6) << rate << " Hz, wait " << i;
        if (i > 0) {
            EXPECT_GE(std::round(passes) - std::round(times[i - 1] * rate), 1)
                << rate << " Hz, wait " << i;
            EXPECT_GE(times[i] - times[i - 1], 0.75 / clock_rate) << rate << " Hz, wait " << i;
        }
    }
    // On average no more often than the refresh, and passes skipped only where the deadline was
    // not yet due at them.
    const double span = times.back() - times.front();
    EXPECT_GE(span, 29 / clock_rate * 0.95) << rate << " Hz";
    EXPECT_LE(span, 29 * (1.0 / clock_rate + 1.0 / rate) * 1.1) << rate << " Hz";
}

TEST(Win32Compositor, EachPresentComesAtAPassWhenDue) {
    expect_presents_at_passes<50>();   // slower than the clock's rate: one present each pass
    expect_presents_at_passes<61>();   // nearly the clock's: followed, one present each pass
    expect_presents_at_passes<144>();  // faster: a present every two or three passes
}

TEST(Win32Compositor, OffOrAStubLeavesTheTimer) {
    for (const DesktopCompositor& compositor :
         {DesktopCompositor(not_composing, flush_never_called),
          DesktopCompositor(composing, flush_at_once), DesktopCompositor()}) {
        const std::vector<double> times = wait_times(compositor, 13);
        // Twelve refreshes, however the flush behaved, less the quarter of a refresh that the
        // deadline counts as on time and a timer's millisecond.
        EXPECT_GE(times.back() - times.front(), 11.75 / clock_rate - 0.001);
    }
}

}  // namespace
}  // namespace octascope
