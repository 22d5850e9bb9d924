// libFuzzer target: one pattern generator from an arbitrary state. The input sets every field of
// the show (the scheduler's and every generator's variables, the pen, the palette, its timer and
// pending rotation, the random source, the DAC and the text cursor); the generator then runs a few
// thousand turns of the real frame turn, where every plot must land inside the frame buffer, and
// the same turns again through its pattern loop, which must leave the very same show. The address
// and undefined-behaviour sanitizers halt on anything else: a table read out of range, a signed
// overflow, a division by zero. The row is FUZZ_ROW (0 to 18) from the environment.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>

#include "control/frame_loop.h"
#include "control/pattern_table.h"
#include "control/startup.h"
#include "patterns/frame_turn.h"

namespace {

using namespace octascope;

constexpr int turns = 4096;
int fuzz_row = 0;

// Hands out the input's bytes in order, zeros once they run out.
class Bytes {
  public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    void fill(void* out, size_t n) {
        const size_t taken = std::min(n, size_ - used_);
        std::memcpy(out, data_ + used_, taken);
        std::memset(static_cast<uint8_t*>(out) + taken, 0, n - taken);
        used_ += taken;
    }
    template <class T>
    T next() {
        T v;
        fill(&v, sizeof v);
        return v;
    }

  private:
    const uint8_t* data_;
    size_t size_, used_ = 0;
};

// Before the plots of each turn: the eight points as plot_eightfold stores them, through the one
// range test or through the clip, each inside the frame buffer.
struct PlotCheck {
    static constexpr FrameHooks frame_hooks{.on_frame = true};
    void on_frame(const Show& s) {
        const PlotArea a = plot_area(s, nullptr);  // the geometry only
        const int x = s.pen_x, y = s.pen_y;
        const bool inner = std::max(static_cast<uint16_t>(x), static_cast<uint16_t>(y)) < a.inner;
        const int points[8][2] = {
            {x, y}, {x, -y}, {-x, y}, {-x, -y}, {y, x}, {y, -x}, {-y, x}, {-y, -x},
        };
        for (const auto& p : points) {
            if (inner) {  // a store at the centre's offset, with no clip
                check(a.centre_x + p[0], a.centre_y + p[1]);
            } else {  // store_pixel's clip on the 16-bit sums
                const unsigned column = static_cast<uint16_t>(a.centre_x + p[0]);
                const unsigned row = static_cast<uint16_t>(a.centre_y + p[1]);
                if (column < static_cast<uint16_t>(a.width) &&
                    row < static_cast<uint16_t>(a.height)) {
                    check(static_cast<int>(column), static_cast<int>(row));
                }
            }
        }
    }
    static void check(int column, int row) {
        if (column < 0 || column >= frame_width || row < 0 || row >= frame_height) {
            std::fprintf(stderr, "plot (%d, %d) outside the frame buffer\n", column, row);
            std::abort();
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* row = std::getenv("FUZZ_ROW");
    fuzz_row = row ? std::atoi(row) : 0;
    if (fuzz_row < 0 || fuzz_row >= pattern_rows) {
        std::fprintf(stderr, "FUZZ_ROW must be 0 to %d\n", pattern_rows - 1);
        std::exit(2);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static_assert(std::is_trivially_copyable_v<Show> && std::is_standard_layout_v<Show>);
    static const auto show = std::make_unique<Show>();
    static const auto again = std::make_unique<Show>();
    Show& s = *show;
    Bytes in(data, size);
    // The show's own state byte for byte, in two spans about the adapter: first what follows it
    // (the scheduler and the generators' variables), then what comes before it (the pen, the
    // palette and its timer, the random source).
    auto* bytes = reinterpret_cast<uint8_t*>(&s);
    const size_t adapter_begin = offsetof(Show, adapter);
    const size_t adapter_end = adapter_begin + sizeof(Adapter);
    in.fill(bytes + adapter_end, sizeof(Show) - adapter_end);
    in.fill(bytes, adapter_begin);
    // The adapter: the DAC and the cursor from the input; the screen in the mode every frame runs
    // in (the mode set is the only writer of its size) and a write index in its range (the data
    // port keeps it so); the picture itself is data no generator reads.
    in.fill(s.adapter.dac.data(), s.adapter.dac.size());
    s.adapter.dac_write_index = in.next<uint16_t>() % dac_bytes;
    s.adapter.cursor_column = in.next<int16_t>();
    s.adapter.cursor_row = in.next<int16_t>();
    // The rotation the loop has counted and not yet applied, in its range (none when nothing is
    // pending), and perhaps the table a drift since it has kept.
    s.palette_shift = static_cast<int16_t>(in.next<uint16_t>() % 255);
    const uint8_t flags = in.next<uint8_t>();
    s.dac_stale = (flags & 1) != 0;
    s.dac_table_kept = s.dac_stale && (flags & 2) != 0;
    if (!s.dac_stale) {
        s.palette_shift = 0;
        s.dac_table.fill(0);
    }
    s.adapter.screen_width = frame_width;
    s.adapter.screen_height = frame_height;
    std::memset(s.adapter.frame.data(), in.next<uint8_t>(), s.adapter.frame.size());
    // The row's generator in the middle of a run that does not end within these turns.
    const PatternRow& row = pattern_table[static_cast<size_t>(fuzz_row)];
    s.current_generator = row.generator;
    s.current_loop = row.loop;
    s.frame_counter = 0;
    s.run_duration = 32767;
    std::memcpy(static_cast<void*>(again.get()), &s, sizeof s);

    PlotCheck check;
    for (int t = 0; t < turns; ++t) run_frame(s, check);
    // The pattern loop, as a host that watches no single frame runs it.
    again->current_loop(*again, again->adapter.frame.data(), turns);
    again->frame_counter = turns;
    update_palette(*again);
    if (std::memcmp(&s, again.get(), sizeof s) != 0) {
        std::fprintf(stderr, "the pattern loop and the frame turn left different shows\n");
        std::abort();
    }
    return 0;
}
