// The frame loop, the scheduler and the start-up sequence.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>

#include "control/startup.h"
#include "test_host.h"

namespace octascope {
namespace {

using testing::RecordingHost;
using testing::started_show;

TEST(RunFrames, AKeyWaitingAtTheStartDrawsNothingAfterTheEntryMutation) {
    auto s = started_show(7);
    s->pen_x = 5;
    s->palette_timer = 9;
    RandomSource expected = s->random;
    next_random(expected);
    next_random(expected);
    RecordingHost host(0);
    run_frames(*s, host);
    EXPECT_TRUE(host.frames.empty());
    EXPECT_EQ(s->random.state, expected.state);  // one mutate_palette_entry: two draws
    EXPECT_EQ(s->pen_x, 0);
    EXPECT_EQ(s->palette_timer, 0);
    EXPECT_EQ(std::count(s->adapter.frame.begin(), s->adapter.frame.end(), 0), 640 * 480);
}

// Records the turns on which the colour registers changed.
class UploadWatcher : public RecordingHost {
  public:
    using RecordingHost::RecordingHost;
    void on_frame(const Show& s) {
        RecordingHost::on_frame(s);
        if (s.adapter.dac != last_) uploads.insert(frames.size());
        last_ = s.adapter.dac;
    }
    std::set<uint64_t> uploads;

