// The Windows host: windows, their input, the picture through GDI, the desktop compositor and the
// refresh clock.
#include "host/win32/win32_host.h"

#include <windows.h>
// After windows.h, which it needs.
#include <timeapi.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <span>
#include <string>

#include "picture/presenter.h"

// The message of a monitor's new scale, from Windows 8.1's headers on.
#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

namespace octascope {

namespace {

constexpr wchar_t window_class[] = L"Octascope";
// The title in the taskbar and the window switcher says when the presentation is gentle.
constexpr wchar_t window_title[] = L"Octascope";
constexpr wchar_t gentle_window_title[] = L"Octascope (gentle)";

// How far the mouse may drift before it ends a saver: pointers jitter, and Windows sends a move
// when a window appears under a pointer that has not moved.
constexpr int mouse_slack = 4;

// A pixel of a 32-bit device-independent bitmap: blue, green, red and an unused byte in memory.
constexpr PixelFormat dib_format{0x00ff0000u, 0x0000ff00u, 0x000000ffu, 0, false};

LRESULT CALLBACK window_procedure(HWND, UINT, WPARAM, LPARAM);

bool register_class() {
    static const bool registered = [] {
        WNDCLASSEXW c{};
        c.cbSize = sizeof c;
        c.style = CS_OWNDC;
        c.lpfnWndProc = window_procedure;
        c.hInstance = GetModuleHandleW(nullptr);
        // The program's icon, resource 1, in the taskbar and the window switcher; a program
        // without one gets Windows' own.
        c.hIcon = LoadIconW(c.hInstance, MAKEINTRESOURCEW(1));
        c.hIconSm = static_cast<HICON>(LoadImageW(c.hInstance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                  GetSystemMetrics(SM_CXSMICON),
                                                  GetSystemMetrics(SM_CYSMICON), 0));
        c.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        c.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        c.lpszClassName = window_class;
        return RegisterClassExW(&c) != 0;
    }();
    return registered;
}

}  // namespace

struct Win32Screen::State final : Surface {
    HWND window = nullptr;
    HWND parent = nullptr;
    InputRule rule = InputRule::keys;
    bool gentle = false;
    bool keep_awake = false;
    int keys = 0;
    bool ended = false;
    bool display_changed = false;
    POINT start_cursor{};

    // The picture at the window's size, as a bitmap of the box.
    bool fitted = false;
    Presentation presentation;  // the show's, over time: one show a window
    Presenter presenter;
    std::vector<uint32_t> pixels;
    BITMAPINFO info{};

    void resize(int w, int h) {
        presenter.resize(w, h, dib_format);
        fitted = true;
        const FitRect& fit = presenter.fit();
        pixels.assign(static_cast<size_t>(fit.w) * static_cast<size_t>(fit.h), 0);
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = fit.w;
        info.bmiHeader.biHeight = -fit.h;  // top row first
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
    }

    // The presenter's surface: the strips and the bitmap of the box onto the window.
    void fill_black(std::span<const FitRect> strips) override {
        const HDC dc = GetDC(window);
        const auto black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        for (const FitRect& r : strips) {
            const RECT strip{r.x, r.y, r.x + r.w, r.y + r.h};
            FillRect(dc, &strip, black);
        }
        ReleaseDC(window, dc);
    }

    Pixels box_pixels(const FitRect& fit) override {
        return {reinterpret_cast<uint8_t*>(pixels.data()), static_cast<ptrdiff_t>(fit.w) * 4};
    }

    void box_drawn(const FitRect&) override {}

    void send(const FitRect& fit, bool) override {
        if (fit.w <= 0 || fit.h <= 0) return;
        const HDC dc = GetDC(window);
        SetDIBitsToDevice(dc, fit.x, fit.y, static_cast<DWORD>(fit.w), static_cast<DWORD>(fit.h), 0,
                          0, 0, static_cast<UINT>(fit.h), pixels.data(), &info, DIB_RGB_COLORS);
        ReleaseDC(window, dc);
    }

    // A window over a monitor takes the monitor's size again after a change of the display; the
    // next present fits the picture to it. A child follows its parent instead.
    void follow_monitor() {
        display_changed = true;
        if (parent != nullptr) return;
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) return;
        const RECT& r = monitor.rcMonitor;
        SetWindowPos(window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        presenter.repaint();
    }

