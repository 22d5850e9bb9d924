// The show's host in a web page: the functions the page's script calls in the WebAssembly module.
// The script owns the event loop; at each animation frame it presents the picture these functions
// leave in wasm memory, having put its keys into the show's keyboard buffer, and refreshes the
// real-time show (host/realtime.h). Stills run the show as octascope-render does; the test build
// of the module adds the trace and the raw state (tests/web/web_test_exports.cpp).
// Everything lives in one WebPage that the script creates and hands back on every call, so
// nothing here is global.
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "control/forced_row.h"
#include "control/frame_loop.h"
#include "control/pattern_table.h"
#include "control/startup.h"
#include "host/options.h"
#include "host/realtime.h"
#include "host/speed.h"
#include "host/web/web_page.h"
#include "picture/gentle.h"
#include "picture/presenter.h"
#include "picture/rgb.h"
#include "state/show.h"

namespace octascope {
namespace {

// The timeline of a still spans this much of the show, or up to the still's frame if later.
constexpr uint64_t timeline_seconds = 60 * 60;
// A link names a frame up to this much of the show.
constexpr uint64_t frame_limit_seconds = 24 * 60 * 60;

// A fresh show, made in place: a Show is too big for the wasm stack.
void reset(WebPage& p) {
    std::destroy_at(&p.live);
    std::construct_at(&p.live);
    p.forced = {};
    p.frames_run = 0;
}

// Frames counts come from the script as doubles, exact up to 2^53.
uint64_t frame_count(double frames) {
    return frames > 0 ? static_cast<uint64_t>(frames) : 0;
}

}  // namespace
}  // namespace octascope

using octascope::WebPage;

#define WEB_EXPORT(name) extern "C" __attribute__((export_name(#name)))

// A page's show, value-initialised, or null when memory runs out.
WEB_EXPORT(web_create) WebPage* web_create() {
    return new (std::nothrow) WebPage;
}

// The page's copy by area from now on on the SIMD kernel, the module's function `index` in the
// core's function table where the script has put it (rgb_wasm.h); 0 for the plain copy.
WEB_EXPORT(web_set_kernel) void web_set_kernel(WebPage* p, int index) {
    p->output.set_wasm_kernel(
        index > 0 ? reinterpret_cast<octascope::rgb_wasm::Kernel>(static_cast<uintptr_t>(index))
                  : nullptr);
}

// A new show waiting at its banner.
WEB_EXPORT(web_banner) void web_banner(WebPage* p) {
    octascope::reset(*p);
    p->live.open_banner(
        {[](const void* seed) { return *static_cast<const uint16_t*>(seed); }, &p->clock_seed});
}

// A key press (or a tap) into the keyboard buffer.
WEB_EXPORT(web_key) void web_key(WebPage* p) {
    p->live.keys().press();
}

// One animation frame of the live show, at `now` seconds; `seed` is the show's if this frame takes
// the banner's key. Returns the phase after it: 1 at the banner, 2 running, 3 ended.
static_assert(static_cast<int>(octascope::RealtimeShow::Phase::banner) == 1 &&
              static_cast<int>(octascope::RealtimeShow::Phase::running) == 2 &&
              static_cast<int>(octascope::RealtimeShow::Phase::ended) == 3);
WEB_EXPORT(web_refresh) int web_refresh(WebPage* p, double now, int seed) {
    p->clock_seed = static_cast<uint16_t>(seed);
    return static_cast<int>(p->live.refresh(now));
}

// Frames the live show has run since it left its banner.
WEB_EXPORT(web_frames) double web_frames(WebPage* p) {
    return static_cast<double>(p->live.frames_run());
}

// After a pause (a hidden page), the show goes on from the frame where it stopped.
WEB_EXPORT(web_resume) void web_resume(WebPage* p, double now) {
    p->live.resume(now);
}

// A show started as octascope-render starts it, with no banner and no key: seed, and the row every
// pick runs (-1 for the row drawn, as the show does).
WEB_EXPORT(web_begin_run) void web_begin_run(WebPage* p, int seed, int pattern) {
    octascope::reset(*p);
    p->forced = octascope::ForcedRow::of(pattern);
    octascope::start_show(p->live.show(), static_cast<uint16_t>(seed));
    octascope::start_frames(p->live.show());
}

// Runs that many frames more, at full speed; returns the frames run since the start.
WEB_EXPORT(web_run) double web_run(WebPage* p, double frames) {
    const uint64_t n = octascope::frame_count(frames);
    p->frames_run += n;
    if (p->forced.row < 0) {
        octascope::run_turns(p->live.show(), n);
    } else {
        octascope::run_turns(p->live.show(), p->forced, n);
    }
    return static_cast<double>(p->frames_run);
}

