// The gallery's search through the show for each row's picture, and the contact sheet.
#include "gallery.h"

#include <algorithm>
#include <cstring>

#include "control/startup.h"
#include "host/headless/headless_host.h"
#include "host/headless/rgb_surface.h"

namespace octascope {

namespace {

constexpr size_t screen_pixels = static_cast<size_t>(frame_width) * frame_height;
constexpr size_t min_changed_pixels = screen_pixels / 20;

// Watches a show's runs and keeps the end of each row's first good one.
class GalleryHost : public HeadlessHost {
  public:
    static constexpr FrameHooks frame_hooks{.on_run_end = true, .on_pick = true};

    // One turn at a time (the budget's stretch of 1), so that frames_drawn() is the turn under
    // way when a run ends.
    GalleryHost(uint16_t seed, const Show& show, Gallery& gallery)
        : HeadlessHost(gallery_frames_per_seed, seed, 1),
          seed_(seed),
          show_(show),
          gallery_(gallery) {}

    // A pick begins, before it clears anything: the screen is as the last run left it.
    void on_run_end(const Show&) { judge_finished_run(); }

    void on_pick(int16_t row, int16_t, bool clear) {
        row_ = row;
        cleared_ = clear;
        std::memcpy(run_start_.data(), show_.adapter.frame.data(), screen_pixels);
    }

    // Every row has the picture it keeps: the search can end.
    bool complete() const {
        for (int r = 0; r < pattern_rows; ++r) {
            if (!is_final(r, gallery_[static_cast<size_t>(r)])) return false;
        }
        return true;
    }

  private:
    // A row's picture is final once it began on a cleared screen, or, for a row that draws in the
    // colour the pen brings in, once it is there at all.
    static bool is_final(int row, const GalleryPicture& p) {
        return p.cleared ||
               (p.screen && pattern_table[static_cast<size_t>(row)].draws_in_brought_colour);
    }

    void judge_finished_run() {
        if (row_ < 0) return;
        GalleryPicture& picture = gallery_[static_cast<size_t>(row_)];
        if (is_final(row_, picture) || (picture.screen && !cleared_)) return;
        const uint8_t* now = show_.adapter.frame.data();
        size_t changed = 0;
        for (size_t i = 0; i < screen_pixels; ++i) changed += now[i] != run_start_[i];
        if (changed < min_changed_pixels) return;
        picture.seed = seed_;
        picture.frame = frames_drawn() - 1;  // this turn's frame is not drawn yet
        picture.cleared = cleared_;
        picture.screen = std::make_unique<Adapter>(show_.adapter);
        if (complete()) end_now();
    }

    uint16_t seed_;
    const Show& show_;
    Gallery& gallery_;
    int16_t row_ = -1;
    bool cleared_ = false;
    std::array<uint8_t, screen_pixels> run_start_{};
};

void draw_label(Picture& sheet, int left, int top, const std::string& text) {
    constexpr uint8_t grey = dac_to_8bit(power_on_dac()[text_colour * 3]);
    for (size_t i = 0; i < text.size(); ++i) {
        const int cell_left = left + static_cast<int>(i) * glyph_width;
        for_each_glyph_pixel(static_cast<unsigned char>(text[i]), [&](int col, int row, bool lit) {
            const int x = cell_left + col;
            if (!lit || x >= sheet.width) return;
            uint8_t* p = &sheet.rgb[(static_cast<size_t>(top + row) * sheet.width + x) * 3];
            p[0] = p[1] = p[2] = grey;
        });
    }
}

}  // namespace

bool find_gallery(Gallery& gallery, const std::function<void(uint64_t)>& progress) {
    for (int seed = 1; seed <= gallery_seeds; ++seed) {
        auto show = std::make_unique<Show>();
        GalleryHost host(static_cast<uint16_t>(seed), *show, gallery);
        run_main(*show, host);
        progress(static_cast<uint64_t>(seed) * gallery_frames_per_seed);
        if (host.complete()) break;
    }
    return std::all_of(gallery.begin(), gallery.end(),
                       [](const GalleryPicture& p) { return p.screen != nullptr; });
}

std::string row_label(int row, char separator) {
    const char digits[] = {static_cast<char>('0' + row / 10), static_cast<char>('0' + row % 10),
                           separator, 0};
    return digits + std::string(pattern_table[static_cast<size_t>(row)].name);
}

Picture contact_sheet(const Gallery& gallery) {
    constexpr int columns = 5, margin = 8, tile_w = frame_width / 2, tile_h = frame_height / 2;
    constexpr int cell_w = tile_w + margin, cell_h = tile_h + 4 + glyph_height + margin;
    const int rows = (pattern_rows + columns - 1) / columns;
    Picture sheet;
    sheet.width = margin + columns * cell_w;
    sheet.height = margin + rows * cell_h;
    sheet.rgb.assign(static_cast<size_t>(sheet.width) * sheet.height * 3, 0);

    RgbSurface surface(frame_width, frame_height);
    Presentation plain;
    for (int r = 0; r < pattern_rows; ++r) {
        const int left = margin + (r % columns) * cell_w;
        const int top = margin + (r / columns) * cell_h;
        surface.present(plain, *gallery[static_cast<size_t>(r)].screen, 0);
        const uint8_t* full = surface.rgb();
        // Half size, each pixel the mean of a 2x2 block.
        for (int y = 0; y < tile_h; ++y) {
            for (int x = 0; x < tile_w; ++x) {
                uint8_t* out =
                    &sheet.rgb[(static_cast<size_t>(top + y) * sheet.width + left + x) * 3];
                for (int c = 0; c < 3; ++c) {
                    auto at = [&](int dx, int dy) {
                        return full[((static_cast<size_t>(2 * y + dy) * frame_width) + 2 * x + dx) *
                                        3 +
                                    c];
                    };
                    out[c] =
                        static_cast<uint8_t>((at(0, 0) + at(1, 0) + at(0, 1) + at(1, 1) + 2) / 4);
                }
            }
        }
        draw_label(sheet, left, top + tile_h + 4, row_label(r, ' '));
    }
    return sheet;
}

}  // namespace octascope
