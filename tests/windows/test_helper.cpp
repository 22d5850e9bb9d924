// The other side of the screensaver in its tests under wine, a console program:
//   test_helper preview SCR FLAG a window for the preview at (100, 100), 152x112, as the control
//                                panel's; runs SCR /p with it, says "ready" and the size of the
//                                saver's window in it, waits for the file FLAG, then destroys the
//                                window and says how the saver ended
//   test_helper settings SCR ARG a run of SCR ARG ("-" for no argument) whose dialog it drives:
//                                a speed out of range refused, then speed 12345, the fixed seed
//                                4321 and the gentle presentation saved; says what the dialog
//                                showed and how the saver ended
//   test_helper cancel SCR       the dialog of SCR /c, cancelled
//   test_helper registry         the saved values, or "none"
//   test_helper fit W H          where the picture goes on a W x H screen, and the banner's text
//                                in it, as crop geometries (WxH+X+Y)
//   test_helper resolution SHOW FLAG W H [W H]...
//                                in a wine desktop of its own: runs SHOW, says "shown" and its
//                                window's place; then for each mode, once the file FLAGn (n from
//                                1) is there, changes the display to W x H and says the result
//                                and the window's place once it has that size; then says how
//                                SHOW ended, and ends the desktop
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "picture/fit.h"
#include "saver_resources.h"

namespace {

PROCESS_INFORMATION start(const std::wstring& command_line) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::wstring line = command_line;
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        std::printf("cannot start the saver (%lu)\n", GetLastError());
        std::exit(1);
    }
    return process;
}

// The process's exit status once it has ended within `ms`, else -1 and it is ended.
long finish(PROCESS_INFORMATION& process, DWORD ms) {
    long status = -1;
    if (WaitForSingleObject(process.hProcess, ms) == WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        status = static_cast<long>(code);
    } else {
        TerminateProcess(process.hProcess, 99);
        WaitForSingleObject(process.hProcess, 5000);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return status;
}

void pump(DWORD ms) {
    const ULONGLONG end = GetTickCount64() + ms;
    while (GetTickCount64() < end) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

HWND wait_for_window(const wchar_t* title, HWND not_this = nullptr) {
    for (int i = 0; i < 200; ++i) {
        HWND found = nullptr;
        while ((found = FindWindowExW(nullptr, found, L"#32770", title)) != nullptr) {
            if (found != not_this && IsWindowVisible(found)) return found;
        }
        Sleep(50);
    }
    return nullptr;
}

std::string text_of(HWND dialog, int control) {
    char text[64] = {};
    GetDlgItemTextA(dialog, control, text, sizeof text);
    return text;
}

void click(HWND dialog, int control) {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(control, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, control)));
}

int preview(const std::wstring& saver, const std::wstring& flag) {
    WNDCLASSW c{};
    c.lpfnWndProc = DefWindowProcW;
    c.hInstance = GetModuleHandleW(nullptr);
    c.lpszClassName = L"PreviewParent";
    c.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    RegisterClassW(&c);
    HWND window = CreateWindowExW(0, c.lpszClassName, L"Preview", WS_POPUP | WS_VISIBLE, 100, 100,
                                  152, 112, nullptr, nullptr, c.hInstance, nullptr);
    pump(200);
    PROCESS_INFORMATION process =
        start(L"\"" + saver + L"\" /p " + std::to_wstring(reinterpret_cast<uintptr_t>(window)));
    // The saver's window, a child of this one, once it is shown.
    HWND child = nullptr;
    const auto shown = [&] {
        child = FindWindowExW(window, nullptr, L"Octascope", nullptr);
        return child != nullptr && IsWindowVisible(child) &&
               (GetWindowLongPtrW(child, GWL_STYLE) & WS_CHILD) != 0;
    };
    for (int i = 0; i < 200 && !shown(); ++i) pump(50);
    RECT r{};
    if (child != nullptr) GetClientRect(child, &r);
    std::printf("ready, child %s %ldx%ld\n", shown() ? "shown" : "missing", r.right, r.bottom);
    std::fflush(stdout);
    // Messages go on while the test looks at the screen.
    while (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT &&
           GetFileAttributesW(flag.c_str()) == INVALID_FILE_ATTRIBUTES) {
        pump(50);
    }
    const bool ran = WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT;
    DestroyWindow(window);
    const long status = finish(process, 3000);
    std::printf("%s, exit %ld\n", ran ? "ran until told" : "ended by itself", status);
    return 0;
}

