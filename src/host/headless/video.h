// Video files of the show, encoded by the ffmpeg program: raw RGB frames go to its standard input
// and it writes the container the file name asks for. The file appears whole or not at all.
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
// writes the format to `out`.
std::vector<std::string> ffmpeg_arguments(VideoFormat format, int width, int height, int fps,
                                          const std::string& out);

class VideoEncoder {
  public:
    // Opens the temporary output and starts ffmpeg; ok() and error() tell how that went.
    VideoEncoder(const std::string& path, VideoFormat format, int width, int height, int fps);
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    // One frame of width * height * 3 bytes; false once ffmpeg has stopped taking them.
    bool write_frame(const uint8_t* rgb);
    // Ends the stream, waits for ffmpeg and puts the file in place; false with error() otherwise.
    bool finish();

  private:
    void stop();

    OutputFile file_;
    size_t frame_bytes_;
    pid_t pid_ = -1;
    int pipe_ = -1;
    std::string error_;
};

}  // namespace octascope
