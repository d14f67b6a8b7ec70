/*
 * Tests the editor pane: the fixture's makePane builds a document with the given text, makes a
 * TVXTextEditorViewController over it, shows its view at 600 by 400 and keeps the document in the
 * fixture, and each test then drives the pane's text view, highlighter, spell checker and style
 * settings and checks what they leave behind. Preferences live in the process-wide
 * UserDefaults::standard(), so SetUp removes the text-checking and paragraph keys and points the
 * theme preference at a freshly written white theme before each test. Most checks need the
 * highlighter's parse to have settled first, which waitForParse waits for, and expectClean checks
 * that styling, dimming and spelling added no undo entry and no change count.
 */
#include "shell/DocumentWindowControllerInterface.h"
#include "shell/MainTextEditor.h"
#include "shell/OverlayScroller.h"
#include "shell/PenwickWindow.h"
#include "shell/TVXDocument.h"
#include "shell/TVXTextEditorViewController.h"
#include "shell/ThemeErrorsBar.h"

#include "TestSupport.h"
#include "highlighter/MarkdownHighlighter.h"
#include "platform/UserDefaults.h"
#include "platform/text/ContinuousSpellChecker.h"
#include "platform/text/ParagraphLayout.h"
#include "platform/text/UndoManager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QMenu>
#include <QScrollBar>
#include <QToolButton>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <memory>

namespace penwick::test {
namespace {

using platform::TextRange;
using platform::TextRanges;
using platform::UserDefaults;

// Writes a small theme file named after `name` and returns its path; the background is what tells
// one theme from another in the tests, so "E0D0A0" shows up as the editor palette's Base colour
// QColor(0xE0, 0xD0, 0xA0). EXPECT_TRUE is used because gtest's ASSERT macros can only be used in
// functions that return void.
QString writeTheme(const QString& name, const QString& background)
{
    const QString path = temporaryFolder() + QLatin1Char('/') + name + QStringLiteral(".txt");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // %1 takes the hex background; the lines under a section name are indented by four spaces, as
    // the broken theme further down also writes them.
    file.write(QStringLiteral("editor\n    foreground: 202020\n    background: %1\n\nCODE\n    foreground: 008000\n")
                   .arg(background)
                   .toUtf8());
    // `file` closes when it goes out of scope after this return, so the theme is on disk before a
    // pane reads the path.
    return path;
}

// Stands in for the document window's controller (not part of these tests).
class RecordingWindowController : public QObject, public DocumentWindowControllerInterface {
public:
    // Records each drop as one entry holding all the dropped paths, so a drop of two files can be
    // told from two drops of one file.
    void dragAndDropOpen(const QStringList& paths) override { opened.append(paths); }
    // Answers with whatever the test last put in baseURL; an empty URL gives the editor an empty
    // base path.
    QUrl baseURLOfWindowOrDocument() const override { return baseURL; }
    QList<QStringList> opened;
    QUrl baseURL;
};

// Tests in this fixture share the preferences store, so anything a test sets can reach later tests
// unless it is removed, which SetUp does for the keys listed there.
class EditorPaneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A value stored by an earlier test, such as spelling switched off, would otherwise
        // replace the table default that TextCheckingSettingsStartFromTheTableAndCarryOver
        // expects.
        for (const QString& name : MainTextEditor::textCheckingProperties())
            UserDefaults::standard().removeObject(TVXTextEditorViewController::textCheckingKey(name));
        for (const QString& key : { TVXTextEditorViewController::EDITOR_LINE_HEIGHT,
                 TVXTextEditorViewController::EDITOR_PARAGRAPH_SPACING, TVXTextEditorViewController::EDITOR_FIRST_LINE_INDENT })
            UserDefaults::standard().removeObject(key);
        // White background: tests compare the palette's Base colour with white to see that a pane
        // follows this preference theme.
        theme = writeTheme(QStringLiteral("Plain"), QStringLiteral("FFFFFF"));
        UserDefaults::standard().setValue(QStringLiteral("editorThemePreference"), theme);
    }

    // The document is moved into `documents`, so it stays alive for the whole test; the pane, a
    // local of the test body, is destroyed before the fixture and so before its document.
    std::unique_ptr<TVXTextEditorViewController> makePane(const QString& text)
    {
        auto document = std::make_unique<TVXDocument>();
        document->setContents(text);
        auto pane = std::make_unique<TVXTextEditorViewController>(document.get());
        // A shown view with a size is needed because spelling is checked only over the visible
        // text and the dimming tests read positions from the viewport.
        pane->view()->resize(600, 400);
        pane->view()->show();
        documents.push_back(std::move(document));
        return pane;
    }

    // Waits until the highlighter holds parsed elements and is not parsing again, then runs the
    // spell check over the visible text so misspelledRanges reflects the settled view. A failed
    // ASSERT here only returns from this helper, so the calling test goes on.
    void waitForParse(TVXTextEditorViewController& pane)
    {
        ASSERT_TRUE(waitUntil([&] { return pane.highlighter()->cachedElements().has_value() && !pane.highlighter()->isParsing(); }));
        pane.editorTextView()->spellChecker()->checkVisibleText();
    }

    // The document is clean and the view's undo history empty.
    void expectClean(TVXTextEditorViewController& pane)
    {
        // Lets queued events run first, so a change made by deferred work is counted before the
        // checks.
        QApplication::processEvents();
        // The text view's undo manager is the document's, so an empty undo stack, a change count
        // of 0 and not-edited together show that no step recorded an edit.
        EXPECT_FALSE(pane.editorTextView()->undoManager()->canUndo());
        EXPECT_EQ(pane.document()->changeCount(), 0);
        EXPECT_FALSE(pane.document()->isDocumentEdited());
    }

