#pragma once
// Shared objects: each sits behind a lock of its own; the features define them
// (shield/state.h, the download manager) and the program owns one of each. Hold a lock
// only for a lookup, an insertion or a copy: never two at once and never across file or
// network work. A handler that fails while holding a lock leaves
// it unusable, and later users get the owner's "... unavailable." message.
#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>

#include "platform/result.h"

namespace vantrel {

template <class T>
class Guarded {
public:
    explicit Guarded(std::string_view unavailable) : unavailable_(unavailable) {}

    // Runs fn(T&) under the lock and returns what it returns. If fn throws, the object
    // is marked unusable from then on and the "unavailable" message is returned.
    template <class Fn>
    auto with(Fn&& fn) -> Result<std::conditional_t<std::is_void_v<std::invoke_result_t<Fn, T&>>, std::monostate,
                                                    std::invoke_result_t<Fn, T&>>> {
        std::lock_guard lock(mutex_);
        if (poisoned_) return error(std::string(unavailable_));
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<Fn, T&>>) {
                fn(value_);
                return std::monostate{};
            } else {
                return fn(value_);
            }
        } catch (...) {
            poisoned_ = true;
            return error(std::string(unavailable_));
        }
    }

private:
    std::mutex mutex_;
    bool poisoned_ = false;
    std::string_view unavailable_;
    T value_{};
};
}  // namespace vantrel
