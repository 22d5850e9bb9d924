// The way every host puts the picture on a surface: the box and the black strips around it, the
// linear-light picture's scaling beside the indexed one's, and when presents are due.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "host/refresh.h"
#include "picture/presenter.h"

namespace octascope {
namespace {

std::unique_ptr<Adapter> busy_adapter() {
    auto a = std::make_unique<Adapter>();
    uint32_t x = 777;
    for (uint8_t& p : a->frame) {
        x = x * 1103515245u + 12345u;
        p = static_cast<uint8_t>(x >> 16);
    }
    for (int i = 0; i < dac_bytes; ++i) a->dac[static_cast<size_t>(i)] = (i * 37 + i / 5) & 63;
    return a;
}

TEST(Presenter, TheBoxAndItsBordersTileTheSurfaceOnceEachAfterEveryResizeOrExpose) {
    struct Case {
        int width, height, area_w, area_h;
        FitRect box;
    } const cases[] = {
        {1920, 1080, 1920, 1080, {320, 60, 1280, 960}},  // 2x, black at the sides
        {1366, 768, 1366, 768, {171, 0, 1024, 768}},     // by area
        {640, 480, 640, 480, {0, 0, 640, 480}},          // the picture alone: no borders
        {1000, 200, 1000, 200, {366, 0, 267, 200}},      // narrow
        // A window larger than the screen: fitted to the screen's size, centred in the window.
        {3000, 2000, 1920, 1080, {860, 520, 1280, 960}},
        // An area wider or taller than the surface (a preview smaller than its screen): the
        // surface's.
        {400, 1000, 500, 1000, {0, 350, 400, 300}},
        {1000, 300, 1000, 400, {300, 0, 400, 300}},
        {0, 0, 0, 0, {0, 0, 0, 0}},
        {7, 0, 7, 0, {0, 0, 0, 0}},  // nothing fits
    };
    for (const Case& c : cases) {
        auto p = std::make_unique<Presenter>();
        p->resize(c.width, c.height, c.area_w, c.area_h, rgba_byte_order());
        const FitRect& f = p->fit();
        EXPECT_EQ((std::vector<int>{f.x, f.y, f.w, f.h}),
                  (std::vector<int>{c.box.x, c.box.y, c.box.w, c.box.h}))
            << c.width << "x" << c.height;
        // Each pixel of the surface is in the box or in exactly one strip, after the resize and
        // again after an expose.
        for (int round = 0; round < 2; ++round) {
            std::vector<int> covered(static_cast<size_t>(c.width) * c.height, 0);
            const auto cover = [&](const FitRect& r) {
                for (int y = r.y; y < r.y + r.h; ++y) {
                    for (int x = r.x; x < r.x + r.w; ++x) {
                        ++covered[static_cast<size_t>(y) * c.width + x];
                    }
                }
            };
            cover(f);
            for (const FitRect& r : p->borders()) {
                EXPECT_TRUE(r.w > 0 && r.h > 0);
                cover(r);
            }
            EXPECT_TRUE(std::all_of(covered.begin(), covered.end(), [](int n) { return n == 1; }))
                << c.width << "x" << c.height << " round " << round;
            p->borders_painted();
            EXPECT_TRUE(p->borders().empty());
            p->repaint();
        }
    }
}

TEST(Presenter, DrawsThePictureOfItsFitAndNothingWhenNothingFits) {
    const auto a = busy_adapter();
    auto p = std::make_unique<Presenter>();
    p->resize(1366, 768, rgba_byte_order());
    ASSERT_EQ(p->factor(), 0);
    std::vector<uint32_t> drawn(1024 * 768), expected(1024 * 768);
    Presentation shown;
    p->draw(shown, *a, 0, reinterpret_cast<uint8_t*>(drawn.data()), 1024 * 4);
    auto table = std::make_unique<ColourTable>();
    build_colour_table(*a, rgba_byte_order(), *table);
    ScaleMaps maps(1024, 768);
    scale_picture(*a, *table, maps, reinterpret_cast<uint8_t*>(expected.data()), 1024 * 4);
    EXPECT_EQ(drawn, expected);
    p->resize(10, 0, rgba_byte_order());
    p->draw(shown, *a, 0, nullptr, 0);  // an empty box writes nothing
}

// On a surface of fields coarser than 8 bits the gentle presentation's colours are rounded away
// from red (picture/gentle.h's margin holds only so); the plain show keeps the nearest level.
TEST(Presenter, RoundsAwayFromRedOnCoarseFieldsOnlyWhenGentle) {
    const auto a = busy_adapter();
    auto p = std::make_unique<Presenter>();
    const PixelFormat x1r5g5b5{0xf80000, 0xf800, 0xf8, 0, false};
    p->resize(1280, 960, x1r5g5b5);
    std::vector<uint32_t> box(1280 * 960);
    Presentation shown;
    for (const bool gentle : {false, true, false}) {
        shown.set_gentle(gentle);
        p->draw(shown, *a, 0, reinterpret_cast<uint8_t*>(box.data()), 1280 * 4);
        EXPECT_EQ(p->colours().rounding,
                  gentle ? FieldRounding::away_from_red : FieldRounding::nearest);
    }
}

// A host's surface that writes down the presenter's calls and holds the box's pixels.
struct RecordingSurface final : Surface {
    std::vector<uint32_t> pixels;
    std::string calls;
    size_t strips = 0;
    bool busy = false;