// The picture as presented at `now` seconds: 640x480 RGBA pixels, row by row, for putImageData.
WEB_EXPORT(web_present) const uint8_t* web_present(WebPage* p, double now) {
    p->picture.draw(p->presentation, p->live.show().adapter, now, p->rgba.data(),
                    octascope::frame_width * 4);
    return p->rgba.data();
}

// The facts of the show the page needs: the picture's size and the pattern table's rows.
WEB_EXPORT(web_picture_width) int web_picture_width() {
    return octascope::frame_width;
}
WEB_EXPORT(web_picture_height) int web_picture_height() {
    return octascope::frame_height;
}
WEB_EXPORT(web_pattern_rows) int web_pattern_rows() {
    return octascope::pattern_rows;
}

// The limits of a link and of the timeline: the largest seed (seeds are 16 bits), and the frames
// the timeline spans at the least.
WEB_EXPORT(web_seed_limit) int web_seed_limit() {
    return std::numeric_limits<uint16_t>::max();
}
WEB_EXPORT(web_timeline_frames) double web_timeline_frames() {
    return static_cast<double>(octascope::timeline_seconds * octascope::show_speed);
}

// Where the picture goes in an output of that many device pixels: five ints, x, y, w, h and the
// whole factor that enlarges the 640x480 picture to the box, or 0 when the box is no whole factor
// and web_fitted draws the picture at the box's size.
WEB_EXPORT(web_fit) const int* web_fit(WebPage* p, int width, int height) {
    octascope::Presenter& out = p->output;
    out.resize(width, height, octascope::rgba_byte_order());
    const octascope::FitRect& box = out.fit();
    p->fit_out = {box.x, box.y, box.w, box.h, out.factor()};
    if (out.factor() != 0 || out.empty()) {
        p->fitted = {};
    } else {
        p->fitted.resize(static_cast<size_t>(box.w) * static_cast<size_t>(box.h) * 4);
    }
    return p->fit_out.data();
}

// The picture as presented at `now` seconds, scaled by area to the last fit's box: w x h RGBA
// pixels, row by row; null when the box is a whole factor (the page enlarges the 640x480 picture
// itself).
WEB_EXPORT(web_fitted) const uint8_t* web_fitted(WebPage* p, double now) {
    if (p->fitted.empty()) {
        // The page enlarges the canvas's picture instead; the show's presentation moves on all
        // the same.
        p->presentation.advance(p->live.show().adapter, now);
        return nullptr;
    }
    p->output.draw(p->presentation, p->live.show().adapter, now, p->fitted.data(),
                   p->output.fit().w * 4);
    return p->fitted.data();
}

// The show's presentation moved on to `now` seconds where the page draws the picture itself (on a
// GPU), so that it goes on at every present whatever draws it.
WEB_EXPORT(web_advance) void web_advance(WebPage* p, double now) {
    p->presentation.advance(p->live.show().adapter, now);
}

// The gentle presentation (a calmer picture, the show itself unchanged), on or off; and the
// seconds after the show stops changing by which its picture has reached the still (the end of
// the fade after the one under way), which the page presents on for.
WEB_EXPORT(web_set_gentle) void web_set_gentle(WebPage* p, int on) {
    p->presentation.set_gentle(on != 0);
}
WEB_EXPORT(web_gentle_settle_seconds) double web_gentle_settle_seconds() {
    return 2 * octascope::GentlePicture::fade_seconds;
}

// The picture for the page to scale on a GPU (web/gl_view.js) by the same rule as web_fitted: the
// 640x480 palette indices, row by row; the DAC's 256 colours in linear light, as the area scaler
// takes them (12 bits a component: red, green, blue and 0, four uint16 a colour); and the table
// that encodes a 12-bit linear component back to 8-bit sRGB (4096 bytes), as the scaler rounds.
WEB_EXPORT(web_indices) const uint8_t* web_indices(WebPage* p) {
    return p->live.show().adapter.frame.data();
}
WEB_EXPORT(web_linear_colours) const uint16_t* web_linear_colours(WebPage* p) {
    const octascope::Adapter& a = p->live.show().adapter;
    for (size_t i = 0; i < 256; ++i) {
        for (size_t c = 0; c < 3; ++c) {
            p->linear_colours[i * 4 + c] =
                octascope::srgb_to_linear(octascope::dac_to_8bit(a.dac[i * 3 + c]));
        }
    }
    return p->linear_colours.data();
}
WEB_EXPORT(web_linear_to_srgb) const uint8_t* web_linear_to_srgb(WebPage* p) {
    for (size_t v = 0; v < p->to_srgb.size(); ++v) {
        p->to_srgb[v] = octascope::linear_to_srgb(static_cast<uint16_t>(v));
    }
    return p->to_srgb.data();
}

// Exploring a moment of the show: a still played on at the show's speed, the state of its show
// copied out and back in (a snapshot, which a seek runs on from), and the pattern running there.

