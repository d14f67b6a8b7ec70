/*
 * Covers the TextView editing layer: how typing, Backspace, caret moves and explicit breaks group
 * into undo steps; how a loaded file's line ends are shown as line feeds by string() and restored
 * line by line by fileString() through a per-line LineEnds record; and how key, input-method and
 * clipboard input reach the editing methods. Text goes in through setString, typing or paste; the
 * view keeps it as paragraph blocks in its QTextDocument and gives it back as the shown string or
 * the file string. The remaining tests check selections, read-only vetoes, the find bar's margins,
 * the edit menu and how the caret is painted.
 */
#include "../support/EditorKeys.h"
#include "TestSupport.h"

#include "platform/text/FindBar.h"
#include "platform/text/LineEnds.h"
#include "platform/text/TextView.h"
#include "platform/text/UndoManager.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QImage>

#include <gtest/gtest.h>

using namespace penwick::platform;
using penwick::test::pressKey;
using penwick::test::redoKey;
using penwick::test::typeKeys;
using penwick::test::undoKey;

namespace {

// A view that counts the Tab and Escape actions it receives.
class RecordingView : public TextView {
public:
    // Number of insertTab calls; each one still runs the base class's insertTab.
    int tabs = 0;
    int escapes = 0;
    QStringList typed;
    void insertTab() override
    {
        ++tabs;
        TextView::insertTab();
    }
    // Returned by wantsCancelOperation; the Escape test sets it to true and then to false to see
    // whether the key is consumed.
    bool wantsEscape = true;
    // Only counts, so a consumed Escape causes no other effect in the view.
    void cancelOperation() override { ++escapes; }
    bool wantsCancelOperation() const override { return wantsEscape; }
    // Records each string before the base class's insertText edits the text, showing which inputs
    // took the typing path.
    void insertText(const QString& text) override
    {
        typed.append(text);
        TextView::insertText(text);
    }
    using TextView::insertText;
};

// The document's text as the view reads it: paragraph breaks as line feeds.
QString withNewlines(QString text)
{
    // toRawText separates blocks with U+2029, the paragraph separator; turning it into a line feed
    // gives the same form as the view's string().
    return text.replace(QChar(0x2029), QLatin1Char('\n'));
}

} // namespace

// "abc" and "de" typed in a row join into one step; breakUndoCoalescing starts a new one, so "fg"
// is separate. The first undo removes only "fg" and leaves the caret at 5. The second removes
// "abcde", emptying the undo stack, and each redo restores one step in order.
TEST(TextLayer, TypedRunIsOneUndoStepAndTheCoalescingBreakSplitsIt)
{
    TextView view;
    typeKeys(&view, QStringLiteral("abc"));
    EXPECT_EQ(view.string(), QStringLiteral("abc"));
    typeKeys(&view, QStringLiteral("de"));
    view.breakUndoCoalescing();
    typeKeys(&view, QStringLiteral("fg"));
    EXPECT_EQ(view.string(), QStringLiteral("abcdefg"));
    undoKey(&view);
    EXPECT_EQ(view.string(), QStringLiteral("abcde"));
    EXPECT_EQ(view.selectedRange(), TextRange(5, 0));
    undoKey(&view);
    EXPECT_EQ(view.string(), QString());
    EXPECT_FALSE(view.undoManager()->canUndo());
    redoKey(&view);
    EXPECT_EQ(view.string(), QStringLiteral("abcde"));
    redoKey(&view);
    EXPECT_EQ(view.string(), QStringLiteral("abcdefg"));
}

// Left ends the run that began with "ab", so the undo takes away only "X".
TEST(TextLayer, MovingTheCaretEndsTheTypingStep)
{
    TextView view;
    typeKeys(&view, QStringLiteral("ab"));
    pressKey(&view, Qt::Key_Left);
    typeKeys(&view, QStringLiteral("X"));
    EXPECT_EQ(view.string(), QStringLiteral("aXb"));
    undoKey(&view);
    EXPECT_EQ(view.string(), QStringLiteral("ab"));
}

