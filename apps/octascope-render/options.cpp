// octascope-render's command line: its help and the rules between its options.
#include "options.h"

#include <cctype>

namespace octascope {

namespace {

// The help text is this head, the option list built from render_options, and the tail below,
// joined in that order by render_usage. The blank line at the end here is what parts the usage
// line from the list.
constexpr std::string_view usage_head = R"(Usage: octascope-render [OPTION]...
Run the show without a screen for a number of frames and write what it drew.

)";

// Printed as it stands, so the line breaks here are the ones the reader sees. Its figures are
// typed by hand and must follow the code: exit status 3 is flashes_fail_status in main.cpp, and 2
// and 1 are the statuses fail() is given there.
constexpr std::string_view usage_tail = R"(
A run writes at least one of --png, --video, --flashes, --screen, --dac,
--palette and --trace. A video of N frames lasts as long: it has
ceil(N * fps / speed) frames, at least one, and frame k (from 0) is the screen
after floor((k + 1) * speed / fps) frames, at most N, so its last frame is the
screen at the run's end (--seconds 10 at 60 frames a second is 600 frames). .mp4 and .webm keep one
colour for each 2x2 pixels, which blurs single pixels at --scale 1.

One dash works as well as two, and a value may follow an '=' (--seed=5); no
option may be given twice. Numbers are decimal digits, with no sign, exponent
or 0x; T may have a fraction (2.5).

FILE "-" is standard output (for one of --png, --screen, --dac, --palette),
refused when it is a terminal. A regular file appears whole or not at all; a
device, FIFO or socket is written in place.

--flashes counts what the frames present, by the public guidelines for viewers
with photosensitive epilepsy (no more than three general and three red flashes
in any one second): luminance from sRGB decoded to linear light, a general
transition a change of 0.1 in it with the darker state below 0.8, a red one a
change of 20 in (R - G - B) * 320 where R / (R + G + B) >= 0.8, a flash two
opposing transitions; over the whole frame (a change counts where a quarter of
the pixels changed that way) and over regions a quarter of the picture's width
and height at half-region steps (the worst region). It prints one line a
second of the run: the second (from 1), then the flashes in the worst
one-second window ending in it, general by the whole frame, red by the whole
frame, general by regions, red by regions; then the verdict line: pass or fail,
each kind's worst second by each method, the seconds over three flashes, and
whether two flashes a second or more are held for four of any five seconds
(an extended failure, which fails too).

A verdict that fails lists the failing seconds, by either rule, and says how to
make a video that passes (--gentle). --flashes-of FILE counts a video file the
same way, decoded by ffmpeg at its own frame rate (or, where its frames come
faster, at the fastest they come, up to 240), with the same lines, verdict and
exit status.

--size WxH fits the show into that frame as a screen of that size shows it: at
a whole factor where that fills at least 85 % of the largest scale that fits,
else scaled by area in linear light, black around it (1920x1080: twice the
size with black sides; 1080x1920 for a vertical video).

--png refuses a name whose extension is another format's (.jpg, .gif, ...).
--trace starts with a line that names the columns of the lines after it.

--gentle shows the run as a calm host would: a cross-fade in linear light
from one moment of the show to the next, a new moment every half second, with
saturated reds desaturated toward grey; by construction it passes --flashes.

Exit status: 0 on success (with --flashes: the run passes), 3 when --flashes
finds the run over the limit (every output is still written), 2 on bad input
or an output that cannot be made, 1 when writing an output or encoding the
video fails; a run ended by SIGINT,
SIGTERM, SIGHUP or SIGPIPE removes its temporary files and ends by that signal.
)";

