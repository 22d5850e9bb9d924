// The pick hook of a run that forces one pattern row (octascope-render --pattern, a page's still,
// the tests): every pick runs that row in place of the one drawn. It changes only which generator
// runs: the draws, and so the durations, follow the forced row.
#pragma once

#include <cstdint>

#include "control/frame_loop.h"
#include "control/pattern_table.h"

namespace octascope {

struct ForcedRow {
    static constexpr FrameHooks frame_hooks{.choose_row = true};

    int16_t row = -1;  // the row every pick runs, or -1 for the row drawn

    // A row of the table, or -1 for anything else.
    static constexpr ForcedRow of(int row) noexcept {
        return {row >= 0 && row < pattern_rows ? static_cast<int16_t>(row) : int16_t{-1}};
    }
    int16_t choose_row(int16_t drawn_row) const noexcept { return row < 0 ? drawn_row : row; }
};

}  // namespace octascope