// Deleting with Backspace continues the typing step, so "abcd", two Backspaces and "x" are one
// step and one undo empties the text.
TEST(TextLayer, BackspaceJoinsTheTypingStep)
{
    TextView view;
    typeKeys(&view, QStringLiteral("abcd"));
    pressKey(&view, Qt::Key_Backspace);
    pressKey(&view, Qt::Key_Backspace);
    typeKeys(&view, QStringLiteral("x"));
    EXPECT_EQ(view.string(), QStringLiteral("abx"));
    undoKey(&view);
    EXPECT_EQ(view.string(), QString());
}

// name becomes the test's suffix; file is the text as loaded and saved, with its original line
// ends.
struct RoundTrip {
    const char* name;
    QString file;
    QString shown; // what string() gives
};

class LineEndRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// Loading is not an undoable edit. The file string is compared as UTF-8 bytes, so a differing line
// end anywhere fails.
TEST_P(LineEndRoundTrip, LoadAndReadBackIsByteIdentical)
{
    const RoundTrip& c = GetParam();
    TextView view;
    view.setString(c.file);
    EXPECT_EQ(view.string(), c.shown);
    EXPECT_EQ(view.fileString().toUtf8(), c.file.toUtf8());
    EXPECT_FALSE(view.undoManager()->canUndo());
}

// CR LF, lone CR, U+2028 and U+2029 are all shown as "\n", while no-break spaces pass through
// unchanged.
INSTANTIATE_TEST_SUITE_P(Files, LineEndRoundTrip,
    ::testing::Values(RoundTrip { "crlf", QStringLiteral("a\r\nb\r\n\r\nc"), QStringLiteral("a\nb\n\nc") },
        RoundTrip { "cr", QStringLiteral("a\rb\r"), QStringLiteral("a\nb\n") },
        RoundTrip { "lineSeparator", QStringLiteral("a\u2028b"), QStringLiteral("a\nb") },
        RoundTrip { "noBreakSpaces", QStringLiteral("a\u00a0b\n\u00a0\u00a0x\n"), QStringLiteral("a\u00a0b\n\u00a0\u00a0x\n") },
        RoundTrip { "mixed", QStringLiteral("a\r\nb\nc\rd"), QStringLiteral("a\nb\nc\nd") },
        RoundTrip { "paragraphSeparator", QStringLiteral("a\u2029b\r\nc\u2029"), QStringLiteral("a\nb\nc\n") },
        RoundTrip { "empty", QString(), QString() }),
    [](const ::testing::TestParamInfo<RoundTrip>& info) { return std::string(info.param.name); });

TEST(TextLayer, ALoadedTextIsHeldOnceWhenTheDocumentTakesItAsItIs)
{
    // The view's text is the loaded one, not a second copy read back from the document (60 MB
    // for a 30 MB file), unless line ends or characters the document turns into paragraph
    // breaks make it differ.
    struct Case {
        const char* name;
        QString file;
        bool shared;
    };
    const Case cases[] = {
        { "line feeds", QStringLiteral("# a\n\nb\n"), true },
        { "no line end", QStringLiteral("abc"), true },
        { "carriage returns", QStringLiteral("a\r\nb"), false },
        { "paragraph separator", QStringLiteral("a\u2029b"), false },
        { "frame marks", QStringLiteral("a\uFDD0b\uFDD1c"), false },
    };
    for (const Case& c : cases) {
        TextView view;
        // Copying from constData and size gives a buffer of its own, so isSharedWith can only be
        // true if the view kept this very string rather than building another.
        const QString file = QString(c.file.constData(), c.file.size()); // a copy of its own
        view.setString(file);
        // The buffer is kept only when the text is already in the shown form: line feeds alone,
        // and no U+FDD0 or U+FDD1, which QTextDocument uses as frame markers.
        EXPECT_EQ(view.string().isSharedWith(file), c.shared) << c.name;
        // Whether shared or not, the view's string always matches the document's content read
        // back.
        EXPECT_EQ(view.string(), withNewlines(view.document()->toRawText())) << c.name;
        EXPECT_EQ(view.fileString(), c.file) << c.name;
    }
}