// The format another picture's or video's extension names ("JPEG" for x.jpg or X.JPEG), or
// nothing: a PNG written under such a name would be taken for that format.
std::string_view other_format_named(std::string_view path) {
    // Extensions are in lower case and without the dot, because the name's own is lowered and cut
    // after the dot before the comparison. One that is not listed, such as .txt, is let through.
    static constexpr struct {
        std::string_view extension, format;
    } formats[] = {
        {"jpg", "JPEG"},  {"jpeg", "JPEG"},   {"jpe", "JPEG"},      {"jfif", "JPEG"},
        {"gif", "GIF"},   {"webp", "WebP"},   {"bmp", "BMP"},       {"dib", "BMP"},
        {"tif", "TIFF"},  {"tiff", "TIFF"},   {"avif", "AVIF"},     {"heic", "HEIF"},
        {"heif", "HEIF"}, {"jxl", "JPEG XL"}, {"jp2", "JPEG 2000"}, {"ico", "ICO"},
        {"tga", "TGA"},   {"ppm", "PPM"},     {"pgm", "PGM"},       {"pbm", "PBM"},
        {"pnm", "PNM"},   {"qoi", "QOI"},     {"exr", "OpenEXR"},   {"svg", "SVG"},
        {"pdf", "PDF"},   {"mp4", "MP4"},     {"webm", "WebM"},     {"mkv", "Matroska"},
    };
    // The last dot counts, so "a.png.jpg" is taken as jpg. A slash after it means that the dot
    // belongs to a folder: "out.gif/picture" has no extension. An empty path and "-" have no dot
    // either and end here.
    const size_t dot = path.rfind('.');
    if (dot == path.npos || path.find('/', dot) != path.npos) return {};
    std::string ext(path.substr(dot + 1));
    // tolower is undefined for negative values other than EOF, and a plain char may be negative
    // for a byte beyond ASCII, hence the cast to unsigned char first.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& f : formats) {
        // The view returned points at a string literal in the static table, so it stays valid
        // after ext is gone.
        if (ext == f.extension) return f.format;
    }
    return {};
}

// "WxH": two whole numbers from 1, neither side above max_size_side and the whole no more pixels
// than max_size_pixels.
std::optional<FrameSize> parse_size(std::string_view text) {
    // Split at the first lower-case x; "1920X1080" has none and is refused.
    const size_t x = text.find('x');
    if (x == text.npos) return std::nullopt;
    const std::optional<uint64_t> w = parse_whole(text.substr(0, x));
    const std::optional<uint64_t> h = parse_whole(text.substr(x + 1));
    // The order matters: each number is tested for being there before it is read, and both sides
    // are held to their limit before they are multiplied, which keeps the product small. The pixel
    // limit is a rule of its own: 3840x3840 has sides that pass, but its 14745600 pixels are more
    // than the 8294400 of 3840x2160.
    if (!w || !h || *w < 1 || *h < 1 || *w > max_size_side || *h > max_size_side ||
        *w * *h > static_cast<uint64_t>(max_size_pixels)) {
        return std::nullopt;
    }
    return FrameSize{static_cast<int>(*w), static_cast<int>(*h)};
}

// The rules between options; empty when they hold.
std::string check_together(const RenderOptions& o) {
    // Rules are tried in order and the first one broken is the one reported. This one comes first,
    // and returns either way, because counting a file writes no output and would otherwise be
    // refused below as having nothing to write.
    if (!o.flashes_of.empty()) {
        // Not given means an empty optional, an empty string or a negative pattern, so --seed 0
        // and --pattern 0 do count as given. --help and --version need no test, since the parser
        // returns before the rules are checked. A new option has to be added to this list by hand.
        const bool others = o.seed || o.frames || o.seconds || o.from || o.pattern >= 0 ||
                            !o.png.empty() || !o.video.empty() || !o.screen.empty() ||
                            !o.dac.empty() || !o.palette.empty() || o.trace || o.flashes ||
                            o.gentle || o.speed || o.fps || o.quality || o.scale || o.size ||
                            !o.gallery.empty() || o.list_patterns;
        return others ? "--flashes-of takes no other option: the file has its own frames and rate"
                      : "";
    }
    // What an ordinary run can write. --gallery is left out because it is a mode of its own,
    // refused further down when it is combined with any of these.
    const bool outputs = !o.png.empty() || !o.video.empty() || !o.screen.empty() ||
                         !o.dac.empty() || !o.palette.empty() || o.trace || o.flashes;
    // Settled before the rule on having something to write, which a bare --list-patterns would
    // break.
    if (o.list_patterns) {
        return outputs || o.seed || o.frames || o.seconds || o.from || o.pattern >= 0 || o.speed ||
                       o.fps || o.quality || o.scale || o.gentle || !o.gallery.empty()
                   ? "--list-patterns takes no other option"
                   : "";
    }
    if (!outputs && o.gallery.empty()) {
        return "nothing to write: give --png, --video, --flashes, --screen, --dac, --palette or "
               "--trace (or --gallery or --flashes-of)";
    }
    // render() would take the seconds and silently drop the frames.
    if (o.frames && o.seconds) return "give --frames or --seconds, not both";
    int to_stdout = 0;
    // Each comparison adds 0 or 1: --png - with --dac - makes 2, which would run two files
    // together in one stream.
    for (const std::string* p : {&o.png, &o.screen, &o.dac, &o.palette}) to_stdout += *p == "-";
    if (to_stdout > 1) return "only one of --png, --screen, --dac and --palette can be '-'";
    if (to_stdout > 0 && o.trace)
        return "--trace writes to standard output, so no output can be '-'";
    if (o.flashes && o.trace) return "--flashes and --trace both write to standard output";
    if (to_stdout > 0 && o.flashes)
        return "--flashes writes to standard output, so no output can be '-'";
    // This also catches --gallery with --speed or --fps, which is why the gallery's rule below
    // does not name them: either there is no video or flash count and it is refused here, or there
    // is one and the gallery is refused for having outputs. --quality works out the same way.
    if ((o.speed || o.fps || o.gentle) && o.video.empty() && !o.flashes) {
        return "--speed, --fps and --gentle are for --video and --flashes";
    }
    // Whether the format has a quality at all, and its highest value, is checked in render(), once
    // the video's extension has been read.
    if (o.quality && o.video.empty()) return "--quality is for --video";
    if (o.scale && o.png.empty() && o.video.empty() && o.gallery.empty()) {
        return "--scale is for --png, --video and --gallery";
    }
    // render() uses the size when there is one, so the scale would have no effect.
    if (o.size && o.scale) return "give --size or --scale, not both";
    if (o.size && o.png.empty() && o.video.empty()) return "--size is for --png and --video";
    if (!o.gallery.empty() && (o.seed || o.frames || o.seconds || o.from || o.pattern >= 0 ||
                               outputs || o.gentle || o.size)) {
        return "--gallery chooses its own seeds and frames; it takes only --scale";
    }
    // Needs no test for --png being given, since an empty name or "-" yields no format.
    if (const std::string_view other = other_format_named(o.png); !other.empty()) {
        return "--png " + shown_name(o.png) + ": the name says " + std::string(other) +
               ", but --png writes PNG; name it .png";
    }
    return {};
}

}  // namespace

