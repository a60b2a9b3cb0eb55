#pragma once
#include <chrono>
#include <cstdint>

namespace vantrel {

// Milliseconds since 1970-01-01 UTC, remainders truncated; a time before 1970 gives 0.
inline int64_t unix_millis(std::chrono::system_clock::time_point t) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    return ms < 0 ? 0 : ms;
}

// The time every feature reads: the program hands its SystemClock to each of them, and
// tests hand them a fixed or counting one.
class Clock {
public:
    virtual ~Clock() = default;
    virtual int64_t now_ms() const = 0;
};

class SystemClock final : public Clock {
public:
    int64_t now_ms() const override { return unix_millis(std::chrono::system_clock::now()); }
};

}  // namespace vantrel
