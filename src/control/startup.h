// Start-up and shutdown: the banner, and the show's entry sequence from the adapter test to the
// return to text mode. start_show is the same sequence for a host that waits for no key, so that
// every tool and test starts a show exactly as the program does.
#pragma once

#include <cstdint>
#include <string_view>

#include "control/detect.h"
#include "control/frame_loop.h"
#include "display/adapter.h"
#include "palette/palette.h"
#include "state/show.h"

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

// The platform services of a host that runs the show from start to end.
template <class H>
concept ShowHost = FrameHost<H> && requires(H& h, const H& c, std::string_view text) {
    { h.open_display() } -> std::same_as<bool>;      // can the adapter be shown at all
    { h.wait_key() } -> std::same_as<void>;          // wait for a key and consume it
    { h.set_text_mode() } -> std::same_as<void>;     // leave the graphics mode
    { c.calendar_time() } -> std::same_as<int64_t>;  // seconds since the epoch
    { h.write_stdout(text) } -> std::same_as<void>;
};

// The mode set and the banner's text, up to its key.
inline void enter_banner(Show& s) noexcept {
    set_svga_mode(s.adapter);
    for (std::string_view text : banner_texts) write_console(s.adapter, text);
}

// After the banner's key: the first palette, the screen cleared, and the source seeded.
inline void leave_banner(Show& s, uint16_t seed) noexcept {
    generate_palette(s);
    set_svga_mode(s.adapter);
    seed_random(s.random, seed);
}

// The start-up of a show whose banner's key comes at once.
inline void start_show(Show& s, uint16_t seed) noexcept {
    enter_banner(s);
    leave_banner(s, seed);
}

// The show from start to end; returns the exit status.
template <ShowHost Host>
int run_main(Show& s, Host& host) {
    const int16_t svga_card = detect_card(host);
    if (svga_card == 0) {
        host.write_stdout(no_adapter_message);
        return exit_no_adapter;
    }
    enter_banner(s);
    host.wait_key();
    leave_banner(s, static_cast<uint16_t>(host.calendar_time()));
    run_frames(s, host);
    host.wait_key();
    host.set_text_mode();
    return 0;
}

}  // namespace octascope