    // Input by the window's rule; true when the message was taken.
    bool input(UINT message, WPARAM w) {
        switch (message) {
            case WM_KEYDOWN:
            case WM_SYSKEYDOWN:
                if (rule == InputRule::saver) {
                    ended = true;
                } else if (rule == InputRule::keys && is_buffered_key(static_cast<unsigned>(w))) {
                    ++keys;
                }
                // Alt and F10 open no menu, and Alt with F4 is a key like any other.
                return rule != InputRule::preview;
            case WM_LBUTTONDOWN:
            case WM_RBUTTONDOWN:
            case WM_MBUTTONDOWN:
            case WM_XBUTTONDOWN:
                if (rule == InputRule::saver) ended = true;
                return false;
            case WM_MOUSEMOVE:
                if (rule == InputRule::saver) {
                    POINT p;
                    GetCursorPos(&p);
                    if (std::abs(p.x - start_cursor.x) > mouse_slack ||
                        std::abs(p.y - start_cursor.y) > mouse_slack) {
                        ended = true;
                    }
                }
                return false;
            case WM_ACTIVATEAPP:
                // Another program brought to the front (Alt+Tab, a log-on screen) ends a saver.
                if (rule == InputRule::saver && w == FALSE) ended = true;
                return false;
            default:
                return false;
        }
    }
};

namespace {

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(l);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* s = reinterpret_cast<Win32Screen::State*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (s == nullptr) return DefWindowProcW(window, message, w, l);
    if (s->input(message, w)) return 0;
    switch (message) {
        case WM_SETCURSOR:
            // No pointer over the show, but for a preview inside another window.
            if (s->rule != InputRule::preview && LOWORD(l) == HTCLIENT) {
                SetCursor(nullptr);
                return TRUE;
            }
            break;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            BeginPaint(window, &paint);
            EndPaint(window, &paint);
            s->presenter.repaint();  // the next present paints it all
            return 0;
        }
        case WM_SYSCOMMAND:
            if (refuses_system_command(s->rule, s->keep_awake, static_cast<unsigned>(w))) return 0;
            break;
        case WM_DISPLAYCHANGE:
            s->follow_monitor();
            break;
        case WM_DPICHANGED:
            // The monitor's rectangle rather than the one suggested, which keeps the window's
            // size in points: the picture is drawn in real pixels.
            s->follow_monitor();
            return 0;
        case WM_CLOSE:
            s->ended = true;
            return 0;
        case WM_DESTROY:
            s->ended = true;
            s->window = nullptr;
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window, message, w, l);
}

}  // namespace

double performance_seconds() noexcept {
    static const double ticks_per_second = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / ticks_per_second;
}

int64_t calendar_seconds() noexcept {
    return static_cast<int64_t>(std::time(nullptr));
}

bool refuses_system_command(InputRule rule, bool keep_awake, unsigned command) noexcept {
    switch (command & 0xfff0) {  // the low four bits are Windows' own
        case SC_SCREENSAVE:
            return rule == InputRule::saver || (rule == InputRule::keys && keep_awake);
        case SC_MONITORPOWER:
            return rule == InputRule::keys && keep_awake;
        default:
            return false;
    }
}

bool is_buffered_key(unsigned virtual_key) noexcept {
    switch (virtual_key) {
        case VK_SHIFT:
        case VK_LSHIFT:
        case VK_RSHIFT:
        case VK_CONTROL:
        case VK_LCONTROL:
        case VK_RCONTROL:
        case VK_MENU:
        case VK_LMENU:
        case VK_RMENU:
        case VK_LWIN:
        case VK_RWIN:
        case VK_CAPITAL:
        case VK_NUMLOCK:
        case VK_SCROLL:
            return false;
        default:
            return true;
    }
}