TEST(TextLayer, TheViewTellsWhetherItGivesAFileBack)
{
    // Asked without making the file's text, which for a long text of mixed line ends is a
    // fresh copy of all of it.
    struct Case {
        const char* name;
        QString loaded;
        QString asked;
        bool givesBack;
    };
    const Case cases[] = {
        { "line feeds", QStringLiteral("a\nb\n"), QStringLiteral("a\nb\n"), true },
        { "line feeds, a character differs", QStringLiteral("a\nb\n"), QStringLiteral("a\nc\n"), false },
        { "all CR LF", QStringLiteral("a\r\nb\r\nc"), QStringLiteral("a\r\nb\r\nc"), true },
        { "all CR LF, asked with LF", QStringLiteral("a\r\nb\r\nc"), QStringLiteral("a\nb\nc"), false },
        { "mixed", QStringLiteral("a\r\nb\nc\rd\u2028e"), QStringLiteral("a\r\nb\nc\rd\u2028e"), true },
        { "mixed, one line end differs", QStringLiteral("a\r\nb\nc\rd"), QStringLiteral("a\r\nb\r\nc\rd"), false },
        { "mixed, the last line differs", QStringLiteral("a\r\nb\nc"), QStringLiteral("a\r\nb\nd"), false },
        { "mixed, asked with more", QStringLiteral("a\r\nb\nc"), QStringLiteral("a\r\nb\nc\n"), false },
        { "mixed, asked with less", QStringLiteral("a\r\nb\nc"), QStringLiteral("a\r\nb\n"), false },
        { "mixed, asked with nothing", QStringLiteral("a\r\nb\n"), QString(), false },
        { "frame marks", QStringLiteral("a\uFDD0b\r\nc\n"), QStringLiteral("a\uFDD0b\r\nc\n"), true },
        { "frame marks, asked without", QStringLiteral("a\uFDD0b\r\nc\n"), QStringLiteral("a\nb\r\nc\n"), false },
        { "empty", QString(), QString(), true },
    };
    // givesFileBack must answer exactly as comparing fileString() with the asked text would,
    // including line ends, frame marks, one extra line end and an empty text.
    for (const Case& c : cases) {
        TextView view;
        view.setString(c.loaded);
        EXPECT_EQ(view.givesFileBack(c.asked), c.givesBack) << c.name;
        EXPECT_EQ(view.fileString() == c.asked, c.givesBack) << c.name;
    }
}

TEST(TextLayer, EditedCRLFFileKeepsCRLFAndNoBreakSpaces)
{
    TextView view;
    // Inserting at 3, the end of "one", makes a new line that takes the file's CR LF; the no-break
    // space survives in both forms.
    view.setString(QStringLiteral("one\r\ntwo\u00a0x\r\n"));
    view.setSelectedRange(TextRange(3, 0));
    typeKeys(&view, QStringLiteral("\nnew"));
    EXPECT_EQ(view.string(), QStringLiteral("one\nnew\ntwo\u00a0x\n"));
    EXPECT_EQ(view.fileString(), QStringLiteral("one\r\nnew\r\ntwo\u00a0x\r\n"));
    EXPECT_EQ(view.string(), view.document()->toRawText().replace(QChar(0x2029), QLatin1Char('\n')));
}

