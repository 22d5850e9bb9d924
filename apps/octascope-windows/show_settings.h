// What octascope.exe takes from its environment and from the settings that the screensaver's
// dialog saves: the gentle presentation, ticked once for both programs, and whether the show
// keeps Windows' screensaver and lock away while it runs.
#pragma once

#include <string>

#include "saver_options.h"

namespace octascope {

// The variable that keeps the display awake while the show runs, an on/off word (host/settings.h).
inline constexpr const char* keep_awake_variable = "OCTASCOPE_KEEP_AWAKE";

struct ShowSettings {
    bool gentle = false;      // the gentle presentation (picture/gentle.h)
    bool keep_awake = false;  // no screensaver, monitor sleep or lock while the show runs

    friend bool operator==(const ShowSettings&, const ShowSettings&) = default;
};

// The show's settings from the variables OCTASCOPE_GENTLE and OCTASCOPE_KEEP_AWAKE (null where
// unset) and the saved settings: the gentle variable, read as every door reads it
// (gentle_from_environment: a word not understood is on, with `warning` set), wins over the saved
// Gentle, which holds where the variable is unset or empty. The display is kept awake only when
// its variable says on.
ShowSettings show_settings(const char* gentle_value, const char* keep_awake_value,
                           const SaverSettings& saved, std::string& warning);

}  // namespace octascope