  private:
    std::array<uint8_t, dac_bytes> last_{};
};

TEST(RunFrames, UploadsOnTheFirstTurnEvery101TurnsAndAtEachRebuild) {
    for (uint16_t seed : {1, 2, 3}) {
        auto s = started_show(seed);
        UploadWatcher host(30000);
        run_frames(*s, host);
        std::set<uint64_t> expected;
        for (uint64_t turn = 1; turn <= 30000; turn += 101) expected.insert(turn);
        for (const auto& p : host.picks) {
            if (p.clear) expected.insert(p.frame);
        }
        EXPECT_EQ(host.uploads, expected) << "seed " << seed;
        EXPECT_EQ(host.picks.front().frame, 1u);  // the first turn always picks
    }
}

TEST(RunFrames, ARunOfDurationDLastsDPlusTwoFramesWithinTheRowsRange) {
    auto s = started_show(12345);
    RecordingHost host(3'000'000);
    run_frames(*s, host);
    ASSERT_GT(host.picks.size(), 100u);
    std::set<int> rows;
    for (size_t i = 0; i + 1 < host.picks.size(); ++i) {
        const auto& p = host.picks[i];
        rows.insert(p.row);
        EXPECT_EQ(host.picks[i + 1].frame - p.frame, static_cast<uint64_t>(p.run_duration) + 2);
        const int16_t weight = pattern_table[p.row].weight;
        EXPECT_GE(p.run_duration, 0);
        if (weight < 0) {
            EXPECT_LT(p.run_duration, -weight);
        } else {
            EXPECT_EQ(p.run_duration % 2, 0);
            EXPECT_LE(p.run_duration, 2 * (weight - 1));
        }
    }
    EXPECT_EQ(rows.size(), 19u);
    for (const auto& f : host.frames) {
        ASSERT_LE(f.pen_x, 240);
        ASSERT_LE(f.pen_y, 240);
    }
}

// The eight points plotted in one frame: what changed on the screen between N - 1 and N frames.
TEST(RunFrames, PlotsThePenEightTimesInMirrorSymmetry) {
    int checked_negative = 0;
    for (uint16_t seed : {1, 4, 9}) {
        for (uint64_t n : {1ull, 2ull, 500ull, 7777ull, 123456ull, 400001ull}) {
            auto before = started_show(seed);
            RecordingHost h1(n - 1);
            run_frames(*before, h1);
            auto after = started_show(seed);
            RecordingHost h2(n);
            run_frames(*after, h2);
            const auto f = h2.frames.back();
            if (h2.picks.back().frame == n && h2.picks.back().clear) before->adapter.frame.fill(0);
            checked_negative += f.pen_x < 0 || f.pen_y < 0;
            std::set<std::pair<int, int>> expected;
            const int xs[] = {320 + f.pen_x, 320 + f.pen_x, 320 - f.pen_x, 320 - f.pen_x,
                              320 + f.pen_y, 320 + f.pen_y, 320 - f.pen_y, 320 - f.pen_y};
            const int ys[] = {240 + f.pen_y, 240 - f.pen_y, 240 + f.pen_y, 240 - f.pen_y,
                              240 + f.pen_x, 240 - f.pen_x, 240 + f.pen_x, 240 - f.pen_x};
            for (int i = 0; i < 8; ++i) {
                if (xs[i] >= 0 && xs[i] < 640 && ys[i] >= 0 && ys[i] < 480) {
                    expected.insert({xs[i], ys[i]});
                }
            }
            for (auto [x, y] : expected) {
                EXPECT_EQ(after->adapter.frame[y * 640 + x], static_cast<uint8_t>(f.pen_colour));
            }
            for (int i = 0; i < 640 * 480; ++i) {
                if (!expected.count({i % 640, i / 640})) {
                    ASSERT_EQ(after->adapter.frame[i], before->adapter.frame[i])
                        << "seed " << seed << " frame " << n << " at " << i % 640 << "," << i / 640;
                }
            }
        }
    }
    EXPECT_GT(checked_negative, 0);  // the mirror images of negative offsets were among them
}

TEST(RunFrames, TheSameSeedGivesTheSameRunAndAnotherSeedAnother) {
    auto a = started_show(77);
    auto b = started_show(77);
    auto c = started_show(78);
    RecordingHost ha(50000), hb(50000), hc(50000);
    run_frames(*a, ha);
    run_frames(*b, hb);
    run_frames(*c, hc);
    EXPECT_EQ(a->adapter.frame, b->adapter.frame);
    EXPECT_EQ(a->random.state, b->random.state);
    EXPECT_NE(a->adapter.frame, c->adapter.frame);
}

// Every field of the state compared, through the bytes the show leaves: screen, DAC, palette,
// random state, pen and scheduler.
void expect_same_state(const Show& a, const Show& b, const std::string& label) {
    EXPECT_EQ(a.adapter.frame, b.adapter.frame) << label;
    EXPECT_EQ(a.adapter.dac, b.adapter.dac) << label;
    EXPECT_EQ(a.palette, b.palette) << label;
    EXPECT_EQ(a.random.state, b.random.state) << label;
    EXPECT_EQ((std::array{a.pen_x, a.pen_y, a.pen_colour, a.palette_timer, a.frame_counter,
                          a.run_duration}),
              (std::array{b.pen_x, b.pen_y, b.pen_colour, b.palette_timer, b.frame_counter,
                          b.run_duration}))
        << label;
    EXPECT_EQ(a.current_generator, b.current_generator) << label;
}

TEST(RunFrame, SteppingIsTheLoopAndACopyBetweenTwoTurnsRunsOnAsTheOriginal) {
    for (uint16_t seed : {1, 6, 50000}) {
        // The whole run through run_frames...
        auto looped = started_show(seed);
        RecordingHost host(400000);
        run_frames(*looped, host);

        // ...and the same run stepped turn by turn, with a copy taken part way that runs on alone.
        auto stepped = started_show(seed);
        start_frames(*stepped);
        for (int n = 0; n < 150000; ++n) run_frame(*stepped);
        auto copy = std::make_unique<Show>(*stepped);
        for (int n = 150000; n < 400000; ++n) run_frame(*stepped);
        for (int n = 150000; n < 400000; ++n) run_frame(*copy);

        const std::string label = "seed " + std::to_string(seed);
        expect_same_state(*stepped, *looped, label + ", stepped");
        expect_same_state(*copy, *looped, label + ", copy");
    }
}

// A host that watches no single frame: each run's turns go to its pattern's own loop, with
// the palette's rotation applied late. It must leave the same show as one that watches.
struct UnwatchedHost : HeadlessHost, ForcedRow {
    static constexpr FrameHooks frame_hooks{.choose_row = true};
    UnwatchedHost(uint64_t frames, uint64_t stretch, int row)
        : HeadlessHost(frames, 0, stretch), ForcedRow(ForcedRow::of(row)) {}
};

TEST(RunFrames, AHostThatWatchesNoFrameGetsTheSameShow) {
    constexpr uint64_t frames = 300000;
    for (int row = -1; row < pattern_rows; ++row) {
        auto watched = started_show(3);
        RecordingHost recording(frames, row);
        run_frames(*watched, recording);
        for (uint64_t stretch : {uint64_t{1}, uint64_t{9}, uint64_t{1000}, frames}) {
            auto unwatched = started_show(3);
            UnwatchedHost host(frames, stretch, row);
            run_frames(*unwatched, host);
            expect_same_state(
                *unwatched, *watched,
                "row " + std::to_string(row) + ", stretch " + std::to_string(stretch));
        }
    }
}

// A host whose services are scripted: how many keys are typed at the banner, whether there is a
// display, and what was asked of it.
struct ScriptedHost {
    bool display = true;
    int keys_typed = 0;
    uint64_t frames_before_key = 0;

