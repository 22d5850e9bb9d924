// Start-up and shutdown: the banner, and the show's entry sequence from the adapter test to the
// return to text mode.
//
// A host provides the platform services:
//   bool display_available()           can the adapter be shown at all
//   void wait_key()                    wait for a key and consume it
//   bool key_waiting()                 is a key waiting (once a frame; see frame_loop.h)
//   void set_text_mode()               leave the graphics mode
//   int64_t calendar_time()            seconds since the epoch
//   void write_stdout(std::string_view)
#pragma once

#include <cstdint>
#include <string_view>

#include "control/frame_loop.h"
#include "core/show.h"
#include "display/adapter.h"
#include "display/detect.h"
#include "palette/palette.h"

namespace octascope {

inline constexpr std::string_view banner_texts[] = {
    "Octascope\n\r",
    "Eightfold colour patterns in 640x480 with 256 colours\n\r",
    "Any key during the show ends it\n\r",
    "This uses the SVGA kit library by Harnick\n\r",
    "\n\rPress Any Key",
};

inline constexpr std::string_view no_adapter_message =
    "Sorry but this program requires a known SVGA card\n\a";

inline constexpr int exit_no_adapter = 3;

template <class Host>
void show_banner(Show& s, Host& host) {
    for (std::string_view text : banner_texts) write_console(s.display, text);
    host.wait_key();
    generate_palette(s);
    set_svga_mode(s.display);
}

// The show from start to end; returns the exit status.
template <class Host>
int run_main(Show& s, Host& host) {
    const int16_t svga_card = detect_card(host);
    if (svga_card == 0) {
        host.write_stdout(no_adapter_message);
        return exit_no_adapter;
    }
    // The palette lives in the show's state, so there is nothing to obtain here.
    set_svga_mode(s.display);
    show_banner(s, host);
    seed_random(s.random, static_cast<uint16_t>(host.calendar_time()));
    run_frames(s, host);
    host.wait_key();
    host.set_text_mode();
    return 0;
}

}  // namespace octascope
