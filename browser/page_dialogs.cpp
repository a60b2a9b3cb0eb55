/*
 * Answers each page box at once and builds its log line and panel number, counting boxes per
 * document in count_ until new_document resets it to 0. With limits 2 and 20, boxes 1 and 2 are
 * logged and numbered 1 and 2, box 3 gets the "further dialogs" line and number 3, box 20 gets
 * number 20, and from box 21 on there is no line and no number.
 */
#include "browser/page_dialogs.h"

#include "platform/text/text.h"

namespace vantrel::browser {
namespace {

std::string_view kind_name(DialogKind kind) {
    switch (kind) {
        case DialogKind::Alert: return "alert";
        case DialogKind::Confirm: return "confirm";
        case DialogKind::Prompt: return "prompt";
        case DialogKind::Leave: return "leave-page question";
    }
    // Reached only for a value outside the four enumerators.
    return "dialog";
}

// One line of readable text: control characters become spaces, at most 200 characters.
std::string loggable(std::string_view text) {
    std::string out = text::cut_scalar_values(text::to_valid_utf8(text), kMaxLoggedDialogChars);
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        // Every byte of a multi-byte UTF-8 character is 0x80 or above, so only single-byte control
        // codes are replaced and the log entry stays on one line.
        if (u < 0x20 || u == 0x7F) c = ' ';
    }
    return out;
}

}  // namespace

DialogAnswer PageDialogs::answer(DialogKind kind, std::string_view text) {
    DialogAnswer a;
    a.accepted = kind == DialogKind::Leave;
    if (count_ < kLoggedDialogsPerDocument) {
        a.log_line = "Page " + std::string(kind_name(kind)) + " answered without a window (" +
                     (kind == DialogKind::Leave   ? "left"
                      : kind == DialogKind::Alert ? "dismissed"
                                                  : "declined") +
                     ") in " + page_ + ": \"" + loggable(text) + "\"";
    } else if (count_ == kLoggedDialogsPerDocument) {
        a.log_line = "Further dialogs from " + page_ + " are answered without a log line until it loads another page.";
    }
    if (count_ < kShownDialogsPerDocument) a.number = count_ + 1;
    // The counter stops at 21, one past the shown limit, so it never wraps; box 3 still moves it
    // past 2, so the "further dialogs" line is written only once per document.
    if (count_ <= kShownDialogsPerDocument) ++count_;
    return a;
}

}  // namespace vantrel::browser
