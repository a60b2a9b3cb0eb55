#pragma once
// The single command dispatcher: looks a command up in the table, checks its arguments
// in table order, then runs its handler where its mode says and answers once.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "shell/args.h"
#include "shell/commands.h"

namespace vantrel {

// Answers one command exactly once. Implementations must be safe to call from any thread.
class Responder {
public:
    virtual ~Responder() = default;
    virtual void resolve(Json result) = 0;
    virtual void reject(std::string message) = 0;
};

// Where handlers run besides the calling (user-interface) thread.
class Executor {
public:
    virtual ~Executor() = default;
    // Worker pool for async commands; tasks may overlap.
    virtual void run_async(std::function<void()> task) = 0;
    // One background queue, tasks in order, for sync commands whose work is slow
    // file, network or credential-store work that needs no webview.
    virtual void run_serial(std::function<void()> task) = 0;
};

using Reply = Result<Json>;
using Handler = std::function<Reply(const Args&)>;

enum class Placement {
    Caller,  // sync commands: on the thread that dispatches (the UI thread)
    Serial,  // sync commands that do slow work off the UI thread, one at a time
};

std::string unknown_command_message(std::string_view name);

class Dispatcher {
public:
    explicit Dispatcher(Executor& executor) : executor_(executor) {}

    // Registers the handler of a command in the table; the mode comes from the table.
    // Returns false when the name is not in the table or already has a handler.
    bool add(std::string_view name, Handler handler, Placement placement = Placement::Caller);

    bool has_handler(std::string_view name) const;

    // `args_json` is the argument object as JSON text ("" counts as {}).
    void dispatch(std::string_view name, std::string_view args_json, std::shared_ptr<Responder> responder);
    void dispatch_value(std::string_view name, Json args, std::shared_ptr<Responder> responder);

    // Arguments larger than this are refused before parsing.
    static constexpr size_t kMaxArgumentBytes = 32u << 20;

private:
    struct Entry {
        const commands::CommandSpec* spec;
        Handler handler;
        Placement placement;
    };
    Executor& executor_;
    std::map<std::string, Entry, std::less<>> handlers_;
};

}  // namespace vantrel