    // Path of the white theme written in SetUp; tests also set it as a pane's own theme.
    QString theme;
    std::vector<std::unique_ptr<TVXDocument>> documents;
};

// Besides the text, checks that the pane's title is the document's name and that document and view
// share one undo manager, which is what lets an undo in the view make the document clean again.
TEST_F(EditorPaneTest, LoadsTheDocumentAndStaysClean)
{
    auto pane = makePane(QStringLiteral("# Title\n\nSome text.\n"));
    EXPECT_EQ(pane->editorTextView()->string(), QStringLiteral("# Title\n\nSome text.\n"));
    EXPECT_TRUE(pane->hasCloseButton());
    EXPECT_EQ(pane->title(), pane->document()->displayName());
    EXPECT_TRUE(pane->highlighter()->isActive());
    EXPECT_EQ(pane->document()->undoManager(), pane->editorTextView()->undoManager());
    waitForParse(*pane);
    expectClean(*pane);
    EXPECT_EQ(pane->getTextStorage(true), QStringLiteral("# Title\n\nSome text.\n"));
}

// The LF case expects the document's contents and the view's string to share one buffer (equal
// constData pointers); the CRLF case expects two buffers, with the document keeping the text as
// read.
TEST_F(EditorPaneTest, TheDocumentAndItsEditorKeepOneCopyOfTheText)
{
    struct Case {
        const char* name;
        QString text;
        bool shared;
    };
    const Case cases[] = {
        { "line feeds: one copy", QStringLiteral("# Title\n\nSome text.\n"), true },
        { "carriage returns: the file's own text stays", QStringLiteral("# Title\r\n\r\nSome text.\r\n"), false },
    };
    for (const Case& c : cases) {
        auto pane = makePane(c.text);
        EXPECT_EQ(pane->document()->contents(), c.text) << c.name;
        EXPECT_EQ(pane->document()->contents().constData() == pane->editorTextView()->string().constData(), c.shared)
            << c.name;
        // The first change leaves the document's text as it was read.
        pane->editorTextView()->insertText(QStringLiteral("@"));
        EXPECT_EQ(pane->document()->contents(), c.text) << c.name;
        EXPECT_TRUE(pane->editorTextView()->string().contains(QLatin1Char('@'))) << c.name;
    }
}

// Checks that opening parses once and that a jump parses once more, with no parse started and then
// dropped.
TEST_F(EditorPaneTest, OpeningADocumentAndJumpingInItParseItOnceEach)
{
    // A parse of a long text takes seconds and hundreds of megabytes: none is thrown away.
    // The editor is made as the program makes it, with the shipped theme to fall back on.
    TVXTextEditorViewController::installAsEditorFactory();
    TVXDocument document;
    document.setContents(QStringLiteral("# Title\n\nSome *text*.\n\n## Later\n"));
    // The document makes its pane through the factory installed just above; the factory is cleared
    // at once so later code does not get this kind of editor from it.
    auto* pane = dynamic_cast<TVXTextEditorViewController*>(document.editorViewController());
    TVXDocument::setEditorViewControllerFactory({});
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(pane->fallbackStylePath().has_value());
    pane->view()->resize(600, 400);
    pane->view()->show();
    // Waits also for the highlighter's running workers to reach zero, so a parse still running in
    // the background is counted before the counts are compared.
    const auto settled = [&] {
        return waitUntil([&] {
            return pane->highlighter()->cachedElements().has_value() && !pane->highlighter()->isParsing()
                && MarkdownHighlighter::runningWorkerCount() == 0;
        });
    };
    ASSERT_TRUE(settled());
    EXPECT_EQ(pane->highlighter()->startedParseCount(), 1);
    pane->selectAndScroll(TextRange(23, 8), true);
    ASSERT_TRUE(settled());
    EXPECT_EQ(pane->highlighter()->startedParseCount(), 2);
    EXPECT_EQ(pane->editorTextView()->selectedRange(), TextRange(23, 8));
}

TEST_F(EditorPaneTest, TextCheckingSettingsStartFromTheTableAndCarryOver)
{
    auto first = makePane(QStringLiteral("text"));
    MainTextEditor* editor = first->editorTextView();
    for (const QString& name : MainTextEditor::textCheckingProperties())
        EXPECT_EQ(editor->textCheckingValue(name), TVXTextEditorViewController::textCheckingDefault(name)) << qPrintable(name);
    EXPECT_TRUE(editor->isContinuousSpellCheckingEnabled());
    // The default for enabledTextCheckingTypes has all 64 bits set.
    EXPECT_EQ(TVXTextEditorViewController::textCheckingDefault(QStringLiteral("enabledTextCheckingTypes")).toULongLong(),
        ~quint64(0));

    editor->setContinuousSpellCheckingEnabled(false);
    // The setting is stored under "editor" followed by the property name, and a pane made
    // afterwards starts from the stored false.
    const QVariant stored = UserDefaults::standard().object(QStringLiteral("editorcontinuousSpellCheckingEnabled"));
    ASSERT_TRUE(stored.isValid());
    EXPECT_FALSE(stored.toBool());
    auto second = makePane(QStringLiteral("text"));
    EXPECT_FALSE(second->editorTextView()->isContinuousSpellCheckingEnabled());

    // Grammar checking has no service here; its switch is kept all the same.
    second->editorTextView()->setTextCheckingValue(QStringLiteral("grammarCheckingEnabled"), true);
    EXPECT_TRUE(UserDefaults::standard().boolForKey(QStringLiteral("editorgrammarCheckingEnabled")));
    auto third = makePane(QStringLiteral("text"));
    EXPECT_TRUE(third->editorTextView()->textCheckingValue(QStringLiteral("grammarCheckingEnabled")).toBool());
}

