// octascope-render's command line: the table of its options, which its parser and --help read,
// and the checks of a command line as a whole.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "control/pattern_table.h"
#include "host/options.h"

namespace octascope {

// A picture's or video's frame in pixels.
struct FrameSize {
    // A FrameSize made without values is 0 by 0, which is no usable picture, so RenderOptions
    // keeps it in an optional and never needs a zero side to mean that no size was given.
    int width = 0, height = 0;
};
// The largest frame --size takes: 3840 pixels on the long side and as many pixels as 3840x2160.
inline constexpr int max_size_side = 3840;
// Both limits have to hold. 3840x2160 and 2160x3840 each come to exactly 8294400 pixels, while
// 3840x3840 keeps to the side limit but has 14745600 pixels and is too large.
inline constexpr long max_size_pixels = 3840L * 2160;

// The optional fields tell an option left out from one given with its default or with zero, which
// the checks across options and the defaults chosen later depend on. The plain strings have no
// such mark and start empty.
struct RenderOptions {
    bool help = false, version = false, list_patterns = false;
    std::optional<uint16_t> seed;
    // Zero is a length that can be asked for, so it can't stand for a missing --frames; only an
    // empty optional leads to default_frames.
    std::optional<uint64_t> frames;
    // A length in time becomes frames only once the speed is known: at 20000 frames a second, 2.5
    // seconds are 50000 frames.
    std::optional<double> seconds;
    // With F = 1000 and N = 10 the outputs cover frames 1001 to 1010. The table bounds F and N one
    // at a time, but max_run_frames is a limit on their sum, which takes both values to check.
    std::optional<uint64_t> from;
    // Rows count from 0 and the table takes nothing lower, so -1 can't come from the command line
    // and marks that no row is forced.
    int pattern = -1;
    bool trace = false;
    bool flashes = false, gentle = false;
    std::string png, screen, dac, palette, video, gallery;
    std::optional<uint64_t> speed;
    // Left empty rather than set to 60, because the default depends on the kind of video: 25 for a
    // GIF or APNG.
    std::optional<int> fps;
    // The default and the top of the range follow the video's format, 18 of 51 for .mp4 and 30 of
    // 63 for .webm, so neither is settled until the file name is known.
    std::optional<int> quality;
    std::optional<int> scale;
    std::optional<FrameSize> size;
    std::string flashes_of;
};

// The run length when neither --frames nor --seconds is given.
inline constexpr uint64_t default_frames = 100000;
// The most frames a run can have, --from's with the others.
inline constexpr uint64_t max_run_frames = UINT64_MAX - 1;

// Each value is the key of one entry in render_options, listed in the same order. A new option
// needs a value here, an entry there and a place in RenderOptions. The enum is unscoped over int,
// so its values convert to a plain integer key without a cast.
enum RenderOption : int {
    opt_seed,
    opt_frames,
    opt_seconds,
    opt_from,
    opt_pattern,
    opt_list_patterns,
    opt_png,
    opt_video,
    opt_flashes,
    opt_flashes_of,
    opt_gentle,
    opt_speed,
    opt_fps,
    opt_quality,
    opt_scale,
    opt_size,
    opt_screen,
    opt_dac,
    opt_palette,
    opt_trace,
    opt_gallery,
    opt_help,
    opt_version,
};

// An entry holds the key, the name, the kind of argument, its placeholder in the help, the lowest
// and highest number, the help text and, for --help, a short form. The bounds matter for numbers;
// entries for flags, files and text carry 0 and 0. Some help texts repeat values defined
// elsewhere, such as 100000 for default_frames and row 18 for pattern_rows - 1, and must be
// changed along with them.
inline constexpr OptionEntry render_options[] = {
    {opt_seed, "--seed", OptionArg::whole, "S", 0, 65535,
     "seed the show with S (0 to 65535); by default the low 16 bits of\n"
     "the calendar time, as the show does, and the seed is printed on stderr"},
    {opt_frames, "--frames", OptionArg::whole, "N", 0, max_run_frames,
     "frames to draw (default 100000; 0 allowed)"},
    {opt_seconds, "--seconds", OptionArg::fraction, "T", 0, 86400,
     "draw T seconds of the show at its speed instead"},
    {opt_from, "--from", OptionArg::whole, "F", 0, max_run_frames,
     "run F frames first, the fast way: the outputs cover frames F+1 to\n"
     "F+N, numbered as in the whole run"},
    {opt_pattern, "--pattern", OptionArg::pattern, "R", 0, pattern_rows - 1,
     "run pattern row R (0 to 18, or its name) at every pick; the picks\n"
     "still draw their rows from the random source"},
    {opt_list_patterns,
     "--list-patterns",
     OptionArg::none,
     {},
     0,
     0,
     "print each pattern row's number and name, and exit"},
    {opt_png, "--png", OptionArg::file, "FILE", 0, 0,
     "the screen after the last frame, as an RGB PNG"},
    {opt_video, "--video", OptionArg::file, "FILE", 0, 0,
     "the run as a video, made by ffmpeg: .mp4 (H.264) or .webm (VP9) in\n"
     "4:2:0 colour; .gif, .mkv (FFV1) or .apng (animated PNG), exact"},
    {opt_flashes,
     "--flashes",
     OptionArg::none,
     {},
     0,
     0,
     "count the flashes of the frames --video would hold, by the public\n"
     "guidelines for photosensitive viewers: a line a second on stdout,\n"
     "then the verdict (see below)"},
    {opt_flashes_of, "--flashes-of", OptionArg::file, "FILE", 0, 0,
     "count the flashes of any video file as --flashes counts a run's,\n"
     "at the file's own frame rate (decoded by ffmpeg), and exit"},
    {opt_gentle,
     "--gentle",
     OptionArg::none,
     {},
     0,
     0,
     "the video and the flash count of the gentle presentation: a calmer\n"
     "picture, kept within the guidelines' limits (see below)"},
    {opt_speed, "--speed", OptionArg::whole, "F", 1, 100'000'000,
     "the show's speed for the video or the count, in frames a second\n"
     "(default 20000)"},
    {opt_fps, "--fps", OptionArg::whole, "R", 1, 240,
     "video or counted frames a second (default 60; for a GIF or APNG 25,\n"
     "a GIF at most 50)"},
    {opt_quality, "--quality", OptionArg::whole, "Q", 0, 63,
     "the encoder's constant quality for .mp4 (0 to 51, default 18) and\n"
     ".webm (0 to 63, default 30); lower is better and bigger"},
    {opt_scale, "--scale", OptionArg::whole, "K", 1, 8,
     "enlarge the PNG, video or gallery K times (1 to 8, default 1)"},
    {opt_size, "--size", OptionArg::text, "WxH", 0, 0,
     "the PNG or video W pixels wide and H high (up to 3840x2160 or\n"
     "2160x3840), the show fitted in it as on a screen of that size, black\n"
     "around it; instead of --scale"},
    {opt_screen, "--screen", OptionArg::file, "FILE", 0, 0,
     "raw dump: 307200 palette indices, row by row"},
    {opt_dac, "--dac", OptionArg::file, "FILE", 0, 0,
     "raw dump: the 768 colour register bytes (6-bit)"},
    {opt_palette, "--palette", OptionArg::file, "FILE", 0, 0,
     "raw dump: the 768 bytes of the palette table in memory"},
    {opt_trace, "--trace", OptionArg::none, {}, 0, 0, "print the run frame by frame on stdout"},
    {opt_gallery, "--gallery", OptionArg::folder, "DIR", 0, 0,
     "one picture of each of the nineteen patterns as the show draws\n"
     "it, and a contact sheet of them all, in DIR"},
    {opt_help, "--help", OptionArg::none, {}, 0, 0, "show this help and exit", "-h"},
    {opt_version, "--version", OptionArg::none, {}, 0, 0, "show the version and exit"},
};

// The whole of --help.
std::string render_usage();

// The options after the program's name, each checked and then checked together. On a mistake,
// returns nothing and sets `error` to one line for stderr.
std::optional<RenderOptions> parse_render_options(std::span<const char* const> args,
                                                  std::string& error);

}  // namespace octascope
