// The screen as a PNG picture through libpng.
#include "host/headless/png.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <vector>

#include "host/headless/rgb_surface.h"

namespace octascope {

namespace {

void write_to_file(png_structp png, png_bytep data, png_size_t size) {
    auto* file = static_cast<OutputFile*>(png_get_io_ptr(png));
    if (!file->write(data, size)) png_error(png, "write failed");  // the file keeps the reason
}

void write_to_memory(png_structp png, png_bytep data, png_size_t size) {
    auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    bytes->insert(bytes->end(), data, data + size);
}

void flush_nothing(png_structp) {}

// libpng's own messages would be a second line; the caller reports the failure.
void quiet_error(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void quiet_warning(png_structp, png_const_charp) {}

// The picture through libpng into `io` by `write`; false when libpng failed.
bool encode_png(void* io, png_rw_ptr write, const uint8_t* rgb, int width, int height,
                std::string& error) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, quiet_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        error = "out of memory for the PNG encoder";
        return false;
    }
    std::vector<png_const_bytep> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) rows[static_cast<size_t>(y)] = rgb + size_t(y) * width * 3;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "the PNG could not be written";
        return false;
    }
    png_set_write_fn(png, io, write, flush_nothing);
    // Fast settings: these pictures are flat areas and thin lines, which deflate well without
    // filters; the fastest level loses a few percent against the default and takes a fifth of its
    // time.
    png_set_compression_level(png, Z_BEST_SPEED);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_rows(png, const_cast<png_bytepp>(rows.data()), static_cast<png_uint_32>(height));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool write_png(OutputFile& file, const uint8_t* rgb, int width, int height, std::string& error) {
    if (encode_png(&file, write_to_file, rgb, width, height, error)) return true;
    file.set_error(error);  // kept only if the file has a reason of its own
    error = file.error();
    return false;
}

bool png_bytes(const uint8_t* rgb, int width, int height, std::vector<uint8_t>& bytes,
               std::string& error) {
    bytes.clear();
    return encode_png(&bytes, write_to_memory, rgb, width, height, error);
}

bool write_screen_png(OutputFile& file, const Adapter& a, int width, int height,
                      std::string& error) {
    RgbSurface surface(width, height);
    Presentation plain;
    surface.present(plain, a, 0);
    return write_png(file, surface.rgb(), surface.width(), surface.height(), error);
}

}  // namespace octascope