TEST_F(EditorPaneTest, ALineHeightChangeAppliesAtOnceAndAgainAtTheNextKeystroke)
{
    auto pane = makePane(QStringLiteral("one\ntwo\n"));
    waitForParse(*pane);
    // The preference change reaches the open pane at once, setting a line spacing of 9, and leaves
    // the pane marked as needing its paragraph styles renewed.
    UserDefaults::standard().setValue(TVXTextEditorViewController::EDITOR_LINE_HEIGHT, 9);
    EXPECT_EQ(pane->editorTextView()->defaultParagraphStyle().lineSpacing, 9.0);
    EXPECT_TRUE(pane->needsParagraphStyleRenewal());
    // Position 3 is the end of "one"; the insert clears the renewal mark while the spacing stays
    // 9.
    pane->editorTextView()->setSelectedRange(TextRange(3, 0));
    pane->editorTextView()->insertText(QStringLiteral("x"));
    EXPECT_FALSE(pane->needsParagraphStyleRenewal());
    EXPECT_EQ(pane->editorTextView()->defaultParagraphStyle().lineSpacing, 9.0);
    // SetUp removes this key before each test of this fixture; removing it here keeps it unset
    // after the test as well.
    UserDefaults::standard().removeObject(TVXTextEditorViewController::EDITOR_LINE_HEIGHT);
}

TEST_F(EditorPaneTest, StylesParagraphsDimmingAndSpellingLeaveTheDocumentClean)
{
    auto pane = makePane(QStringLiteral("# Teh title\n\nSome teh text.\n\nMore `code` here.\n"));
    waitForParse(*pane);
    // Sets line height, paragraph spacing and first-line indent to 6 so applyStyles has paragraph
    // attributes to change.
    for (const QString& key : { TVXTextEditorViewController::EDITOR_LINE_HEIGHT,
             TVXTextEditorViewController::EDITOR_PARAGRAPH_SPACING, TVXTextEditorViewController::EDITOR_FIRST_LINE_INDENT })
        UserDefaults::standard().setValue(key, 6);
    // Clean after each step, so that no step's undo entry can hide behind another's.
    pane->applyStyles();
    expectClean(*pane);
    pane->setOverriddenStylePath(writeTheme(QStringLiteral("Other"), QStringLiteral("F0F0E0")));
    expectClean(*pane);
    pane->enterDistractionFreeMode();
    pane->editorTextView()->setSelectedRange(TextRange(14, 0));
    pane->applyDistractionFreeModeAttributes();
    expectClean(*pane);
    pane->exitDistractionFreeMode();
    waitForParse(*pane);
    // After leaving the mode and parsing again, the misspellings such as "teh" are marked, and
    // marking them is checked not to count as an edit.
    EXPECT_FALSE(pane->editorTextView()->spellChecker()->misspelledRanges().isEmpty());
    expectClean(*pane);
    for (const QString& key : { TVXTextEditorViewController::EDITOR_LINE_HEIGHT,
             TVXTextEditorViewController::EDITOR_PARAGRAPH_SPACING, TVXTextEditorViewController::EDITOR_FIRST_LINE_INDENT })
        UserDefaults::standard().removeObject(key);

    // Typing is what makes it edited, and undoing it makes it clean again.
    pane->editorTextView()->setSelectedRange(TextRange(0, 0));
    // An insert at position 0 is a real edit: the document becomes edited and the pane has changes
    // since its last temporary auto-save, and one undo takes both back.
    pane->editorTextView()->insertText(QStringLiteral("x"));
    QApplication::processEvents();
    EXPECT_TRUE(pane->document()->isDocumentEdited());
    EXPECT_TRUE(pane->changedSinceLastTempAutoSave());
    pane->editorTextView()->undo();
    EXPECT_FALSE(pane->document()->isDocumentEdited());
}

TEST_F(EditorPaneTest, TheOverridingThemeAffectsOnePaneOnly)
{
    auto first = makePane(QStringLiteral("text"));
    auto second = makePane(QStringLiteral("text"));
    // The override restyles only `first`; `second` keeps the white preference theme, and clearing
    // the override with nullopt brings `first` back to white.
    first->setOverriddenStylePath(writeTheme(QStringLiteral("Sand"), QStringLiteral("E0D0A0")));
    EXPECT_EQ(first->editorTextView()->palette().color(QPalette::Base), QColor(0xE0, 0xD0, 0xA0));
    EXPECT_EQ(second->editorTextView()->palette().color(QPalette::Base), QColor(0xFF, 0xFF, 0xFF));
    first->setOverriddenStylePath(std::nullopt);
    EXPECT_EQ(first->editorTextView()->palette().color(QPalette::Base), QColor(0xFF, 0xFF, 0xFF));
}

TEST_F(EditorPaneTest, WithoutAnyThemeThePaneStaysUnhighlighted)
{
    // No file has that name, so the pane has no theme to apply and its highlighter stays inactive,
    // also after the override is cleared.
    UserDefaults::standard().setValue(QStringLiteral("editorThemePreference"), QStringLiteral("No Such Theme"));
    auto pane = makePane(QStringLiteral("# Title"));
    pane->setOverriddenStylePath(std::nullopt);
    EXPECT_FALSE(pane->highlighter()->isActive());
}

