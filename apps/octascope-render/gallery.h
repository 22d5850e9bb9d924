// The gallery: one picture of each row of the pattern table as the show draws it, and a contact
// sheet of all nineteen with their rows and names.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "control/pattern_table.h"
#include "display/adapter.h"

namespace octascope {

struct GalleryPicture {
    uint16_t seed = 0;
    uint64_t frame = 0;    // the screen after this many frames of that seed
    bool cleared = false;  // the run began on a cleared screen
    std::unique_ptr<Adapter> screen;
};

using Gallery = std::array<GalleryPicture, pattern_rows>;

// Looks through the shows of seeds 1, 2, ... for each row's first run that began on a cleared
// screen and changed at least a twentieth of it, and takes the screen as that run ends; for a row
// that draws in the colour the pen brings in, its first run that changed as much, over the screen
// as it was. The search ends as soon as every row has its picture. Calls progress(frames run so
// far) after each seed; the search runs at most gallery_search_frames. False if some row was never
// found.
bool find_gallery(Gallery& gallery, const std::function<void(uint64_t frames)>& progress);

inline constexpr int gallery_seeds = 8;
inline constexpr uint64_t gallery_frames_per_seed = 4'000'000;
inline constexpr uint64_t gallery_search_frames = gallery_seeds * gallery_frames_per_seed;

// A row's number and name, "10-antidiagonal-stripes" with separator '-'.
std::string row_label(int row, char separator);

// The contact sheet: every picture at half size with its row and name under it, as RGB.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};
Picture contact_sheet(const Gallery& gallery);

}  // namespace octascope
