// Searching and replacing in a text view: the search itself, and the find bar a person uses.
#include "../support/EditorKeys.h"
#include "TestSupport.h"

#include "platform/ColorContrast.h"
#include "platform/text/FindBar.h"
#include "platform/text/TextSearch.h"
#include "platform/text/TextView.h"
#include "platform/text/UndoManager.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace penwick::platform;
using penwick::test::pressKey;
using penwick::test::redoKey;
using penwick::test::typeKeys;
using penwick::test::undoKey;

TEST(TextSearch, OccurrencesAndReplaceAll)
{
    // Each row gives a text, a pattern and a case mode, then the expected occurrences as
    // (location, length) ranges and the text after every occurrence becomes "X". The "aaaaa" row
    // shows the scan resumes after each match: "aa" is found at 0 and 2, the single "a" left at 4
    // is too short, and 1 and 3 are never tried, giving "XXa". An empty pattern finds nothing, not
    // a match at every position.
    const struct {
        const char* text;
        const char* pattern;
        Qt::CaseSensitivity sensitivity;
        TextRanges occurrences;
        const char* replacedByX;
    } cases[] = {
        { "cat Cat CAT", "cat", Qt::CaseInsensitive, { { 0, 3 }, { 4, 3 }, { 8, 3 } }, "X X X" },
        { "cat Cat CAT", "cat", Qt::CaseSensitive, { { 0, 3 } }, "X Cat CAT" },
        { "cat Cat CAT", "Cat", Qt::CaseSensitive, { { 4, 3 } }, "cat X CAT" },
        { "aaaaa", "aa", Qt::CaseSensitive, { { 0, 2 }, { 2, 2 } }, "XXa" }, // never overlapping
        { "abc", "", Qt::CaseInsensitive, {}, "abc" },
        { "abc", "d", Qt::CaseInsensitive, {}, "abc" },
        { "", "a", Qt::CaseInsensitive, {}, "" },
        { "x\ny\nx", "x", Qt::CaseSensitive, { { 0, 1 }, { 4, 1 } }, "X\ny\nX" },
    };
    for (const auto& c : cases) {
        // Labels any failure in this pass with its text and pattern, so a failing row of the table
        // can be told apart from the others.
        SCOPED_TRACE(std::string(c.text) + " / " + c.pattern);
        const QString text = QString::fromUtf8(c.text);
        const TextSearch search(QString::fromUtf8(c.pattern), c.sensitivity);
        // The whole list is compared, so the order (by location) and each length must match, not
        // just the number found.
        EXPECT_EQ(search.occurrences(text), c.occurrences);
        EXPECT_EQ(search.count(text), c.occurrences.size());
        // replaceAll hands back an edit (how many were replaced, the range it covers and the text
        // for that range), not the finished string; the next lines apply that edit to a copy. When
        // nothing is found the edit must leave the text as it was, as the last three rows check.
        const TextSearch::Replacement all = search.replaceAll(text, QStringLiteral("X"));
        EXPECT_EQ(all.count, c.occurrences.size());
        QString replaced = text;
        replaced.replace(all.range.location, all.range.length, all.text);
        EXPECT_EQ(replaced, QString::fromUtf8(c.replacedByX));
    }
}

// next(text, from, backwards) searches from the given selection: forward from its end, backward
// from its start. Past the last match it wraps to the first, and before the first it wraps to the
// last. In "one two one two", forward from (4,3) starts at 7 and finds (12,3); forward from (12,3)
// finds nothing after 15 and wraps to (4,3).
TEST(TextSearch, NextWrapsAroundInBothDirections)
{
    const QString text = QStringLiteral("one two one two");
    const TextSearch search(QStringLiteral("two"), Qt::CaseSensitive);
    EXPECT_EQ(search.next(text, TextRange(0, 0), false), TextRange(4, 3));
    EXPECT_EQ(search.next(text, TextRange(4, 3), false), TextRange(12, 3));
    EXPECT_EQ(search.next(text, TextRange(12, 3), false), TextRange(4, 3)); // wraps
    EXPECT_EQ(search.next(text, TextRange(12, 3), true), TextRange(4, 3));
    EXPECT_EQ(search.next(text, TextRange(4, 3), true), TextRange(12, 3)); // wraps
    // An empty range at 4 is a caret, and forward search from it accepts a match that starts
    // exactly at the caret.
    EXPECT_EQ(search.next(text, TextRange(4, 0), false), TextRange(4, 3)); // a caret before it
    // A pattern with no occurrence gives an empty result that tests false, and it does not fall
    // back to the selection passed in.
    EXPECT_FALSE(TextSearch(QStringLiteral("three"), Qt::CaseSensitive).next(text, TextRange(0, 0), false));
    EXPECT_TRUE(search.isOccurrence(text, TextRange(4, 3)));
    // The range must cover a whole match: (4,2) is only "tw".
    EXPECT_FALSE(search.isOccurrence(text, TextRange(4, 2)));
    // The text at (1,2) of "aaa" reads "aa", yet it is not an occurrence. The non-overlapping scan
    // finds "aa" only at 0, so isOccurrence agrees with that scan rather than only comparing the
    // text at the range.
    EXPECT_FALSE(TextSearch(QStringLiteral("aa"), Qt::CaseSensitive).isOccurrence(QStringLiteral("aaa"), TextRange(1, 2)));
}

