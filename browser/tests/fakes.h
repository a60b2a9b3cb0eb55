#pragma once
// Small fakes shared by the browser tests: an event recorder and a fixed clock.
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "shell/clock.h"
#include "shell/events.h"

namespace vantrel::browser::fakes {

struct RecordedEvents final : EventSink {
    std::vector<std::pair<std::string, std::string>> sent;  // name, payload as JSON text
    void send(std::string_view name, const Json& payload) override { sent.emplace_back(name, payload.dump()); }
};

struct FixedClock final : Clock {
    int64_t now = 1700000000123;
    int64_t now_ms() const override { return now; }
};

}  // namespace vantrel::browser::fakes
