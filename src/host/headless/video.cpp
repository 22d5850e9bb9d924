// Videos through an ffmpeg process fed raw RGB frames on a pipe.
#include "host/headless/video.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/headless/exit_cleanup.h"

namespace octascope {

std::optional<VideoFormat> video_format_of(std::string_view path) {
    const size_t dot = path.rfind('.');
    if (dot == path.npos || path.find('/', dot) != path.npos) return std::nullopt;
    std::string ext(path.substr(dot + 1));
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "mp4") return VideoFormat::mp4;
    if (ext == "webm") return VideoFormat::webm;
    if (ext == "gif") return VideoFormat::gif;
    if (ext == "mkv") return VideoFormat::mkv;
    if (ext == "apng") return VideoFormat::apng;
    return std::nullopt;
}

std::vector<std::string> ffmpeg_arguments(VideoFormat format, int width, int height, int fps,
                                          std::optional<int> quality, const std::string& out) {
    const std::string crf = std::to_string(quality.value_or(default_quality(format)));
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
            args.insert(args.end(), {"-c:v", "libx264", "-preset", "fast", "-crf", crf, "-pix_fmt",
                                     "yuv420p", "-movflags", "+faststart", "-f", "mp4"});
            break;
        case VideoFormat::webm:
            args.insert(args.end(),
                        {"-c:v", "libvpx-vp9", "-crf", crf, "-b:v", "0", "-deadline", "realtime",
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
        case VideoFormat::mkv:
            // FFV1 in RGB, every frame a key frame, with checksums on its slices.
            args.insert(args.end(), {"-c:v", "ffv1", "-level", "3", "-g", "1", "-slicecrc", "1",
                                     "-pix_fmt", "bgr0", "-f", "matroska"});
            break;
        case VideoFormat::apng:
            args.insert(args.end(),
                        {"-c:v", "apng", "-pred", "paeth", "-plays", "0", "-f", "apng"});
            break;
    }
    args.push_back(out);
    return args;
}

VideoEncoder::VideoEncoder(OutputFile& file, VideoFormat format, int width, int height, int fps,
                           std::optional<int> quality)
    : file_(file), frame_bytes_(static_cast<size_t>(width) * height * 3) {
    if (file_.in_place() && (format == VideoFormat::mp4 || format == VideoFormat::apng) &&
        lseek(file_.fd(), 0, SEEK_CUR) < 0) {
        error_ = file_.shown_path() +
                 (format == VideoFormat::mp4 ? ": an MP4" : ": an animated PNG") +
                 " is finished by rewriting its start, so it needs a file, not a pipe or device "
                 "(.webm, .gif and .mkv can stream)";
        return;
    }
    int in[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0) {
        error_ = std::string("cannot make a pipe to ffmpeg: ") + std::strerror(errno);
        return;
    }
    if (pipe2(err, O_CLOEXEC) != 0) {
        error_ = std::string("cannot make a pipe from ffmpeg: ") + std::strerror(errno);
        close(in[0]);
        close(in[1]);
        return;
    }
    // Room for a whole frame, so that ffmpeg and the show overlap; the system may allow less.
    fcntl(in[1], F_SETPIPE_SZ, 1 << 20);

    // A local file by its absolute name, so that no file name reads as an option or a protocol.
    const std::string out = file_.in_place() ? "pipe:1" : "file:" + file_.temp_path();
    // ffmpeg runs without a shell: its arguments go to it as they are.
    const std::vector<std::string> args =
        ffmpeg_arguments(format, width, height, fps, quality, out);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, file_.in_place() ? file_.fd() : err[1],
                                     STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    const int spawned = spawn_registered(args, actions, pid_);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(err[1]);
    if (spawned != 0) {
        close(in[1]);
        close(err[0]);
        pid_ = -1;
        error_ = spawned == ENOENT ? std::string("ffmpeg is not installed (Debian package ffmpeg)")
                                   : std::string("cannot start ffmpeg: ") + std::strerror(spawned);
        return;
    }
    pipe_ = in[1];
    messages_ = err[0];
    fcntl(pipe_, F_SETFL, O_NONBLOCK);
    fcntl(messages_, F_SETFL, O_NONBLOCK);
}

VideoEncoder::~VideoEncoder() {
    // Not finished: the video is thrown away, so ffmpeg need not complete it.
    if (pid_ > 0) kill(pid_, SIGKILL);
    stop();
}

bool VideoEncoder::write_frame(const uint8_t* rgb) {
    if (pipe_ < 0) return false;
    // A write to an ffmpeg that has gone must fail, not raise SIGPIPE, which ends the run.
    sigset_t pipe_signal, saved;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &saved);
    bool ok = true;
    for (size_t done = 0; done < frame_bytes_;) {
        const ssize_t n = write(pipe_, rgb + done, frame_bytes_ - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
        } else if (n < 0 && errno == EAGAIN) {
            // Wait for room, reading what ffmpeg says meanwhile so that it never waits on us.
            pollfd fds[2] = {{pipe_, POLLOUT, 0}, {messages_, POLLIN, 0}};
            const int ready = poll(fds, messages_ >= 0 ? 2 : 1, ffmpeg_stall_seconds * 1000);
            if (ready == 0) {
                stalled_ = true;
                ok = false;
                break;
            }
            if (ready > 0 && messages_ >= 0 && fds[1].revents != 0) read_messages(false);
        } else {
            if (errno == EPIPE) {
                const timespec now = {};
                sigtimedwait(&pipe_signal, nullptr, &now);  // the signal that write raised
            }
            ended_early_ = true;
            ok = false;
            break;
        }
    }
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    if (!ok) stop();
    return ok;
}