namespace {

// Gives each test a TextView with its find bar open, plus a pointer to that bar; bar stays null
// until open() has run.
class FindBarTest : public ::testing::Test {
protected:
    // setUsesFindBar must come before Ctrl+F, because without it the shortcut opens no bar. The
    // pointer is taken only after the bar is confirmed visible.
    void open(const QString& text)
    {
        view.resize(500, 300);
        view.setUsesFindBar(true);
        view.setString(text);
        view.show();
        pressKey(&view, Qt::Key_F, Qt::ControlModifier);
        ASSERT_TRUE(view.isFindBarVisible());
        bar = view.findBar();
    }
    // The case mode is set before the text, so the search run by Return uses it. Return in the
    // search field selects the next match forward from the current selection.
    void search(const QString& pattern, bool matchCase = false)
    {
        bar->setCaseSensitive(matchCase);
        bar->searchField()->setText(pattern);
        pressKey(bar->searchField(), Qt::Key_Return);
    }

    TextView view;
    FindBar* bar = nullptr;
};

} // namespace

// Without the case switch, "cat" matches 0, 4 and 8, so the first Return selects (0,3) as "1 of
// 3". After replacing it with "dog", the next match (4,3) is selected and two matches remain, so
// it reads "1 of 2". Each replace is its own undo step named "Replace"; two undos empty the stack,
// and one redo brings back only the first.
TEST_F(FindBarTest, ReplaceChangesTheFoundMatchAsOneUndoStepAndGoesOn)
{
    open(QStringLiteral("cat Cat cat"));
    search(QStringLiteral("cat"));
    EXPECT_EQ(view.selectedRange(), TextRange(0, 3));
    EXPECT_EQ(bar->status(), QStringLiteral("1 of 3"));
    bar->replaceField()->setText(QStringLiteral("dog"));
    bar->replaceButton()->click();
    EXPECT_EQ(view.string(), QStringLiteral("dog Cat cat"));
    EXPECT_EQ(view.selectedRange(), TextRange(4, 3)); // the next match
    EXPECT_EQ(bar->status(), QStringLiteral("1 of 2"));
    pressKey(bar->replaceField(), Qt::Key_Return); // Return in the field replaces too
    EXPECT_EQ(view.string(), QStringLiteral("dog dog cat"));
    EXPECT_EQ(view.undoManager()->undoActionName(), QStringLiteral("Replace"));
    undoKey(&view);
    EXPECT_EQ(view.string(), QStringLiteral("dog Cat cat"));
    undoKey(&view);
    EXPECT_EQ(view.string(), QStringLiteral("cat Cat cat"));
    EXPECT_FALSE(view.undoManager()->canUndo());
    redoKey(&view);
    EXPECT_EQ(view.string(), QStringLiteral("dog Cat cat"));
}

// The selection "a" is not a match, so the Replace button only moves to the next match (2,3),
// leaving the text unchanged and adding no undo step.
TEST_F(FindBarTest, ReplaceOnASelectionThatIsNoMatchOnlyFindsTheNext)
{
    open(QStringLiteral("a cat"));
    bar->searchField()->setText(QStringLiteral("cat"));
    view.setSelectedRange(TextRange(0, 1));
    bar->replaceField()->setText(QStringLiteral("dog"));
    bar->replaceButton()->click();
    EXPECT_EQ(view.string(), QStringLiteral("a cat"));
    EXPECT_EQ(view.selectedRange(), TextRange(2, 3));
    EXPECT_FALSE(view.undoManager()->canUndo());
}

