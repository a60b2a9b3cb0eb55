// The dispatcher and the argument check on any command name and argument text: every
// call is answered exactly once, a handler only ever sees arguments of the types its row
// names, and whatever reaches a handler can be serialised again.
//
// Input: the command name, a line feed, the argument text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "shell/commands.h"
#include "shell/dispatcher.h"

namespace {

using namespace vantrel;

struct Inline final : Executor {
    void run_async(std::function<void()> t) override { t(); }
    void run_serial(std::function<void()> t) override { t(); }
};

struct Counted final : Responder {
    int answers = 0;
    void resolve(Json) override { ++answers; }
    void reject(std::string message) override {
        ++answers;
        if (message.empty()) {
            std::fprintf(stderr, "an empty rejection\n");
            std::abort();
        }
    }
};

// Reads every argument of the row the way a handler does; any mistyped value throws.
Reply read_all(const commands::CommandSpec& spec, const Args& args) {
    using enum commands::ArgType;
    for (const auto& arg : spec.args) {
        switch (arg.type) {
            case String: (void)args.string(arg.key); break;
            case Boolean: (void)args.boolean(arg.key); break;
            case Object:
                if (!args.value(arg.key).is_object()) std::abort();
                break;
            case Array:
                if (!args.value(arg.key).is_array()) std::abort();
                break;
            case Bounds: (void)args.bounds(arg.key); break;
            case Permissions: (void)args.permissions(arg.key); break;
            case NullableString: (void)args.nullable_string(arg.key); break;
        }
    }
    return Json(args.raw().dump());
}

Dispatcher& dispatcher() {
    static Inline executor;
    static Dispatcher* d = [] {
        auto* made = new Dispatcher(executor);
        for (const auto& spec : commands::all_commands()) {
            const commands::CommandSpec* row = &spec;
            made->add(spec.name, [row](const Args& args) {
                try {
                    return read_all(*row, args);
                } catch (...) {
                    std::fprintf(stderr, "a handler of %.*s was given arguments it cannot read\n",
                                 int(row->name.size()), row->name.data());
                    std::abort();
                }
            });
        }
        return made;
    }();
    return *d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto nl = text.find('\n');
    const std::string_view name = nl == std::string_view::npos ? text : text.substr(0, nl);
    const std::string_view args = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    auto responder = std::make_shared<Counted>();
    dispatcher().dispatch(name, args, responder);
    if (responder->answers != 1) {
        std::fprintf(stderr, "answered %d times\n", responder->answers);
        std::abort();
    }
    return 0;
}
