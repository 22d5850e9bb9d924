// The web page's show in the WebAssembly module: everything one page's script works on, created by
// web_create and handed back on every call of the module's exports (web_host.cpp; the test build
// adds its own exports over the same page).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "control/forced_row.h"
#include "display/adapter.h"
#include "host/pacing.h"
#include "host/realtime.h"
#include "host/speed.h"
#include "picture/presentation.h"
#include "picture/presenter.h"
#include "picture/rgb.h"

namespace octascope {

struct WebPage {
    WebPage() { picture.resize(frame_width, frame_height, rgba_byte_order()); }

    RealtimeShow live;        // the live show; its show() is also the one a still runs
    ForcedRow forced;         // the row every pick of a still runs
    uint64_t frames_run = 0;  // frames of a still or trace run so far
    // The show's presentation over time, one for both of its surfaces: the picture as the page's
    // 640x480 canvas shows it (the browser enlarges it by a whole factor), and the picture in its
    // box of the page's output, drawn there when it is scaled by area; both in RGBA bytes for
    // putImageData.
    Presentation presentation;
    Presenter picture;
    Presenter output;
    std::array<uint8_t, frame_width * frame_height * 4> rgba{};
    std::vector<uint8_t> fitted;  // the output's box, when no whole factor fits
    // The fit as web_fit hands it out: x, y, w and h in device pixels, and the whole factor, or 0
    // when the picture is scaled by area.
    std::array<int, 5> fit_out{};
    // The DAC's colours in linear light and the encode back to sRGB, for the page's GPU.
    std::array<uint16_t, 256 * 4> linear_colours{};
    std::array<uint8_t, 4096> to_srgb{};
    FramePacer player{show_speed};  // a still played on
    uint16_t clock_seed = 0;        // the seed the script's clock gives at this refresh
    std::array<char, 64> name{};    // a pattern's name from the script, to look up
};

}  // namespace octascope
