// A video file decoded by ffprobe and ffmpeg, each started without a shell and given the open file
// as descriptor 3.
#include "host/headless/video_input.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>

#include "host/headless/exit_cleanup.h"
#include "host/options.h"

namespace octascope {

namespace {

// The descriptor both programs read the file from, by the name below.
constexpr int input_fd = 3;
constexpr const char* input_url = "file:/dev/fd/3";

// Starts `args` with the file on input_fd, its standard output on a pipe whose reading end is
// put in `out`, its standard error this process's or, when not `said`, none; the pid, or -1 with
// `error` set.
pid_t start(const std::vector<std::string>& args, int file, bool said, int& out,
            std::string& error) {
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe from ") + args[0] + ": " + std::strerror(errno);
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, file, input_fd);
    if (!said) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = spawn_registered(args, actions, pid);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    if (spawned != 0) {
        close(pipe_fds[0]);
        error = spawned == ENOENT ? args[0] + " is not installed (Debian package ffmpeg)"
                                  : "cannot start " + args[0] + ": " + std::strerror(spawned);
        return -1;
    }
    out = pipe_fds[0];
    return pid;
}

// Waits for and reaps a started program; its wait status.
int reap(pid_t pid) {
    int status = 0;
    const SignalsHeld held;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    release_child(pid);
    return status;
}

// Everything on a descriptor until its end.
std::string read_all(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            return text;
        }
    }
}

// The value of "key=value" on a line of ffprobe's output.
std::optional<std::string> value_of(const std::string& text, const std::string& key) {
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        if (text.compare(at, key.size() + 1, key + "=") == 0) {
            return text.substr(at + key.size() + 1, end - at - key.size() - 1);
        }
        at = end + 1;
    }
    return std::nullopt;
}

// A rate as ffprobe writes it, "60/1" or "30000/1001"; nothing when it is not a rate.
std::optional<double> rate_of(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const size_t slash = text->find('/');
    const std::optional<uint64_t> num = parse_whole(text->substr(0, slash));
    const std::optional<uint64_t> den =
        slash == text->npos ? uint64_t{1} : parse_whole(text->substr(slash + 1));
    if (!num || !den || *num == 0 || *den == 0) return std::nullopt;
    return static_cast<double>(*num) / static_cast<double>(*den);
}

// The fastest rate at which the stream's frames come over any span_frames of them, from their
// times as ffprobe lists them (in any order), each known to within `tick` seconds (the stream's
// time base); nothing when too few times are given. Each span is taken as long as its times allow,
// so that a steady rate is never taken for a faster one.
constexpr size_t span_frames = 4;
std::optional<double> fastest_rate(const std::string& times, double tick) {
    std::vector<double> t;
    for (size_t at = 0; at < times.size();) {
        const size_t end = std::min(times.find('\n', at), times.size());
        if (const std::optional<double> v = parse_fraction(times.substr(at, end - at))) {
            t.push_back(*v);
        }
        at = end + 1;
    }
    std::sort(t.begin(), t.end());
    std::optional<double> fastest;
    for (size_t i = span_frames; i < t.size(); ++i) {
        const double rate = static_cast<double>(span_frames) / (t[i] - t[i - span_frames] + tick);
        if (!fastest || rate > *fastest) fastest = rate;
    }
    return fastest;
}

}  // namespace

