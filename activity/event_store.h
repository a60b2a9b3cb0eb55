#pragma once
// The activity event store: the workspace's whole event list as one compact JSON file,
// "events.json" in the activity folder, bounded to 5,000 events and 8 MiB.
//
// Events are opaque here: the store checks that it is given an array, counts it and
// measures its JSON text, and never reads an event's fields. Every limit is checked before
// the disk is touched. A store writes "events.json.part", flushes it to the disk and then
// renames it over "events.json", so a crash at any point leaves either the old or the new
// file, never a torn one. A stored file that is too large or not an array is reported and
// left as it is; nothing here repairs or rewrites it on its own.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "shell/args.h"

namespace vantrel::activity {

inline constexpr std::size_t kMaxEvents = 5000;
inline constexpr std::size_t kMaxStoredBytes = 8'388'608;

inline constexpr std::string_view kEventFile = "events.json";
inline constexpr std::string_view kPartFile = "events.json.part";

inline constexpr std::string_view kNotAnArray = "Activity events must be an array.";
inline constexpr std::string_view kStoreTooManyEvents = "Activity storage is limited to 5000 events.";
inline constexpr std::string_view kStoreTooLarge = "Activity storage exceeds the 8 MB local limit.";
inline constexpr std::string_view kStoredTooLarge = "Stored activity data exceeds the local limit.";
inline constexpr std::string_view kStoredInvalid = "Stored activity data is invalid.";

// Compact JSON text of an event list, after the array, count and size checks.
Result<std::string> stored_text(const Json& events);

// Writes the events atomically into `folder` (created with its parents when missing) and
// returns how many were stored.
Result<std::size_t> store_events(const std::filesystem::path& folder, const Json& events);

// The stored array, or an empty array when nothing is stored.
Result<Json> load_events(const std::filesystem::path& folder);

// Deletes "events.json" if it exists; a leftover "events.json.part" is left alone.
Status clear_events(const std::filesystem::path& folder);

// The two halves of a store, for callers that need to stop in between (a crash after the
// write and before the rename leaves only a stale part file, which the next store replaces).
Status write_part_file(const std::filesystem::path& folder, std::string_view text);
Status commit_part_file(const std::filesystem::path& folder);

}  // namespace vantrel::activity
