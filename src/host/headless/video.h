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

enum class VideoFormat { mp4, webm, gif };

// The format a file name's extension selects, if any.
std::optional<VideoFormat> video_format_of(std::string_view path);

// The highest frame rate a format can keep exactly: a GIF's frame delays are in hundredths of a
// second.
constexpr int max_video_fps(VideoFormat f) {
    return f == VideoFormat::gif ? 50 : 240;
}

// The ffmpeg command line that reads width x height RGB frames at fps from its standard input and
// writes the format to `out`, an ffmpeg URL ("file:/abs/name" or "pipe:1").
std::vector<std::string> ffmpeg_arguments(VideoFormat format, int width, int height, int fps,
                                          const std::string& out);

// How long ffmpeg may refuse a frame before the run gives up on it (a stopped ffmpeg).
inline constexpr int ffmpeg_stall_seconds = 30;

class VideoEncoder {
  public:
    // Starts ffmpeg writing to `file`, which must be open; ok() and error() tell how that went.
    VideoEncoder(OutputFile& file, VideoFormat format, int width, int height, int fps);
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    bool ok() const { return error_.empty(); }
    // One line: what failed, naming the file where it is the file's.
    const std::string& error() const { return error_; }

    // One frame of width * height * 3 bytes; false once ffmpeg has stopped taking them.
    bool write_frame(const uint8_t* rgb);
    // Ends the stream, waits for ffmpeg and puts the file in place; false with error() otherwise.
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
