// What octascope.exe takes from its environment and from the settings that the screensaver's
// dialog saves: the gentle presentation, ticked once for both programs, and whether the show
// keeps Windows' screensaver and lock away while it runs.
#pragma once

#include <optional>

#include "saver_options.h"

namespace octascope {

// The word of an on/off variable as every door reads it (read_switch in host/settings.h): "1",
// "on", "yes" or "true" for on, "0", "off", "no" or "false" for off, in any case, blanks around
// left out; nothing for any other text, or none.
std::optional<bool> on_off_word(const char* text);

struct ShowSettings {
    bool gentle = false;      // the gentle presentation (picture/gentle.h)
    bool keep_awake = false;  // no screensaver, monitor sleep or lock while the show runs

    friend bool operator==(const ShowSettings&, const ShowSettings&) = default;
};

// The show's settings from the variables OCTASCOPE_GENTLE and OCTASCOPE_KEEP_AWAKE (null where
// unset) and the saved settings: a variable's on or off word wins over the saved Gentle, and any
// other text but blanks turns it on; unset or blank, the saved Gentle holds. The display is kept
// awake only when the variable says on.
ShowSettings show_settings(const char* gentle_variable, const char* keep_awake_variable,
                           const SaverSettings& saved);

}  // namespace octascope
