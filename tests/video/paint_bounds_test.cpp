/*
 * Feeds lists of rectangles to a PaintBounds and checks how many it holds and that none of the
 * added area is lost when it has to merge.
 */
#include "video/paint_bounds.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Each added rectangle lies inside a held one, however many are added, and
// one held already adds nothing.
TEST(PaintBounds, HoldsEveryAddedPointWithinItsCapacity)
{
    const struct {
        const char* name;
        std::vector<QRect> added;
        // The expected count after all additions, not the number of rectangles added; the last row
        // adds ten.
        int held;
    } cases[] = {
        {"apart", {QRect(0, 0, 10, 10), QRect(50, 50, 5, 5)}, 2},
        {"inside one held", {QRect(0, 0, 100, 100), QRect(10, 10, 5, 5)}, 1},
        {"around one held", {QRect(10, 10, 5, 5), QRect(0, 0, 100, 100)}, 1},
        {"empty", {QRect(), QRect(5, 5, 0, 3)}, 0},
        {"more than it holds",
         {QRect(0, 0, 2, 2), QRect(10, 0, 2, 2), QRect(20, 0, 2, 2), QRect(30, 0, 2, 2), QRect(40, 0, 2, 2),
          QRect(50, 0, 2, 2), QRect(60, 0, 2, 2), QRect(70, 0, 2, 2), QRect(80, 40, 2, 2), QRect(5, 90, 3, 3)},
         PaintBounds::kCapacity},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PaintBounds bounds;
        for (const QRect& rect : c.added)
            bounds.add(rect);
        // Running out of room must not fall back to the whole area.
        EXPECT_FALSE(bounds.whole());
        EXPECT_EQ(bounds.count(), c.held);
        for (const QRect& rect : c.added) {
            // An empty rectangle has nothing to cover, so it counts as held from the start.
            bool held = rect.isEmpty();
            for (int i = 0; i < bounds.count() && !held; ++i)
                held = bounds.at(i).contains(rect);
            EXPECT_TRUE(held) << rect.x() << "," << rect.y();
        }
    }
}

} // namespace