std::vector<ScreenPlace> monitor_places() {
    std::vector<ScreenPlace> places;
    const auto add = [](HMONITOR monitor, HDC, LPRECT, LPARAM data) -> BOOL {
        auto& list = *reinterpret_cast<std::vector<ScreenPlace>*>(data);
        MONITORINFO info{};
        info.cbSize = sizeof info;
        if (GetMonitorInfoW(monitor, &info)) {
            const RECT& r = info.rcMonitor;
            const ScreenPlace place{r.left, r.top, r.right - r.left, r.bottom - r.top, nullptr};
            if (info.dwFlags & MONITORINFOF_PRIMARY) {
                list.insert(list.begin(), place);
            } else {
                list.push_back(place);
            }
        }
        return TRUE;
    };
    EnumDisplayMonitors(nullptr, nullptr, add, reinterpret_cast<LPARAM>(&places));
    if (places.empty()) {
        places.push_back(
            {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr});
    }
    return places;
}

Win32Screen::Win32Screen() : s_(std::make_unique<State>()) {}

void Win32Screen::set_gentle(bool on) {
    s_->presentation.set_gentle(on);
    s_->gentle = on;
    if (s_->window != nullptr) SetWindowTextW(s_->window, on ? gentle_window_title : window_title);
}

void Win32Screen::set_keep_awake(bool on) noexcept {
    s_->keep_awake = on;
}

Win32Screen::~Win32Screen() {
    close();
}

bool Win32Screen::open(const ScreenPlace& place, InputRule rule) {
    if (!register_class()) return false;
    s_->rule = rule;
    s_->parent = place.parent;
    GetCursorPos(&s_->start_cursor);
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    const wchar_t* title = s_->gentle ? gentle_window_title : window_title;
    if (place.parent != nullptr) {
        RECT r{};
        GetClientRect(place.parent, &r);
        s_->window = CreateWindowExW(0, window_class, title, WS_CHILD | WS_VISIBLE, 0, 0, r.right,
                                     r.bottom, place.parent, nullptr, instance, s_.get());
    } else {
        // A saver stays above everything; the show is a window that covers its monitor, which
        // Windows treats as full screen.
        const DWORD ex = WS_EX_APPWINDOW | (rule == InputRule::saver ? WS_EX_TOPMOST : 0);
        s_->window =
            CreateWindowExW(ex, window_class, title, WS_POPUP, place.x, place.y, place.width,
                            place.height, nullptr, nullptr, instance, s_.get());
        if (s_->window != nullptr) {
            ShowWindow(s_->window, SW_SHOW);
            SetForegroundWindow(s_->window);
            SetFocus(s_->window);
        }
    }
    return s_->window != nullptr;
}

void Win32Screen::close() noexcept {
    if (s_->window != nullptr) {
        const HWND window = s_->window;
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        s_->window = nullptr;
        DestroyWindow(window);
    }
}

void Win32Screen::present(const Adapter& a) noexcept {
    State& s = *s_;
    if (s.window == nullptr) return;
    if (s.parent != nullptr) {
        // A preview follows its parent's size, and ends with it.
        if (!IsWindow(s.parent)) {
            s.ended = true;
            return;
        }
        RECT parent{};
        GetClientRect(s.parent, &parent);
        if (parent.right != s.presenter.width() || parent.bottom != s.presenter.height()) {
            MoveWindow(s.window, 0, 0, parent.right, parent.bottom, FALSE);
        }
    }
    RECT client{};
    GetClientRect(s.window, &client);
    if (!s.fitted || client.right != s.presenter.width() || client.bottom != s.presenter.height()) {
        s.resize(client.right, client.bottom);
    }
    s.presenter.present(s.presentation, a, performance_seconds(), s);
}

int Win32Screen::take_keys() noexcept {
    const int keys = s_->keys;
    s_->keys = 0;
    return keys;
}

bool Win32Screen::ended() const noexcept {
    return s_->ended || s_->window == nullptr;
}

