// octascope-render's command line: its help and the rules between its options.
#include "options.h"

namespace octascope {

namespace {

// Comes before the option list in render_usage; the empty line at its end sets the list apart from
// the prose.
constexpr std::string_view usage_head = R"(Usage: octascope-render [OPTION]...
Run the show without a screen for a number of frames and write what it drew.

)";

// Follows the option list, and its opening newline leaves a blank line there. The figures are
// fixed text, so a change to the video timing or the exit statuses has to be made here by hand
// too. As an example of the formula, 1000 frames at speed 20000 and 60 fps give ceil(3.0) = 3
// video frames, showing the screen after 333, 666 and 1000 frames.
constexpr std::string_view usage_tail = R"(
A run writes at least one of --png, --video, --screen, --dac, --palette and
--trace. A video of N frames lasts as long: it has ceil(N * fps / speed) frames,
at least one, and frame k (from 0) is the screen after floor((k + 1) * speed /
fps) frames, at most N, so its last frame is the screen at the run's end
(--seconds 10 at 60 frames a second is 600 frames). .mp4 and .webm keep one
colour for each 2x2 pixels, which blurs single pixels at --scale 1.

One dash works as well as two, and a value may follow an '=' (--seed=5); no
option may be given twice. Numbers are decimal digits, with no sign, exponent
or 0x; T may have a fraction (2.5).

FILE "-" is standard output (for one of --png, --screen, --dac, --palette),
refused when it is a terminal. A regular file appears whole or not at all; a
device, FIFO or socket is written in place.

Exit status: 0 on success, 2 on bad input or an output that cannot be made, 1
when writing an output or encoding the video fails; a run ended by SIGINT,
SIGTERM, SIGHUP or SIGPIPE removes its temporary files and ends by that signal.
)";

// The rules between options; empty when they hold.
std::string check_together(const RenderOptions& o) {
    // The gallery is left out on purpose: it counts as something to write, but it can't be
    // combined with any of these.
    const bool outputs = !o.png.empty() || !o.video.empty() || !o.screen.empty() ||
                         !o.dac.empty() || !o.palette.empty() || o.trace;
    // Tested first, because --list-patterns on its own would otherwise be refused below as having
    // nothing to write.
    if (o.list_patterns) {
        // The optionals are tested for being present, not for their value, so even --seed 0 counts
        // as given. The pattern has no optional, and row 0 is a real row, hence the >= 0.
        return outputs || o.seed || o.frames || o.seconds || o.from || o.pattern >= 0 || o.speed ||
                       o.fps || o.quality || o.scale || !o.gallery.empty()
                   ? "--list-patterns takes no other option"
                   : "";
    }
    if (!outputs && o.gallery.empty()) {
        return "nothing to write: give --png, --video, --screen, --dac, --palette or --trace "
               "(or --gallery)";
    }
    if (o.frames && o.seconds) return "give --frames or --seconds, not both";
    int to_stdout = 0;
    // Each comparison adds 0 or 1, so --png - with --dac - gives 2 and is refused: two outputs
    // would run together in one stream.
    for (const std::string* p : {&o.png, &o.screen, &o.dac, &o.palette}) to_stdout += *p == "-";
    if (to_stdout > 1) return "only one of --png, --screen, --dac and --palette can be '-'";
    if (to_stdout > 0 && o.trace)
        return "--trace writes to standard output, so no output can be '-'";
    // Giving the default value explicitly is refused as well, since only presence is tested.
    if ((o.speed || o.fps || o.quality) && o.video.empty()) {
        return "--speed, --fps and --quality are for --video";
    }
    // The raw dumps and the trace have no picture size to enlarge.
    if (o.scale && o.png.empty() && o.video.empty() && o.gallery.empty()) {
        return "--scale is for --png, --video and --gallery";
    }
    // Speed, fps and quality need no test here: without --video they were refused above, and with
    // it `outputs` is already true.
    if (!o.gallery.empty() &&
        (o.seed || o.frames || o.seconds || o.from || o.pattern >= 0 || outputs)) {
        return "--gallery chooses its own seeds and frames; it takes only --scale";
    }
    return {};
}

}  // namespace

std::string render_usage() {
    return std::string(usage_head) + options_help(render_options) + std::string(usage_tail);
}

std::optional<RenderOptions> parse_render_options(std::span<const char* const> args,
                                                  std::string& error) {
    // Names, values and ranges are dealt with here from the table; the loop below only stores the
    // results.
    const std::optional<std::vector<OptionValue>> values =
        parse_command_line(render_options, args, error);
    if (!values) return std::nullopt;
    RenderOptions o;
    for (const OptionValue& v : *values) {
        // There is no default case, so a compiler that warns about unhandled enumerators can point
        // out an option added without one.
        switch (static_cast<RenderOption>(v.entry->key)) {
            // Help and version return at once, so check_together never runs and --help works
            // without any output named.
            case opt_help:
                o.help = true;
                return o;
            case opt_version:
                o.version = true;
                return o;
            case opt_list_patterns:
                o.list_patterns = true;
                break;
            case opt_from:
                o.from = v.whole;
                break;
            case opt_quality:
                // The narrowing casts here and below rely on the table's ranges, at most 63 for
                // this one; raising a bound there means checking that the field still holds it.
                o.quality = static_cast<int>(v.whole);
                break;
            case opt_seed:
                o.seed = static_cast<uint16_t>(v.whole);
                break;
            case opt_frames:
                o.frames = v.whole;
                break;
            case opt_seconds:
                o.seconds = v.fraction;
                break;
            case opt_pattern:
                // A pattern given by name arrives as its row number too, so both spellings end up
                // in `whole`.
                o.pattern = static_cast<int>(v.whole);
                break;
            case opt_speed:
                o.speed = v.whole;
                break;
            case opt_fps:
                o.fps = static_cast<int>(v.whole);
                break;
            case opt_scale:
                o.scale = static_cast<int>(v.whole);
                break;
            case opt_trace:
                o.trace = true;
                break;
            case opt_png:
                o.png = v.text;
                break;
            case opt_video:
                o.video = v.text;
                break;
            case opt_screen:
                o.screen = v.text;
                break;
            case opt_dac:
                o.dac = v.text;
                break;
            case opt_palette:
                o.palette = v.text;
                break;
            case opt_gallery:
                o.gallery = v.text;
                break;
        }
    }
    // On success this leaves `error` empty.
    error = check_together(o);
    if (!error.empty()) return std::nullopt;
    return o;
}

}  // namespace octascope
