// The block queue of the rewind history against std::deque, across block
// boundaries at both ends, and the release of what popped elements held.
#include "session/block_queue.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <random>
#include <vector>

namespace {

// Drives the queue and a std::deque with the same random pushes and pops and compares size, both
// ends and the middle element after each step. Blocks of four elements make the runs cross block
// boundaries often. The second test watches shared pointers through weak ones to see when popped
// elements are released.
TEST(BlockQueue, FollowsADequeThroughPushesAndPopsAtBothEnds)
{
    BlockQueue<std::shared_ptr<int>, 4> queue;
    std::deque<int> model;
    // The fixed seed repeats the same sequence, so a failing step number can be reproduced.
    std::mt19937 random(7);
    int next = 0;
    for (int step = 0; step < 4000; ++step) {
        const unsigned choice = random() % 10;
        // Long runs of growth, of a steady length and of shrinking.
        const bool grow = (step / 500) % 3 == 0 ? choice < 7 : (step / 500) % 3 == 1 ? choice < 5 : choice < 3;
        // An empty model forces a push, so neither container is popped while empty.
        if (grow || model.empty()) {
            queue.push_back(std::make_shared<int>(next));
            model.push_back(next++);
        } else if (choice % 2 == 0) {
            queue.pop_front();
            model.pop_front();
        } else {
            queue.pop_back();
            model.pop_back();
        }
        ASSERT_EQ(queue.size(), model.size()) << step;
        ASSERT_EQ(queue.empty(), model.empty()) << step;
        if (model.empty())
            continue;
        ASSERT_EQ(*queue.front(), model.front()) << step;
        ASSERT_EQ(*queue.back(), model.back()) << step;
        const std::size_t middle = model.size() / 2;
        ASSERT_EQ(*queue[middle], model[middle]) << step;
    }
    queue.clear();
    EXPECT_TRUE(queue.empty());
    queue.push_back(std::make_shared<int>(1));
    EXPECT_EQ(*queue.front(), 1);
}

TEST(BlockQueue, PoppedElementsLetGoOfWhatTheyHeldAtOnce)
{
    BlockQueue<std::shared_ptr<int>, 4> queue;
    std::vector<std::weak_ptr<int>> watched;
    for (int i = 0; i < 10; ++i) {
        auto value = std::make_shared<int>(i);
        watched.push_back(value);
        // Moving leaves the queue as the only owner; a local copy would keep the weak pointer
        // alive.
        queue.push_back(std::move(value));
    }
    queue.pop_front();
    queue.pop_back();
    EXPECT_TRUE(watched.front().expired());
    EXPECT_TRUE(watched.back().expired());
    EXPECT_FALSE(watched[1].expired());
    // Ten were pushed and two popped, so eight pops empty the queue.
    for (int i = 0; i < 8; ++i)
        queue.pop_front();
    for (const auto& value : watched)
        EXPECT_TRUE(value.expired());
}

} // namespace