double Win32Screen::refresh_rate() const noexcept {
    if (s_->window == nullptr) return 0;
    MONITORINFOEXW monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoW(MonitorFromWindow(s_->window, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
        return 0;
    }
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    if (!EnumDisplaySettingsW(monitor.szDevice, ENUM_CURRENT_SETTINGS, &mode)) return 0;
    // 0 and 1 stand for the hardware's default rate, which Windows does not say.
    return mode.dmDisplayFrequency > 1 ? mode.dmDisplayFrequency : 0;
}

bool Win32Screen::take_display_change() noexcept {
    const bool changed = s_->display_changed;
    s_->display_changed = false;
    return changed;
}

HWND__* Win32Screen::window() const noexcept {
    return s_->window;
}

DesktopCompositor DesktopCompositor::load(const wchar_t* dll_name) noexcept {
    // By its full path in the system folder, never from the program's folder or the path.
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return {};
    const std::wstring path = std::wstring(folder, length) + L"\\" + dll_name;
    const HMODULE dll = LoadLibraryW(path.c_str());
    if (dll == nullptr) return {};
    // Kept loaded for the life of the process, as its calls are.
    const auto enabled = reinterpret_cast<EnabledCall>(
        reinterpret_cast<void*>(GetProcAddress(dll, "DwmIsCompositionEnabled")));
    const auto flush =
        reinterpret_cast<FlushCall>(reinterpret_cast<void*>(GetProcAddress(dll, "DwmFlush")));
    if (enabled == nullptr || flush == nullptr) {
        FreeLibrary(dll);
        return {};
    }
    return {enabled, flush};
}

DesktopCompositor DesktopCompositor::system() noexcept {
    static const DesktopCompositor compositor = load(L"dwmapi.dll");
    return compositor;
}

bool DesktopCompositor::running() const noexcept {
    int on = FALSE;
    return enabled_ != nullptr && flush_ != nullptr && SUCCEEDED(enabled_(&on)) && on != FALSE;
}

bool DesktopCompositor::flush() const noexcept {
    return flush_ != nullptr && SUCCEEDED(flush_());
}

void wait_for_messages(double seconds) noexcept {
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(seconds * 1000), QS_ALLINPUT,
                                MWMO_INPUTAVAILABLE);
}

RefreshClock::RefreshClock(double refresh_rate, DesktopCompositor compositor, WaitClock clock)
    : deadline_(refresh_rate), compositor_(compositor), clock_(clock) {
    // Waits to the millisecond, rather than to the default tick of about 16 ms.
    timeBeginPeriod(1);
    deadline_.start(clock_.now());
}

RefreshClock::~RefreshClock() {
    timeEndPeriod(1);
}

void RefreshClock::pump() noexcept {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) quit_ = true;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

double RefreshClock::wait_refresh() noexcept {
    deadline_.advance(clock_.now());
    // Where the compositor runs, each present waits for at least one of its passes, and goes at
    // the first pass at which it is due. A flush that waited for no pass (a stub, a compositor
    // with nothing to compose) leaves the wait to the timer.
    bool composed = compositor_.running();
    bool passed = false;
    const double refresh = deadline_.refresh_period();
    for (;;) {
        pump();
        double now = clock_.now();
        const double wait = deadline_.wait_seconds(now);
        if (composed && wait <= 0 && passed) {
            deadline_.follow_pass(now);
            return now;
        }
        if (composed && wait <= refresh) {
            const double before = now;
            if (compositor_.flush() && clock_.now() - before > refresh / 8) {
                passed = true;
            } else {
                composed = false;
            }
            continue;
        }
        if (wait <= 0) return now;
        // Where the compositor runs, the timer waits only until its passes take over.
        const double timer_wait = composed ? wait - refresh : wait;
        clock_.wait(timer_wait);
    }
}

bool Win32Host::open_display() {
    screen_.set_keep_awake(keep_awake_);
    if (!screen_.open(monitor_places().front(), InputRule::keys)) return false;
    // The screensaver, the monitor's sleep and the lock come as the person's settings have them,
    // as over any program, unless keeping the display awake was asked for.
    if (keep_awake_) SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED);
    clock_ = std::make_unique<RefreshClock>(screen_.refresh_rate());
    return true;
}

double Win32Host::read_events(KeyboardBuffer& keys) {
    const double now = clock_ ? clock_->wait_refresh() : performance_seconds();
    if (screen_.take_display_change() && clock_) clock_->set_refresh_rate(screen_.refresh_rate());
    for (int n = screen_.take_keys(); n > 0; --n) keys.press();  // a full buffer drops the rest
    if (screen_.ended() || (clock_ && clock_->quit())) keys.close();
    return now;
}

void Win32Host::set_text_mode() {
    if (keep_awake_) SetThreadExecutionState(ES_CONTINUOUS);
    screen_.close();
    clock_.reset();
}

void Win32Host::write_stdout(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace octascope