std::string render_usage() {
    // The middle part comes from the table the parser reads, so a new entry there shows up in the
    // help without a change here.
    return std::string(usage_head) + options_help(render_options) + std::string(usage_tail);
}

// Works in two steps: the whole line is first split into values by the table, then these are
// stored and the rules between them checked. run() in main.cpp prints error whenever nothing is
// returned, so a new failure path here must set it.
std::optional<RenderOptions> parse_render_options(std::span<const char* const> args,
                                                  std::string& error) {
    const std::optional<std::vector<OptionValue>> values =
        parse_command_line(render_options, args, error);
    if (!values) return std::nullopt;
    // Fields that stay untouched mean "not given"; render() fills in the defaults, so the rules
    // can still tell a default from a value that was typed.
    RenderOptions o;
    for (const OptionValue& v : *values) {
        // There is no default case, so that a compiler which checks switches over enums can point
        // out an option without one.
        switch (static_cast<RenderOption>(v.entry->key)) {
            case opt_help:
                o.help = true;
                // Leaves at once, so the rules between options are skipped and --help works beside
                // options that clash. Order still counts for a bad size: --help --size 0x0 shows
                // the help, --size 0x0 --help reports the size.
                return o;
            case opt_version:
                o.version = true;
                return o;
            case opt_list_patterns:
                // Goes on, unlike the two above, so that check_together sees what else was given.
                o.list_patterns = true;
                break;
            case opt_from:
                o.from = v.whole;
                break;
            case opt_quality:
                o.quality = static_cast<int>(v.whole);
                break;
            case opt_seed:
                // The cast checks nothing: 65536 would become 0, so the value must be within 16
                // bits by now.
                o.seed = static_cast<uint16_t>(v.whole);
                break;
            case opt_frames:
                o.frames = v.whole;
                break;
            case opt_seconds:
                // Kept as seconds, since the number of frames depends on --speed, which may come
                // later on the line.
                o.seconds = v.fraction;
                break;
            case opt_pattern:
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
            case opt_size:
                o.size = parse_size(v.text);
                if (!o.size) {
                    // The limits in this message are typed out and must be changed along with
                    // max_size_side and max_size_pixels.
                    error = std::string(v.spelling) + ": '" + shown_value(v.text) +
                            "' is not a size WxH from 1x1 to 3840x2160 or 2160x3840";
                    return std::nullopt;
                }
                break;
            case opt_flashes_of:
                o.flashes_of = v.text;
                break;
            case opt_trace:
                o.trace = true;
                break;
            case opt_flashes:
                o.flashes = true;
                break;
            case opt_gentle:
                o.gentle = true;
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
    // Only after the loop, when every option is stored, so the order on the command line makes no
    // difference to the rules. On success this leaves error empty.
    error = check_together(o);
    if (!error.empty()) return std::nullopt;
    return o;
}

}  // namespace octascope
