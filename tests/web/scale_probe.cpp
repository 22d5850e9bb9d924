// The native copy by area, for the web core test to compare the module's with: reads a screen
// (640x480 indices) and a DAC (768 bytes) from two files and writes the picture scaled by area to
// w x h, in RGBA bytes, row by row, to standard output.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "picture/rgb.h"

namespace {

bool read_whole(const char* path, uint8_t* to, size_t size) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    const bool ok = std::fread(to, 1, size, f) == size && std::fgetc(f) == EOF;
    std::fclose(f);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace octascope;
    if (argc != 5) {
        std::fprintf(stderr, "usage: web_scale_probe SCREEN DAC WIDTH HEIGHT\n");
        return 2;
    }
    auto a = std::make_unique<Adapter>();
    const int w = std::atoi(argv[3]), h = std::atoi(argv[4]);
    if (!read_whole(argv[1], a->frame.data(), a->frame.size()) ||
        !read_whole(argv[2], a->dac.data(), a->dac.size()) || w <= 0 || h <= 0 || w > 4096 ||
        h > 4096) {
        std::fprintf(stderr, "web_scale_probe: a screen of %zu bytes, a DAC of %zu, a size\n",
                     a->frame.size(), a->dac.size());
        return 2;
    }
    auto table = std::make_unique<ColourTable>();
    build_colour_table(*a, rgba_byte_order(), *table);
    ScaleMaps maps(w, h);
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
    scale_picture(*a, *table, maps, out.data(), w * 4);
    return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() ? 0 : 1;
}
