// octascope.scr: the show as a Windows screensaver. /s shows it at once, without the banner, on
// every monitor, a show of its own on each, until a key, a click or a move of the mouse; /p HWND
// draws it into the control panel's preview window until that window goes; /c and no argument
// open the settings dialog.
//
// One show a monitor rather than one across them all: each picture takes the fit rule's place on
// its own monitor whatever the monitors' sizes, and no part of it falls into the seam between two
// screens. Each monitor after the first takes the next seed, so no two show the same patterns.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/realtime.h"
#include "host/win32/win32_host.h"
#include "saver_options.h"
#include "saver_resources.h"

namespace octascope {
namespace {

// The saver's windows on one refresh clock: screen i shows show i, and a window that its input
// ended, or a quit, ends every show.
struct SaverScreens {
    std::vector<std::unique_ptr<Win32Screen>>& screens;
    RefreshClock& clock;

    void present(size_t i, const Adapter& a) { screens[i]->present(a); }
    double read_events(std::span<RealtimeShow* const> shows) {
        const double now = clock.wait_refresh();
        bool ended = clock.quit();
        for (const auto& screen : screens) ended |= screen->ended();
        if (ended) {
            for (RealtimeShow* show : shows) show->keys().close();
        }
        return now;
    }
};

// The show in each window from its first frame, at the settings' speed, until a window ends.
int run_saver(const std::vector<ScreenPlace>& places, InputRule rule,
              const SaverSettings& settings) {
    std::vector<std::unique_ptr<Win32Screen>> screens;
    for (const ScreenPlace& place : places) {
        auto screen = std::make_unique<Win32Screen>();
        if (!screen->open(place, rule)) {
            std::fputs("octascope.scr: Windows refused to open a window\n", stderr);
            return 1;
        }
        screens.push_back(std::move(screen));
    }
    const auto seed =
        static_cast<uint16_t>(settings.seed_from_clock ? calendar_seconds() : settings.seed);
    std::vector<std::unique_ptr<RealtimeShow>> owned;
    std::vector<RealtimeShow*> shows;
    RefreshClock clock(screens.front()->refresh_rate());
    const double start = performance_seconds();
    for (size_t i = 0; i < screens.size(); ++i) {
        owned.push_back(std::make_unique<RealtimeShow>(settings.speed));
        owned.back()->begin(static_cast<uint16_t>(seed + i), start);
        shows.push_back(owned.back().get());
    }
    SaverScreens saver{screens, clock};
    run_realtime(std::span<RealtimeShow* const>(shows), saver);
    return 0;
}

std::string dialog_text(HWND dialog, int control) {
    char text[32] = {};
    GetDlgItemTextA(dialog, control, text, sizeof text);
    return text;
}

void enable_seed(HWND dialog) {
    EnableWindow(GetDlgItem(dialog, IDC_SEED),
                 IsDlgButtonChecked(dialog, IDC_FIXED) == BST_CHECKED);
}

// Saves the dialog's settings; false, with the user told why, while one is out of range.
bool save_dialog(HWND dialog) {
    SaverSettings settings;
    const std::optional<uint32_t> speed = parse_setting(
        dialog_text(dialog, IDC_SPEED), SaverSettings::min_speed, SaverSettings::max_speed);
    if (!speed) {
        MessageBoxW(dialog, L"The speed is a whole number of frames a second, from 1 to 2000000.",
                    L"Octascope", MB_OK | MB_ICONWARNING);
        SetFocus(GetDlgItem(dialog, IDC_SPEED));
        return false;
    }
    settings.speed = *speed;
    settings.seed_from_clock = IsDlgButtonChecked(dialog, IDC_FIXED) != BST_CHECKED;
    const std::optional<uint32_t> seed = parse_setting(dialog_text(dialog, IDC_SEED), 0, 65535);
    if (!seed && !settings.seed_from_clock) {
        MessageBoxW(dialog, L"The seed is a whole number from 0 to 65535.", L"Octascope",
                    MB_OK | MB_ICONWARNING);
        SetFocus(GetDlgItem(dialog, IDC_SEED));
        return false;
    }
    // A seed not in use is kept as it was.
    settings.seed = seed ? static_cast<uint16_t>(*seed) : load_settings().seed;
    if (!save_settings(settings)) {
        MessageBoxW(dialog, L"The settings could not be saved in the registry.", L"Octascope",
                    MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

INT_PTR CALLBACK settings_procedure(HWND dialog, UINT message, WPARAM w, LPARAM) {
    switch (message) {
        case WM_INITDIALOG: {
            const SaverSettings settings = load_settings();
            SetDlgItemInt(dialog, IDC_SPEED, settings.speed, FALSE);
            SetDlgItemInt(dialog, IDC_SEED, settings.seed, FALSE);
            SendDlgItemMessageW(dialog, IDC_SPEED, EM_LIMITTEXT, 7, 0);
            SendDlgItemMessageW(dialog, IDC_SEED, EM_LIMITTEXT, 5, 0);
            CheckRadioButton(dialog, IDC_FROM_CLOCK, IDC_FIXED,
                             settings.seed_from_clock ? IDC_FROM_CLOCK : IDC_FIXED);
            enable_seed(dialog);
            return TRUE;
        }
        case WM_COMMAND:
            switch (LOWORD(w)) {
                case IDC_FROM_CLOCK:
                case IDC_FIXED:
                    enable_seed(dialog);
                    return TRUE;
                case IDOK:
                    if (save_dialog(dialog)) EndDialog(dialog, IDOK);
                    return TRUE;
                case IDCANCEL:
                    EndDialog(dialog, IDCANCEL);
                    return TRUE;
                default:
                    return FALSE;
            }
        default:
            return FALSE;
    }
}

}  // namespace
}  // namespace octascope

int main(int argc, char** argv) {
    using namespace octascope;
    std::vector<std::string_view> args(argv + 1, argv + argc);
    std::string error;
    const std::optional<SaverCommand> command = parse_saver_command(args, error);
    if (!command) {
        std::fprintf(stderr, "octascope.scr: %s\n", error.c_str());
        return 2;
    }
    switch (command->mode) {
        case SaverCommand::Mode::help:
            std::fputs(saver_usage, stdout);
            return 0;
        case SaverCommand::Mode::settings: {
            const auto owner = reinterpret_cast<HWND>(command->window);
            DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_SETTINGS),
                            IsWindow(owner) ? owner : nullptr, settings_procedure, 0);
            return 0;
        }
        case SaverCommand::Mode::full_screen:
            return run_saver(monitor_places(), InputRule::saver, load_settings());
        case SaverCommand::Mode::preview: {
            const auto parent = reinterpret_cast<HWND>(command->window);
            if (!IsWindow(parent)) {
                std::fprintf(stderr, "octascope.scr: /p: no window %llu\n",
                             static_cast<unsigned long long>(command->window));
                return 2;
            }
            return run_saver({ScreenPlace{0, 0, 0, 0, parent}}, InputRule::preview,
                             load_settings());
        }
    }
    return 0;
}
