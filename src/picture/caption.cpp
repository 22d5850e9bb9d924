// Where the gentle presentation's caption goes on a surface.
#include "picture/caption.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace octascope {

CaptionPlace place_caption(size_t chars, int width, int height, const FitRect& box) noexcept {
    // Long enough for any caption; a longer text is not a caption.
    if (chars == 0 || chars > 64) return {};
    const int picture_scale = std::max(1, box.w / frame_width);
    // The caption's ground at scale s: the text and a margin of 4 s around it.
    const auto ground_w = [&](int s) { return (static_cast<int>(chars) * glyph_width + 8) * s; };
    const auto ground_h = [&](int s) { return (glyph_height + 8) * s; };
    const auto fits = [&](int s, int w, int h) { return ground_w(s) <= w && ground_h(s) <= h; };
    const auto at = [&](int s, int x, int y, bool over) {
        CaptionPlace p;
        p.ground = {x, y, ground_w(s), ground_h(s)};
        p.x = x + 4 * s;
        p.y = y + 4 * s;
        p.scale = s;
        p.over_picture = over;
        return p;
    };
    const int box_right = box.x + box.w;
    const int box_bottom = box.y + box.h;
    // Below the picture, its right edge under the picture's.
    const int below = height - box_bottom;
    for (int s : {picture_scale, 1}) {
        if (fits(s, width, below)) {
            const int x = std::clamp(box_right - ground_w(s), 0, width - ground_w(s));
            return at(s, x, box_bottom + (below - ground_h(s)) / 2, false);
        }
    }
    // At the picture's right, its bottom edge level with the picture's.
    const int right = width - box_right;
    for (int s : {picture_scale, 1}) {
        if (fits(s, right, height)) {
            const int y = std::clamp(box_bottom - ground_h(s), 0, height - ground_h(s));
            return at(s, box_right + (right - ground_w(s)) / 2, y, false);
        }
    }
    // Over the picture's bottom-right corner.
    for (int s : {picture_scale, 1}) {
        if (fits(s, box.w, box.h)) {
            return at(s, box_right - ground_w(s), box_bottom - ground_h(s), true);
        }
    }
    return {};
}

void draw_text_cells(std::string_view text, uint8_t* box, ptrdiff_t pitch, int w, int h,
                     uint32_t lit, uint32_t unlit) noexcept {
    constexpr int margin = 4;
    const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
    int top = h - margin - lines * glyph_height;
    int left = margin;
    for (const char ch : text) {
        if (ch == '\n') {
            top += glyph_height;
            left = margin;
            continue;
        }
        for_each_glyph_pixel(static_cast<unsigned char>(ch), [&](int col, int row, bool on) {
            const int x = left + col;
            const int y = top + row;
            if (x < 0 || y < 0 || x >= w || y >= h) return;
            const uint32_t pixel = on ? lit : unlit;
            std::memcpy(box + y * pitch + x * 4, &pixel, 4);
        });
        left += glyph_width;
    }
}

}  // namespace octascope
