// make_icon: draws the application icon from the show itself. It runs the show of one seed for a
// number of frames, takes the square at the centre of the screen (the show is mirrored about it,
// so the square holds the whole pattern) and writes it as PNG at each size a desktop icon theme
// wants, reduced by area averaging in linear light so that thin bright lines keep their weight;
// or all sizes in one Windows icon file.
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
#include "host/headless/rgb_surface.h"
#include "picture/presentation.h"

namespace {

using namespace octascope;

constexpr std::string_view usage = R"(Usage: make_icon [--seed S] [--frames N] [--size PX]... DIR
       make_icon [--seed S] [--frames N] [--size PX]... --ico FILE
Draw the icon from the screen of the show of seed S (default 1) after N frames
(default 1000000): the centre square, as DIR/octascope-SIZE.png for each SIZE of
16, 32, 48, 64, 128 and 256 pixels, or for each size given by --size (1 to 1024).
With --ico, one Windows icon FILE holds every size: 16, 24, 32, 48 and 256
pixels, or those given by --size (1 to 256).
)";

constexpr int icon_sizes[] = {16, 32, 48, 64, 128, 256};
constexpr int ico_sizes[] = {16, 24, 32, 48, 256};
// The largest picture an icon file holds; from this size on its pictures are PNG files, which
// Windows reads there, and below it bitmaps, which every reader of icons takes.
constexpr int ico_largest = 256;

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

void put_u16(std::vector<uint8_t>& out, unsigned v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    put_u16(out, v & 0xffff);
    put_u16(out, v >> 16);
}

// An icon file's picture of `size` pixels from sRGB pixels: a PNG file at the largest size, else
// a 32-bit bitmap (its height doubled for the mask after it, rows bottom up, blue first, opaque)
// and its mask of one bit a pixel (all clear: every pixel drawn), rows padded to 4 bytes.
std::vector<uint8_t> ico_picture(const std::vector<uint8_t>& rgb, int size) {
    std::vector<uint8_t> out;
    if (size >= ico_largest) {
        std::string error;
        if (!png_bytes(rgb.data(), size, size, out, error)) fail(error);
        return out;
    }
    const auto side = static_cast<uint32_t>(size);
    const uint32_t mask_row = (side + 31) / 32 * 4;
    put_u32(out, 40);        // the header's size
    put_u32(out, side);      // width
    put_u32(out, side * 2);  // height: the colours and the mask
    put_u16(out, 1);         // planes
    put_u16(out, 32);        // bits a pixel
    put_u32(out, 0);         // no compression
    put_u32(out, side * side * 4 + mask_row * side);
    for (int i = 0; i < 4; ++i) put_u32(out, 0);  // resolution, colours used and important
    for (int y = size - 1; y >= 0; --y) {
        const uint8_t* p = &rgb[size_t(y) * side * 3];
        for (int x = 0; x < size; ++x, p += 3) {
            out.insert(out.end(), {p[2], p[1], p[0], 0xff});
        }
    }
    out.resize(out.size() + size_t(mask_row) * side, 0);
    return out;
}

// The icon file: its header, one entry a picture (its size, where 0 stands for 256, and where
// its bytes are), then the pictures.
std::vector<uint8_t> ico_file(const std::vector<float>& square, int side,
                              const std::vector<int>& sizes) {
    std::vector<std::vector<uint8_t>> pictures;
    for (const int size : sizes) pictures.push_back(ico_picture(reduce(square, side, size), size));
    std::vector<uint8_t> out;
    put_u16(out, 0);  // reserved
    put_u16(out, 1);  // an icon
    put_u16(out, static_cast<unsigned>(sizes.size()));
    auto offset = static_cast<uint32_t>(6 + 16 * sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i) {
        const auto byte = static_cast<uint8_t>(sizes[i] % 256);
        out.insert(out.end(), {byte, byte, 0, 0});        // width, height, no palette, reserved
        put_u16(out, 1);                                  // planes
        put_u16(out, sizes[i] >= ico_largest ? 24 : 32);  // bits a pixel
        put_u32(out, static_cast<uint32_t>(pictures[i].size()));
        put_u32(out, offset);
        offset += static_cast<uint32_t>(pictures[i].size());
    }
    for (const auto& picture : pictures) out.insert(out.end(), picture.begin(), picture.end());
    return out;
}

void make_icon(int argc, char** argv) {
    uint16_t seed = 1;
    uint64_t frames = 1'000'000;
    std::vector<int> sizes;
    std::string dir, ico;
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
        } else if (arg == "--ico" && i + 1 < argc && ico.empty()) {
            ico = argv[++i];
        } else if (!arg.starts_with("-") && dir.empty()) {
            dir = arg;
        } else {
            fail("bad argument '" + std::string(arg) + "'; see --help");
        }
    }
    if (dir.empty() == ico.empty()) fail("give an output folder or --ico FILE; see --help");
    if (!ico.empty()) {
        if (sizes.empty()) sizes.assign(std::begin(ico_sizes), std::end(ico_sizes));
        for (const int size : sizes) {
            if (size > ico_largest) {
                fail("--size: an icon file holds pictures of at most " +
                     std::to_string(ico_largest) + " pixels");
            }
        }
    } else if (sizes.empty()) {
        sizes.assign(std::begin(icon_sizes), std::end(icon_sizes));
    }
    // The icon file's name is checked before the show runs.
    std::unique_ptr<OutputFile> ico_output;
    if (!ico.empty()) {
        ico_output = std::make_unique<OutputFile>(ico);
        if (!ico_output->ok()) fail(ico_output->error());
    }

    auto show = std::make_unique<Show>();
    start_show(*show, seed);
    start_frames(*show);
    for (uint64_t n = 0; n < frames; ++n) run_frame(*show);

    // The screen as a 640x480 surface shows it, through the presenter as every picture is drawn.
    auto surface = std::make_unique<RgbSurface>(frame_width, frame_height);
    Presentation shown;
    surface->present(shown, show->adapter, 0);
    const uint8_t* screen = surface->rgb();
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

    if (ico_output) {
        const std::vector<uint8_t> bytes = ico_file(square, side, sizes);
        if (!ico_output->open() || !ico_output->write(bytes.data(), bytes.size()) ||
            !ico_output->commit()) {
            fail(ico_output->error());
        }
        return;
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
