// The colour conversion's cost: the RGB copy the pictures and videos take, the RGBA copy the
// desktop host presents, and the scaled copy every screen host makes, on common screens at each
// branch of the fit rule, by area on each vector unit this processor has (the plain copy first,
// the one the hosts take last, OCTASCOPE_SIMD's at most; the units take turns run by run). Prints
// the best of many runs of each, in milliseconds.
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
double ms_of(F&& run) {
    const auto begin = std::chrono::steady_clock::now();
    run();
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(end - begin).count();
}

template <class F>
double best_ms(F&& run) {
    double best = 1e9;
    for (int i = 0; i < 300; ++i) best = std::min(best, ms_of(run));
    return best;
}

}  // namespace

int main() {
    using namespace octascope;
    auto a = std::make_unique<Adapter>();
    uint32_t x = 1;
    for (uint8_t& p : a->frame) p = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 16);
    for (int i = 0; i < dac_bytes; ++i) a->dac[static_cast<size_t>(i)] = (i * 29) & 63;

    std::vector<uint8_t> out(size_t{2880} * 2160 * 4);  // the largest box below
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
    // Boxes by the fit rule on common screens, and two boxes no screen's fit gives but a window
    // may (a 4.5x enlargement, where most pixels lie inside one source pixel, and a 1.2x one).
    struct Size {
        int screen_w, screen_h;
        bool box;  // the size is the box itself
    } const sizes[] = {{1920, 1080, false}, {2560, 1600, false}, {1366, 768, false},
                       {1280, 800, false},  {1170, 2532, false}, {1920, 1200, false},
                       {2880, 2160, true},  {768, 576, true},    {200, 150, false}};
    for (auto [what, picture] : {std::pair{"noise", a.get()}, std::pair{"show", &show->adapter}}) {
        for (const Size& z : sizes) {
            const FitRect fit =
                z.box ? FitRect{0, 0, z.screen_w, z.screen_h} : fit_picture(z.screen_w, z.screen_h);
            const bool whole = whole_factor(fit.w, fit.h) > 0;
            // Each unit's copy, the units taking turns run by run, so that a change in the
            // machine's speed falls on all of them alike.
            std::vector<SimdLevel> levels;
            for (const SimdLevel l : simd_levels()) {
                if (l <= simd_choice()) levels.push_back(l);  // OCTASCOPE_SIMD's at most
            }
            if (whole) levels.resize(1);  // the blocks have no units
            std::vector<ScaleMaps> maps;
            for (const SimdLevel level : levels) maps.emplace_back(fit.w, fit.h, level);
            std::vector<ColourTable> tables(levels.size());
            std::vector<double> best(levels.size(), 1e9);
            for (int run = 0; run < 300; ++run) {
                for (size_t l = 0; l < levels.size(); ++l) {
                    best[l] = std::min(
                        best[l], ms_of([&] {
                            build_colour_table(*picture, {0xff0000, 0xff00, 0xff, 0, false},
                                               tables[l]);
                            scale_picture(*picture, tables[l], maps[l], out.data(), fit.w * 4);
                        }));
                }
            }
            for (size_t l = 0; l < levels.size(); ++l) {
                char branch[32], unit[32] = "";
                if (maps[l].factor() > 0) {
                    std::snprintf(branch, sizeof branch, "%dx, blocks", maps[l].factor());
                } else {
                    std::snprintf(branch, sizeof branch, "%.3gx, by area",
                                  fit.h / double{frame_height});
                    // A unit that leaves this size to the plain copy says so.
                    std::snprintf(unit, sizeof unit,
                                  maps[l].level() == levels[l] ? "%s" : "%s:plain",
                                  simd_level_name(levels[l]));
                }
                char screen[32];
                std::snprintf(screen, sizeof screen, z.box ? "%dx%d box" : "%dx%d screen",
                              z.screen_w, z.screen_h);
                std::printf("%-5s table and scaled copy, %-16s %4dx%-4d %-15s %-17s %.3f ms\n",
                            what, screen, fit.w, fit.h, branch, unit, best[l]);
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
