// octascope.exe's settings: its variables' on/off words over the screensaver's saved settings.
#include "show_settings.h"

#include "host/settings.h"

namespace octascope {

ShowSettings show_settings(const char* gentle_value, const char* keep_awake_value,
                           const SaverSettings& saved, std::string& warning) {
    ShowSettings settings;
    settings.gentle = gentle_from_environment(gentle_value, warning).value_or(saved.gentle);
    settings.keep_awake =
        keep_awake_value != nullptr && read_switch(keep_awake_value) == Switch::on;
    return settings;
}

}  // namespace octascope
