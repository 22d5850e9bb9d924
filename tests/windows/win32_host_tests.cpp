// The Win32 host under wine: the keys that reach the show, and the picture as GDI puts it in a
// window, read back pixel by pixel: whole pixels at 1x, scaled by area into a larger window and
// into a preview-sized one, centred on black.
#include <gtest/gtest.h>

#include <windows.h>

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

// Every pixel of a w x h window: the picture as the shared scaler makes it for the fit rule's box
// (checked on its own in the scaler's tests), in its place, and black around it.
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
    ColourTable table;
    build_colour_table(a, {0xff0000, 0xff00, 0xff, 0, false}, table);
    ScaleMaps maps(fit.w, fit.h);
    std::vector<uint32_t> scaled(static_cast<size_t>(fit.w) * fit.h);
    scale_picture(a, table, maps, reinterpret_cast<uint8_t*>(scaled.data()), fit.w * 4);
    int wrong = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint32_t want = 0;
            if (x >= fit.x && x < fit.x + fit.w && y >= fit.y && y < fit.y + fit.h) {
                want = scaled[static_cast<size_t>(y - fit.y) * fit.w + (x - fit.x)];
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

TEST(Win32Picture, CentredOnBlack) {
    expect_picture(1000, 700);
}

TEST(Win32Picture, ShrunkIntoAPreview) {
    expect_picture(152, 112);
}

}  // namespace
}  // namespace octascope