// "cat Cat cat\ncatalogue CAT" has "cat" exactly at 0, 8 and 12 (inside "catalogue"), so a
// case-sensitive search counts 3. Without case there are 5, adding "Cat" at 4 and "CAT" at 22.
// After Replace All the status reads "Not found" because "dog" holds no "cat". The whole replace
// is one undo step, undone and redone as a unit.
TEST_F(FindBarTest, ReplaceAllIsOneUndoStepAndFollowsTheCaseSwitch)
{
    const QString text = QStringLiteral("cat Cat cat\ncatalogue CAT");
    open(text);
    search(QStringLiteral("cat"), true);
    EXPECT_EQ(bar->status(), QStringLiteral("1 of 3"));
    bar->replaceField()->setText(QStringLiteral("dog"));
    bar->replaceAllButton()->click();
    EXPECT_EQ(view.string(), QStringLiteral("dog Cat dog\ndogalogue CAT"));
    EXPECT_EQ(bar->status(), QStringLiteral("Not found"));
    EXPECT_EQ(view.undoManager()->undoActionName(), QStringLiteral("Replace All"));
    undoKey(&view);
    EXPECT_EQ(view.string(), text);
    EXPECT_FALSE(view.undoManager()->canUndo());
    redoKey(&view);
    EXPECT_EQ(view.string(), QStringLiteral("dog Cat dog\ndogalogue CAT"));
    undoKey(&view);

    // Switching case off counts again at once, with no Return: the status becomes "5 matches"
    // before anything is replaced.
    bar->caseSwitch()->click(); // off: every case
    EXPECT_FALSE(bar->isCaseSensitive());
    EXPECT_EQ(bar->status(), QStringLiteral("5 matches"));
    bar->replaceAllButton()->click();
    EXPECT_EQ(view.string(), QStringLiteral("dog dog dog\ndogalogue dog"));
    undoKey(&view);
    EXPECT_EQ(view.string(), text);
}

// Each original "a" is replaced once, and the inserted "aa" is not searched again, so "a b a"
// becomes "aa b aa" rather than growing without end. The status then counts the four "a" now in
// the text.
TEST_F(FindBarTest, ReplacementHoldingTheSearchIsReplacedOnce)
{
    open(QStringLiteral("a b a"));
    search(QStringLiteral("a"));
    bar->replaceField()->setText(QStringLiteral("aa"));
    bar->replaceAllButton()->click();
    EXPECT_EQ(view.string(), QStringLiteral("aa b aa"));
    EXPECT_EQ(bar->status(), QStringLiteral("4 matches"));
    // Clearing the field makes every match be replaced by nothing: the four "a" go and " b " is
    // left. The two undos then reverse the two Replace All steps in turn.
    bar->replaceField()->clear(); // an empty replacement deletes
    bar->replaceAllButton()->click();
    EXPECT_EQ(view.string(), QStringLiteral(" b "));
    undoKey(&view);
    undoKey(&view);
    EXPECT_EQ(view.string(), QStringLiteral("a b a"));
}

// Shows every status form: "N matches", "1 match", "Not found", "i of N" after moving to a match,
// and empty for an empty search. Setting the search text or the case mode recounts without
// pressing Return. Searching is case-insensitive by default, so "ONE" still finds 2.
TEST_F(FindBarTest, MatchCountFollowsTheSearchTheTextAndTheSelection)
{
    open(QStringLiteral("one two one"));
    bar->searchField()->setText(QStringLiteral("one"));
    EXPECT_EQ(bar->status(), QStringLiteral("2 matches"));
    bar->searchField()->setText(QStringLiteral("two"));
    EXPECT_EQ(bar->status(), QStringLiteral("1 match"));
    bar->searchField()->setText(QStringLiteral("ONE"));
    EXPECT_EQ(bar->status(), QStringLiteral("2 matches"));
    bar->setCaseSensitive(true);
    EXPECT_EQ(bar->status(), QStringLiteral("Not found"));
    bar->setCaseSensitive(false);
    // With no selection yet the caret is at 0, so a backward search wraps to the last match at
    // (8,3), the second of two.
    pressKey(bar->searchField(), Qt::Key_Return, Qt::ShiftModifier); // backwards from the start
    EXPECT_EQ(view.selectedRange(), TextRange(8, 3));
    EXPECT_EQ(bar->status(), QStringLiteral("2 of 2"));
    // Typing in the text counts again.
    view.setSelectedRange(TextRange(0, 0));
    typeKeys(&view, QStringLiteral("one "));
    // Typing "one " at the start makes a third "one". The recount after a text change is not done
    // within typeKeys, so the test waits for it.
    ASSERT_TRUE(penwick::test::waitUntil([&] { return bar->status() == QStringLiteral("3 matches"); }))
        << bar->status().toStdString();
    bar->searchField()->clear();
    EXPECT_EQ(bar->status(), QString());
}

// Read-only is set before the bar opens. The replace field and Replace All are hidden, and calling
// replaceAll() and replace() directly still leaves the text unchanged.
TEST_F(FindBarTest, ReadOnlyViewOffersNoReplace)
{
    view.setReadOnly(true);
    open(QStringLiteral("cat"));
    EXPECT_FALSE(bar->replaceField()->isVisible());
    EXPECT_FALSE(bar->replaceAllButton()->isVisible());
    search(QStringLiteral("cat"));
    bar->replaceField()->setText(QStringLiteral("dog"));
    bar->replaceAll();
    bar->replace();
    EXPECT_EQ(view.string(), QStringLiteral("cat"));
}

