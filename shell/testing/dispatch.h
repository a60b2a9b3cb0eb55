#pragma once
// Test doubles for driving command handlers through the dispatcher: a responder that keeps
// the one answer, and executors that either run tasks at once or queue them so a test can
// see where a command went.
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "shell/dispatcher.h"

namespace vantrel::doubles {

struct CapturedReply final : Responder {
    std::optional<Json> result;
    std::optional<std::string> rejection;
    int answers = 0;
    void resolve(Json r) override { result = std::move(r), ++answers; }
    void reject(std::string m) override { rejection = std::move(m), ++answers; }
};

// Runs every task at once on the calling thread, counting where each went.
struct InlineExecutor final : Executor {
    int async_runs = 0;
    int serial_runs = 0;
    void run_async(std::function<void()> t) override { ++async_runs, t(); }
    void run_serial(std::function<void()> t) override { ++serial_runs, t(); }
};

// Keeps tasks until the test runs them.
struct QueueExecutor final : Executor {
    std::deque<std::function<void()>> async, serial;
    void run_async(std::function<void()> t) override { async.push_back(std::move(t)); }
    void run_serial(std::function<void()> t) override { serial.push_back(std::move(t)); }
    static void drain(std::deque<std::function<void()>>& q) {
        while (!q.empty()) {
            auto t = std::move(q.front());
            q.pop_front();
            t();
        }
    }
    void drain_all() {
        drain(serial);
        drain(async);
    }
};

}  // namespace vantrel::doubles