// Shown, the text is "a\nb\nc\nd\ne": a at 0, b at 2, c at 4.
TEST(TextLayer, MixedLineEndsStayOnTheirLinesThroughEdits)
{
    TextView view;
    view.setString(QStringLiteral("a\r\nb\nc\rd\r\ne"));
    // Edit inside the line "c": every line keeps its own end.
    view.setSelectedRange(TextRange(5, 0));
    // X at 5 makes "cX", and its CR is kept.
    typeKeys(&view, QStringLiteral("X"));
    EXPECT_EQ(view.fileString(), QStringLiteral("a\r\nb\ncX\rd\r\ne"));
    // A new line gets the file's most frequent end; the split line's end stays with its tail.
    view.setSelectedRange(TextRange(3, 0));
    // Splitting at 3, right after "b", gives b's line the file's most frequent end (CR LF, twice
    // against LF and CR once each), while b's LF stays with the empty line after it.
    typeKeys(&view, QStringLiteral("\n"));
    EXPECT_EQ(view.fileString(), QStringLiteral("a\r\nb\r\n\ncX\rd\r\ne"));
    // Joining two lines drops the end between them.
    view.setSelectedRange(TextRange(7, 0));
    // The shown text is now "a\nb\n\ncX\nd\ne", so 7 is the break after "cX". Delete removes it
    // along with its CR, joining "cX" and "d".
    pressKey(&view, Qt::Key_Delete);
    EXPECT_EQ(view.string(), QStringLiteral("a\nb\n\ncXd\ne"));
    EXPECT_EQ(view.fileString(), QStringLiteral("a\r\nb\r\n\ncXd\r\ne"));
    view.undo();
    EXPECT_EQ(view.string(), QStringLiteral("a\nb\n\ncX\nd\ne"));
}

// Return, keypad Enter and Shift+Return each start a new block, so the document has two blocks.
// None inserts U+2028, the line separator QTextEdit would otherwise put in for Shift+Return.
TEST(TextLayer, ReturnEnterAndShiftReturnInsertANewline)
{
    for (const auto& [key, modifiers] : { std::pair { Qt::Key_Return, Qt::NoModifier },
             std::pair { Qt::Key_Enter, Qt::KeypadModifier }, std::pair { Qt::Key_Return, Qt::ShiftModifier } }) {
        TextView view;
        typeKeys(&view, QStringLiteral("a"));
        pressKey(&view, key, modifiers, QStringLiteral("\r"));
        EXPECT_EQ(view.string(), QStringLiteral("a\n"));
        EXPECT_FALSE(view.document()->toRawText().contains(QChar(0x2028)));
        EXPECT_EQ(view.document()->blockCount(), 2);
    }
}