TEST_F(FindBarTest, TheBarKeepsTheApplicationsFontAndShowsEveryButtonWholeUnderEnlargedText)
{
    QFont large = view.font();
    // The view's font is set to 2.5 times the application font; the bar must not inherit it.
    large.setPointSizeF(QApplication::font().pointSizeF() * 2.5);
    view.setFont(large);
    view.resize(560, 400);
    open(QStringLiteral("cat"));
    // Lets the pending layout and resize events run before sizes and positions are measured.
    QApplication::processEvents();
    EXPECT_EQ(bar->font().pointSizeF(), QApplication::font().pointSizeF());
    EXPECT_EQ(bar->replaceButton()->font().pointSizeF(), QApplication::font().pointSizeF());
    for (QToolButton* button : bar->findChildren<QToolButton*>()) {
        if (!button->isVisible())
            continue;
        SCOPED_TRACE(button->text().toStdString());
        // Maps the button's top-left into bar coordinates, so its whole rectangle can be checked
        // against the bar's own.
        const QRect inBar(button->mapTo(bar, QPoint(0, 0)), button->size());
        EXPECT_TRUE(bar->rect().contains(inBar)) << "the button stands outside the bar";
        EXPECT_GE(button->width(), button->sizeHint().width()) << "its title is cut";
    }
    // The view's text keeps its own size.
    EXPECT_EQ(view.font().pointSizeF(), large.pointSizeF());
}

// With the scroll bar showing and a count in the bar, every button is whole and beside the
// scroll bar, down to a narrow editor.
TEST_F(FindBarTest, EveryButtonStaysWholeBesideTheScrollBar)
{
    // 200 long lines ensure the vertical scroll bar shows at every width tried, so a button could
    // only be covered by it if the bar's layout ignored it.
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("Line %1 of the text, lorem ipsum dolor sit amet.\n").arg(i);
    open(text + QStringLiteral("findme here\nand findme again\n"));
    bar->searchField()->setText(QStringLiteral("findme"));
    // Narrowed step by step down to 300 pixels. At each width, every titled button must lie within
    // the view's contents and clear of the scroll bar, and be at least its size hint wide.
    for (const int width : { 560, 420, 360, 300 }) {
        SCOPED_TRACE(width);
        view.resize(width, 400);
        QApplication::processEvents();
        ASSERT_TRUE(view.verticalScrollBar()->isVisible());
        const QRect scrollBar(view.verticalScrollBar()->mapTo(&view, QPoint(0, 0)), view.verticalScrollBar()->size());
        for (QToolButton* button : bar->findChildren<QToolButton*>()) {
            // (The fields' clear buttons have no title.)
            if (!button->isVisible() || button->text().isEmpty())
                continue;
            SCOPED_TRACE(button->text().toStdString());
            const QRect inView(button->mapTo(&view, QPoint(0, 0)), button->size());
            EXPECT_TRUE(view.contentsRect().contains(inView)) << "the button stands outside the view";
            EXPECT_FALSE(inView.intersects(scrollBar)) << "the scroll bar covers the button";
            EXPECT_GE(button->width(), button->sizeHint().width()) << "its title is cut";
        }
        // The search field must still be wide enough to show its text "findme" in full.
        EXPECT_GE(bar->searchField()->width(), bar->searchField()->fontMetrics().horizontalAdvance(QStringLiteral("findme")));
    }
    view.resize(560, 400);
    QApplication::processEvents();
    // The two "findme" occurrences were counted from the search text alone, without Return, and
    // the count survives the resizing.
    EXPECT_EQ(bar->status(), QStringLiteral("2 matches"));
}

// On a dark theme the placeholders read as light text on the dark fields.
TEST_F(FindBarTest, PlaceholdersAreReadableOnTheViewsBackground)
{
    open(QStringLiteral("cat"));
    // A dark base with light text: the fields must take the view's palette, so placeholders need
    // light enough colours to be read.
    QPalette dark = view.palette();
    dark.setColor(QPalette::Base, QColor(0x1d, 0x1f, 0x21));
    dark.setColor(QPalette::Text, QColor(0xc5, 0xc8, 0xc6));
    // Tried with the dark palette and then with the application's own, so the check holds both
    // ways.
    for (const QPalette& palette : { dark, QApplication::palette() }) {
        view.setPalette(palette);
        for (QLineEdit* field : { bar->searchField(), bar->replaceField() }) {
            SCOPED_TRACE(field->placeholderText().toStdString());
            const QColor base = field->palette().color(QPalette::Base);
            EXPECT_EQ(base, palette.color(QPalette::Base));
            // 4.5 to 1 is the usual minimum contrast for ordinary-sized text.
            EXPECT_GE(contrastRatio(field->palette().color(QPalette::PlaceholderText), base), 4.5);
        }
    }
}