TEST_F(EditorPaneTest, AnOpenEditorFollowsTheChosenThemeUntilItsDocumentHasItsOwn)
{
    // A document opened before any theme was chosen, as the program makes its editors.
    UserDefaults::standard().removeObject(QStringLiteral("editorThemePreference"));
    TVXTextEditorViewController::installAsEditorFactory();
    TVXDocument document;
    document.setContents(QStringLiteral("# Title\n"));
    auto* pane = dynamic_cast<TVXTextEditorViewController*>(document.editorViewController());
    TVXDocument::setEditorViewControllerFactory({});
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->highlighter()->isActive());
    EXPECT_FALSE(pane->overriddenStylePath().has_value());

    const auto base = [&] { return pane->editorTextView()->palette().color(QPalette::Base); };
    UserDefaults::standard().setValue(QStringLiteral("editorThemePreference"), writeTheme(QStringLiteral("Night"), QStringLiteral("101418")));
    // Polls because the preference change reaches the open editor after events run; the message
    // prints the colour seen on failure.
    EXPECT_TRUE(waitUntil([&] { return base() == QColor(0x10, 0x14, 0x18); })) << qPrintable(base().name());

    // Once the document has a theme of its own, the preferences no longer restyle it.
    pane->setOverriddenStylePath(theme);
    EXPECT_EQ(base(), QColor(0xFF, 0xFF, 0xFF));
    UserDefaults::standard().setValue(QStringLiteral("editorThemePreference"), writeTheme(QStringLiteral("Dusk"), QStringLiteral("202830")));
    QApplication::processEvents();
    EXPECT_EQ(base(), QColor(0xFF, 0xFF, 0xFF));
}

TEST_F(EditorPaneTest, AThemesMistakesShowAboveTheEditorWithTheirLinesAndTheRestApplies)
{
    const QString broken = temporaryFolder() + QStringLiteral("/Broken.txt");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("# a comment\neditor\n    background: 101418\n    foreground: zzzzzz\n\nH1\n    font-style: wobbly\n");
    file.close();
    auto pane = makePane(QStringLiteral("# Title\n"));
    ThemeErrorsBar* bar = pane->themeErrorsBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isVisible()) << "a sound theme says nothing";

    // Captures what is printed while the theme is applied, to check that the log names the file
    // and is not written twice.
    StdoutCapture out;
    pane->setOverriddenStylePath(broken);
    EXPECT_TRUE(bar->isVisible());
    const QStringList lines = bar->text().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3) << bar->text().toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("Broken"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Line 4: "))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("zzzzzz"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Line 7: "))) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].contains(QStringLiteral("wobbly"))) << lines[2].toStdString();
    // The sound part of the theme applies.
    EXPECT_EQ(pane->editorTextView()->palette().color(QPalette::Base), QColor(0x10, 0x14, 0x18));
    // The log names the file; a second application of the same theme neither logs nor reopens
    // a strip the user closed.
    EXPECT_TRUE(out.text().contains(broken + QStringLiteral(": (Line 4)"))) << out.text().toStdString();
    // Closing the strip and applying the same theme again must leave it hidden and the captured
    // log unchanged, compared against the snapshot taken here.
    bar->closeButton()->click();
    const QString logged = out.text();
    pane->applyStyles();
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(out.text(), logged);

    // A theme that cannot be read says so; a sound one clears the strip.
    pane->setOverriddenStylePath(temporaryFolder() + QStringLiteral("/Gone.txt"));
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(bar->text().contains(QStringLiteral("Gone"))) << bar->text().toStdString();
    pane->setOverriddenStylePath(theme);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(bar->text().isEmpty());
}

TEST_F(EditorPaneTest, TheMarginsAroundTheTextTakeTheThemesBackground)
{
    UserDefaults::standard().setValue(QStringLiteral("editorThemePreference"), writeTheme(QStringLiteral("Night"), QStringLiteral("101418")));
    auto pane = makePane(QStringLiteral("text"));
    MainTextEditor* editor = pane->editorTextView();
    // Margins of 60 by 40; the wait below lasts until the viewport has moved right by the left
    // margin, after which the grab shows the margins.
    editor->setMarginSize(QSizeF(60, 40));
    ASSERT_TRUE(waitUntil([&] { return editor->viewport()->geometry().left() >= 60; }));
    const QImage image = editor->grab().toImage();
    const QColor night(0x10, 0x14, 0x18);
    // Inside the left, top, right and bottom margins, clear of the frame.
    for (const QPoint& at : { QPoint(30, image.height() / 2), QPoint(image.width() / 2, 20),
             QPoint(image.width() - 30, image.height() / 2), QPoint(image.width() / 2, image.height() - 20) })
        EXPECT_EQ(image.pixelColor(at).rgb(), night.rgb()) << at.x() << "," << at.y();
    // And the text area itself, for comparison.
    const QPoint inside = editor->viewport()->geometry().center();
    // A point below and right of the viewport's centre, away from the one word at the top left,
    // shows the text area's own background.
    EXPECT_EQ(image.pixelColor(inside.x() + 100, inside.y() + 50).rgb(), night.rgb());
}