namespace octascope {
namespace {

// A snapshot is the Show's bytes: one plain struct, whose copy taken between two frames runs on
// as the original. Its generator and loop are function indices, the same in every instance of
// the module.
static_assert(std::is_trivially_copyable_v<Show>);

// The row of the pattern table whose generator runs now, or -1 before the first pick.
int running_row(const Show& s) {
    for (int row = 0; row < pattern_rows; ++row) {
        if (pattern_table[static_cast<size_t>(row)].generator == s.current_generator) return row;
    }
    return -1;
}

}  // namespace
}  // namespace octascope

// The live show's moment as a still: its frames are the still's, every pick the drawn row.
WEB_EXPORT(web_explore) void web_explore(WebPage* p) {
    p->frames_run = p->live.frames_run();
    p->forced = {};
}

// The show's speed in frames a second: a still steps by one second of it.
WEB_EXPORT(web_show_speed) int web_show_speed() {
    return octascope::show_speed;
}

// Playing a still on, paced from `now` seconds; web_play runs the frames due by `now` and returns
// the frames run since the start.
WEB_EXPORT(web_play_start) void web_play_start(WebPage* p, double now) {
    p->player.start(now);
}
WEB_EXPORT(web_play) double web_play(WebPage* p, double now) {
    return web_run(p, static_cast<double>(p->player.frames_due(now)));
}

// The show's state, sizeof(Show) bytes, to copy out as a snapshot or to write one back into;
// after writing, web_restore says which run it is: frames run since the start and the forced row.
WEB_EXPORT(web_state) uint8_t* web_state(WebPage* p) {
    return reinterpret_cast<uint8_t*>(&p->live.show());
}
WEB_EXPORT(web_state_size) int web_state_size() {
    return static_cast<int>(sizeof(octascope::Show));
}
WEB_EXPORT(web_restore) void web_restore(WebPage* p, double frames, int pattern) {
    p->frames_run = octascope::frame_count(frames);
    p->forced = octascope::ForcedRow::of(pattern);
}

// The pattern row running now, or -1 before the first pick; and each row's name, as the gallery
// names it (web_pattern_name_length bytes, not terminated).
WEB_EXPORT(web_row) int web_row(WebPage* p) {
    return octascope::running_row(p->live.show());
}
WEB_EXPORT(web_pattern_name) const char* web_pattern_name(int row) {
    return row >= 0 && row < octascope::pattern_rows
               ? octascope::pattern_table[static_cast<size_t>(row)].name.data()
               : "";
}
WEB_EXPORT(web_pattern_name_length) int web_pattern_name_length(int row) {
    return row >= 0 && row < octascope::pattern_rows
               ? static_cast<int>(octascope::pattern_table[static_cast<size_t>(row)].name.size())
               : 0;
}

// A pattern's name from the page's link, looked up as octascope-render looks up its --pattern:
// the script writes up to web_name_capacity bytes at web_name, then asks for the row of that name
// of that many bytes, or the row whose name it is likely a slip for; -1 for none.
namespace octascope {
namespace {

std::array<std::string_view, pattern_rows> pattern_names() {
    std::array<std::string_view, pattern_rows> names{};
    for (size_t row = 0; row < names.size(); ++row) names[row] = pattern_table[row].name;
    return names;
}

}  // namespace
}  // namespace octascope

WEB_EXPORT(web_name) char* web_name(WebPage* p) {
    return p->name.data();
}
WEB_EXPORT(web_name_capacity) int web_name_capacity() {
    return static_cast<int>(std::tuple_size_v<decltype(WebPage::name)>);
}
WEB_EXPORT(web_pattern_named) int web_pattern_named(WebPage* p, int length) {
    if (length < 0 || length > web_name_capacity()) return -1;
    const std::string_view name{p->name.data(), static_cast<size_t>(length)};
    const auto names = octascope::pattern_names();
    for (size_t row = 0; row < names.size(); ++row) {
        if (names[row] == name) return static_cast<int>(row);
    }
    return -1;
}
WEB_EXPORT(web_pattern_likely) int web_pattern_likely(WebPage* p, int length) {
    if (length < 0 || length > web_name_capacity()) return -1;
    const std::optional<size_t> row = octascope::likely_name(
        octascope::pattern_names(), {p->name.data(), static_cast<size_t>(length)});
    return row ? static_cast<int>(*row) : -1;
}

// The frames octascope-render runs when it is given none: a link that names a pattern and no
// frame is the still there.
WEB_EXPORT(web_render_frames) double web_render_frames() {
    return 100000;
}

// The last frame a link may name: a day of the show, which a still draws in seconds (frames past
// it would take the page hours).
WEB_EXPORT(web_frame_limit) double web_frame_limit() {
    return static_cast<double>(octascope::frame_limit_seconds * octascope::show_speed);
}
