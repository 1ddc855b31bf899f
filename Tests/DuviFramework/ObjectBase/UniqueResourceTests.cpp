/*
 * Exercises the ownership rules of UniqueResource with a traits type that records each closed
 * value in a vector, so a missing or repeated close shows up as a wrong list.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "DuviFramework/ObjectBase/UniqueResource.h"

namespace Duvi {
namespace {

using testing::ElementsAre;

std::vector<int> gClosed;

struct RecordingTraits {
    using Type = int;
    static int Invalid() { return -1; }
    static void Close(int value) { gClosed.push_back(value); }
};

using Resource = UniqueResource<RecordingTraits>;

TEST(UniqueResource, ClosesWhatItOwnsExactlyOnce) {
    gClosed.clear();
    {
        // Zero is an owned value here, because Invalid() is -1.
        Resource first(0);
        Resource second(std::move(first));
        second = Resource(1);
        Resource& same = second;
        second = std::move(same);
        EXPECT_THAT(gClosed, ElementsAre(0));

        *second.Put() = 2;
        // Detach gives up 2 without closing it, so 2 is absent from the final list.
        EXPECT_EQ(second.Detach(), 2);
        second.Reset(3);
    }
    EXPECT_THAT(gClosed, ElementsAre(0, 1, 3));
}

TEST(UniqueResource, BothOfWindowsFailureValuesAreNoHandle) {
    EXPECT_FALSE(UniqueHandle(nullptr));
    EXPECT_FALSE(UniqueHandle(INVALID_HANDLE_VALUE));
}

}  // namespace
}  // namespace Duvi
