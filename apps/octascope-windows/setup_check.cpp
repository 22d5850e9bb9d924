// octascope-setup.dll: the installer's custom actions.
//
// CheckNotRunning, run before anything is changed: none of the programs the package installs is
// running from where it installs them. Windows can neither delete nor replace a running
// program's file, and a removal that leaves one behind leaves it for good; so the installer
// stops with a message that says which program to end, and a second try succeeds once it has.
//
// SaveSettings and RestoreSettings, around the removal of an older version that an upgrade
// makes: the user's screensaver settings, which a removal takes, are read before it and written
// back after it, whatever the older version's removal did with them.
#include <windows.h>
// After windows.h, which they need.
#include <msi.h>
#include <msiquery.h>
#include <tlhelp32.h>

#include <array>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The installer's text for `text` ("[#octascope.exe]": that file's full path), after the
// directories are resolved.
std::wstring formatted(MSIHANDLE install, const wchar_t* text) {
    PMSIHANDLE record = MsiCreateRecord(0);
    MsiRecordSetStringW(record, 0, text);
    DWORD size = 0;
    wchar_t none[1] = {};
    if (MsiFormatRecordW(install, record, none, &size) != ERROR_MORE_DATA) return {};
    std::wstring out(size + 1, L'\0');
    size = static_cast<DWORD>(out.size());
    if (MsiFormatRecordW(install, record, out.data(), &size) != ERROR_SUCCESS) return {};
    out.resize(size);
    return out;
}

bool same_path(const std::wstring& a, const std::wstring& b) {
    return !a.empty() && CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The path of a running process's program that is one of `paths`, or nothing.
template <size_t n>
std::wstring running_one_of(const std::array<std::wstring, n>& paths) {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return {};
    std::wstring found;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && found.empty();
         more = Process32NextW(snapshot, &entry)) {
        const HANDLE process =
            OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        if (process == nullptr) continue;
        wchar_t image[MAX_PATH * 4];
        DWORD size = MAX_PATH * 4;
        if (QueryFullProcessImageNameW(process, 0, image, &size)) {
            const std::wstring path(image, size);
            for (const std::wstring& p : paths) {
                if (same_path(path, p)) found = path;
            }
        }
        CloseHandle(process);
    }
    CloseHandle(snapshot);
    return found;
}

// The key of the screensaver's settings under HKEY_CURRENT_USER, and the installer's property
// that carries them from SaveSettings to RestoreSettings (private: not taken from a command line).
constexpr wchar_t settings_key[] = L"Software\\Octascope";
constexpr wchar_t settings_property[] = L"OctascopeSettings";

constexpr wchar_t hex_digits[] = L"0123456789abcdef";

// A value as one line of the property: its name, a tab, its type, a tab, its bytes in hex.
void append_value(std::wstring& out, std::wstring_view name, DWORD type, const BYTE* data,
                  DWORD size) {
    out.append(name).append(L"\t").append(std::to_wstring(type)).append(L"\t");
    for (DWORD i = 0; i < size; ++i) {
        out += hex_digits[data[i] >> 4];
        out += hex_digits[data[i] & 15];
    }
    out += L'\n';
}

int hex_value(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    return -1;
}

}  // namespace

// The settings' values in the property; nothing when there are none.
extern "C" __declspec(dllexport) UINT __stdcall SaveSettings(MSIHANDLE install) {
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, settings_key, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return ERROR_SUCCESS;
    }
    std::wstring saved;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        DWORD name_size = 256;
        BYTE data[1024];
        DWORD data_size = sizeof data;
        DWORD type = 0;
        const LONG status =
            RegEnumValueW(key, index, name, &name_size, nullptr, &type, data, &data_size);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status != ERROR_SUCCESS) continue;  // too long for a setting: not ours
        const std::wstring_view n(name, name_size);
        if (n.empty() || n.find_first_of(L"\t\n") != std::wstring_view::npos) continue;
        append_value(saved, n, type, data, data_size);
    }
    RegCloseKey(key);
    if (!saved.empty()) MsiSetPropertyW(install, settings_property, saved.c_str());
    return ERROR_SUCCESS;
}

// The values that SaveSettings kept, written back; the settings are the user's, so a failure
// here fails nothing.
extern "C" __declspec(dllexport) UINT __stdcall RestoreSettings(MSIHANDLE install) {
    DWORD size = 0;
    wchar_t none[1] = {};
    if (MsiGetPropertyW(install, settings_property, none, &size) != ERROR_MORE_DATA) {
        return ERROR_SUCCESS;
    }
    std::wstring saved(size + 1, L'\0');
    size = static_cast<DWORD>(saved.size());
    if (MsiGetPropertyW(install, settings_property, saved.data(), &size) != ERROR_SUCCESS) {
        return ERROR_SUCCESS;
    }
    saved.resize(size);
    HKEY key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, settings_key, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        return ERROR_SUCCESS;
    }
    std::wstring_view rest(saved);
    while (!rest.empty()) {
        const size_t end = rest.find(L'\n');
        const std::wstring_view line = rest.substr(0, end);
        rest = end == std::wstring_view::npos ? std::wstring_view() : rest.substr(end + 1);
        const size_t tab1 = line.find(L'\t');
        const size_t tab2 = tab1 == std::wstring_view::npos ? tab1 : line.find(L'\t', tab1 + 1);
        if (tab2 == std::wstring_view::npos) continue;
        const std::wstring name(line.substr(0, tab1));
        const DWORD type =
            std::wcstoul(std::wstring(line.substr(tab1 + 1, tab2 - tab1 - 1)).c_str(), nullptr, 10);
        const std::wstring_view hex = line.substr(tab2 + 1);
        std::vector<BYTE> data;
        bool ok = hex.size() % 2 == 0;
        for (size_t i = 0; ok && i < hex.size(); i += 2) {
            const int high = hex_value(hex[i]), low = hex_value(hex[i + 1]);
            ok = high >= 0 && low >= 0;
            data.push_back(static_cast<BYTE>(high * 16 + low));
        }
        if (ok) {
            RegSetValueExW(key, name.c_str(), 0, type, data.data(),
                           static_cast<DWORD>(data.size()));
        }
    }
    RegCloseKey(key);
    return ERROR_SUCCESS;
}

// ERROR_INSTALL_FAILURE, with the message shown (or logged, when quiet), while
// one of the package's programs runs from its installed place.
extern "C" __declspec(dllexport) UINT __stdcall CheckNotRunning(MSIHANDLE install) {
    const std::array<std::wstring, 3> programs = {
        formatted(install, L"[#octascope.exe]"),
        formatted(install, L"[#octascope.scr]"),
        formatted(install, L"[#system_octascope.scr]"),
    };
    const std::wstring running = running_one_of(programs);
    if (running.empty()) return ERROR_SUCCESS;
    PMSIHANDLE message = MsiCreateRecord(1);
    MsiRecordSetStringW(message, 0,
                        L"Octascope is running ([1]). End it (any key ends the show and the "
                        L"screensaver) and try again.");
    MsiRecordSetStringW(message, 1, running.c_str());
    MsiProcessMessage(install, static_cast<INSTALLMESSAGE>(INSTALLMESSAGE_ERROR | MB_OK), message);
    return ERROR_INSTALL_FAILURE;
}
