// octascope-render: the show without a screen. Runs the show's own start-up and frame loop for a
// number of frames and writes what the adapter holds: a picture, a video, raw dumps, a
// frame-by-frame trace, or a gallery of all the patterns.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "control/startup.h"
#include "flashes/flashes.h"
#include "gallery.h"
#include "host/headless/exit_cleanup.h"
#include "host/headless/output_file.h"
#include "host/headless/png.h"
#include "host/headless/presented_flashes.h"
#include "host/headless/progress.h"
#include "host/headless/rgb_surface.h"
#include "host/headless/video.h"
#include "host/headless/video_input.h"
#include "host/speed.h"
#include "options.h"
#include "render_host.h"

namespace {

using namespace octascope;

constexpr std::string_view program = "octascope-render";

// A failure ends the program through main, so that every output file not yet in place is removed
// on the way.
struct Failure {
    std::string message;
    int status;
};

[[noreturn]] void fail(const std::string& message, int status = 2) {
    throw Failure{message, status};
}

// The outputs of a run by the options that name them, checked and opened before any frame is
// run, so that a bad name is reported before any work is done.
class Outputs {
  public:
    OutputFile* add(std::string_view option, const std::string& path) {
        if (path.empty()) return nullptr;
        entries_.push_back({option, std::make_unique<OutputFile>(path)});
        OutputFile& file = *entries_.back().file;
        if (!file.ok()) fail(file.error());
        return &file;
    }

    // Refuses two outputs that are one file, however spelt, and an output that is where the trace
    // goes; then creates them all.
    void open(bool trace) {
        for (size_t i = 0; i < entries_.size(); ++i) {
            for (size_t j = 0; j < i; ++j) {
                if (entries_[i].file->same_file(*entries_[j].file)) {
                    fail(entries_[i].file->shown_path() + ": named by both " +
                         std::string(entries_[j].option) + " and " +
                         std::string(entries_[i].option));
                }
            }
        }
        if (trace) {
            const OutputFile out("-");
            for (const Entry& e : entries_) {
                if (out.ok() && e.file->same_file(out)) {
                    fail(e.file->shown_path() + ": is standard output, where --trace writes");
                }
            }
        }
        for (const Entry& e : entries_) {
            if (!e.file->open()) fail(e.file->error());
        }
    }

  private:
    struct Entry {
        std::string_view option;
        std::unique_ptr<OutputFile> file;
    };
    std::vector<Entry> entries_;
};

// A write that failed once the run was under way.
[[noreturn]] void fail_writing(const OutputFile& file) {
    fail(file.error(), 1);
}

// The gallery's folder, when the gallery made it: a gallery that fails removes it, with the
// pictures already put in it, so that nothing is left; a folder it found stays.
class MadeFolder {
  public:
    explicit MadeFolder(std::string path) : path_(std::move(path)) {
        const SignalsHeld held;  // registered as it is made, so that a signal removes it
        made_ = mkdir(path_.c_str(), 0777) == 0;
        error_ = made_ ? 0 : errno;
        if (made_) register_temp_folder(path_.c_str());
    }
    ~MadeFolder() {
        if (!made_) return;
        for (const std::string& file : committed_) unlink(file.c_str());
        rmdir(path_.c_str());
        release_temp_folder();
    }
    MadeFolder(const MadeFolder&) = delete;
    MadeFolder& operator=(const MadeFolder&) = delete;

    bool made() const { return made_; }
    int error() const { return error_; }  // why it was not made
    void committed(const std::string& file) { committed_.push_back(file); }
    // The gallery is whole: the folder stays.
    void keep() {
        if (made_) release_temp_folder();
        made_ = false;
    }

