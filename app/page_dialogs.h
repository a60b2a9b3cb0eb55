#pragma once
// The engine's alert, confirm, prompt and leave-page boxes for every page of the program,
// answered at once by the rules of browser/page_dialogs.h: Qt's own boxes run a nested
// event loop that would stop the whole program while one is open.
#include <QString>
#include <QUrl>

#include "browser/page_dialogs.h"

namespace vantrel::app {

// Answers one box and writes its log line, if any; returns the answer for Qt.
bool answer_page_dialog(browser::PageDialogs& dialogs, browser::DialogKind kind, const QString& text);

// A page class with the three dialog functions answered by `dialogs_`.
template <class Page>
class AnswersDialogs : public Page {
public:
    template <class... A>
    explicit AnswersDialogs(std::string name, A&&... args) : Page(std::forward<A>(args)...), dialogs_(std::move(name)) {
        Page::connect(this, &Page::loadStarted, this, [this] { dialogs_.new_document(); });
    }

protected:
    void javaScriptAlert(const QUrl&, const QString& text) override {
        answer_page_dialog(dialogs_, browser::DialogKind::Alert, text);
    }
    bool javaScriptConfirm(const QUrl&, const QString& text) override;
    bool javaScriptPrompt(const QUrl&, const QString& text, const QString&, QString*) override {
        return answer_page_dialog(dialogs_, browser::DialogKind::Prompt, text);
    }

    browser::PageDialogs dialogs_;
};

// The engine asks the leave-page question through the confirm function, with its own
// sentence as the text.
bool is_leave_page_question(const QString& text);

template <class Page>
bool AnswersDialogs<Page>::javaScriptConfirm(const QUrl&, const QString& text) {
    return answer_page_dialog(
        dialogs_, is_leave_page_question(text) ? browser::DialogKind::Leave : browser::DialogKind::Confirm, text);
}

}  // namespace vantrel::app
