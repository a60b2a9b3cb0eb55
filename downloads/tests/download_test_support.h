#pragma once
// Shared pieces of the download tests: a clock that never repeats, an event sink that
// keeps what it got, and an assessment pointed at a loopback server.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "downloads/assessment.h"
#include "shell/clock.h"
#include "shell/events.h"

namespace vantrel::downloads {

// 1700000000000, 1700000000001, ...: quarantine names never collide by accident.
class CountingClock final : public Clock {
public:
    std::int64_t now_ms() const override { return next_.fetch_add(1); }

private:
    mutable std::atomic<std::int64_t> next_{1'700'000'000'000};
};

// Always the same instant.
class FixedClock final : public Clock {
public:
    explicit FixedClock(std::int64_t at) : at_(at) {}
    std::int64_t now_ms() const override { return at_; }

private:
    std::int64_t at_;
};

class RecordingSink final : public EventSink {
public:
    // Runs on the download's thread before the event is recorded.
    std::function<void(const Json&)> on_event;

    void send(std::string_view name, const Json& payload) override {
        if (on_event) on_event(payload);
        std::lock_guard lock(mu_);
        names_.emplace_back(name);
        events_.push_back(payload);
        cv_.notify_all();
    }
    // Waits until `pred` holds for the events so far (a guard against a hang, not a timing check).
    bool wait_for(const std::function<bool(const std::vector<Json>&)>& pred) {
        std::unique_lock lock(mu_);
        return cv_.wait_for(lock, std::chrono::seconds(60), [&] { return pred(events_); });
    }
    std::vector<Json> events() const {
        std::lock_guard lock(mu_);
        return events_;
    }
    std::vector<std::string> names() const {
        std::lock_guard lock(mu_);
        return names_;
    }
    std::vector<std::string> states(const std::string& id) const {
        std::vector<std::string> out;
        for (const Json& e : events())
            if (e.at("id") == id) out.push_back(e.at("state").get<std::string>());
        return out;
    }

private:
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::vector<std::string> names_;
    std::vector<Json> events_;
};

inline std::size_t count_state(const std::vector<Json>& events, const std::string& state) {
    std::size_t n = 0;
    for (const Json& e : events) n += e.at("state") == state;
    return n;
}

// What assess() makes of an https address, fetched from `url` instead (the loopback server
// speaks plain http, which the assessment would refuse before any network access).
inline DownloadAssessment assessment_at(const std::string& url, const std::string& name = "file.bin") {
    DownloadAssessment a = assess("https://downloads.example/" + name);
    a.url = url;
    return a;
}

inline std::vector<std::filesystem::path> files_in(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) out.push_back(e.path());
    return out;
}

}  // namespace vantrel::downloads
