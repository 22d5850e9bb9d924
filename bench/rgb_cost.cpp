// The colour conversion's cost: the RGB copy the pictures and videos take, the RGBA copy the
// desktop host presents, and the scaled copy every screen host makes, on common screens at each
// branch of the fit rule, by area on each vector unit this processor has (the plain copy first,
// the one the hosts take last). Prints the best of many runs of each, in milliseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "control/frame_loop.h"
#include "control/startup.h"
#include "picture/fit.h"
#include "picture/gentle.h"
#include "picture/presenter.h"
#include "picture/rgb.h"

namespace {

template <class F>
double best_ms(F&& run) {
    double best = 1e9;
    for (int i = 0; i < 300; ++i) {
        const auto begin = std::chrono::steady_clock::now();
        run();
        const auto end = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(end - begin).count());
    }
    return best;
}

}  // namespace

int main() {
    using namespace octascope;
    auto a = std::make_unique<Adapter>();
    uint32_t x = 1;
    for (uint8_t& p : a->frame) p = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 16);
    for (int i = 0; i < dac_bytes; ++i) a->dac[static_cast<size_t>(i)] = (i * 29) & 63;

    std::vector<uint8_t> out(size_t{frame_width} * frame_height * 4 * 9);
    for (int scale : {1, 2, 3}) {
        std::printf("convert_to_rgb, scale %d:      %.3f ms\n", scale,
                    best_ms([&] { convert_to_rgb(*a, scale, out.data()); }));
    }
    std::printf("convert_to_rgba:                %.3f ms\n",
                best_ms([&] { convert_to_rgba(*a, out.data(), frame_width * 4); }));
    // The picture's box on common screens, by the fit rule: whole factors, then area resampling
    // enlarged and shrunk; for noise (no two neighbours alike, the worst case) and for the show's
    // own picture after 2 million frames.
    auto show = std::make_unique<Show>();
    start_show(*show, 1);
    start_frames(*show);
    run_turns(*show, 2000000);
    for (auto [what, picture] : {std::pair{"noise", a.get()}, std::pair{"show", &show->adapter}}) {
        for (auto [screen_w, screen_h] :
             {std::pair{1920, 1080}, std::pair{2560, 1600}, std::pair{1366, 768},
              std::pair{1280, 800}, std::pair{1170, 2532}, std::pair{200, 150}}) {
            const FitRect fit = fit_picture(screen_w, screen_h);
            const bool whole = whole_factor(fit.w, fit.h) > 0;
            for (const SimdLevel level : simd_levels()) {
                if (whole && level != SimdLevel::plain) break;  // the blocks have no units
                ScaleMaps maps(fit.w, fit.h, level);
                if (level != SimdLevel::plain && maps.level() == SimdLevel::plain) continue;
                ColourTable table;
                const double ms = best_ms([&] {
                    build_colour_table(*picture, {0xff0000, 0xff00, 0xff, 0, false}, table);
                    scale_picture(*picture, table, maps, out.data(), fit.w * 4);
                });
                char branch[32];
                if (maps.factor() > 0) {
                    std::snprintf(branch, sizeof branch, "%dx, blocks", maps.factor());
                } else {
                    std::snprintf(branch, sizeof branch, "%.3gx, by area",
                                  fit.h / double{frame_height});
                }
                std::printf(
                    "%-5s table and scaled copy, %4dx%-4d screen, %4dx%-4d %-13s %-6s %.3f ms\n",
                    what, screen_w, screen_h, fit.w, fit.h, branch,
                    whole ? "" : simd_level_name(maps.level()), ms);
            }
        }
    }
    // The gentle presentation beside the plain present, through the presenter: its stage alone
    // (the cross-fade of two samples, a new sample every 30 presents, as at 60 Hz) and the whole
    // present with it. A present mid-fade, on the show's picture.
    for (auto [screen_w, screen_h] : {std::pair{1920, 1080}, std::pair{1366, 768}}) {
        const FitRect fit = fit_picture(screen_w, screen_h);
        Presentation shown;
        Presenter presenter;
        presenter.resize(fit.w, fit.h, {0xff0000, 0xff00, 0xff, 0, false});
        double now = 0;
        const auto draw = [&] {
            presenter.draw(shown, show->adapter, now += 1 / 60.0, out.data(), fit.w * 4);
        };
        const double plain = best_ms(draw);
        shown.set_gentle(true);
        const double gentle = best_ms(draw);
        GentlePicture stage;
        const double alone = best_ms([&] { stage.present(show->adapter, now += 1 / 60.0); });
        std::printf(
            "show  present, %4dx%-4d screen: plain %.3f ms, gentle %.3f ms (its stage %.3f ms)\n",
            screen_w, screen_h, plain, gentle, alone);
    }
    return 0;
}
