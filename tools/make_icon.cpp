// make_icon: draws the application icon from the show itself. It runs the show of one seed for a
// number of frames, takes the square at the centre of the screen (the show is mirrored about it,
// so the square holds the whole pattern) and writes it as PNG at each size a desktop icon theme
// wants, reduced by area averaging in linear light so that thin bright lines keep their weight.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "control/frame_loop.h"
#include "control/startup.h"
#include "host/headless/output_file.h"
#include "host/headless/png.h"
#include "host/rgb.h"

namespace {

using namespace octascope;

constexpr std::string_view usage = R"(Usage: make_icon [--seed S] [--frames N] [--size PX]... DIR
Draw the icon from the screen of the show of seed S (default 1) after N frames
(default 1000000): the centre square, as DIR/octascope-SIZE.png for each SIZE of
16, 32, 48, 64, 128 and 256 pixels, or for each size given by --size (1 to 1024).
)";

constexpr int icon_sizes[] = {16, 32, 48, 64, 128, 256};

// A failure ends the program through main, so that no picture is left half-written.
struct Failure {
    std::string message;
};

[[noreturn]] void fail(const std::string& message) {
    throw Failure{message};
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

float srgb_to_linear(uint8_t v) {
    const float c = v / 255.0f;
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

uint8_t linear_to_srgb(float c) {
    const float s = c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1 / 2.4f) - 0.055f;
    return static_cast<uint8_t>(std::lround(std::clamp(s, 0.0f, 1.0f) * 255));
}

// The weights of a box filter reducing `count` samples to `size`: output i averages the input
// over [i * count / size, (i + 1) * count / size), the samples at both ends weighted by how much
// of them lies inside.
struct Tap {
    int index;
    float weight;
};
std::vector<std::vector<Tap>> box_taps(int count, int size) {
    std::vector<std::vector<Tap>> taps(static_cast<size_t>(size));
    const double step = static_cast<double>(count) / size;
    for (int i = 0; i < size; ++i) {
        const double begin = i * step, end = (i + 1) * step;
        for (int k = static_cast<int>(begin); k < count && k < end; ++k) {
            const double inside = std::min<double>(k + 1, end) - std::max<double>(k, begin);
            taps[static_cast<size_t>(i)].push_back({k, static_cast<float>(inside / step)});
        }
    }
    return taps;
}

// A square picture of linear RGB, `side` pixels a row, reduced to `size` by `size` sRGB pixels.
std::vector<uint8_t> reduce(const std::vector<float>& square, int side, int size) {
    const auto taps = box_taps(side, size);
    std::vector<uint8_t> rgb(static_cast<size_t>(size) * size * 3);
    uint8_t* out = rgb.data();
    for (const auto& row_taps : taps) {
        for (const auto& column_taps : taps) {
            float sum[3] = {};
            for (const Tap& ty : row_taps) {
                for (const Tap& tx : column_taps) {
                    const float* p = &square[(size_t(ty.index) * side + tx.index) * 3];
                    for (int c = 0; c < 3; ++c) sum[c] += ty.weight * tx.weight * p[c];
                }
            }
            for (int c = 0; c < 3; ++c) *out++ = linear_to_srgb(sum[c]);
        }
    }
    return rgb;
}

void make_icon(int argc, char** argv) {
    uint16_t seed = 1;
    uint64_t frames = 1'000'000;
    std::vector<int> sizes;
    std::string dir;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help") {
            std::fwrite(usage.data(), 1, usage.size(), stdout);
            return;
        } else if ((arg == "--seed" || arg == "--frames") && i + 1 < argc) {
            if (arg == "--seed")
                seed = parse_number<uint16_t>(arg, argv[++i], 0, 65535);
            else
                frames = parse_number<uint64_t>(arg, argv[++i], 0, UINT64_MAX - 1);
        } else if (arg == "--size" && i + 1 < argc) {
            sizes.push_back(parse_number<int>(arg, argv[++i], 1, 1024));
        } else if (!arg.starts_with("-") && dir.empty()) {
            dir = arg;
        } else {
            fail("bad argument '" + std::string(arg) + "'; see --help");
        }
    }
    if (dir.empty()) fail("no output folder; see --help");
    if (sizes.empty()) sizes.assign(std::begin(icon_sizes), std::end(icon_sizes));

    auto show = std::make_unique<Show>();
    start_show(*show, seed);
    start_frames(*show);
    for (uint64_t n = 0; n < frames; ++n) run_frame(*show);

    std::vector<uint8_t> screen(static_cast<size_t>(frame_width) * frame_height * 3);
    convert_to_rgb(show->adapter, 1, screen.data());
    constexpr int side = frame_height;
    constexpr int left = (frame_width - side) / 2;
    float linear[256];
    for (int v = 0; v < 256; ++v) linear[v] = srgb_to_linear(static_cast<uint8_t>(v));
    std::vector<float> square(static_cast<size_t>(side) * side * 3);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side * 3; ++x) {
            square[size_t(y) * side * 3 + x] =
                linear[screen[(size_t(y) * frame_width + left) * 3 + x]];
        }
    }

    // Every picture is written before any is put in place, so a failure leaves none behind.
    std::vector<std::unique_ptr<OutputFile>> files;
    for (const int size : sizes) {
        const std::string path = dir + "/octascope-" + std::to_string(size) + ".png";
        auto& file = files.emplace_back(std::make_unique<OutputFile>(path));
        std::string error;
        if (!file->ok() || !file->open()) fail(file->error());
        if (!write_png(*file, reduce(square, side, size).data(), size, size, error)) fail(error);
    }
    for (auto& file : files) {
        if (!file->commit()) fail(file->error());
    }
}

}  // namespace

int main(int argc, char** argv) {
    try {
        make_icon(argc, argv);
    } catch (const Failure& f) {
        std::fprintf(stderr, "make_icon: %s\n", f.message.c_str());
        return 2;
    }
    return 0;
}