  private:
    std::string path_;
    bool made_ = false;
    int error_ = 0;
    std::vector<std::string> committed_;
};

int make_gallery(const std::string& dir, int scale) {
    MadeFolder folder(dir);
    if (!folder.made() && folder.error() != EEXIST) {
        fail(shown_name(dir) + ": " + std::strerror(folder.error()));
    }
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        fail(shown_name(dir) + ": not a folder");
    Outputs outputs;
    std::vector<OutputFile*> files;
    for (int r = 0; r < pattern_rows; ++r)
        files.push_back(outputs.add("--gallery", dir + "/" + row_label(r, '-') + ".png"));
    files.push_back(outputs.add("--gallery", dir + "/contact-sheet.png"));
    outputs.open(false);

    Gallery gallery;
    Progress progress("gallery", gallery_search_frames);
    const bool found = find_gallery(gallery, [&](uint64_t frames) { progress.update(frames); });
    progress.finish();
    if (!found) fail("no run of some pattern was found", 1);

    std::string error;
    for (int r = 0; r < pattern_rows; ++r) {
        const GalleryPicture& p = gallery[static_cast<size_t>(r)];
        OutputFile& file = *files[static_cast<size_t>(r)];
        if (!write_screen_png(file, *p.screen, frame_width * scale, frame_height * scale, error)) {
            fail(error, 1);
        }
    }
    const Picture sheet = contact_sheet(gallery);
    if (!write_png(*files.back(), sheet.rgb.data(), sheet.width, sheet.height, error)) {
        fail(error, 1);
    }
    for (OutputFile* f : files) {
        if (!f->commit()) fail_writing(*f);
        folder.committed(f->path());
    }
    folder.keep();
    for (int r = 0; r < pattern_rows; ++r) {
        const GalleryPicture& p = gallery[static_cast<size_t>(r)];
        std::printf("%s.png: seed %u, frame %llu%s\n", row_label(r, '-').c_str(),
                    static_cast<unsigned>(p.seed), static_cast<unsigned long long>(p.frame),
                    p.cleared ? "" : ", over the screen as it was");
    }
    std::printf("contact-sheet.png: all nineteen\n");
    return 0;
}

// The exit status of a run whose flash count finds it over the limit.
constexpr int flashes_fail_status = 3;

// The first line of a flash count's output, naming the columns of the lines that follow.
void print_flashes_header(const char* what) {
    std::printf(
        "# second, then flashes in the worst second ending in it: general (whole frame), red "
        "(whole frame), general (regions), red (regions)%s\n",
        what);
}

// The line of the count's last second so far.
void print_second(const FlashAnalyser& flashes) {
    const std::vector<FlashCounts> seconds = flashes.seconds();
    const FlashCounts& c = seconds.back();
    std::printf("%zu %g %g %g %g\n", seconds.size(), c[general_frame] / 2.0, c[red_frame] / 2.0,
                c[general_regions] / 2.0, c[red_regions] / 2.0);
}

// After each frame counted: the second's line when a second is complete.
void after_frame(const FlashAnalyser& flashes, int fps) {
    if (flashes.frames() % static_cast<uint64_t>(fps) == 0) print_second(flashes);
}

// The frames a run presents: the show's screens, or with --gentle the gentle presentation's
// pictures at the presents' times, drawn by the presenter onto a surface of the video's size;
// and their flash count, which counts the picture at its own size.
class Presents : public PresentSink {
  public:
    Presents(VideoEncoder* video, FrameSize size, FlashAnalyser* flashes, bool gentle, int fps)
        : video_(video), flashes_(flashes), fps_(fps) {
        shown_.set_gentle(gentle);
        if (video_) surface_ = std::make_unique<RgbSurface>(size.width, size.height);
        if (flashes_) count_ = std::make_unique<PresentedFlashes>(*flashes_);
    }

    bool present(const Adapter& a, uint64_t k) override {
        const double now = static_cast<double>(k + 1) / static_cast<double>(fps_);
        if (surface_) surface_->present(shown_, a, now);
        if (count_) {
            count_->add(shown_, a, now, surface_.get());
            after_frame(*flashes_, fps_);
        }
        return video_ == nullptr || video_->write_frame(surface_->rgb());
    }

    // The second under way, when the run ends within it.
    void finish() {
        if (flashes_ && flashes_->frames() % static_cast<uint64_t>(fps_) != 0) {
            print_second(*flashes_);
        }
    }

  private:
    VideoEncoder* video_;
    FlashAnalyser* flashes_;
    int fps_;
    Presentation shown_;  // the show's one presentation, which every surface draws from
    std::unique_ptr<RgbSurface> surface_;
    std::unique_ptr<PresentedFlashes> count_;
};

// Seconds from 1 as a list of ranges: "3-5, 9, 12".
std::string seconds_text(const std::vector<size_t>& seconds) {
    std::string text;
    for (size_t i = 0; i < seconds.size();) {
        size_t j = i;
        while (j + 1 < seconds.size() && seconds[j + 1] == seconds[j] + 1) ++j;
        if (!text.empty()) text += ", ";
        text += std::to_string(seconds[i] + 1);
        if (j > i) {
            text += '-';
            text += std::to_string(seconds[j] + 1);
        }
        i = j + 1;
    }
    return text;
}

// The verdict line: pass or fail, and for each kind by each method the worst second, the seconds
// over three flashes and whether it is an extended failure; for a failure, the seconds that fail
// and what makes a run that passes.
std::string verdict_line(const FlashVerdict& v, bool gentle) {
    const auto both = [&](FlashChannel frame, FlashChannel regions, auto value) {
        return value(frame) + " frame, " + value(regions) + " regions";
    };
    const auto flashes = [&](FlashChannel c) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", v.worst[c] / 2.0);
        return std::string(text);
    };
    const auto over = [&](FlashChannel c) { return std::to_string(v.seconds_over[c]); };
    const auto extended = [&](FlashChannel c) { return std::string(v.extended[c] ? "yes" : "no"); };
    const auto line = [&](const char* what, auto value) {
        return std::string("; ") + what + ": general " +
               both(general_frame, general_regions, value) + ", red " +
               both(red_frame, red_regions, value);
    };
    std::string text = std::string("verdict: ") + (v.pass() ? "pass" : "fail") +
                       line("worst second (flashes)", flashes) +
                       line("seconds over three flashes", over) +
                       line("extended failure", extended);
    if (!v.pass()) {
        text += "; failing seconds: " + seconds_text(v.failing_seconds);
        if (!gentle) text += "; render with --gentle for a video within the limits";
    }
    return text;
}

