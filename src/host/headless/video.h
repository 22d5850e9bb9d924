// Video files of the show, encoded by the ffmpeg program: raw RGB frames go to its standard input
// and it writes the container the file name asks for, to the output's temporary file (or, for an
// output written in place, to its standard output). Its messages are collected and, when it fails,
// turned into one line naming the cause.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/headless/output_file.h"

namespace octascope {

// MP4 (H.264) and WebM (VP9) in 4:2:0 colour at a constant quality; GIF, Matroska with FFV1 and
// animated PNG with every frame exactly the show's colours.
enum class VideoFormat { mp4, webm, gif, mkv, apng };

// The format a file name's extension selects, if any; and what a name must end in.
std::optional<VideoFormat> video_format_of(std::string_view path);
inline constexpr std::string_view video_extensions_text =
    "the video file name must end in .mp4, .webm, .gif, .mkv or .apng";

// The highest frame rate a format can keep exactly: a GIF's frame delays are in hundredths of a
// second.
constexpr int max_video_fps(VideoFormat f) {
    return f == VideoFormat::gif ? 50 : 240;
}
// The frame rate by default: the pictures of every frame, GIF and APNG, are big, so fewer.
constexpr int default_video_fps(VideoFormat f) {
    return f == VideoFormat::gif || f == VideoFormat::apng ? 25 : 60;
}

// The encoder's constant-quality number (lower is better), for the formats that lose detail:
// x264's and VP9's CRF.
constexpr bool has_quality(VideoFormat f) {
    return f == VideoFormat::mp4 || f == VideoFormat::webm;
}
constexpr int default_quality(VideoFormat f) {
    return f == VideoFormat::mp4 ? 18 : 30;
}
constexpr int max_quality(VideoFormat f) {
    return f == VideoFormat::mp4 ? 51 : 63;
}

// A video of a run of `frames` show frames at `speed` frames a second, `fps` video frames a
// second, lasts as long as the run: it has ceil(frames * fps / speed) video frames, at least one,
// and video frame k (from 0) is the screen after floor((k + 1) * speed / fps) frames of the run,
// capped at its end, so that its last frame is the screen the run ends with.
constexpr uint64_t video_frame_count(uint64_t frames, uint64_t speed, int fps) {
    const unsigned __int128 scaled = static_cast<unsigned __int128>(frames) * unsigned(fps);
    const unsigned __int128 count = (scaled + speed - 1) / speed;
    return count == 0 ? 1 : count > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(count);
}
constexpr uint64_t video_frame_at(uint64_t k, uint64_t frames, uint64_t speed, int fps) {
    const unsigned __int128 at = (static_cast<unsigned __int128>(k) + 1) * speed / unsigned(fps);
    return at < frames ? static_cast<uint64_t>(at) : frames;
}

// The ffmpeg command line that reads width x height RGB frames at fps from its standard input and
// writes the format to `out`, an ffmpeg URL ("file:/abs/name" or "pipe:1"), at `quality` where the
// format has one (nothing: its default).
std::vector<std::string> ffmpeg_arguments(VideoFormat format, int width, int height, int fps,
                                          std::optional<int> quality, const std::string& out);

// How long ffmpeg may refuse a frame before the run gives up on it (a stopped ffmpeg).
inline constexpr int ffmpeg_stall_seconds = 30;

class VideoEncoder {
  public:
    // Starts ffmpeg writing to `file`, which must be open; ok() and error() tell how that went.
    VideoEncoder(OutputFile& file, VideoFormat format, int width, int height, int fps,
                 std::optional<int> quality = std::nullopt);
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    bool ok() const { return error_.empty(); }
    // One line: what failed, naming the file where it is the file's.
    const std::string& error() const { return error_; }

    // One frame of width * height * 3 bytes; false once ffmpeg has stopped taking them.
    bool write_frame(const uint8_t* rgb);
    // Ends the stream, waits for ffmpeg and puts the file in place; false with error() otherwise,
    // also when ffmpeg ended well but left the file empty.
    bool finish();

  private:
    void read_messages(bool wait);
    void stop();

    OutputFile& file_;
    size_t frame_bytes_;
    pid_t pid_ = -1;
    int pipe_ = -1;      // ffmpeg's standard input
    int messages_ = -1;  // ffmpeg's standard error
    std::string text_;   // the end of what ffmpeg said
    bool ended_early_ = false;
    bool stalled_ = false;
    std::string error_;
};

}  // namespace octascope
