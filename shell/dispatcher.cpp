#include "shell/dispatcher.h"

#include <exception>

namespace vantrel {
namespace {

// Runs the handler on an argument object that already passed the check. A handler must
// not throw; should one do so anyway, the call is still answered exactly once.
void run(const Handler& handler, const Json& args, Responder& responder, std::string_view name) {
    Reply reply = [&]() -> Reply {
        try {
            return handler(Args(args));
        } catch (const std::exception& e) {
            return error(std::string(e.what()));
        } catch (...) {
            return error("Command \"" + std::string(name) + "\" failed.");
        }
    }();
    if (reply.ok()) responder.resolve(std::move(reply).value());
    else responder.reject(reply.error());
}

}  // namespace

std::string unknown_command_message(std::string_view name) { return "Unknown command \"" + std::string(name) + "\"."; }

bool Dispatcher::add(std::string_view name, Handler handler, Placement placement) {
    const auto* spec = commands::find_command(name);
    if (!spec || handlers_.count(name)) return false;
    if (spec->mode == commands::Mode::Async) placement = Placement::Caller;  // ignored for async
    handlers_.emplace(std::string(name), Entry{spec, std::move(handler), placement});
    return true;
}

bool Dispatcher::has_handler(std::string_view name) const { return handlers_.count(name) != 0; }

void Dispatcher::dispatch(std::string_view name, std::string_view args_json, std::shared_ptr<Responder> responder) {
    if (!handlers_.count(name)) return responder->reject(unknown_command_message(name));
    const std::string quoted = "\"" + std::string(name) + "\"";
    if (args_json.size() > kMaxArgumentBytes)
        return responder->reject("Command " + quoted + " received arguments that are too large.");
    // Nesting is bounded before parsing, with the limit every reader of stored JSON uses.
    if (json_nesting_depth(args_json) > kMaxJsonNesting)
        return responder->reject("Command " + quoted + " received arguments nested more than " +
                                 std::to_string(kMaxJsonNesting) + " levels deep.");
    Json args = Json::object();
    if (!args_json.empty()) {
        args = Json::parse(args_json, nullptr, /*allow_exceptions=*/false);
        if (args.is_discarded())
            return responder->reject("Command " + quoted + " received arguments that are not valid JSON.");
        if (args.is_null()) args = Json::object();
    }
    dispatch_value(name, std::move(args), std::move(responder));
}

void Dispatcher::dispatch_value(std::string_view name, Json args, std::shared_ptr<Responder> responder) {
    auto it = handlers_.find(name);
    if (it == handlers_.end()) return responder->reject(unknown_command_message(name));
    const Entry& entry = it->second;
    if (!args.is_object())
        return responder->reject("Command \"" + std::string(name) + "\" needs an object of arguments.");

    if (entry.spec->mode == commands::Mode::Sync) {
        // Sync commands check their arguments on the calling thread, so a rejection never
        // waits behind queued work.
        if (auto ok = check_arguments(*entry.spec, args); !ok) return responder->reject(ok.error());
        if (entry.placement == Placement::Caller) return run(entry.handler, args, *responder, name);
        executor_.run_serial([handler = entry.handler, args = std::move(args), responder, name = entry.spec->name] {
            run(handler, args, *responder, name);
        });
        return;
    }
    executor_.run_async([spec = entry.spec, handler = entry.handler, args = std::move(args), responder] {
        if (auto ok = check_arguments(*spec, args); !ok) return responder->reject(ok.error());
        run(handler, args, *responder, spec->name);
    });
}

}  // namespace vantrel
