// Build-time tool: turns a gzipped PSF1 console font with a Unicode table into the C++ table of
// the 8x16 glyphs for ASCII 32 to 126 that the console output draws with.
//   make_font FONT.psf.gz OUT.inc
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

bool read_gzip(const char* path, std::vector<unsigned char>& out) {
    gzFile f = gzopen(path, "rb");
    if (!f) return false;
    unsigned char buf[65536];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0) out.insert(out.end(), buf, buf + n);
    const bool ok = n == 0;
    gzclose(f);
    return ok;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "make_font: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return fail("usage: make_font FONT.psf.gz OUT.inc");

    std::vector<unsigned char> psf;
    if (!read_gzip(argv[1], psf)) return fail(std::string("cannot read ") + argv[1]);
    if (psf.size() < 4 || psf[0] != 0x36 || psf[1] != 0x04) return fail("not a PSF1 font");
    const unsigned mode = psf[2];
    const unsigned height = psf[3];
    const size_t glyph_count = (mode & 1) ? 512 : 256;
    if (height != 16) return fail("the font is not 8x16");
    if ((mode & 6) == 0) return fail("the font has no Unicode table");
    size_t pos = 4 + glyph_count * height;

    // The glyphs are not in code order: the Unicode table after them tells which is which.
    std::vector<long> glyph_of(128, -1);
    for (size_t g = 0; g < glyph_count; ++g) {
        bool in_sequence = false;
        for (;;) {
            if (pos + 2 > psf.size()) return fail("the Unicode table is cut short");
            const unsigned u = psf[pos] | (psf[pos + 1] << 8);
            pos += 2;
            if (u == 0xffff) break;
            if (u == 0xfffe) in_sequence = true;
            if (!in_sequence && u < 128 && glyph_of[u] < 0) glyph_of[u] = static_cast<long>(g);
        }
    }

    std::ofstream out(argv[2]);
    out << "// Generated from " << argv[1] << " by make_font; see FONT-NOTICE.txt.\n";
    out << "// 8x16 glyphs of ASCII 32 to 126, a byte a row, bit 7 on the left.\n";
    for (unsigned c = 32; c < 127; ++c) {
        if (glyph_of[c] < 0) return fail("the font has no glyph for ASCII " + std::to_string(c));
        out << "{";
        for (unsigned row = 0; row < height; ++row) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02x", psf[4 + glyph_of[c] * height + row]);
            out << hex << (row + 1 < height ? "," : "");
        }
        out << "},\n";
    }
    return out ? 0 : fail(std::string("cannot write ") + argv[2]);
}
