// A video file's frames as raw RGB for the flash count, decoded by the ffmpeg program: ffprobe
// tells the first video stream's size, frame rate, length and frame times, and ffmpeg gives its
// frames at that rate (or at the fastest its frames come, where faster), 3 bytes a pixel, on a
// pipe. The file is opened here and handed to both by descriptor, so
// that no name reads as an option or a protocol and both read the file that was opened.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace octascope {

// The largest side of a frame that is read.
inline constexpr int max_input_side = 16384;
// The fastest rate a stream of a variable rate is read at, the fastest the renderer makes.
inline constexpr int max_input_fps = 240;

class VideoInput {
  public:
    // Opens the file and starts decoding; ok() and error() tell how that went.
    explicit VideoInput(const std::string& path);
    ~VideoInput();
    VideoInput(const VideoInput&) = delete;
    VideoInput& operator=(const VideoInput&) = delete;

    bool ok() const { return error_.empty(); }
    // One line: what failed, naming the file.
    const std::string& error() const { return error_; }

    int width() const { return width_; }
    int height() const { return height_; }
    // The rate the frames are read at, in whole frames a second (at least 1): the stream's own,
    // rounded, or the fastest its frames come where that is faster.
    int fps() const { return fps_; }
    // The frames its length says it has, or 0 when it does not say.
    uint64_t frames_expected() const { return frames_expected_; }

    // The next frame, width() * height() * 3 bytes; false at the end (a part frame is dropped)
    // or when decoding failed.
    bool read_frame(std::vector<uint8_t>& rgb);
    // Waits for ffmpeg; false with error() when it failed.
    bool finish();

  private:
    void stop(bool kill_it);

    std::string shown_;
    int file_ = -1;
    pid_t pid_ = -1;
    int frames_pipe_ = -1;
    int width_ = 0, height_ = 0, fps_ = 1;
    uint64_t frames_expected_ = 0;
    bool failed_ = false;
    std::string error_;
};

}  // namespace octascope
