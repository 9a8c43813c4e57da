/*
 * Starts the engine before the first test, then runs the tests.
 */
#include <gtest/gtest.h>
#include "engine/startup.h"

namespace {
struct StartupEnvironment : ::testing::Environment {
    void SetUp() override { startup(false); }
};
}  // namespace

// GoogleTest owns the environment and deletes it.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new StartupEnvironment);
    return RUN_ALL_TESTS();
}
