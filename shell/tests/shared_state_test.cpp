/*
 * Checks Guarded: with runs a callable under one lock and returns its result. An exception inside
 * it yields the object's own message and leaves the object unavailable for every later call.
 * Concurrent updates made through with are not lost.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <map>
#include <thread>
#include <vector>

#include "shell/shared_state.h"

using namespace vantrel;

TEST(SharedState, AFailureUnderTheLockMakesTheObjectUnavailable) {
    Guarded<std::map<std::string, int>> g("Shield state unavailable.");
    EXPECT_EQ(*g.with([](auto& m) { return ++m["a"]; }), 1);
    auto failed = g.with([](auto& m) -> int { throw std::runtime_error("boom"); });
    EXPECT_EQ(failed.error(), "Shield state unavailable.");
    auto later = g.with([](auto& m) { return m.size(); });
    ASSERT_FALSE(later.ok());
    EXPECT_EQ(later.error(), "Shield state unavailable.");
}

TEST(SharedState, OneLockKeepsConcurrentUpdatesWhole) {
    Guarded<std::map<std::string, uint64_t>> counters("Shield counters unavailable.");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Four threads times 1000 increments under the one lock must add up to exactly 4000.
            for (int i = 0; i < 1000; ++i) (void)counters.with([](auto& m) { ++m["shared"]; });
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(*counters.with([](auto& m) { return m["shared"]; }), 4000u);
}