TEST(TextLayer, TabReachesTheTabActionAndEscapeIsConsumedOnlyWhenUsed)
{
    RecordingView view;
    // The key event carries "\t" as its text, yet it is routed to the insertTab override, which
    // counts it and then inserts the tab.
    pressKey(&view, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    EXPECT_EQ(view.tabs, 1);
    EXPECT_EQ(view.string(), QStringLiteral("\t"));
    for (const bool wants : { true, false }) {
        SCOPED_TRACE(wants);
        view.wantsEscape = wants;
        view.escapes = 0;
        // A plain Escape press is accepted and passed to cancelOperation only when
        // wantsCancelOperation returns true.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &escape);
        EXPECT_EQ(escape.isAccepted(), wants);
        EXPECT_EQ(view.escapes, wants ? 1 : 0);
        // The ShortcutOverride is accepted on the same condition. When the view does not want
        // Escape, leaving it unaccepted lets a shortcut bound to Escape take the key instead.
        QKeyEvent shortcut(QEvent::ShortcutOverride, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &shortcut);
        EXPECT_EQ(shortcut.isAccepted(), wants);
    }
}

TEST(TextLayer, ACharacterBeyondTheBasicPlaneTakesTheTypingPath)
{
    RecordingView view;
    // One character beyond the basic plane, held as two UTF-16 code units.
    const QString grin = QString::fromUtf8("\xF0\x9F\x98\x80");
    // The key code is unknown and only the event's text carries the character, but it still
    // arrives at insertText as one string and is undone as one step.
    pressKey(&view, Qt::Key_unknown, Qt::NoModifier, grin);
    EXPECT_EQ(view.typed, QStringList { grin });
    EXPECT_EQ(view.string(), grin);
    undoKey(&view);
    EXPECT_EQ(view.string(), QString());
}

TEST(TextLayer, InputMethodCommitReachesTheTypingPath)
{
    RecordingView view;
    // A commit with no preedit, as an input method sends when a composed character is finished.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("é"));
    QCoreApplication::sendEvent(&view, &commit);
    EXPECT_EQ(view.string(), QStringLiteral("é"));
    EXPECT_EQ(view.typed, QStringList { QStringLiteral("é") });
}

TEST(TextLayer, SeveralSelectionsAreKeptInTextOrder)
{
    TextView view;
    view.setString(QStringLiteral("alpha beta gamma"));
    // Ranges given out of order are stored sorted by location, and selectedRange() returns the
    // first of them.
    view.setSelectedRanges({ TextRange(11, 5), TextRange(0, 5), TextRange(6, 0) });
    EXPECT_EQ(view.selectedRanges(), (TextRanges { TextRange(0, 5), TextRange(6, 0), TextRange(11, 5) }));
    EXPECT_EQ(view.selectedRange(), TextRange(0, 5));
    // Extra ranges follow edits before them.
    view.replaceCharacters(TextRange(0, 0), QStringLiteral(">>"));
    EXPECT_EQ(view.selectedRanges(), (TextRanges { TextRange(2, 5), TextRange(8, 0), TextRange(13, 5) }));
    // Out-of-range selections are clamped.
    view.setSelectedRange(TextRange(100, 4));
    EXPECT_EQ(view.selectedRanges(), (TextRanges { TextRange(view.textLength(), 0) }));
}

TEST(TextLayer, StorageChangesAreUndoableAndVetoed)
{
    TextView view;
    view.setString(QStringLiteral("hello"));
    // A change made through replaceCharacters is an undo step, and setActionName names the newest
    // step.
    view.replaceCharacters(TextRange(0, 1), QStringLiteral("J"));
    view.undoManager()->setActionName(QStringLiteral("Capital"));
    EXPECT_EQ(view.undoManager()->undoActionName(), QStringLiteral("Capital"));
    view.undo();
    EXPECT_EQ(view.string(), QStringLiteral("hello"));
    view.redo();
    EXPECT_EQ(view.string(), QStringLiteral("Jello"));
    view.setReadOnly(true);
    // Read-only refuses the change up front, and insertText then has no effect.
    EXPECT_FALSE(view.shouldChangeTextInRange(TextRange(0, 0), QStringLiteral("x")));
    view.insertText(QStringLiteral("x"));
    EXPECT_EQ(view.string(), QStringLiteral("Jello"));
}

TEST(TextLayer, FormatChangesNeverEnterUndo)
{
    TextView view;
    view.setString(QStringLiteral("styled text"));
    QTextCursor cursor(view.document());
    cursor.setPosition(0);
    cursor.setPosition(6, QTextCursor::KeepAnchor);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    // A change made directly through a QTextCursor that alters only formatting.
    cursor.mergeCharFormat(bold);
    // Lets any queued handling of the document change run before the undo stack is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(view.undoManager()->canUndo());
    EXPECT_EQ(view.string(), QStringLiteral("styled text"));
}

TEST(TextLayer, PasteTakesThePlainTextFlavour)
{
    TextView view;
    QMimeData rich;
    rich.setHtml(QStringLiteral("<b>bold</b> words"));
    rich.setText(QStringLiteral("bold words"));
    // With HTML and plain text both on offer, only the plain text is inserted, so no bold reaches
    // the first block. The call returns true when something was inserted.
    EXPECT_TRUE(view.readSelectionFromPasteboard(&rich, QStringLiteral("text/plain")));
    EXPECT_EQ(view.string(), QStringLiteral("bold words"));
    EXPECT_EQ(view.document()->firstBlock().charFormat().fontWeight(), QFont::Normal);
    QMimeData crlf;
    crlf.setText(QStringLiteral("\r\nx\ry"));
    // Pasted CR LF and lone CR become line feeds, and the text lands after the earlier paste,
    // where the caret was left.
    view.readSelectionFromPasteboard(&crlf, QStringLiteral("text/plain"));
    EXPECT_EQ(view.string(), QStringLiteral("bold words\nx\ny"));
    QMimeData empty;
    // Data with no text inserts nothing and returns false.
    EXPECT_FALSE(view.readSelectionFromPasteboard(&empty, QStringLiteral("text/plain")));
}

TEST(TextLayer, CtrlVPastesThroughTheView)
{
    TextView view;
    QGuiApplication::clipboard()->setText(QStringLiteral("clip"));
    // Some setups, such as a headless display, keep no clipboard; the round trip of "clip" shows
    // whether one works.
    if (QGuiApplication::clipboard()->text() != QStringLiteral("clip"))
        GTEST_SKIP() << "no clipboard on this platform";
    pressKey(&view, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(view.string(), QStringLiteral("clip"));
    undoKey(&view);
    EXPECT_EQ(view.string(), QString());
}

// A copy (and a drag, and on X11 every selection) offers the selected text exactly as it is
// written: no formatted fragment of the document (which takes seconds to make in a text of
// megabytes), and no-break spaces kept, not turned into spaces.
TEST(TextLayer, ACopyHoldsTheSelectedTextAsWrittenAndNothingElse)
{
    TextView view;
    const QString text = QStringLiteral("one\u00A0two\nline three\r\nend");
    view.setString(text);
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    if (QGuiApplication::clipboard()->text() != QStringLiteral("before"))
        GTEST_SKIP() << "no clipboard on this platform";
    struct Case {
        TextRange range;
        QString copied;
    };
    for (const Case& c : { Case { { 0, view.textLength() }, QStringLiteral("one\u00A0two\nline three\nend") },
             Case { { 2, 7 }, QStringLiteral("e\u00A0two\nl") }, Case { { 9, 11 }, QStringLiteral("ine three\ne") } }) {
        view.setSelectedRange(c.range);
        view.copy();
        const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
        ASSERT_TRUE(copied);
        // Only text/plain may be on offer: no HTML or other format of the selection.
        EXPECT_EQ(copied->formats().join(QLatin1Char(' ')).toStdString(), "text/plain");
        // Percent-encoding the failure message makes a no-break space or a line end visible in it.
        EXPECT_TRUE(copied->text() == c.copied) << qPrintable(copied->text().toUtf8().toPercentEncoding());
    }
}

TEST(TextLayer, BeepIsObservable)
{
    TextView view;
    EXPECT_EQ(view.beepCount(), 0);
    view.beep();
    EXPECT_EQ(view.beepCount(), 1);
}

TEST(TextLayer, MarginsAndFindBar)
{
    TextView view;
    view.resize(400, 300);
    // The margin width goes on the left and right, the height on the top and bottom.
    view.setMarginSize(QSizeF(20, 10));
    EXPECT_EQ(view.viewportMargins(), QMargins(20, 10, 20, 10));
    view.setString(QStringLiteral("one two one"));
    // Ctrl+F is ignored while the find bar is not enabled.
    pressKey(&view, Qt::Key_F, Qt::ControlModifier);
    EXPECT_FALSE(view.isFindBarVisible()); // not switched on
    view.setUsesFindBar(true);
    view.show();
    pressKey(&view, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(view.isFindBarVisible());
    // While the bar shows, the bottom margin grows so the text does not run under it. Escape hides
    // the bar and restores the margins set above.
    EXPECT_GT(view.viewportMargins().bottom(), 10);
    view.findBar()->searchField()->setText(QStringLiteral("one"));
    pressKey(view.findBar()->searchField(), Qt::Key_Return);
    EXPECT_EQ(view.selectedRange(), TextRange(0, 3));
    pressKey(view.findBar()->searchField(), Qt::Key_Return);
    EXPECT_EQ(view.selectedRange(), TextRange(8, 3));
    // "one" is at 0 and 8; a third forward search goes past the last one and back to the first.
    pressKey(view.findBar()->searchField(), Qt::Key_Return); // wraps around
    EXPECT_EQ(view.selectedRange(), TextRange(0, 3));
    view.findBar()->searchField()->setText(QStringLiteral("zzz"));
    pressKey(view.findBar()->searchField(), Qt::Key_Return);
    EXPECT_EQ(view.findBar()->status(), QStringLiteral("Not found"));
    pressKey(view.findBar()->searchField(), Qt::Key_Escape);
    EXPECT_FALSE(view.isFindBarVisible());
    EXPECT_EQ(view.viewportMargins(), QMargins(20, 10, 20, 10));
}

TEST(TextLayer, ContextMenuUndoGoesThroughTheUndoManager)
{
    TextView view;
    view.setString(QStringLiteral("x"));
    view.replaceCharacters(TextRange(1, 0), QStringLiteral("yz"));
    view.undoManager()->setActionName(QStringLiteral("Append"));
    // With no parent, the menu is owned here by the unique_ptr and deleted with it.
    std::unique_ptr<QMenu> menu(view.createEditMenu(nullptr));
    // The first action is Undo and the second Redo, each titled with the step's name; a fresh menu
    // is built after the undo, so it shows Redo's new state.
    QAction* undoAction = menu->actions().at(0);
    EXPECT_EQ(undoAction->text(), QStringLiteral("Undo Append"));
    ASSERT_TRUE(undoAction->isEnabled());
    undoAction->trigger();
    EXPECT_EQ(view.string(), QStringLiteral("x"));
    std::unique_ptr<QMenu> after(view.createEditMenu(nullptr));
    EXPECT_EQ(after->actions().at(1)->text(), QStringLiteral("Redo Append"));
    after->actions().at(1)->trigger();
    EXPECT_EQ(view.string(), QStringLiteral("xyz"));
}

TEST(TextLayer, EveryKindOfLineEndSurvivesAnEditElsewhere)
{
    // One byte per line records each line's end, paragraph separators included.
    const QString file = QStringLiteral("p\u2029q\r\nr\u2028s\rt\nu");
    TextView view;
    view.setString(file);
    view.setSelectedRange(TextRange(view.textLength(), 0));
    typeKeys(&view, QStringLiteral("v"));
    EXPECT_EQ(view.fileString(), file + QStringLiteral("v"));
    pressKey(&view, Qt::Key_Backspace);
    EXPECT_EQ(view.fileString(), file);
    // With every kind tied at one, U+2029 comes first in the file but is not a kind a new line is
    // given, so CR LF, the next one, wins.
    EXPECT_EQ(view.lineEnding(), QStringLiteral("\r\n")) << "the first of the most frequent kinds a new line may get";
}

TEST(LineEnds, KeepsOneBytePerLineOnlyForMixedFiles)
{
    // recorded is how many per-line bytes LineEnds keeps. Files with one kind of end keep none,
    // and in the mixed cases the count equals the number of line ends, the unended last line not
    // counted.
    struct Case {
        const char* name;
        QString file;
        QString dominant;
        qsizetype recorded;
    };
    const Case cases[] = {
        { "no line end", QStringLiteral("abc"), QStringLiteral("\n"), 0 },
        { "all CR LF", QStringLiteral("a\r\nb\r\nc"), QStringLiteral("\r\n"), 0 },
        { "all CR", QStringLiteral("a\rb\r"), QStringLiteral("\r"), 0 },
        { "mostly LF", QStringLiteral("a\nb\nc\r\nd"), QStringLiteral("\n"), 3 },
        { "a tie goes to the first", QStringLiteral("a\rb\nc"), QStringLiteral("\r"), 2 },
        { "only paragraph separators", QStringLiteral("a\u2029b"), QStringLiteral("\n"), 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineEnds ends = LineEnds::ofText(c.file);
        EXPECT_EQ(ends.dominant(), c.dominant);
        EXPECT_EQ(ends.recordedLines(), c.recorded);
        // Builds the shown form by hand: CR LF is replaced before lone CR, so a CR LF becomes one
        // line feed, not two.
        QString shown = c.file;
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        shown.replace(QChar(0x2028), QLatin1Char('\n')).replace(QChar(0x2029), QLatin1Char('\n'));
        // apply restores the file from its shown form, and givesBack accepts only that exact pair:
        // one extra line feed is refused.
        EXPECT_EQ(ends.apply(shown), c.file);
        EXPECT_TRUE(ends.givesBack(shown, c.file));
        EXPECT_FALSE(ends.givesBack(shown + QLatin1Char('\n'), c.file));
    }
    LineEnds mixed = LineEnds::ofText(QStringLiteral("a\nb\r\nc\nd"));
    mixed.replaceLines(1, 1, 2); // the CR LF line went, two new lines came
    // Only LF is left among the recorded ends, and the two new lines take the dominant LF, so
    // apply gives back a text that already has only line feeds.
    EXPECT_EQ(mixed.apply(QStringLiteral("a\nx\ny\nc\nd")), QStringLiteral("a\nx\ny\nc\nd"));
}

namespace {

// Pixels of `colour` in the caret's column of a grabbed viewport.
int caretPixels(TextView& view, const QColor& colour)
{
    // Grabs the viewport as painted, so the count reflects what is on screen, not the view's
    // state.
    const QImage image = view.viewport()->grab().toImage();
    const QRect caret = view.cursorRect();
    int count = 0;
    // Counts pixels of exactly this colour in a column three pixels wide, centred on the left edge
    // of the caret's rectangle, over its full height; points outside the image are skipped.
    for (int y = caret.top(); y <= caret.bottom(); ++y)
        for (int x = caret.left() - 1; x <= caret.left() + 1; ++x)
            if (image.rect().contains(x, y) && QColor(image.pixel(x, y)) == colour)
                ++count;
    return count;
}

} // namespace

TEST(TextLayer, TheCaretIsDrawnInItsOwnColourAndBlinks)
{
    const QColor red(255, 0, 0);
    TextView view;
    view.resize(300, 120);
    view.setString(QStringLiteral("caret here"));
    view.setSelectedRange(TextRange(5, 0));
    view.show();
    view.activateWindow();
    view.setFocus();
    ASSERT_TRUE(penwick::test::waitUntil([&] { return view.hasFocus(); }));
    // Red is used nowhere in the text, so any red pixel found here must come from the caret.
    EXPECT_EQ(caretPixels(view, red), 0); // the default caret is in the text colour

    view.setInsertionPointColor(red);
    ASSERT_TRUE(view.isInsertionPointShown());
    // At least half the caret's height must be red, which allows for its ends or edges being
    // blended.
    EXPECT_GE(caretPixels(view, red), view.cursorRect().height() / 2);

    // The blink hides it, and moving the caret shows it again at once, at its new place.
    ASSERT_TRUE(penwick::test::waitUntil([&] { return !view.isInsertionPointShown(); }, 60000));
    EXPECT_EQ(caretPixels(view, red), 0);
    // Moving the caret must show it again at once, not at the next blink, and at its new place.
    view.setSelectedRange(TextRange(10, 0));
    EXPECT_TRUE(view.isInsertionPointShown());
    EXPECT_GE(caretPixels(view, red), view.cursorRect().height() / 2);

    // Read-only views and overwrite mode have no coloured caret; an invalid colour gives Qt's back.
    view.setOverwriteMode(true);
    EXPECT_FALSE(view.isInsertionPointShown());
    view.setOverwriteMode(false);
    // An invalid colour switches the coloured caret off and leaves Qt's own caret, one pixel wide,
    // with no red drawn.
    view.setInsertionPointColor(QColor());
    EXPECT_FALSE(view.isInsertionPointShown());
    EXPECT_EQ(view.cursorWidth(), 1);
    EXPECT_EQ(caretPixels(view, red), 0);
}
