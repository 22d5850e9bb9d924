// The real-time loop: the show's start-up order at a host's refreshes, its pacing and its ending
// key, against the headless run of the same show.
#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "control/startup.h"
#include "host/headless/headless_host.h"
#include "host/realtime.h"

namespace octascope {
namespace {

// A host whose refreshes are scripted: at refresh i, keys[i] keys are pressed ('c' closes the
// buffer instead) and the clock reads i / 64 s.
struct ScriptedScreen {
    bool display = true;
    std::string keys;  // one character a refresh: a digit of presses, or 'c'
    int refreshes = 0;
    int presents = 0;
    bool text_mode = false;
    std::string out;

    bool open_display() const { return display; }
    void present(const Adapter&) { ++presents; }
    double read_events(KeyboardBuffer& buffer) {
        const char k = refreshes < static_cast<int>(keys.size()) ? keys[refreshes] : '0';
        if (k == 'c') {
            buffer.close();
        } else {
            for (int i = 0; i < k - '0'; ++i) buffer.press();
        }
        return refreshes++ / 64.0;
    }
    void set_text_mode() { text_mode = true; }
    int64_t calendar_time() const { return 0x12345678; }
    void write_stdout(std::string_view s) { out += s; }
};

// The show of run_main with a headless host that runs `frames` frames.
std::unique_ptr<Show> headless_run(uint64_t frames) {
    auto s = std::make_unique<Show>();
    HeadlessHost host(frames, 0x5678);
    EXPECT_EQ(run_main(*s, host), 0);
    return s;
}

bool same_show(const Show& a, const Show& b) {
    return a.adapter.frame == b.adapter.frame && a.adapter.dac == b.adapter.dac &&
           a.palette == b.palette && a.random.state == b.random.state && a.pen_x == b.pen_x &&
           a.pen_y == b.pen_y && a.frame_counter == b.frame_counter;
}

TEST(RealtimeShow, RunsTheShowOfRunMainAtItsSpeedFromTheBannersKeyToTheEndingKey) {
    // The banner's key at refresh 3; the ending key at refresh 3 + 65.
    ScriptedScreen host;
    host.keys = "0001" + std::string(64, '0') + "1";
    auto rt = std::make_unique<RealtimeShow>(6000);
    EXPECT_EQ(run_show(*rt, host), 0);
    EXPECT_TRUE(host.text_mode);
    EXPECT_TRUE(host.out.empty());
    EXPECT_EQ(rt->keys().keys(), 0);  // both keys were taken
    // The show left its banner at refresh 3, and ran the frames due at each of the 64 refreshes
    // after it: one second at 6000 frames a second.
    EXPECT_EQ(rt->frames_run(), 6000u);
    EXPECT_TRUE(same_show(rt->show(), *headless_run(6000)));
    EXPECT_EQ(host.presents, 69);
}

TEST(RealtimeShow, TheBannersKeyShowsTheClearedScreenBeforeTheFirstFrames) {
    auto rt = std::make_unique<RealtimeShow>();
    // The clock is read at the key, not before: it reads 7 then.
    uint16_t clock = 3;
    rt->open_banner({[](const void* c) { return *static_cast<const uint16_t*>(c); }, &clock});
    EXPECT_EQ(rt->refresh(0.0), RealtimeShow::Phase::banner);
    clock = 7;
    rt->keys().press();
    EXPECT_EQ(rt->refresh(0.5), RealtimeShow::Phase::running);
    EXPECT_EQ(rt->frames_run(), 0u);
    // The seed given at the key is the show's: the same as a headless start with it.
    auto started = std::make_unique<Show>();
    start_show(*started, 7);
    start_frames(*started);
    EXPECT_TRUE(same_show(rt->show(), *started));
    // Paced from the key: at least one frame at every refresh, the speed's worth after a second.
    EXPECT_EQ(rt->refresh(0.5), RealtimeShow::Phase::running);
    EXPECT_EQ(rt->frames_run(), 1u);
    for (int i = 1; i <= 64; ++i) rt->refresh(0.5 + i / 64.0);
    EXPECT_EQ(rt->frames_run(), static_cast<uint64_t>(show_speed));
}

TEST(RealtimeShow, EndsBeforeAnyFrameOnTwoKeysAtTheBannerOrAClosedWindow) {
    struct Case {
        const char* keys;
        int presents;
    } const cases[] = {
        {"2", 2},    // the banner's key and the ending key at once
        {"c", 2},    // closed at the banner: a key that never runs out
        {"01c", 3},  // closed just after the banner's key
    };
    for (const Case& c : cases) {
        ScriptedScreen host;
        host.keys = c.keys;
        auto rt = std::make_unique<RealtimeShow>();
        EXPECT_EQ(run_show(*rt, host), 0) << c.keys;
        EXPECT_EQ(rt->frames_run(), 0u) << c.keys;
        EXPECT_EQ(host.presents, c.presents) << c.keys;
        EXPECT_TRUE(host.text_mode) << c.keys;
    }
}

TEST(RealtimeShow, WithoutADisplayPrintsTheMessageAndExits3ShowingNothing) {
    ScriptedScreen host;
    host.display = false;
    auto rt = std::make_unique<RealtimeShow>();
    EXPECT_EQ(run_show(*rt, host), exit_no_adapter);
    EXPECT_EQ(host.out, "Sorry but this program requires a known SVGA card\n\a");
    EXPECT_EQ(host.presents, 0);
    EXPECT_FALSE(host.text_mode);
    EXPECT_EQ(rt->show().adapter.screen_width, 0);  // the mode was never set
}

TEST(RealtimeShow, BegunWithoutABannerRunsAtOnceAndAPauseResumesWhereItStopped) {
    auto rt = std::make_unique<RealtimeShow>(6000);
    rt->begin(42, 10.0);
    for (int i = 1; i <= 64; ++i) rt->refresh(10.0 + i / 64.0);
    EXPECT_EQ(rt->frames_run(), 6000u);
    // Paused: refreshes run nothing, for as long as it lasts.
    rt->pause();
    for (int i = 1; i <= 64; ++i) EXPECT_EQ(rt->refresh(20.0 + i), RealtimeShow::Phase::running);
    EXPECT_EQ(rt->frames_run(), 6000u);
    // Resumed a minute later: the frames go on from there, not a minute's worth.
    rt->resume(71.0);
    for (int i = 1; i <= 32; ++i) rt->refresh(71.0 + i / 64.0);
    EXPECT_EQ(rt->frames_run(), 9000u);
    auto s = std::make_unique<Show>();
    start_show(*s, 42);
    start_frames(*s);
    run_turns(*s, 9000);
    EXPECT_TRUE(same_show(rt->show(), *s));
}

TEST(RealtimeShow, APausedShowStillEndsOnAKey) {
    auto rt = std::make_unique<RealtimeShow>();
    rt->begin(1, 0.0);
    rt->pause();
    rt->keys().press();
    EXPECT_EQ(rt->refresh(1.0), RealtimeShow::Phase::ended);
    EXPECT_EQ(rt->frames_run(), 0u);
}

// Screens of the multi-show loop: screen i's window closes at refresh close_at[i] (or never).
struct ScriptedScreens {
    std::vector<int> close_at;
    std::vector<int> presents;
    int refreshes = 0;

