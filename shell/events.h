#pragma once
// Native events to the workspace: a name from the event table and a JSON payload whose
// members are in the table's order. Safe to call from any thread.
#include <string_view>

#include "shell/args.h"

namespace vantrel {

class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void send(std::string_view name, const Json& payload) = 0;
};

}  // namespace vantrel