VideoInput::VideoInput(const std::string& path) : shown_(shown_name(path)) {
    // Without waiting for a writer, where it is a FIFO.
    const int opened = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (opened < 0) {
        error_ = shown_ + ": " + std::strerror(errno);
        return;
    }
    // ffprobe and ffmpeg each read it from its start: a pipe or a device would be read once.
    struct stat st;
    if (fstat(opened, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(opened);
        error_ = shown_ +
                 ": not a regular file (the file is read twice, to learn its size and "
                 "rate and then for its frames)";
        return;
    }
    // Above the standard descriptors and input_fd, so that handing it over always copies it.
    file_ = fcntl(opened, F_DUPFD_CLOEXEC, 10);
    close(opened);
    if (file_ < 0) {
        error_ = shown_ + ": " + std::strerror(errno);
        return;
    }

    int probe_out = -1;
    const pid_t probe =
        start({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
               "stream=width,height,avg_frame_rate,r_frame_rate,time_base:format=duration", "-of",
               "default=noprint_wrappers=1", input_url},
              file_, false, probe_out, error_);
    if (probe < 0) return;
    const std::string probed = read_all(probe_out);
    close(probe_out);
    const int status = reap(probe);
    const std::optional<uint64_t> w = parse_whole(value_of(probed, "width").value_or(""));
    const std::optional<uint64_t> h = parse_whole(value_of(probed, "height").value_or(""));
    std::string rate_key = "avg_frame_rate";
    std::optional<double> rate = rate_of(value_of(probed, rate_key));
    if (!rate) {
        rate_key = "r_frame_rate";
        rate = rate_of(value_of(probed, rate_key));
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !w || !h || !rate) {
        error_ = shown_ + ": not a video that ffmpeg can read";
        return;
    }
    if (*w < 8 || *h < 8 || *w > max_input_side || *h > max_input_side) {
        error_ = shown_ + ": a frame of " + std::to_string(*w) + "x" + std::to_string(*h) +
                 "; the flash count takes 8x8 to " + std::to_string(max_input_side) + "x" +
                 std::to_string(max_input_side);
        return;
    }
    width_ = static_cast<int>(*w);
    height_ = static_cast<int>(*h);
    fps_ = std::max(1, static_cast<int>(std::lround(*rate)));
    std::string rate_text = *value_of(probed, rate_key);

    // A stream whose frames come faster than its stated rate somewhere (a variable rate) is read
    // at the fastest rate its frames come, up to max_input_fps, so that resampling to one rate
    // drops none of its frames (a dropped frame could be half of a flash); repeated frames add
    // none.
    int times_out = -1;
    const pid_t times = start({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                               "packet=pts_time", "-of", "csv=p=0", input_url},
                              file_, false, times_out, error_);
    if (times < 0) return;
    const std::optional<double> tick = rate_of(value_of(probed, "time_base"));
    const std::optional<double> fastest = fastest_rate(read_all(times_out), tick.value_or(0.001));
    close(times_out);
    reap(times);
    if (fastest) {
        const int needed =
            static_cast<int>(std::min<double>(max_input_fps, std::ceil(*fastest - 1e-9)));
        if (needed > fps_) {
            fps_ = needed;
            rate = needed;
            rate_text = std::to_string(needed);
        }
    }
    const std::optional<double> duration =
        parse_fraction(value_of(probed, "duration").value_or(""));
    if (duration) frames_expected_ = static_cast<uint64_t>(std::llround(*duration * *rate));

    // Every frame at that rate, as a player shows it, upright as it was coded; what ffprobe said
    // of a file it cannot read is left out for the line above, what ffmpeg says of a failure goes
    // before ours.
    pid_ = start({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-noautorotate", "-i",
                  input_url, "-map", "0:v:0", "-f", "rawvideo", "-pix_fmt", "rgb24", "-fps_mode",
                  "cfr", "-r", rate_text, "pipe:1"},
                 file_, true, frames_pipe_, error_);
}

VideoInput::~VideoInput() {
    stop(true);
    if (file_ >= 0) close(file_);
}

bool VideoInput::read_frame(std::vector<uint8_t>& rgb) {
    if (frames_pipe_ < 0) return false;
    rgb.resize(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 3);
    for (size_t done = 0; done < rgb.size();) {
        const ssize_t n = read(frames_pipe_, rgb.data() + done, rgb.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n == 0) {
            return false;
        } else if (errno != EINTR) {
            failed_ = true;
            return false;
        }
    }
    return true;
}

void VideoInput::stop(bool kill_it) {
    if (frames_pipe_ >= 0) close(frames_pipe_);
    frames_pipe_ = -1;
    if (pid_ <= 0) return;
    if (kill_it) kill(pid_, SIGKILL);
    const int status = reap(pid_);
    pid_ = -1;
    if (!kill_it && error_.empty() && (failed_ || !WIFEXITED(status) || WEXITSTATUS(status) != 0)) {
        error_ = WIFEXITED(status)
                     ? shown_ + ": ffmpeg failed with status " + std::to_string(WEXITSTATUS(status))
                     : shown_ + ": ffmpeg ended by signal " + std::to_string(WTERMSIG(status));
    }
}

bool VideoInput::finish() {
    stop(false);
    return error_.empty();
}

}  // namespace octascope