int settings(const std::wstring& saver, const std::wstring& argument) {
    PROCESS_INFORMATION process =
        start(L"\"" + saver + L"\"" + (argument == L"-" ? L"" : L" " + argument));
    HWND dialog = wait_for_window(L"Octascope settings");
    if (dialog == nullptr) {
        std::printf("no dialog, exit %ld\n", finish(process, 0));
        return 0;
    }
    std::printf("dialog speed=%s seed=%s clock=%d gentle=%d\n", text_of(dialog, IDC_SPEED).c_str(),
                text_of(dialog, IDC_SEED).c_str(),
                IsDlgButtonChecked(dialog, IDC_FROM_CLOCK) == BST_CHECKED ? 1 : 0,
                IsDlgButtonChecked(dialog, IDC_GENTLE) == BST_CHECKED ? 1 : 0);

    // A speed of 0 is refused with a message, and the dialog stays.
    SetDlgItemTextW(dialog, IDC_SPEED, L"0");
    click(dialog, IDOK);
    HWND message = wait_for_window(L"Octascope", dialog);
    std::printf("speed 0: %s\n", message != nullptr && IsWindow(dialog) ? "refused" : "taken");
    if (message != nullptr) PostMessageW(message, WM_COMMAND, IDOK, 0);
    Sleep(300);

    SetDlgItemTextW(dialog, IDC_SPEED, L"12345");
    click(dialog, IDC_FIXED);
    Sleep(200);
    SetDlgItemTextW(dialog, IDC_SEED, L"4321");
    CheckRadioButton(dialog, IDC_FROM_CLOCK, IDC_FIXED, IDC_FIXED);
    CheckDlgButton(dialog, IDC_GENTLE, BST_CHECKED);
    click(dialog, IDOK);
    std::printf("saved, exit %ld\n", finish(process, 5000));
    return 0;
}

int cancel(const std::wstring& saver) {
    PROCESS_INFORMATION process = start(L"\"" + saver + L"\" /c");
    HWND dialog = wait_for_window(L"Octascope settings");
    if (dialog != nullptr) {
        SetDlgItemTextW(dialog, IDC_SPEED, L"777");
        click(dialog, IDCANCEL);
    }
    std::printf("%s, exit %ld\n", dialog != nullptr ? "cancelled" : "no dialog",
                finish(process, 5000));
    return 0;
}

int registry() {
    const wchar_t* names[] = {L"Speed", L"SeedFromClock", L"Seed", L"Gentle"};
    std::string out;
    for (const wchar_t* name : names) {
        DWORD value = 0, size = sizeof value;
        if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Octascope", name, RRF_RT_REG_DWORD, nullptr,
                         &value, &size) != ERROR_SUCCESS) {
            std::printf("none\n");
            return 0;
        }
        char part[48];
        std::snprintf(part, sizeof part, "%ls=%lu ", name, value);
        out += part;
    }
    std::printf("%s\n", out.c_str());
    return 0;
}

int fit(int w, int h) {
    const octascope::FitRect r = octascope::fit_picture(w, h);
    // The banner's five lines take 54 columns of 8 pixels and 6 rows of 16 at the top left.
    const int text_w = (54 * 8 * r.w + 639) / 640, text_h = (6 * 16 * r.h + 479) / 480;
    std::printf("%dx%d+%d+%d\n%dx%d+%d+%d\n", r.w, r.h, r.x, r.y, text_w, text_h, r.x, r.y);
    return 0;
}