TEST_F(EditorPaneTest, DimmingWaitsForAScrollOrASelectionThenKeepsOnlyTheCurrentParagraph)
{
    QString text;
    for (int i = 0; i < 60; ++i)
        text += QStringLiteral("Paragraph %1 with words.\n").arg(i);
    auto pane = makePane(text);
    waitForParse(*pane);
    MainTextEditor* editor = pane->editorTextView();
    // Alpha of the first format range's foreground in a block, or -1 when the block has no
    // formats; 1.0 is a current paragraph and 0.1 a dimmed one.
    const auto foregroundAlpha = [&](int blockNumber) {
        const QTextBlock block = editor->document()->findBlockByNumber(blockNumber);
        const auto formats = block.layout()->formats();
        if (formats.isEmpty())
            return -1.0;
        return double(formats.first().format.foreground().color().alphaF());
    };
    const auto before = editor->document()->findBlockByNumber(2).layout()->formats();
    pane->enterDistractionFreeMode();
    // Entering the mode alone changes no block's formats: dimming waits for a selection or a
    // scroll.
    EXPECT_EQ(editor->document()->findBlockByNumber(2).layout()->formats(), before);

    // The caret goes two characters into block 3, so block 3 keeps full alpha and its neighbours 2
    // and 4 are dimmed to 0.1.
    editor->setSelectedRange(TextRange(editor->document()->findBlockByNumber(3).position() + 2, 0));
    EXPECT_NEAR(foregroundAlpha(3), 1.0, 0.01);
    EXPECT_NEAR(foregroundAlpha(2), 0.1, 0.01);
    EXPECT_NEAR(foregroundAlpha(4), 0.1, 0.01);

    // After a scroll, the block below the one at the viewport's top is dimmed too, and none of
    // this counts as an edit.
    editor->verticalScrollBar()->setValue(20);
    const int top = editor->cursorForPosition(QPoint(0, 0)).blockNumber();
    EXPECT_NEAR(foregroundAlpha(top + 1), 0.1, 0.01);
    expectClean(*pane);

    pane->exitDistractionFreeMode();
    EXPECT_FALSE(pane->isInDistractionFreeMode());
    // After leaving the mode the full colours come back; the test waits since they need not return
    // at once.
    ASSERT_TRUE(waitUntil([&] { return foregroundAlpha(top + 1) > 0.9; }));
}

// Text that first comes into view in distraction-free mode (the window grows to the whole
// screen, the view scrolls) has the look the highlighted view gives it, only dimmed.
TEST_F(EditorPaneTest, TextFirstShownInDistractionFreeModeKeepsItsMarkdownLook)
{
    QString text = QStringLiteral("# Notes\n\n## Table\n\n| Name | Value |\n|------|-------|\n| one  | 1     |\n\n");
    for (int i = 0; i < 40; ++i)
        text += QStringLiteral("### Part %1\n\nBelow it, *italic* and **bold** and `code`.\n\n").arg(i);
    // The formats of every block after the table, colours aside.
    const auto looksBelowTheTable = [](MainTextEditor* editor) {
        QList<QList<QTextLayout::FormatRange>> looks;
        for (QTextBlock block = editor->document()->findBlockByNumber(8); block.isValid(); block = block.next()) {
            QList<QTextLayout::FormatRange> ranges = block.layout()->formats();
            for (QTextLayout::FormatRange& range : ranges)
                range.format.clearForeground();
            looks << ranges;
        }
        return looks;
    };
    // Down to the end, a page at a time.
    const auto scrollThrough = [](MainTextEditor* editor) {
        QScrollBar* bar = editor->verticalScrollBar();
        // Steps one page at a time so each part of the text comes into view, then the last step
        // reaches the maximum.
        for (int value = 0; value < bar->maximum(); value += bar->pageStep())
            bar->setValue(value);
        bar->setValue(bar->maximum());
    };
    auto highlighted = makePane(text);
    waitForParse(*highlighted);
    scrollThrough(highlighted->editorTextView());
    const auto expected = looksBelowTheTable(highlighted->editorTextView());
    // The text ends in "\n\n", so the last two blocks are empty and the third from last is the
    // final "Below it" line; more than one range there shows it was styled.
    ASSERT_GT(expected.at(expected.size() - 3).size(), 1) << "the last paragraph is styled";

    auto pane = makePane(text);
    waitForParse(*pane);
    MainTextEditor* editor = pane->editorTextView();
    pane->enterDistractionFreeMode();
    scrollThrough(editor);
    EXPECT_EQ(looksBelowTheTable(editor), expected);
    expectClean(*pane);
}

// In distraction-free mode a key lays its paragraph out once, as in the highlighted view: the
// paragraph's colour is set while the edit is under way, not after it (which lays it out anew).
TEST_F(EditorPaneTest, AKeyInDistractionFreeModeLaysItsParagraphOutOnce)
{
    // The middle paragraph is "some words " repeated 10000 times, 110000 characters, long enough
    // that laying it out twice for one key would show in the count.
    const QString text = QStringLiteral("An intro.\n\n") + QStringLiteral("some words ").repeated(10000) + QStringLiteral("\n\nAfter it.\n");
    auto pane = makePane(text);
    waitForParse(*pane);
    MainTextEditor* editor = pane->editorTextView();
    editor->setFocus();
    pane->enterDistractionFreeMode();
    const QTextBlock paragraph = editor->document()->findBlockByNumber(2);
    // position + length - 1 is the paragraph's end, before its block separator, so typed keys
    // extend the paragraph itself.
    editor->setSelectedRange(TextRange(paragraph.position() + paragraph.length() - 1, 0));
    editor->verticalScrollBar()->setValue(editor->verticalScrollBar()->maximum()); // its end and what follows
    QApplication::processEvents();
    const auto alpha = [&](const QTextBlock& block) {
        const auto formats = block.layout()->formats();
        return formats.isEmpty() ? -1.0 : double(formats.last().format.foreground().color().alphaF());
    };
    // The document's layout is a ParagraphLayout, whose count of paragraph layouts tells how many
    // times paragraphs were laid out.
    const auto* layout = static_cast<const platform::ParagraphLayout*>(editor->document()->documentLayout());
    for (int key = 0; key < 3; ++key) {
        const int layouts = layout->paragraphLayoutCount();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QApplication::sendEvent(editor, &press);
        QApplication::processEvents();
        // Each key adds one layout, the paragraph's own; a colour change made after the edit would
        // add another.
        EXPECT_EQ(layout->paragraphLayoutCount() - layouts, 1) << "key " << key;
        EXPECT_NEAR(alpha(paragraph), 1.0, 0.01) << "the current paragraph, to its new end";
        // Block 3 is the blank line, so next().next() is "After it.", which stays dimmed while the
        // edited paragraph keeps full alpha up to its new end.
        EXPECT_NEAR(alpha(paragraph.next().next()), 0.1, 0.01) << "the paragraph after it";
    }
    // The three keys land at the caret in order, after the space that ends the repeated text.
    EXPECT_TRUE(editor->string().contains(QStringLiteral("some words xxx\n")));
}