    void present(size_t i, const Adapter&) { ++presents[i]; }
    double read_events(std::span<RealtimeShow* const> shows) {
        for (size_t i = 0; i < shows.size(); ++i) {
            if (close_at[i] == refreshes) shows[i]->keys().close();
        }
        return refreshes++ / 64.0;
    }
};

TEST(RealtimeShow, ShowsSideBySideRunTheirOwnSeedsAndAllEndWhenOneScreenCloses) {
    std::vector<std::unique_ptr<RealtimeShow>> owned;
    std::vector<RealtimeShow*> shows;
    for (uint16_t seed : {5, 6}) {
        owned.push_back(std::make_unique<RealtimeShow>(6400));
        owned.back()->begin(seed, 0.0);
        shows.push_back(owned.back().get());
    }
    ScriptedScreens screens{{-1, 65}, {0, 0}};
    run_realtime(std::span<RealtimeShow* const>(shows), screens);
    // Both presented at every refresh up to the close, and each ran its own seed: the second for
    // the second up to its close, the first on to that refresh's time.
    EXPECT_EQ(screens.presents, (std::vector<int>{66, 66}));
    EXPECT_FALSE(owned[0]->ended());
    EXPECT_TRUE(owned[1]->ended());
    const uint64_t frames[] = {6500, 6400};
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(owned[i]->frames_run(), frames[i]) << i;
        auto s = std::make_unique<Show>();
        start_show(*s, static_cast<uint16_t>(5 + i));
        start_frames(*s);
        run_turns(*s, frames[i]);
        EXPECT_TRUE(same_show(owned[i]->show(), *s)) << i;
    }
}

}  // namespace
}  // namespace octascope
