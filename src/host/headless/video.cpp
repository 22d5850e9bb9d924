#include "host/headless/video.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace octascope {

std::optional<VideoFormat> video_format_of(std::string_view path) {
    const size_t dot = path.rfind('.');
    if (dot == path.npos || path.find('/', dot) != path.npos) return std::nullopt;
    std::string ext(path.substr(dot + 1));
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "mp4") return VideoFormat::mp4;
    if (ext == "webm") return VideoFormat::webm;
    if (ext == "gif") return VideoFormat::gif;
    return std::nullopt;
}

std::vector<std::string> ffmpeg_arguments(VideoFormat format, int width, int height, int fps,
                                          const std::string& out) {
    std::vector<std::string> args = {"ffmpeg",
                                     "-hide_banner",
                                     "-loglevel",
                                     "error",
                                     "-y",
                                     "-f",
                                     "rawvideo",
                                     "-pix_fmt",
                                     "rgb24",
                                     "-video_size",
                                     std::to_string(width) + "x" + std::to_string(height),
                                     "-framerate",
                                     std::to_string(fps),
                                     "-i",
                                     "pipe:0"};
    switch (format) {
        case VideoFormat::mp4:
            // H.264 in 4:2:0, which every browser plays, with the index up front for streaming.
            args.insert(args.end(), {"-c:v", "libx264", "-preset", "fast", "-crf", "18", "-pix_fmt",
                                     "yuv420p", "-movflags", "+faststart", "-f", "mp4"});
            break;
        case VideoFormat::webm:
            args.insert(args.end(),
                        {"-c:v", "libvpx-vp9", "-crf", "30", "-b:v", "0", "-deadline", "realtime",
                         "-cpu-used", "8", "-row-mt", "1", "-pix_fmt", "yuv420p", "-f", "webm"});
            break;
        case VideoFormat::gif:
            // Every frame holds at most 256 colours, so a palette of its own shows it exactly.
            args.insert(args.end(),
                        {"-filter_complex",
                         "split[a][b];[a]palettegen=stats_mode=single:reserve_transparent=0[p];"
                         "[b][p]paletteuse=new=1:dither=none",
                         "-loop", "0", "-f", "gif"});
            break;
    }
    args.push_back(out);
    return args;
}

VideoEncoder::VideoEncoder(const std::string& path, VideoFormat format, int width, int height,
                           int fps)
    : file_(path), frame_bytes_(static_cast<size_t>(width) * height * 3) {
    if (!file_.ok()) {
        error_ = file_.error();
        return;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error_ = std::string("cannot make a pipe to ffmpeg: ") + std::strerror(errno);
        return;
    }
    // ffmpeg runs without a shell: its arguments go to it as they are.
    const std::vector<std::string> args =
        ffmpeg_arguments(format, width, height, fps, file_.temp_path());
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    const int spawned = posix_spawnp(&pid_, "ffmpeg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    if (spawned != 0) {
        close(fds[1]);
        pid_ = -1;
        error_ = spawned == ENOENT ? std::string("ffmpeg is not installed (Debian package ffmpeg)")
                                   : std::string("cannot start ffmpeg: ") + std::strerror(spawned);
        return;
    }
    pipe_ = fds[1];
    // A stopped encoder must show as a failed write, not end the process.
    signal(SIGPIPE, SIG_IGN);
}

VideoEncoder::~VideoEncoder() {
    stop();
}

bool VideoEncoder::write_frame(const uint8_t* rgb) {
    if (pipe_ < 0) return false;
    for (size_t done = 0; done < frame_bytes_;) {
        const ssize_t n = write(pipe_, rgb + done, frame_bytes_ - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error_ = "ffmpeg stopped taking frames";
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

void VideoEncoder::stop() {
    if (pipe_ >= 0) close(pipe_);
    pipe_ = -1;
    if (pid_ > 0) {
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0) && error_.empty()) {
            error_ = WIFEXITED(status)
                         ? "ffmpeg failed with status " + std::to_string(WEXITSTATUS(status))
                         : "ffmpeg was ended by a signal";
        }
        pid_ = -1;
    }
}

bool VideoEncoder::finish() {
    stop();
    if (!error_.empty()) return false;  // the temporary file goes with file_
    if (!file_.commit()) {
        error_ = file_.error();
        return false;
    }
    return true;
}

}  // namespace octascope