void VideoEncoder::read_messages(bool until_end) {
    char buffer[4096];
    while (messages_ >= 0) {
        const ssize_t n = read(messages_, buffer, sizeof buffer);
        if (n > 0) {
            text_.append(buffer, static_cast<size_t>(n));
            constexpr size_t kept = 16384;
            if (text_.size() > kept) text_.erase(0, text_.size() - kept);
        } else if (n == 0) {
            close(messages_);
            messages_ = -1;
        } else if (errno == EINTR) {
        } else if (errno == EAGAIN && until_end) {
            pollfd fd = {messages_, POLLIN, 0};
            poll(&fd, 1, -1);
        } else {
            return;
        }
    }
}

void VideoEncoder::stop() {
    if (pipe_ >= 0) close(pipe_);
    pipe_ = -1;
    if (pid_ <= 0) return;
    if (stalled_) kill(pid_, SIGKILL);
    read_messages(true);
    // Waited for without reaping, so that its pid stays its own while a signal's cleanup may still
    // kill it; then reaped and let go of with the signals held.
    siginfo_t info;
    while (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    int status = 0;
    {
        const SignalsHeld held;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        release_child(pid_);
    }
    pid_ = -1;

    const bool succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0 && !ended_early_;
    if (stalled_) {
        error_ = file_.shown_path() + ": ffmpeg took no frame for " +
                 std::to_string(ffmpeg_stall_seconds) + " seconds and was stopped";
    } else if (!succeeded && error_.empty()) {
        // A cause ffmpeg met in writing the file, named as for any other output.
        for (int cause : {ENOSPC, EDQUOT, EFBIG, EIO, EROFS, EACCES}) {
            if (text_.find(std::strerror(cause)) != text_.npos) {
                error_ = file_.shown_path() + ": " + std::strerror(cause);
                text_.clear();
                break;
            }
        }
        if (error_.empty()) {
            const char* what = ended_early_ ? "ended early" : "failed";
            error_ = WIFEXITED(status)
                         ? file_.shown_path() + ": ffmpeg " + what + " with status " +
                               std::to_string(WEXITSTATUS(status))
                         : file_.shown_path() + ": ffmpeg " + what + ", ended by signal " +
                               std::to_string(WTERMSIG(status)) + " (" +
                               strsignal(WTERMSIG(status)) + ")";
        }
    }
    // ffmpeg's own lines (warnings, or the detail of a failure) before any line of ours.
    std::fwrite(text_.data(), 1, text_.size(), stderr);
    text_.clear();
}

bool VideoEncoder::finish() {
    stop();
    // An ffmpeg that took every frame and ended well may still have written nothing.
    struct stat st;
    if (error_.empty() && !file_.in_place() && fstat(file_.fd(), &st) == 0 && st.st_size == 0) {
        error_ = file_.shown_path() + ": ffmpeg ended with status 0 but wrote nothing";
    }
    if (!error_.empty()) return false;  // the temporary file goes with the output
    if (!file_.commit()) {
        error_ = file_.error();
        return false;
    }
    return true;
}

}  // namespace octascope