// The place of the visible window of class Octascope as WxH+X+Y, or "none".
std::string show_window() {
    const HWND found = FindWindowW(L"Octascope", nullptr);
    RECT r{};
    if (found == nullptr || !IsWindowVisible(found) || !GetWindowRect(found, &r)) return "none";
    char place[64];
    std::snprintf(place, sizeof place, "%ldx%ld+%ld+%ld", r.right - r.left, r.bottom - r.top,
                  r.left, r.top);
    return place;
}

bool wait_until(DWORD ms, auto&& done) {
    for (DWORD waited = 0; !done(); waited += 50) {
        if (waited >= ms) return false;
        Sleep(50);
    }
    return true;
}

int resolution(const std::wstring& show, const std::wstring& flag, int argc, wchar_t** modes) {
    // The desktop is ended at the end, so it must not be the session's.
    wchar_t name[64] = {};
    GetUserObjectInformationW(GetThreadDesktop(GetCurrentThreadId()), UOI_NAME, name, sizeof name,
                              nullptr);
    if (std::wstring(name) == L"Default") {
        std::printf("not in a desktop of its own\n");
        return 1;
    }
    PROCESS_INFORMATION process = start(L"\"" + show + L"\"");
    const bool shown = wait_until(20000, [] { return show_window() != "none"; });
    std::printf("shown %s\n", show_window().c_str());
    std::fflush(stdout);
    for (int i = 0; shown && i + 1 < argc; i += 2) {
        const std::wstring flag_i = flag + std::to_wstring(i / 2 + 1);
        if (!wait_until(60000, [&] {
                return GetFileAttributesW(flag_i.c_str()) != INVALID_FILE_ATTRIBUTES;
            })) {
            std::printf("no flag\n");
            break;
        }
        const int w = _wtoi(modes[i]), h = _wtoi(modes[i + 1]);
        DEVMODEW mode{};
        mode.dmSize = sizeof mode;
        mode.dmPelsWidth = static_cast<DWORD>(w);
        mode.dmPelsHeight = static_cast<DWORD>(h);
        mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
        const LONG result = ChangeDisplaySettingsExW(nullptr, &mode, nullptr, 0, nullptr);
        char want[32];
        std::snprintf(want, sizeof want, "%dx%d+0+0", w, h);
        wait_until(10000, [&] { return show_window() == want; });
        std::printf("mode %dx%d: change %ld, screen %dx%d, window %s\n", w, h, result,
                    GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                    show_window().c_str());
        std::fflush(stdout);
    }
    std::printf("exit %ld\n", finish(process, 20000));
    std::fflush(stdout);
    // The desktop's own process, which would otherwise stay a while with its window.
    DWORD owner = 0;
    GetWindowThreadProcessId(GetDesktopWindow(), &owner);
    if (const HANDLE desktop = OpenProcess(PROCESS_TERMINATE, FALSE, owner)) {
        TerminateProcess(desktop, 0);
        CloseHandle(desktop);
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring what = argc > 1 ? argv[1] : L"";
    if (what == L"preview" && argc == 4) return preview(argv[2], argv[3]);
    if (what == L"settings" && argc == 4) return settings(argv[2], argv[3]);
    if (what == L"cancel" && argc == 3) return cancel(argv[2]);
    if (what == L"registry") return registry();
    if (what == L"fit" && argc == 4) return fit(_wtoi(argv[2]), _wtoi(argv[3]));
    if (what == L"resolution" && argc >= 6 && argc % 2 == 0) {
        return resolution(argv[2], argv[3], argc - 4, argv + 4);
    }
    std::fprintf(stderr,
                 "usage: test_helper preview|settings|cancel SCR [ARG] | registry | "
                 "fit W H | resolution SHOW FLAG W H [W H]...\n");
    return 2;
}