    std::string out;
    int keys_read = 0;
    uint64_t frames = 0;
    bool text_mode = false;
    std::array<uint8_t, dac_bytes> palette_at_banner_key{};
    Show* show = nullptr;

    bool open_display() const { return display; }
    void wait_key() {
        ++keys_read;
        if (keys_typed > 0) --keys_typed;
    }
    static constexpr FrameHooks frame_hooks{};
    uint64_t frames_before_key_test() {
        if (keys_typed > 0 || frames == frames_before_key) return 0;
        ++frames;
        return 1;
    }
    void set_text_mode() { text_mode = true; }
    int64_t calendar_time() const { return 0x12345678; }
    void write_stdout(std::string_view s) { out += s; }
};

TEST(RunMain, WithoutADisplayPrintsTheMessageAndExits3TouchingNothing) {
    auto s = std::make_unique<Show>();
    ScriptedHost host;
    host.display = false;
    EXPECT_EQ(run_main(*s, host), 3);
    EXPECT_EQ(host.out, "Sorry but this program requires a known SVGA card\n\a");
    EXPECT_EQ(host.keys_read, 0);
    EXPECT_FALSE(host.text_mode);
    EXPECT_EQ(s->adapter.screen_width, 0);  // the mode was never set
}

TEST(RunMain, TwoKeysAtTheBannerEndTheShowBeforeItsFirstFrame) {
    auto s = std::make_unique<Show>();
    ScriptedHost host;
    host.keys_typed = 2;
    host.frames_before_key = 1000;
    EXPECT_EQ(run_main(*s, host), 0);
    EXPECT_EQ(host.frames, 0u);
    EXPECT_EQ(host.keys_read, 2);
    EXPECT_TRUE(host.text_mode);
    EXPECT_TRUE(host.out.empty());
}

TEST(RunMain, TheFirstPaletteIsTheSameAtEveryRunAndTheSeedIsTheClocksLow16Bits) {
    auto s = std::make_unique<Show>();
    ScriptedHost host;
    host.frames_before_key = 0;
    EXPECT_EQ(run_main(*s, host), 0);
    auto fresh = std::make_unique<Show>();
    generate_palette(*fresh);
    // After the run: one mutation only, so at most one entry differs from the first palette.
    int differing = 0;
    for (int k = 0; k < 256; ++k) {
        differing += !std::equal(s->palette.data() + k * 3, s->palette.data() + k * 3 + 3,
                                 fresh->palette.data() + k * 3);
    }
    EXPECT_LE(differing, 1);
    RandomSource expected;
    seed_random(expected, 0x5678);
    next_random(expected);
    next_random(expected);
    EXPECT_EQ(s->random.state, expected.state);
}

}  // namespace
}  // namespace octascope