TEST_F(EditorPaneTest, SpellingSkipsCodeAddressesAndFrontMatterAndCanBeTurnedOff)
{
    auto pane = makePane(QStringLiteral("---\ntitle: qwzx\n---\n\nI saw teh cat and the `teh` code.\n\n    teh block\n\n"
                                        "See <https://teh.example.org/qwzx> now.\n"));
    waitForParse(*pane);
    const QString text = pane->editorTextView()->string();
    const qsizetype word = text.indexOf(QStringLiteral("teh cat"));
    // Front matter, the code span, the indented block and the autolink hide each other "teh" and
    // "qwzx", so only "teh" in "teh cat" is marked.
    EXPECT_EQ(pane->editorTextView()->spellChecker()->misspelledRanges(), TextRanges({ TextRange(word, 3) }));

    // The suggestion from the context menu replaces the word as one undo step.
    MainTextEditor* editor = pane->editorTextView();
    QTextCursor at(editor->document());
    at.setPosition(int(word + 1));
    // Opens the context menu at the centre of the caret rectangle one character into the misspelt
    // word, where it offers suggestions such as "the".
    std::unique_ptr<QMenu> menu(editor->createContextMenu(editor->cursorRect(at).center(), nullptr));
    QAction* the = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == QStringLiteral("the"))
            the = a;
    ASSERT_NE(the, nullptr);
    the->trigger();
    QApplication::processEvents();
    EXPECT_EQ(editor->substring(TextRange(word, 7)), QStringLiteral("the cat"));
    // The replacement is one undo step and one change, not a deletion and an insertion.
    EXPECT_EQ(editor->undoManager()->undoCount(), 1);
    EXPECT_EQ(pane->document()->changeCount(), 1);

    // With spelling off, the undo brings "teh" back and a new check of the visible text still
    // marks nothing.
    editor->setContinuousSpellCheckingEnabled(false);
    editor->undo();
    QApplication::processEvents();
    editor->spellChecker()->checkVisibleText();
    EXPECT_TRUE(editor->spellChecker()->misspelledRanges().isEmpty());
}

TEST_F(EditorPaneTest, SpellingSkipsDestinationsAnchorsAndCodeAlsoInDistractionFreeMode)
{
    const QString text = QStringLiteral(
        "See [the notes](drafts/recieve-notez.md), ![a photo](imgs/photoo.png \"A teh photo\") and "
        "[below](#sectionn-twoo), then #sectionn-twoo and [more](<my qwzx.md>).\n\n"
        "[ref]: notez/qwzx.md\n\n"
        "The `qwzx teh` span and the ``a ` qwzx`` span.\n\n"
        "```\nteh qwzx\n```\n\n"
        "~~~~ text\nteh\n~~~\nqwzx\n~~~~\n\n"
        "End teh.\n");
    TextRanges expected;
    // The two words left to mark are "teh" in the image's quoted title and the "teh" of the last
    // line; link destinations, anchors, the reference, code spans and both fenced blocks are not
    // checked.
    for (const char* word : { "teh photo", "teh.\n" })
        expected.append(TextRange(text.indexOf(QLatin1String(word)), 3));
    for (const bool distractionFree : { false, true }) {
        auto pane = makePane(text);
        pane->view()->resize(600, 900); // every line on screen, where spelling is checked
        waitForParse(*pane);
        if (distractionFree) {
            // The highlighter is off in this mode: its code ranges are gone.
            pane->enterDistractionFreeMode();
            // In distraction-free mode the highlighter holds no parsed elements, so the check here
            // runs without the code ranges and must still give the same marks.
            ASSERT_FALSE(pane->highlighter()->cachedElements().has_value());
            pane->editorTextView()->spellChecker()->checkVisibleText();
        }
        EXPECT_EQ(pane->editorTextView()->spellChecker()->misspelledRanges(), expected)
            << (distractionFree ? "distraction-free" : "highlighted");
    }
}

// Distraction-free mode, which parses nothing, marks the words the highlighted view marks:
// none in indented code, tags, comments or autolinks; those of prose and list items.
TEST_F(EditorPaneTest, DistractionFreeModeMarksWhatTheHighlightedViewMarks)
{
    const QString text = QStringLiteral(
        "Some teh prose.\n\n"
        "    indented codde blokk\n\n"
        "\tnext codde line\n\n"
        "A <span class=\"clsss\" data-x='qwzx'>span</span> and <!-- a qwzx commment --> and <http://exampel.org/qwzx>.\n\n"
        "- an item\n\n"
        "    its secnd paragraf\n\n"
        "End teh.\n");
    // Collects the marks of the highlighted view and then of distraction-free mode, to compare the
    // two lists.
    QList<TextRanges> marked;
    for (const bool distractionFree : { false, true }) {
        auto pane = makePane(text);
        pane->view()->resize(700, 900);
        waitForParse(*pane);
        if (distractionFree) {
            pane->enterDistractionFreeMode();
            pane->editorTextView()->spellChecker()->checkVisibleText();
        }
        marked << pane->editorTextView()->spellChecker()->misspelledRanges();
    }
    QStringList words;
    for (const TextRange& r : marked.first())
        words << text.mid(r.location, r.length);
    // Prose, the list item's indented second paragraph and the last line are marked; indented
    // code, the tab-indented line, the tag, the comment and the autolink are not.
    EXPECT_EQ(words, (QStringList { "teh", "secnd", "paragraf", "teh" }));
    EXPECT_EQ(marked.last(), marked.first());
}

