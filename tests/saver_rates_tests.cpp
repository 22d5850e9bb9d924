// The saver's frame-rate caption: the presents and the show's frames of each whole second.
#include <gtest/gtest.h>

#include <string>

#include "host/x11/present_rates.h"

namespace octascope {
namespace {

TEST(PresentRates, SaysThePresentsAndFramesOfEachSecondOnceItIsOver) {
    struct Case {
        double period;         // seconds between presents
        uint64_t frames_each;  // frames run between presents
        const char* first;     // the text after the first second
    };
    const Case cases[] = {
        {1.0 / 60, 333, "60.0 presents/s\n19980 frames/s"},
        {0.25, 5000, "4.0 presents/s\n20000 frames/s"},
        {1.0 / 144, 0, "144.0 presents/s\n0 frames/s"},  // a still picture
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        PresentRates rates;
        int changes = 0;
        std::string first;
        // Presents at whole multiples of the period from t = 100 s, for 2.5 s.
        for (int i = 0; 100 + i * c.period <= 102.5; ++i) {
            if (rates.count(100 + i * c.period + 1e-9, i * c.frames_each)) {
                if (++changes == 1) first = rates.text();
            }
            if (changes == 0) {
                EXPECT_TRUE(rates.text().empty());
            }
        }
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(changes, 2);  // after 1 s and after 2 s, not at 2.5 s
    }
}

}  // namespace
}  // namespace octascope