// --flashes-of: the flash count of a video file, second by second, and its verdict.
int count_file_flashes(const std::string& path) {
    VideoInput input(path);
    if (!input.ok()) fail(input.error());
    FlashAnalyser flashes(input.width() / 8 * 8, input.height() / 8 * 8, input.fps());
    print_flashes_header("");
    Progress progress("flashes", input.frames_expected());
    std::vector<uint8_t> rgb;
    // Sides that are not multiples of 8 are counted without their last columns and rows.
    while (input.read_frame(rgb)) {
        flashes.add_rgb(rgb.data(), static_cast<ptrdiff_t>(input.width()) * 3);
        after_frame(flashes, input.fps());
        // The length a file states may fall short of its frames: the line stops at its end.
        progress.update(std::min(flashes.frames(), input.frames_expected()));
    }
    progress.finish();
    if (!input.finish()) fail(input.error(), 1);
    if (flashes.frames() == 0) fail(shown_name(path) + ": no video frames", 1);
    if (flashes.frames() % static_cast<uint64_t>(input.fps()) != 0) print_second(flashes);
    const FlashVerdict verdict = flashes.verdict();
    std::printf("%s\n", verdict_line(verdict, false).c_str());
    return verdict.pass() ? 0 : flashes_fail_status;
}

int render(const RenderOptions& o) {
    const int scale = o.scale.value_or(1);
    if (!o.gallery.empty()) return make_gallery(o.gallery, scale);
    if (!o.flashes_of.empty()) return count_file_flashes(o.flashes_of);
    // The frame of the picture and the video: --size, or the picture enlarged --scale times.
    const FrameSize size = o.size.value_or(FrameSize{frame_width * scale, frame_height * scale});

    std::optional<VideoFormat> format;
    if (!o.video.empty()) {
        format = video_format_of(o.video);
        if (!format) fail(shown_name(o.video) + ": " + std::string(video_extensions_text));
        if (o.fps && *o.fps > max_video_fps(*format)) {
            fail("--fps: a GIF plays at most " + std::to_string(max_video_fps(*format)) +
                 " frames a second");
        }
        if (o.quality && !has_quality(*format)) fail("--quality is for .mp4 and .webm");
        if (o.quality && *o.quality > max_quality(*format)) {
            fail("--quality: an MP4 takes 0 to " + std::to_string(max_quality(*format)));
        }
        if (has_quality(*format) && (size.width % 2 != 0 || size.height % 2 != 0)) {
            fail(
                "--size: an MP4 or WebM keeps one colour for each 2x2 pixels, so its sides must "
                "be even");
        }
    }
    const uint64_t speed = o.speed.value_or(show_speed);
    const int fps = o.fps.value_or(default_video_fps(format.value_or(VideoFormat::mp4)));
    std::unique_ptr<FlashAnalyser> flashes;
    if (o.flashes) flashes = std::make_unique<FlashAnalyser>(frame_width, frame_height, fps);
    const uint64_t frames =
        o.seconds ? static_cast<uint64_t>(std::llround(*o.seconds * static_cast<double>(speed)))
                  : o.frames.value_or(default_frames);
    const uint64_t from = o.from.value_or(0);
    if (frames > max_run_frames - from) {
        fail("--from: the run would end after frame " + std::to_string(max_run_frames));
    }

    Outputs outputs;
    OutputFile* png = outputs.add("--png", o.png);
    OutputFile* screen = outputs.add("--screen", o.screen);
    OutputFile* dac = outputs.add("--dac", o.dac);
    OutputFile* palette = outputs.add("--palette", o.palette);
    OutputFile* video_file = outputs.add("--video", o.video);
    outputs.open(o.trace);
    std::unique_ptr<VideoEncoder> video;
    if (format) {
        video = std::make_unique<VideoEncoder>(*video_file, *format, size.width, size.height, fps,
                                               o.quality);
        if (!video->ok()) fail(video->error());
    }

    // Without --seed the show seeds itself from the clock, as it always does; the seed is said so
    // that the run can be repeated.
    const uint16_t seed = o.seed ? *o.seed : static_cast<uint16_t>(std::time(nullptr));
    if (!o.seed) std::fprintf(stderr, "seed %u\n", static_cast<unsigned>(seed));

    // The show's own start-up, its banner's key at once, and its frames: the first `from` of them
    // the fast way, then the ones the outputs cover.
    auto show = std::make_unique<Show>();
    start_show(*show, seed);
    start_frames(*show);
    std::optional<Presents> presents;
    if (video || flashes) presents.emplace(video.get(), size, flashes.get(), o.gentle, fps);
    if (flashes) print_flashes_header(o.gentle ? "; gentle" : "");
    Progress progress(video ? "video" : flashes ? "flashes" : "render", from + frames);
    if (from > 0) {
        RenderHost<false> before(from, o.pattern);
        if (!o.trace) before.show_progress(progress);
        continue_frames(*show, before);
    }
    // The covered frames; the errno of a failed trace write, or 0.
    auto run = [&]<bool Trace>() {
        RenderHost<Trace> host(frames, o.pattern, from);
        if (presents) host.record(*presents, show->adapter, speed, fps);
        if (!Trace) host.show_progress(progress);
        continue_frames(*show, host);
        return host.finish(*show);
    };
    const int trace_failure =
        o.trace ? run.template operator()<true>() : run.template operator()<false>();
    progress.finish();
    if (trace_failure != 0) {
        fail(std::string("standard output: ") + std::strerror(trace_failure), 1);
    }

    if (video && !video->finish()) fail(video->error(), 1);
    std::string error;
    if (png && !write_screen_png(*png, show->adapter, size.width, size.height, error)) {
        fail(error, 1);
    }
    if (screen) screen->write(show->adapter.frame.data(), show->adapter.frame.size());
    if (dac) dac->write(show->adapter.dac.data(), show->adapter.dac.size());
    if (palette) palette->write(show->palette.data(), show->palette.size());
    for (OutputFile* f : {png, screen, dac, palette}) {
        if (f && !f->commit()) fail_writing(*f);
    }
    if (flashes) {
        presents->finish();
        const FlashVerdict verdict = flashes->verdict();
        std::printf("%s\n", verdict_line(verdict, o.gentle).c_str());
        return verdict.pass() ? 0 : flashes_fail_status;
    }
    return 0;
}

}  // namespace

