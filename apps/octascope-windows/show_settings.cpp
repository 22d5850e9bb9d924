// octascope.exe's settings: its variables' on/off words over the screensaver's saved settings.
#include "show_settings.h"

#include <string_view>

namespace octascope {

std::optional<bool> on_off_word(const char* text) {
    if (text == nullptr) return std::nullopt;
    const std::string_view word(text);
    const auto is = [&](std::string_view name) {
        if (word.size() != name.size()) return false;
        for (size_t i = 0; i < word.size(); ++i) {
            const char c =
                word[i] >= 'A' && word[i] <= 'Z' ? static_cast<char>(word[i] - 'A' + 'a') : word[i];
            if (c != name[i]) return false;
        }
        return true;
    };
    if (is("1") || is("on") || is("yes") || is("true")) return true;
    if (is("0") || is("off") || is("no") || is("false")) return false;
    return std::nullopt;
}

ShowSettings show_settings(const char* gentle_variable, const char* keep_awake_variable,
                           const SaverSettings& saved) {
    ShowSettings settings;
    settings.gentle = on_off_word(gentle_variable).value_or(saved.gentle);
    settings.keep_awake = on_off_word(keep_awake_variable).value_or(false);
    return settings;
}

}  // namespace octascope