// A line of a megabyte with code spans, between lines of prose: the misspelt words above it,
// in it and typed after it are marked wherever the caret takes the view, by keys alone (the
// view then moves without a signal from its scroll bar).
TEST_F(EditorPaneTest, SpellingMarksWordsAroundAndInALongLineWhereverTheCaretTakesTheView)
{
    QString line;
    // Every fifth piece is a code span holding "qwzx" and its index; the rest is prose, until the
    // line passes 1100000 characters.
    for (int i = 0; line.size() < 1100000; ++i)
        line += i % 5 == 0 ? QStringLiteral("`code qwzx %1` ").arg(i) : QStringLiteral("words of prose ");
    const QString text = QStringLiteral("# Title\n\nAn intro with a wrod in it.\n\n") + line + QStringLiteral("teh end\n\nLast line.\n");
    auto pane = makePane(text);
    pane->view()->resize(600, 900);
    waitForParse(*pane);
    MainTextEditor* editor = pane->editorTextView();
    editor->setFocus();
    const auto marked = [&] {
        QStringList words;
        for (const TextRange& r : editor->spellChecker()->misspelledRanges())
            words << editor->substring(r);
        return words;
    };
    // Only the intro's "wrod" is on screen at the start; the long line's "teh" is far below.
    EXPECT_EQ(marked(), QStringList { "wrod" }) << "at the top";
    const auto key = [&](int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, code, modifiers);
        QApplication::sendEvent(editor, &press);
    };
    const auto marksBecome = [&](const QStringList& words) { return waitUntil([&] { return marked() == words; }); };

    // Key presses only, so the view follows the caret without a signal from its scroll bar and the
    // checker must notice the move itself.
    key(Qt::Key_End, Qt::ControlModifier);
    key(Qt::Key_Up);
    key(Qt::Key_Up);
    key(Qt::Key_End);
    EXPECT_TRUE(marksBecome({ "teh" })) << "at the long line's end: " << marked().join(u',').toStdString();
    // Each character is inserted on its own, as typing does; the backticks make "qwzx" a code
    // span, so only "sume" and "mroe" join "teh".
    for (const QChar c : QStringLiteral(" sume `qwzx` mroe"))
        editor->insertText(QString(c));
    EXPECT_TRUE(marksBecome({ "teh", "sume", "mroe" })) << "after typing: " << marked().join(u',').toStdString();
    // Back at the top only "wrod" is marked again and the scroll bar is at 0.
    key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_TRUE(marksBecome({ "wrod" })) << "back at the top: " << marked().join(u',').toStdString();
    EXPECT_EQ(editor->verticalScrollBar()->value(), 0);
}

TEST_F(EditorPaneTest, DropsAndTheBasePathComeFromTheDocumentWindow)
{
    auto pane = makePane(QStringLiteral("text"));
    MainTextEditor* editor = pane->editorTextView();
    // The pane is in no window, so there is no base path and a drop opens nothing.
    EXPECT_EQ(editor->basePath(), QString());
    editor->handleDragAndDropFiles({ QStringLiteral("/tmp/a.md") }); // no window: nothing happens

    PenwickWindow window;
    RecordingWindowController controller;
    window.setDocumentWindowController(&controller);
    // The editor reaches the window's controller through the window that holds its view.
    window.setCentralWidget(pane->view());
    EXPECT_EQ(editor->basePath(), QString());
    controller.baseURL = QUrl::fromLocalFile(QStringLiteral("/tmp/site/"));
    // A folder URL's trailing slash is dropped, so "/tmp/site/" gives "/tmp/site", while the root
    // "/" stays "/".
    EXPECT_EQ(editor->basePath(), QStringLiteral("/tmp/site"));
    controller.baseURL = QUrl::fromLocalFile(QStringLiteral("/"));
    EXPECT_EQ(editor->basePath(), QStringLiteral("/"));
    // Both files go to the window's controller in one call.
    editor->handleDragAndDropFiles({ QStringLiteral("/tmp/a.md"), QStringLiteral("/tmp/b.md") });
    ASSERT_EQ(controller.opened.size(), 1);
    EXPECT_EQ(controller.opened.first().size(), 2);
    // Takes the view back from the window, which is destroyed first and would otherwise destroy
    // the pane's view with it.
    window.takeCentralWidget();
}

