// octascope-render: the show without a screen. Runs the show's own start-up and frame loop for a
// number of frames and writes what the adapter holds: a picture, raw dumps, a frame-by-frame trace.
#include <charconv>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "control/startup.h"
#include "host/headless/output_file.h"
#include "host/headless/png.h"
#include "render_host.h"

namespace {

using namespace octascope;

constexpr std::string_view program = "octascope-render";

constexpr std::string_view usage = R"(Usage: octascope-render [OPTION]...
Run the show without a screen for a number of frames and write what it drew.

  --seed S        seed the show with S (0 to 65535); by default the low 16 bits of
                  the calendar time, as the show does, and the seed is printed on stderr
  --frames N      frames to draw (default 100000; 0 allowed)
  --pattern R     run pattern row R (0 to 18) at every pick; the picks still draw
                  their rows from the random source
  --png FILE      the screen after the last frame, as a 640x480 RGB PNG
  --screen FILE   raw dump: 307200 palette indices, row by row
  --dac FILE      raw dump: the 768 colour register bytes (6-bit)
  --palette FILE  raw dump: the 768 bytes of the palette table in memory
  --trace         print the run frame by frame on stdout
  --help          show this help and exit
  --version       show the version and exit

Exit status: 0 on success, 2 on bad input or an output that cannot be written.
)";

struct Options {
    std::optional<uint16_t> seed;
    uint64_t frames = 100000;
    int pattern = -1;
    bool trace = false;
    std::string png, screen, dac, palette;
};

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", program.data(), message.c_str());
    std::exit(2);
}

template <class T>
T parse_number(std::string_view option, std::string_view text, T low, T high) {
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) {
        fail(std::string(option) + ": '" + std::string(text) + "' is not a number from " +
             std::to_string(low) + " to " + std::to_string(high));
    }
    return value;
}

Options parse_options(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::optional<std::string_view> inline_value;
        if (const size_t eq = arg.find('='); arg.starts_with("--") && eq != arg.npos) {
            inline_value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
        }
        auto value = [&]() -> std::string_view {
            if (inline_value) return *inline_value;
            if (i + 1 >= argc) fail(std::string(arg) + " needs a value");
            return argv[++i];
        };
        auto flag = [&] {
            if (inline_value) fail(std::string(arg) + " takes no value");
        };
        if (arg == "--help") {
            flag();
            std::fwrite(usage.data(), 1, usage.size(), stdout);
            std::exit(0);
        } else if (arg == "--version") {
            flag();
            std::printf("%s %s\n", program.data(), OCTASCOPE_VERSION);
            std::exit(0);
        } else if (arg == "--seed") {
            o.seed = parse_number<uint16_t>(arg, value(), 0, 65535);
        } else if (arg == "--frames") {
            o.frames = parse_number<uint64_t>(arg, value(), 0, UINT64_MAX - 1);
        } else if (arg == "--pattern") {
            o.pattern = parse_number<int>(arg, value(), 0, pattern_rows - 1);
        } else if (arg == "--trace") {
            flag();
            o.trace = true;
        } else if (arg == "--png" || arg == "--screen" || arg == "--dac" || arg == "--palette") {
            std::string& target = arg == "--png"      ? o.png
                                  : arg == "--screen" ? o.screen
                                  : arg == "--dac"    ? o.dac
                                                      : o.palette;
            target = value();
            if (target.empty()) fail(std::string(arg) + " needs a file name");
        } else {
            fail("unknown option '" + std::string(argv[i]) + "' (see --help)");
        }
    }
    return o;
}

// Opens the temporary files of every requested output before the run, so that an unwritable path
// is reported before any work is done.
std::unique_ptr<OutputFile> open_output(const std::string& path) {
    if (path.empty()) return nullptr;
    auto file = std::make_unique<OutputFile>(path);
    if (!file->ok()) fail(file->error());
    return file;
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse_options(argc, argv);
    auto png = open_output(o.png);
    auto screen = open_output(o.screen);
    auto dac = open_output(o.dac);
    auto palette = open_output(o.palette);

    // Without --seed the show seeds itself from the clock, as it always does; the seed is said so
    // that the run can be repeated.
    const uint16_t seed = o.seed ? *o.seed : static_cast<uint16_t>(std::time(nullptr));
    if (!o.seed) std::fprintf(stderr, "seed %u\n", static_cast<unsigned>(seed));

    auto show = std::make_unique<Show>();
    RenderHost host(o.frames, seed, o.pattern, o.trace);
    run_main(*show, host);
    host.finish(*show);

    std::string error;
    if (png && !write_screen_png(*png, show->display, 1, error)) fail(error);
    if (screen) screen->write(show->display.frame.data(), show->display.frame.size());
    if (dac) dac->write(show->display.dac.data(), show->display.dac.size());
    if (palette) palette->write(show->palette.data(), show->palette.size());
    for (OutputFile* f : {png.get(), screen.get(), dac.get(), palette.get()}) {
        if (f && !f->commit()) fail(f->error());
    }
    return 0;
}
