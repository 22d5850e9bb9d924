// The frame loop makes no heap allocation, in the mixed show and with every row forced.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "test_host.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

}  // namespace

void* operator new(size_t size) {
    if (counting) ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}

namespace octascope {
namespace {

// A host that records nothing, so that every allocation counted is the loop's own.
struct QuietHost : HeadlessHost, ForcedRow {
    static constexpr FrameHooks frame_hooks{.choose_row = true};
    QuietHost(uint64_t frames, int row)
        : HeadlessHost(frames, 1, 1000), ForcedRow(ForcedRow::of(row)) {}
};

long allocations_in_run(int row, uint64_t frames) {
    auto s = testing::started_show(1);
    QuietHost host(frames, row);
    allocations = 0;
    counting = true;
    run_frames(*s, host);
    counting = false;
    return allocations;
}

TEST(FrameLoop, AllocatesNothing) {
    EXPECT_EQ(allocations_in_run(-1, 2'000'000), 0);
    for (int row = 0; row < pattern_rows; ++row) {
        EXPECT_EQ(allocations_in_run(row, 50'000), 0) << "row " << row;
    }
    // The counter counts: an allocation while counting is seen.
    counting = true;
    int* volatile seen = new int(1);  // volatile: the pair may not be left out
    delete seen;
    counting = false;
    EXPECT_EQ(allocations, 1);
}

}  // namespace
}  // namespace octascope
