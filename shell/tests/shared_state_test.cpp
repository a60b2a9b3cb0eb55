#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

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

TEST(SharedState, ProcessWideObjectsOutliveTheirTabs) {
    auto bump = [] { return state::shield_counters().with([](auto& m) { return ++m["tab-1"]; }); };
    const uint64_t first = *bump();
    EXPECT_EQ(*bump(), first + 1);  // the same identifier sees the earlier count

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 1000; ++i) (void)state::shield_counters().with([](auto& m) { ++m["shared"]; });
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(*state::shield_counters().with([](auto& m) { return m["shared"]; }), 4000u);
}
