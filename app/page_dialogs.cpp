/*
 * Helpers for the dialog-answering page template. They answer one box and print its log line, and
 * they recognise the engine's leave-page sentence.
 */
#include "app/page_dialogs.h"

#include <QCoreApplication>

#include <cstdio>

namespace vantrel::app {

browser::DialogAnswer answer_page_dialog(browser::PageDialogs& dialogs, browser::DialogKind kind, const QString& text) {
    auto answer = dialogs.answer(kind, text.toStdString());
    if (answer.log_line) std::fprintf(stderr, "%s\n", answer.log_line->c_str());
    return answer;
}

bool is_leave_page_question(const QString& text) {
    // Compared with the sentence in the installed Qt translation, or its English source when none
    // is installed.
    return text ==
           QCoreApplication::translate(
               "QWebEnginePage", "Are you sure you want to leave this page? Changes that you made may not be saved.");
}

}  // namespace vantrel::app
