// octascope.exe's settings: its variables' on/off words over the screensaver's saved settings.
#include "show_settings.h"

#include <string>

#include "host/settings.h"

namespace octascope {

std::optional<bool> on_off_word(const char* text) {
    if (text == nullptr) return std::nullopt;
    switch (read_switch(text)) {
        case Switch::on:
            return true;
        case Switch::off:
            return false;
        case Switch::none:
        case Switch::unknown:
            break;
    }
    return std::nullopt;
}

ShowSettings show_settings(const char* gentle_variable, const char* keep_awake_variable,
                           const SaverSettings& saved) {
    ShowSettings settings;
    // Gentle fails safe: a word that is not understood turns it on (host/settings.h).
    std::string warning;
    settings.gentle = gentle_from_environment(gentle_variable, warning).value_or(saved.gentle);
    settings.keep_awake = on_off_word(keep_awake_variable).value_or(false);
    return settings;
}

}  // namespace octascope
