#include "features/score_viewer/widgets/renderer_restarts.h"

#include <gtest/gtest.h>

namespace md {
namespace {

TEST(RendererRestarts, WaitsLongerEachTimeAndGivesUpUntilAPageGetsReady) {
    RendererRestarts restarts;
    EXPECT_EQ(restarts.afterEnd(), std::optional<int>(0));
    EXPECT_EQ(restarts.afterEnd(), std::optional<int>(1000));
    EXPECT_EQ(restarts.afterEnd(), std::optional<int>(4000));
    EXPECT_FALSE(restarts.afterEnd());
    EXPECT_TRUE(restarts.gaveUp());
    EXPECT_FALSE(restarts.afterEnd());  // and stays given up
    // A page that got ready shows the renderer starts: the count begins again.
    restarts.ready();
    EXPECT_FALSE(restarts.gaveUp());
    EXPECT_EQ(restarts.afterEnd(), std::optional<int>(0));
    restarts.ready();
    EXPECT_EQ(restarts.afterEnd(), std::optional<int>(0));
}

}  // namespace
}  // namespace md
