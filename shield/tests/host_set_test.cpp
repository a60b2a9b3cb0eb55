/*
 * Checks HostSet, which is filled once through HostSetBuilder and then only queried. It covers
 * exact byte matching, the refusal of duplicates at add time and the sorted listing, first with a
 * few chosen names and then against std::unordered_set over 100,000 random draws.
 */
#include <gtest/gtest.h>

#include <random>
#include <unordered_set>

#include "shield/host_set.h"

using namespace vantrel::shield;

namespace {

TEST(ShieldHostSet, AnEmptySetHoldsNothing) {
    HostSet set;
    EXPECT_FALSE(set.contains("example.com"));
    // The empty name is looked up too, so an empty set must answer false for it like any other
    // name.
    EXPECT_FALSE(set.contains(""));
    EXPECT_EQ(set.size(), 0u);
    EXPECT_TRUE(set.sorted().empty());
}

TEST(ShieldHostSet, MatchesExactBytesOnly) {
    HostSetBuilder b;
    EXPECT_TRUE(b.add("ads.example.com"));
    // A second add of the same bytes returns false, and the size below counts the name once.
    EXPECT_FALSE(b.add("ads.example.com"));
    EXPECT_TRUE(b.add("b.example"));
    HostSet set = std::move(b).build();
    EXPECT_EQ(set.size(), 2u);
    EXPECT_TRUE(set.contains("ads.example.com"));
    // Different case, a subdomain, the parent domain and names one byte shorter or longer all
    // miss, so contains does no normalising and no suffix matching.
    EXPECT_FALSE(set.contains("ADS.example.com"));
    EXPECT_FALSE(set.contains("x.ads.example.com"));
    EXPECT_FALSE(set.contains("example.com"));
    EXPECT_FALSE(set.contains("ads.example.co"));
    EXPECT_FALSE(set.contains("ads.example.comm"));
    EXPECT_EQ(set.sorted(), (std::vector<std::string_view>{"ads.example.com", "b.example"}));
}

// Many random names, including ones that differ in one byte, against the standard set.
TEST(ShieldHostSet, AgreesWithAStandardSetOverManyNames) {
    // The fixed seed makes a failure report the same strings on every run.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> len(1, 60), ch(0, 37);
    const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789.-";
    auto name = [&] {
        std::string s(len(rng), 'a');
        for (char& c : s) c = alphabet[ch(rng)];
        return s;
    };
    std::unordered_set<std::string> reference;
    HostSetBuilder b;
    for (int i = 0; i < 50'000; ++i) {
        std::string s = name();
        // The return value of add must agree with insert's: true only for a name not seen before.
        EXPECT_EQ(b.add(s), reference.insert(s).second);
    }
    HostSet set = std::move(b).build();
    EXPECT_EQ(set.size(), reference.size());
    for (const auto& s : reference) ASSERT_TRUE(set.contains(s)) << s;
    for (int i = 0; i < 50'000; ++i) {
        std::string s = name();
        ASSERT_EQ(set.contains(s), reference.count(s) == 1) << s;
    }
    for (const auto& s : reference) {
        std::string t = s;
        // Flipping the last byte between 'a' and 'b' probes near misses; the flipped name may
        // itself be in the reference, so the result is compared rather than expected false.
        t.back() = t.back() == 'a' ? 'b' : 'a';
        ASSERT_EQ(set.contains(t), reference.count(t) == 1) << t;
    }
    auto sorted = set.sorted();
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));
    EXPECT_EQ(sorted.size(), reference.size());
}

}  // namespace