TEST_F(EditorPaneTest, ADroppedImageIsWrittenRelativeToTheDocumentsFolder)
{
    // Removes any stored choice of base URL type, so the document's base comes from its own file.
    UserDefaults::standard().removeObject(QStringLiteral("documentBaseURLType"));
    const QString root = temporaryFolder();
    const QString folder = root + QStringLiteral("/D");
    // Writes a 3 by 3 blue PNG at the given path, creating its folders first.
    auto picture = [](const QString& path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage image(3, 3, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        EXPECT_TRUE(image.save(path, "PNG")) << path.toStdString();
    };
    auto pane = makePane(QString());
    pane->document()->setFileURL(QUrl::fromLocalFile(folder + QStringLiteral("/trip.md")));
    PenwickWindow window;
    RecordingWindowController controller;
    window.setDocumentWindowController(&controller);
    window.setCentralWidget(pane->view());
    // The document's own base address, as the window hands it to the preview: a folder's, ending in "/".
    controller.baseURL = pane->document()->determineBaseURL().value_or(QUrl());
    ASSERT_EQ(controller.baseURL, QUrl::fromLocalFile(folder + QStringLiteral("/")));

    struct Case {
        QString image;
        QString markdown;
    };
    // An image below the folder, one beside the document and one in a sibling folder give
    // "img/pic.png", "same.png" and "../pics/x.png".
    const std::vector<Case> cases = {
        { folder + QStringLiteral("/img/pic.png"), QStringLiteral("![](img/pic.png)") },
        { folder + QStringLiteral("/same.png"), QStringLiteral("![](same.png)") },
        { folder + QStringLiteral("/../pics/x.png"), QStringLiteral("![](../pics/x.png)") },
    };
    MainTextEditor* editor = pane->editorTextView();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image.toStdString());
        picture(c.image);
        // Empties the text before each drop so the whole string is the one image link.
        editor->setString(QString());
        QMimeData data;
        data.setUrls({ QUrl::fromLocalFile(c.image) });
        EXPECT_TRUE(editor->performDragOperation(&data));
        EXPECT_EQ(editor->string(), c.markdown);
    }
    window.takeCentralWidget();
}

TEST_F(EditorPaneTest, SelectAndScrollPutsTheRangeAtTheTopAndSelectsIt)
{
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("Line %1\n").arg(i);
    auto pane = makePane(text);
    const qsizetype at = text.indexOf(QStringLiteral("Line 120"));
    pane->selectAndScroll(TextRange(at, 8), true);
    MainTextEditor* editor = pane->editorTextView();
    EXPECT_EQ(editor->cursorForPosition(QPoint(5, 2)).blockNumber(), 120);
    EXPECT_EQ(editor->selectedRange(), TextRange(at, 8));
    EXPECT_TRUE(pane->highlighter()->isActive());
}

TEST_F(EditorPaneTest, TheQuickOpenDocumentShowsItsOwnIconAndWillCloseDropsTheHighlighter)
{
    auto pane = makePane(QStringLiteral("text"));
    pane->document()->setIsQuickOpen(true);
    // Comparing cache keys shows the pane shows the quick-open icon itself, not just an equal
    // picture.
    pane->refreshIcon(); // the document reaches only the editor its factory made
    EXPECT_EQ(pane->icon().cacheKey(), TVXEditorViewController::quickOpenIcon().cacheKey());
    // willClose leaves the pane with no highlighter, and selectAndScroll then leaves the selection
    // at 0, 0.
    pane->willClose();
    EXPECT_EQ(pane->highlighter(), nullptr);
    pane->selectAndScroll(TextRange(0, 1), true); // no highlighter: nothing happens
    EXPECT_EQ(pane->editorTextView()->selectedRange(), TextRange(0, 0));
}

TEST_F(EditorPaneTest, WithAutoHideScrollingTheEditorsScrollerFloatsOverTheTextAndFollowsIt)
{
    QString text;
    for (int i = 0; i < 300; ++i)
        text += QStringLiteral("Line %1 of a long document.\n").arg(i);
    for (const bool on : { false, true }) {
        SCOPED_TRACE(on ? "on" : "off");
        // Each pass makes a new pane after setting the preference, since the scroller is checked
        // when the pane has just been made.
        UserDefaults::standard().setValue(OverlayScroller::ENABLE_AUTO_HIDE_SCROLLING, on);
        auto pane = makePane(text);
        MainTextEditor* editor = pane->editorTextView();
        QApplication::processEvents();
        OverlayScroller* scroller = editor->findChild<OverlayScroller*>();
        // Without auto-hide there is no overlay scroller and the platform's scroll bar is shown.
        if (!on) {
            EXPECT_EQ(scroller, nullptr);
            EXPECT_TRUE(editor->verticalScrollBar()->isVisible());
            continue;
        }
        ASSERT_NE(scroller, nullptr);
        EXPECT_TRUE(scroller->isOverlayEnabled());
        EXPECT_FALSE(editor->verticalScrollBar()->isVisible()) << "the platform's bar takes no room";
        // With the platform's bar hidden the viewport spans the whole contents width, and the
        // overlay scroller sits on the right edge over the text.
        EXPECT_EQ(editor->viewport()->width(), editor->contentsRect().width());
        EXPECT_TRUE(scroller->isVisible());
        EXPECT_EQ(scroller->geometry().right(), editor->contentsRect().right());
        EXPECT_EQ(scroller->maximum(), editor->verticalScrollBar()->maximum());
        // Scrolling the text moves the overlay, and setting the overlay to 10 moves the text, so
        // the two stay in step both ways.
        editor->verticalScrollBar()->setValue(editor->verticalScrollBar()->maximum() / 2);
        EXPECT_EQ(scroller->value(), editor->verticalScrollBar()->value());
        scroller->setValue(10);
        EXPECT_EQ(editor->verticalScrollBar()->value(), 10) << "dragging the knob scrolls the text";
    }
    // Removes the key so later tests start without auto-hide scrolling.
    UserDefaults::standard().removeObject(OverlayScroller::ENABLE_AUTO_HIDE_SCROLLING);
}

} // namespace
} // namespace penwick::test
