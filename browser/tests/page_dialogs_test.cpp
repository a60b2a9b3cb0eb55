/*
 * Checks how PageDialogs answers a page's alert, confirm, prompt and leave-page boxes itself,
 * without opening a window. Each test builds one PageDialogs for a tab name and calls answer()
 * with a kind and a message. It then reads back the accepted flag, the optional log line and the
 * optional display number. new_document() resets the per-document counts.
 */
#include <gtest/gtest.h>

#include "browser/page_dialogs.h"

using namespace vantrel::browser;

// Only the leave-page question is accepted; the other three kinds are refused. The log line quotes
// the message after the verb and the tab name.
TEST(PageDialogs, AnsweredAtOnceWithTheSafeDefault) {
    PageDialogs d("tab-1");
    struct Case {
        DialogKind kind;
        bool accepted;
        const char* verb;
    };
    const Case cases[] = {
        {DialogKind::Alert, false, "alert answered without a window (dismissed)"},
        {DialogKind::Confirm, false, "confirm answered without a window (declined)"},
        {DialogKind::Prompt, false, "prompt answered without a window (declined)"},
        {DialogKind::Leave, true, "leave-page question answered without a window (left)"},
    };
    for (const auto& c : cases) {
        // Each case starts a fresh document, so the per-document budget of log lines is not used
        // up across the four kinds.
        d.new_document();
        const auto a = d.answer(c.kind, "Sure?");
        EXPECT_EQ(a.accepted, c.accepted);
        ASSERT_TRUE(a.log_line);
        EXPECT_EQ(*a.log_line, "Page " + std::string(c.verb) + " in tab-1: \"Sure?\"");
    }
}

TEST(PageDialogs, TwoLinesPerDocumentThenOneNoticeThenSilence) {
    PageDialogs d("tab-2");
    EXPECT_TRUE(d.answer(DialogKind::Alert, "1").log_line);
    EXPECT_TRUE(d.answer(DialogKind::Alert, "2").log_line);
    // The third box of a document gives the one notice in place of its own line. After that,
    // answers come with no line at all, and a leave question is still accepted.
    EXPECT_EQ(d.answer(DialogKind::Alert, "3").log_line,
              "Further dialogs from tab-2 are answered without a log line until it loads another page.");
    for (int i = 0; i < 10'000; ++i) EXPECT_FALSE(d.answer(DialogKind::Confirm, "again").log_line);
    EXPECT_FALSE(d.answer(DialogKind::Leave, "").log_line);
    EXPECT_TRUE(d.answer(DialogKind::Leave, "").accepted);
    d.new_document();
    EXPECT_TRUE(d.answer(DialogKind::Alert, "fresh").log_line);
}

TEST(PageDialogs, TheLoggedTextIsOneShortLine) {
    PageDialogs d("workspace");
    // A newline becomes a space, the escape byte is dropped while the text after it stays, and the
    // 500 x's are cut so the line stays under 300 bytes.
    const auto a = d.answer(DialogKind::Alert, "line one\nline two\x1b[31m" + std::string(500, 'x'));
    ASSERT_TRUE(a.log_line);
    EXPECT_EQ(a.log_line->find('\n'), std::string::npos);
    EXPECT_EQ(a.log_line->find('\x1b'), std::string::npos);
    EXPECT_NE(a.log_line->find("line one line two [31m"), std::string::npos);
    EXPECT_LT(a.log_line->size(), 300u);
}

TEST(PageDialogs, TheFirstBoxesOfADocumentAreNumberedToBeShown) {
    PageDialogs d("tab-3");
    // Numbers run from 1 to kShownDialogsPerDocument whatever the kind, here alternating alerts
    // and prompts.
    for (unsigned n = 1; n <= kShownDialogsPerDocument; ++n)
        EXPECT_EQ(d.answer(n % 2 ? DialogKind::Alert : DialogKind::Prompt, "x").number, n);
    // A page looping on boxes is answered unseen from then on, however long it goes.
    for (int i = 0; i < 10'000; ++i) ASSERT_FALSE(d.answer(DialogKind::Alert, "loop").number);
    // A new document restarts the numbering at 1.
    d.new_document();
    EXPECT_EQ(d.answer(DialogKind::Confirm, "next page").number, 1u);
}