// Standard input, output and error, opened on /dev/null where the caller closed them, so that no
// output file is given their numbers and written to by mistake. Returns whether output was closed.
bool open_closed_standard_streams() {
    bool output_closed = false;
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (open("/dev/null", O_RDWR) != fd) std::abort();  // the lowest free number is fd
        output_closed = output_closed || fd == 1;
    }
    return output_closed;
}

int run(int argc, char** argv) {
    const bool output_closed = open_closed_standard_streams();
    install_exit_cleanup();
    std::string error;
    const std::optional<RenderOptions> parsed = parse_render_options(
        std::span<const char* const>(argv + 1, static_cast<size_t>(argc - 1)), error);
    if (!parsed) fail(error);
    const RenderOptions& o = *parsed;
    int status = 0;
    if (output_closed && (o.help || o.version || o.list_patterns || o.trace || o.flashes ||
                          !o.flashes_of.empty() || !o.gallery.empty() || o.png == "-" ||
                          o.screen == "-" || o.dac == "-" || o.palette == "-")) {
        fail("standard output is closed");
    }
    // Pictures and dumps are bytes, not text: as compressors do, none is written onto a terminal.
    const std::pair<const char*, const std::string*> binary[] = {
        {"--png", &o.png}, {"--screen", &o.screen}, {"--dac", &o.dac}, {"--palette", &o.palette}};
    for (const auto& [option, path] : binary) {
        if (*path == "-" && isatty(STDOUT_FILENO)) {
            fail(std::string(option) +
                 " -: standard output is a terminal; redirect it to a file or a pipe, or name a "
                 "file");
        }
    }
    if (o.help) {
        const std::string usage = render_usage();
        std::fwrite(usage.data(), 1, usage.size(), stdout);
    } else if (o.version) {
        std::printf("%s %s\n", program.data(), OCTASCOPE_VERSION);
    } else if (o.list_patterns) {
        for (int row = 0; row < pattern_rows; ++row) {
            const std::string_view name = pattern_table[static_cast<size_t>(row)].name;
            std::printf("%d %.*s\n", row, static_cast<int>(name.size()), name.data());
        }
    } else {
        status = render(o);
    }
    // What went to standard output through stdio, checked to the end.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        fail(std::string("standard output: ") + std::strerror(errno), 1);
    }
    return status;
}

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const Failure& f) {
        std::fprintf(stderr, "%s: %s\n", program.data(), f.message.c_str());
        return f.status;
    }
}
