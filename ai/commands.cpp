/*
 * Registers each AI, key, local-runner, Notion and capture command on the dispatcher as a lambda
 * that reads its arguments and forwards them to the function that does the work. All handlers
 * share one heap-held, const copy of the dependencies. The six key commands are registered with
 * Placement::Serial, and the others use the dispatcher's default placement.
 */
#include "ai/commands.h"

#include "ai/keys.h"
#include "ai/notion.h"

namespace vantrel::ai {

void register_ai_commands(Dispatcher& d, AiDeps deps) {
    // The dependencies are moved into one shared copy that every lambda captures as `b`, so the
    // copied members (endpoints, Notion base, runner settings, address rule) live as long as any
    // handler does.
    auto b = std::make_shared<const AiDeps>(std::move(deps));
    // These bind to the objects the AiDeps reference members refer to, not to storage inside `b`;
    // they stay valid only as long as those outside objects outlive the dispatcher.
    auto& store = b->store;
    auto& client = b->http;

    // The whole request argument is checked before any key is read or any request is sent.
    d.add("browser_ai_generate", [b, &store, &client](const Args& args) -> Reply {
        auto request = read_ai_request(args.value("request"));
        TRY(request);
        return generate(*request, client, store, b->ai);
    });

    d.add(
        "browser_ai_save_secret",
        [b, &store](const Args& args) -> Reply {
            return save_ai_secret(store, args.string("provider"), args.string("secret"));
        },
        Placement::Serial);
    d.add(
        "browser_ai_secret_status",
        [b, &store](const Args& args) -> Reply { return ai_secret_status(store, args.string("provider")); },
        Placement::Serial);
    d.add(
        "browser_ai_delete_secret",
        [b, &store](const Args& args) -> Reply { return delete_ai_secret(store, args.string("provider")); },
        Placement::Serial);
    d.add(
        "browser_notion_save_secret",
        [b, &store](const Args& args) -> Reply { return save_notion_secret(store, args.string("secret")); },
        Placement::Serial);
    d.add(
        "browser_notion_secret_status", [b, &store](const Args&) -> Reply { return notion_secret_status(store); },
        Placement::Serial);
    d.add(
        "browser_notion_delete_secret", [b, &store](const Args&) -> Reply { return delete_notion_secret(store); },
        Placement::Serial);

    d.add("browser_ollama_models", [b, &client](const Args&) -> Reply { return ollama_models(client, b->runner); });
    d.add("browser_ollama_ensure_started", [b, &client](const Args&) -> Reply {
        // PATH is read on every call, so the runner search follows the current environment rather
        // than the one at registration.
        const auto candidates = runner_candidates(b->processes.environment("PATH"));
        return ensure_runner_started(client, b->processes, candidates, b->runner);
    });

    d.add("browser_notion_search", [b, &store, &client](const Args& args) -> Reply {
        // A null query is passed on as no query; search_body also drops a blank one.
        return notion_search(client, store, b->notion_base, args.nullable_string("query"));
    });
    d.add("browser_notion_page", [b, &store, &client](const Args& args) -> Reply {
        return notion_page(client, store, b->notion_base, args.string("pageId"));
    });

    d.add("browser_capture_page", [b, &client](const Args& args) -> Reply {
        return capture_page(client, args.string("input"), b->address_rule);
    });
}

}  // namespace vantrel::ai
