// The gentle presentation's caption: a steady label, in the console font of the banner, that
// tells the viewer the picture is presented gently. A host draws it onto its surface after the
// picture, never into the adapter, so the show's frames are untouched.
//
// Where it goes: in the black border below the picture where the border is tall enough, else in
// the border at the picture's right, each at the picture's whole scale where that fits and at the
// font's own size where only that does; where the picture leaves no border wide enough (a 4:3
// screen), over the picture's bottom-right corner on a black ground, and only for the first
// caption_over_picture_seconds of the presentation. Its pixels never change while it is shown,
// and over the picture it goes in one step: a steady area, then the picture, which is one change
// and never a flash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "display/adapter.h"
#include "picture/fit.h"

namespace octascope {

inline constexpr std::string_view gentle_caption = "Gentle presentation";

// How long a caption over the picture stays, from the presentation's first present.
inline constexpr double caption_over_picture_seconds = 10;

// Where a caption goes on a surface.
struct CaptionPlace {
    FitRect ground{0, 0, 0, 0};  // the black ground around the text: the text and a margin
    int x = 0, y = 0;            // the text's top left
    int scale = 0;               // each pixel of the font a scale x scale block; 0: no caption
    bool over_picture = false;

    constexpr bool empty() const noexcept { return scale == 0; }
};

// Where a caption of `chars` characters goes on a width x height surface whose picture is `box`;
// empty where even the font's own size does not fit the surface.
CaptionPlace place_caption(size_t chars, int width, int height, const FitRect& box) noexcept;

// Whether the caption at `place` is shown `seconds` after the presentation's first present.
constexpr bool caption_shown(const CaptionPlace& place, double seconds) noexcept {
    return !place.empty() && (!place.over_picture || seconds < caption_over_picture_seconds);
}

// Calls fill(FitRect) for each run of lit pixels of `text` at `place`, row by row: the strokes
// a host fills in the caption's colour over the ground.
template <class Fill>
void caption_strokes(std::string_view text, const CaptionPlace& place, Fill fill) {
    if (place.empty()) return;
    const int s = place.scale;
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t* glyph = console_glyph(static_cast<unsigned char>(text[i]));
        const int left = place.x + static_cast<int>(i) * glyph_width * s;
        for (int row = 0; row < glyph_height; ++row) {
            int col = 0;
            while (col < glyph_width) {
                if ((glyph[row] & (0x80 >> col)) == 0) {
                    ++col;
                    continue;
                }
                const int start = col;
                while (col < glyph_width && (glyph[row] & (0x80 >> col)) != 0) ++col;
                fill(FitRect{left + start * s, place.y + row * s, (col - start) * s, s});
            }
        }
    }
}

// Writes `text` (lines parted by '\n') as character cells of the console font, `lit` on
// `unlit`, from a margin of 4 pixels off the bottom-left corner of a w x h box of 4-byte pixels,
// rows `pitch` bytes apart, cut off where the box ends: a saver's caption over its picture.
void draw_text_cells(std::string_view text, uint8_t* box, ptrdiff_t pitch, int w, int h,
                     uint32_t lit, uint32_t unlit) noexcept;

// The caption's colour: the banner's light grey, 170 in each of red, green and blue.
inline constexpr int caption_grey = 170;

}  // namespace octascope
