// The exports that only the tests of the web page use, compiled into the test build of the module
// beside web_host.cpp: the renderer's trace of a run, the adapter's raw state, the random source
// and the size of the show's whole state, for the core test to compare with the native renderer;
// and the flash analyser, for the browser test to count the flashes of what the page presented.
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "control/frame_loop.h"
#include "flashes/flashes.h"
#include "host/trace.h"
#include "host/web/web_page.h"
#include "state/show.h"

namespace octascope {
namespace {

// The renderer's trace hooks, numbering frames from 1 as it does.
struct Tracer {
    static constexpr FrameHooks frame_hooks{.choose_row = true, .on_pick = true, .on_frame = true};
    WebPage& page;
    TraceWriter<>& trace;
    int16_t choose_row(int16_t drawn_row) const { return page.forced.choose_row(drawn_row); }
    void on_pick(int16_t row, int16_t run_duration, bool clear) {
        trace.pick(page.frames_run + 1, row, run_duration, clear);
    }
    void on_frame(const Show& s) { trace.frame(page.frames_run + 1, s); }
};

}  // namespace
}  // namespace octascope

using octascope::TraceWriter;
using octascope::WebPage;

#define WEB_TEST_EXPORT(name) extern "C" __attribute__((export_name(#name)))

// A trace buffer of its own, or null when memory runs out.
WEB_TEST_EXPORT(web_trace_create) TraceWriter<>* web_trace_create() {
    return new (std::nothrow) TraceWriter<>;
}

// Runs up to that many frames more of the page's run with the renderer's trace, stopping early
// when the buffer is nearly full; returns the frames run since the start. web_trace_text and
// web_trace_length give the text, which the next call replaces.
WEB_TEST_EXPORT(web_trace) double web_trace(WebPage* p, TraceWriter<>* t, double frames) {
    octascope::Tracer tracer{*p, *t};
    t->clear();
    for (uint64_t n = frames > 0 ? static_cast<uint64_t>(frames) : 0; n > 0 && !t->full(); --n) {
        octascope::run_frame(p->live.show(), tracer);
        ++p->frames_run;
    }
    return static_cast<double>(p->frames_run);
}
WEB_TEST_EXPORT(web_trace_text) const char* web_trace_text(TraceWriter<>* t) {
    return t->text().data();
}
WEB_TEST_EXPORT(web_trace_length) int web_trace_length(TraceWriter<>* t) {
    return static_cast<int>(t->text().size());
}

// The random source's state, which the renderer's trace ends with.
WEB_TEST_EXPORT(web_random_state) double web_random_state(WebPage* p) {
    return static_cast<double>(p->live.show().random.state);
}

// The adapter's raw state: 307200 palette indices and the 768 colour register bytes.
WEB_TEST_EXPORT(web_screen) const uint8_t* web_screen(WebPage* p) {
    return p->live.show().adapter.frame.data();
}
WEB_TEST_EXPORT(web_dac) const uint8_t* web_dac(WebPage* p) {
    return p->live.show().adapter.dac.data();
}

// The show's whole state as a snapshot must hold it: all of the Show's bytes.
WEB_TEST_EXPORT(web_show_bytes) int web_show_bytes() {
    return static_cast<int>(sizeof(octascope::Show));
}

// The flash analyser over RGBA pictures of w x h (sides a multiple of 8) presented fps times a
// second: web_flash_frame is where the next picture goes, web_flash_add counts it.
struct WebFlashes {
    WebFlashes(int w, int h, int fps)
        : analyser(w, h, fps),
          rgba(static_cast<size_t>(w) * static_cast<size_t>(h) * 4),
          rgb(static_cast<size_t>(w) * static_cast<size_t>(h) * 3),
          width(w) {}
    octascope::FlashAnalyser analyser;
    std::vector<uint8_t> rgba, rgb;
    int width;
};

// A new analyser, or null for a size it does not take or when memory runs out.
WEB_TEST_EXPORT(web_flash_create) WebFlashes* web_flash_create(int w, int h, int fps) {
    if (!octascope::flash_frame_size_ok(w, h) || fps < 1) return nullptr;
    return new (std::nothrow) WebFlashes(w, h, fps);
}
WEB_TEST_EXPORT(web_flash_frame) uint8_t* web_flash_frame(WebFlashes* f) {
    return f->rgba.data();
}
WEB_TEST_EXPORT(web_flash_add) void web_flash_add(WebFlashes* f) {
    for (size_t p = 0; p < f->rgb.size() / 3; ++p) {
        for (size_t c = 0; c < 3; ++c) f->rgb[p * 3 + c] = f->rgba[p * 4 + c];
    }
    f->analyser.add_rgb(f->rgb.data(), static_cast<ptrdiff_t>(f->width) * 3);
}
// Whether the pictures so far pass; and a kind's (FlashChannel) transitions in the worst second.
WEB_TEST_EXPORT(web_flash_pass) int web_flash_pass(WebFlashes* f) {
    return f->analyser.verdict().pass() ? 1 : 0;
}
WEB_TEST_EXPORT(web_flash_worst) int web_flash_worst(WebFlashes* f, int channel) {
    const auto worst = f->analyser.verdict().worst;
    return channel >= 0 && channel < octascope::flash_channels ? worst[static_cast<size_t>(channel)]
                                                               : -1;
}

// Whether the page's copy by area runs on the SIMD kernel (web_set_kernel) at its last fit.
WEB_TEST_EXPORT(web_scaled_on_kernel) int web_scaled_on_kernel(WebPage* p) {
    return p->output.on_wasm_kernel() ? 1 : 0;
}
