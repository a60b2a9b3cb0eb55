#pragma once
// A page's alert, confirm and prompt boxes and the engine's leave-page question, answered
// at once and never with a window of their own: a box that waits for the user runs a
// nested event loop on the UI thread, and while it is open nothing else of the program
// answers (bridge replies, other tabs, the workspace). Alerts are dismissed, confirm says
// no, prompt gives null, and the leave-page question lets the user leave. The text goes to
// the log; after the second box of a document, further ones are answered without a line
// until the page loads another document. A tab also shows the first boxes of a document
// to the user, in the browser panel, numbered; the rest are answered unseen.
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::browser {

enum class DialogKind { Alert, Confirm, Prompt, Leave };

struct DialogAnswer {
    bool accepted = false;                // confirm and leave: the answer; prompt: false is null
    std::optional<std::string> log_line;  // what to write to the log, if anything
    // 1 for the first box of the document, and so on; nothing once past the shown ones.
    std::optional<unsigned> number;
};

inline constexpr unsigned kLoggedDialogsPerDocument = 2;
inline constexpr unsigned kShownDialogsPerDocument = 20;
inline constexpr std::size_t kMaxLoggedDialogChars = 200;

class PageDialogs {
public:
    // `page` names the page in log lines: a tab's identifier, a window label, "workspace".
    explicit PageDialogs(std::string page) : page_(std::move(page)) {}

    DialogAnswer answer(DialogKind kind, std::string_view text);
    // The page loads another document: its boxes are logged again.
    void new_document() { count_ = 0; }

private:
    std::string page_;
    unsigned count_ = 0;
};

}  // namespace vantrel::browser
