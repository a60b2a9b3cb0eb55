/*
 * Tests the event store against real files in throwaway folders. They cover loading when nothing
 * is stored, round trips, the count and size limits, stored files the store did not write, an
 * interrupted save, a publish that cannot replace the target, and clearing. Each case checks both
 * the returned value or error and what is left on disk.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "activity/event_store.h"

using namespace vantrel;
using namespace vantrel::activity;
namespace fs = std::filesystem;

namespace {

// Gives each test its own folder under the system temp directory, named from two random_device
// draws, and removes it with everything in it when the object goes out of scope.
class TempFolder {
public:
    TempFolder() {
        std::random_device rd;
        path_ = fs::temp_directory_path() / ("vantrel-activity-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ec;
        // The error_code overload keeps a failed cleanup from throwing out of a destructor.
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const fs::path& p, std::string_view text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

// Builds n small objects with distinct strings; for example, events_of(5000) sits exactly at the
// count limit and events_of(5001) is one over.
Json events_of(std::size_t n) {
    Json a = Json::array();
    for (std::size_t i = 0; i < n; ++i)
        a.push_back({{"type", "visit"}, {"url", "https://example.com/" + std::to_string(i)}});
    return a;
}

// One string element sized so that the compact text is exactly `bytes` long.
Json array_of_text_bytes(std::size_t bytes) { return Json::array({std::string(bytes - 4, 'x')}); }

}  // namespace

TEST(EventStore, NothingStoredLoadsAsEmpty) {
    TempFolder t;
    EXPECT_EQ(*load_events(t.path() / "activity"), Json::array());
    // The load reports an empty array from the missing file alone and creates no folder.
    EXPECT_FALSE(fs::exists(t.path() / "activity"));  // loading creates nothing
}

TEST(EventStore, StoresAndLoadsTheArrayAsCompactText) {
    TempFolder t;
    const fs::path folder = t.path() / "data" / "activity";  // missing parents are created
    // The expected text keeps the keys in input order, has no spaces, and writes é and U+2028 as
    // raw UTF-8 bytes rather than escapes.
    const Json events = Json::parse(R"([{"b":1,"a":"é\u2028"},2,null,[true]])");
    auto stored = store_events(folder, events);
    ASSERT_TRUE(stored) << stored.error();
    EXPECT_EQ(*stored, 4u);
    EXPECT_EQ(read_file(folder / "events.json"), "[{\"b\":1,\"a\":\"é\xE2\x80\xA8\"},2,null,[true]]");
    EXPECT_FALSE(fs::exists(folder / "events.json.part"));
    EXPECT_EQ(*load_events(folder), events);
}

TEST(EventStore, LimitsAreCheckedBeforeTheDiskIsTouched) {
    struct Case {
        const char* what;
        Json events;
        std::string message;  // empty: accepted
    };
    const Case cases[] = {
        {"5,000 events", events_of(5000), ""},
        {"5,001 events", events_of(5001), "Activity storage is limited to 5000 events."},
        {"an object", Json::object({{"events", events_of(1)}}), "Activity events must be an array."},
        {"a string", Json("[]"), "Activity events must be an array."},
        {"null", Json(), "Activity events must be an array."},
        {"exactly 8 MiB of text", array_of_text_bytes(8'388'608), ""},
        {"one byte more", array_of_text_bytes(8'388'609), "Activity storage exceeds the 8 MB local limit."},
        {"5,001 tiny events", Json(std::vector<int>(5001, 0)), "Activity storage is limited to 5000 events."},
    };
    for (const auto& c : cases) {
        TempFolder t;
        const fs::path folder = t.path() / "activity";
        // Each case starts from a stored ["old"], so a refused store can be shown to leave that
        // file and no part file behind.
        ASSERT_TRUE(store_events(folder, Json::array({"old"})));
        auto r = store_events(folder, c.events);
        if (c.message.empty()) {
            ASSERT_TRUE(r) << c.what << ": " << r.error();
            EXPECT_EQ(*r, c.events.size()) << c.what;
            EXPECT_EQ(*load_events(folder), c.events) << c.what;
        } else {
            ASSERT_FALSE(r) << c.what;
            EXPECT_EQ(r.error(), c.message) << c.what;
            EXPECT_EQ(read_file(folder / "events.json"), R"(["old"])") << c.what;
            EXPECT_FALSE(fs::exists(folder / "events.json.part")) << c.what;
        }
    }
    // A refused store into a folder that does not exist yet leaves it absent.
    TempFolder t;
    // The checks fail before create_directories runs, so the folder is never made.
    EXPECT_FALSE(store_events(t.path() / "activity", events_of(5001)));
    EXPECT_FALSE(fs::exists(t.path() / "activity"));
}

TEST(EventStore, StoredFilesThatTheStoreDidNotWriteAreReportedNotRepaired) {
    struct Case {
        const char* what;
        std::string content;
        std::string message;  // a prefix of the error
    };
    // Twenty thousand levels in 40,000 bytes is far under the size limit, so only the depth check
    // can reject it.
    std::string deep(20'000, '[');
    deep += std::string(20'000, ']');
    // Two brackets plus 8,388,607 spaces is 8,388,609 bytes, one over the limit.
    std::string padded = "[" + std::string(8'388'607, ' ') + "]";  // 8 MiB + 1 byte, valid JSON
    const Case cases[] = {
        {"an object", R"({"events":[]})", "Stored activity data is invalid."},
        {"a number", "42", "Stored activity data is invalid."},
        {"broken JSON", R"([{"a":)", "[json.exception.parse_error."},
        {"empty file", "", "[json.exception.parse_error."},
        {"over the size limit", padded, "Stored activity data exceeds the local limit."},
        {"nested past any event", deep, "Stored activity data is invalid."},
    };
    for (const auto& c : cases) {
        TempFolder t;
        write_file(t.path() / "events.json", c.content);
        auto r = load_events(t.path());
        ASSERT_FALSE(r) << c.what;
        // An rfind at position 0 returning 0 means the error starts with the expected prefix.
        EXPECT_EQ(r.error().rfind(c.message, 0), 0u) << c.what << ": " << r.error();
        EXPECT_EQ(read_file(t.path() / "events.json"), c.content) << c.what;  // left as it was
    }
    // Exactly at the limit, and no count limit on load.
    TempFolder t;
    // Two brackets plus 8,388,606 spaces is exactly 8,388,608 bytes and parses as an empty array.
    write_file(t.path() / "events.json", "[" + std::string(8'388'606, ' ') + "]");
    EXPECT_EQ(*load_events(t.path()), Json::array());
    // Six thousand entries are over kMaxEvents, yet the load accepts them, since only a store
    // counts events.
    write_file(t.path() / "events.json", Json(std::vector<int>(6000, 1)).dump());
    EXPECT_EQ(load_events(t.path())->size(), 6000u);
}

TEST(EventStore, AnInterruptedSaveLeavesThePreviousFileReadable) {
    TempFolder t;
    const Json before = events_of(3);
    ASSERT_TRUE(store_events(t.path(), before));
    // The process dies after writing part of the new text and before the rename.
    auto next = stored_text(events_of(4000));
    ASSERT_TRUE(next);
    // Only half the new text reaches the part file, and the rename never happens, so events.json
    // still holds the three earlier events.
    ASSERT_TRUE(write_part_file(t.path(), std::string_view(*next).substr(0, next->size() / 2)));
    EXPECT_EQ(*load_events(t.path()), before);
    // The next store replaces the stale part file and publishes whole.
    ASSERT_TRUE(store_events(t.path(), events_of(7)));
    EXPECT_EQ(*load_events(t.path()), events_of(7));
    EXPECT_FALSE(fs::exists(t.path() / "events.json.part"));
}

TEST(EventStore, AFailedPublishIsReportedAndNeverCountsAsStored) {
    TempFolder t;
    // "events.json" is a folder with content: neither the rename nor the copy can replace it.
    fs::create_directories(t.path() / "events.json" / "keep");
    auto r = store_events(t.path(), events_of(2));
    ASSERT_FALSE(r);
    EXPECT_FALSE(r.error().empty());
    // The failed store leaves the folder and its content in place.
    EXPECT_TRUE(fs::exists(t.path() / "events.json" / "keep"));
}

TEST(EventStore, ClearRemovesTheFileOnly) {
    TempFolder t;
    // Clearing succeeds even for a folder that was never created.
    EXPECT_TRUE(clear_events(t.path() / "never-created"));
    ASSERT_TRUE(store_events(t.path(), events_of(2)));
    // A stale part file sits next to the stored file, to show that clearing does not touch it.
    write_file(t.path() / "events.json.part", "[");
    ASSERT_TRUE(clear_events(t.path()));
    EXPECT_EQ(*load_events(t.path()), Json::array());
    EXPECT_TRUE(fs::exists(t.path() / "events.json.part"));
    EXPECT_TRUE(clear_events(t.path()));  // twice is fine
}
