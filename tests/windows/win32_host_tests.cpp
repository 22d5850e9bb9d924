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
#include "host/fit.h"
#include "host/realtime.h"
#include "host/rgb.h"
#include "host/win32/win32_host.h"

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

// A compositor of 50 passes a second on the performance counter, against the clock's 60 Hz, so
// that presents at its passes and presents on the timer differ: each flush waits for the next.
constexpr double pass_rate = 50, clock_rate = 60;
long __stdcall composing(int* on) {
    *on = TRUE;
    return S_OK;
}
long __stdcall not_composing(int* on) {
    *on = FALSE;
    return S_OK;
}
long __stdcall flush_to_next_pass() {
    const double next = (std::floor(performance_seconds() * pass_rate) + 1) / pass_rate;
    while (performance_seconds() < next) Sleep(1);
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

// The times of n waits of a clock at 60 Hz on that compositor.
std::vector<double> wait_times(const DesktopCompositor& compositor, int n) {
    RefreshClock clock(clock_rate, compositor);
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

TEST(Win32Compositor, EachPresentComesAtAPassOnePerPass) {
    const std::vector<double> times =
        wait_times(DesktopCompositor(composing, flush_to_next_pass), 30);
    int after_a_pass = 0;
    for (size_t i = 0; i < times.size(); ++i) {
        // Within a quarter of a pass after one; the timer's 60 Hz would drift through the phases.
        const double phase = times[i] * pass_rate - std::floor(times[i] * pass_rate);
        if (phase < 0.25) ++after_a_pass;
        // Never two presents between two passes.
        if (i > 0) {
            EXPECT_GE(std::floor(times[i] * pass_rate) - std::floor(times[i - 1] * pass_rate), 1)
                << "wait " << i;
        }
    }
    // A thread now and then late under load is no fault.
    EXPECT_GE(after_a_pass, 24);
    const double passes =
        std::floor(times.back() * pass_rate) - std::floor(times.front() * pass_rate);
    EXPECT_LE(passes, 29 * 1.5) << "the clock skipped passes it could have taken";
}

TEST(Win32Compositor, OffOrAStubLeavesTheTimer) {
    for (const DesktopCompositor& compositor :
         {DesktopCompositor(not_composing, flush_never_called),
          DesktopCompositor(composing, flush_at_once), DesktopCompositor()}) {
        const std::vector<double> times = wait_times(compositor, 13);
        // Twelve refreshes at least, however the flush behaved.
        EXPECT_GE(times.back() - times.front(), 12 / clock_rate - 0.002);
    }
}

}  // namespace
}  // namespace octascope