    void fill_black(std::span<const FitRect> s) override {
        calls += "fill ";
        strips += s.size();
    }
    Pixels box_pixels(const FitRect& box) override {
        calls += "box ";
        if (busy) return {};
        pixels.assign(static_cast<size_t>(box.w) * box.h, 0);
        return {reinterpret_cast<uint8_t*>(pixels.data()), box.w * 4};
    }
    void box_drawn(const FitRect&) override { calls += "drawn "; }
    void send(const FitRect&, bool strips_filled) override {
        calls += strips_filled ? "send whole" : "send";
    }
};

// One present's sequence, for every host: the strips only when due, the box drawn and handed
// back, the surface sent; a surface with no pixels to give sends without a picture, and the
// show's presentation moves on all the same.
TEST(Presenter, PresentsOntoTheSurfaceInOrderWithTheStripsOnlyWhenDue) {
    const auto a = busy_adapter();
    Presentation shown;
    shown.set_gentle(true);
    auto p = std::make_unique<Presenter>();
    p->resize(1366, 768, rgba_byte_order());
    RecordingSurface surface;
    struct Step {
        bool repaint, busy;
        const char* calls;
        size_t strips;
    } const steps[] = {
        {false, false, "fill box drawn send whole", 2},  // after the resize: both sides
        {false, false, "box drawn send", 0},
        {true, false, "fill box drawn send whole", 2},  // uncovered
        {false, true, "box send", 0},                   // no pixels to be had
        {false, false, "box drawn send", 0},
    };
    double now = 1;
    for (const Step& step : steps) {
        if (step.repaint) p->repaint();
        surface.busy = step.busy;
        surface.calls.clear();
        surface.strips = 0;
        p->present(shown, *a, now += 0.3, surface);
        EXPECT_EQ(surface.calls, step.calls);
        EXPECT_EQ(surface.strips, step.strips) << step.calls;
        EXPECT_EQ(shown.now(), now) << step.calls;
    }
    std::vector<uint32_t> drawn(surface.pixels.size());
    p->draw(shown, *a, now, reinterpret_cast<uint8_t*>(drawn.data()), 1024 * 4);
    EXPECT_EQ(surface.pixels, drawn);
    // Nothing fits: no box is asked for.
    p->resize(7, 0, rgba_byte_order());
    surface.calls.clear();
    p->present(shown, *a, now + 1, surface);
    EXPECT_EQ(surface.calls, "send");
    EXPECT_EQ(shown.now(), now + 1);
}

TEST(ScaledPicture, ALinearLightPictureScalesExactlyAsTheIndexedOneOfTheSameColours) {
    const auto a = busy_adapter();
    auto table = std::make_unique<ColourTable>();
    build_colour_table(*a, rgba_byte_order(), *table);
    std::vector<uint64_t> linear(a->frame.size());
    for (size_t i = 0; i < linear.size(); ++i) linear[i] = table->linear[a->frame[i]];
    for (const auto& [w, h] :
         {std::pair{640, 480}, {1280, 960}, {1024, 768}, {1170, 878}, {200, 150}, {427, 320}}) {
        ScaleMaps maps(w, h);
        std::vector<uint32_t> indexed(static_cast<size_t>(w) * h), lit(indexed.size());
        scale_picture(*a, *table, maps, reinterpret_cast<uint8_t*>(indexed.data()), w * 4);
        scale_linear_picture(linear.data(), *table, maps, reinterpret_cast<uint8_t*>(lit.data()),
                             w * 4);
        EXPECT_EQ(indexed, lit) << w << "x" << h;
    }
}

TEST(RefreshDeadline, DueOnceARefreshOrTheAskedIntervalAndSkipsAheadWhenBehind) {
    RefreshDeadline d(50);  // 20 ms
    d.start(10.0);
    EXPECT_DOUBLE_EQ(d.due(), 10.0);
    EXPECT_EQ(d.wait_seconds(10.0), 0);
    // On time: one period after the last deadline, whenever within it the present ended.
    d.advance(10.004);
    EXPECT_DOUBLE_EQ(d.due(), 10.02);
    EXPECT_NEAR(d.wait_seconds(10.004), 0.016, 1e-9);
    // Within a quarter of a refresh counts as due (a vsync has waited it out).
    EXPECT_EQ(d.wait_seconds(10.016), 0);
    // A present that ended just late keeps the phase, no skip.
    d.advance(10.021);
    EXPECT_DOUBLE_EQ(d.due(), 10.04);
    // Behind by less than a refresh: the next deadline, due at once, no skip.
    d.advance(10.075);
    EXPECT_DOUBLE_EQ(d.due(), 10.06);
    EXPECT_EQ(d.wait_seconds(10.075), 0);
    // Behind by several refreshes: the first deadline after now on the same phase, no burst.
    d.advance(10.131);
    EXPECT_NEAR(d.due(), 10.14, 1e-9);
    // A display's pass at or just before the deadline gives it its phase; one well before it
    // leaves it.
    d.follow_pass(10.136);
    EXPECT_NEAR(d.due(), 10.14, 1e-9);
    d.follow_pass(10.1385);
    EXPECT_DOUBLE_EQ(d.due(), 10.1385);
    d.follow_pass(10.139);
    EXPECT_DOUBLE_EQ(d.due(), 10.139);
    // The asked interval floors at one refresh; an unknown rate is 60 Hz.
    struct Case {
        double rate, asked, period;
    } const cases[] = {{50, 0.001, 0.02}, {50, 0.1, 0.1}, {0, 0, 1 / 60.0}, {144, 0, 1 / 144.0}};
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(RefreshDeadline(c.rate, c.asked).period(), c.period) << c.rate;
    }
    RefreshDeadline later(0, 0.5);
    later.set_refresh_rate(240);
    EXPECT_DOUBLE_EQ(later.period(), 0.5);
}

}  // namespace
}  // namespace octascope
