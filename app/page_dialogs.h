#pragma once
// The engine's alert, confirm, prompt and leave-page boxes for every page of the program,
// answered at once by the rules of browser/page_dialogs.h: Qt's own boxes run a nested
// event loop that would stop the whole program while one is open.
#include <QString>
#include <QUrl>

#include "browser/page_dialogs.h"

namespace vantrel::app {

// Answers one box and writes its log line, if any.
browser::DialogAnswer answer_page_dialog(browser::PageDialogs& dialogs, browser::DialogKind kind, const QString& text);

// A page class with the three dialog functions answered by `dialogs_`.
template <class Page>
class AnswersDialogs : public Page {
public:
    template <class... A>
    explicit AnswersDialogs(std::string name, A&&... args) : Page(std::forward<A>(args)...), dialogs_(std::move(name)) {
        Page::connect(this, &Page::loadStarted, this, [this] { dialogs_.new_document(); });
    }

protected:
    void javaScriptAlert(const QUrl&, const QString& text) override { answer(browser::DialogKind::Alert, text); }
    bool javaScriptConfirm(const QUrl&, const QString& text) override;
    bool javaScriptPrompt(const QUrl&, const QString& text, const QString&, QString*) override {
        return answer(browser::DialogKind::Prompt, text);
    }
    // A box of the page's own (not the leave-page question) that the user should see,
    // numbered within its document; already answered. Nothing by default.
    virtual void show_dialog(browser::DialogKind, const QString&, unsigned) {}

    bool answer(browser::DialogKind kind, const QString& text) {
        const auto a = answer_page_dialog(dialogs_, kind, text);
        if (a.number && kind != browser::DialogKind::Leave) show_dialog(kind, text, *a.number);
        return a.accepted;
    }

    browser::PageDialogs dialogs_;
};

// The engine asks the leave-page question through the confirm function, with its own
// sentence as the text.
bool is_leave_page_question(const QString& text);

template <class Page>
bool AnswersDialogs<Page>::javaScriptConfirm(const QUrl&, const QString& text) {
    return answer(is_leave_page_question(text) ? browser::DialogKind::Leave : browser::DialogKind::Confirm, text);
}

}  // namespace vantrel::app
