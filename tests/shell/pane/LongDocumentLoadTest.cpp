// A text of millions of characters goes into the editor a slice per turn of the event loop:
// the window keeps answering meanwhile, nothing can change the half-loaded text (typing waits
// for the end), a save or a timed copy made meanwhile holds the whole text, and the end result
// is the file itself.
#include "shell/MainTextEditor.h"
#include "shell/TVXDocument.h"
#include "shell/TVXDocumentWindowController.h"
#include "shell/TVXTextEditorViewController.h"

#include "RecordingDialogs.h"
#include "TestSupport.h"
#include "platform/document/DocumentTypes.h"
#include "highlighter/MarkdownHighlighter.h"
#include "platform/text/TextSearch.h"
#include "platform/text/UndoManager.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace penwick::test {
namespace {

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Markdown of two million characters and more (well over the sliced-load length, and over
// 40,000 lines), with the given line end.
QString longText(const QString& lineEnd)
{
    const QString unit = QStringLiteral("## Section\n\nSome *text* with `code`, a [link](https://example.org) and é ü.\n\n- an item\n\n")
                             .replace(QStringLiteral("\n"), lineEnd);
    QString text;
    while (text.size() < std::max<qsizetype>(TVXTextEditorViewController::kSlicedLoadLength, 2 * 1024 * 1024) + 4096)
        text += unit;
    return text;
}

class LongDocumentLoad : public ::testing::Test {
protected:
    // A document read from a file holding `text`, and its editor pane as the program makes it,
    // shown.
    TVXTextEditorViewController* open(const QString& text, bool untitled = false)
    {
        TVXTextEditorViewController::installAsEditorFactory();
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
        file.close();
        document = std::make_unique<TVXDocument>();
        EXPECT_TRUE(document->readFromURL(QUrl::fromLocalFile(path), platform::DocumentTypes::typeOfFile(path)));
        if (!untitled)
            document->setFileURL(QUrl::fromLocalFile(path));
        pane = dynamic_cast<TVXTextEditorViewController*>(document->editorViewController());
        EXPECT_TRUE(pane);
        pane->view()->resize(600, 400);
        pane->view()->show();
        return pane;
    }
    MainTextEditor* view() const { return pane->editorTextView(); }
    bool loading() const { return view()->isLoadingSlices(); }
    // Letters (a to z, either case) typed into the view as the keyboard sends them.
    void type(const QString& letters) const
    {
        for (const QChar ch : letters) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (ch.toLower().unicode() - 'a'), Qt::NoModifier, QString(ch));
            QCoreApplication::sendEvent(view(), &press);
        }
    }
    void press(QKeyCombination key) const
    {
        QKeyEvent event(QEvent::KeyPress, key.key(), key.keyboardModifiers());
        QCoreApplication::sendEvent(view(), &event);
    }

    QString path = temporaryFolder() + QStringLiteral("/long.md");
    std::unique_ptr<TVXDocument> document; // owns its pane
    TVXTextEditorViewController* pane = nullptr;
};

TEST_F(LongDocumentLoad, TheEventLoopTurnsWhileTheTextGoesInAndTheEndResultIsTheFile)
{
    for (const QString& lineEnd : { QStringLiteral("\n"), QStringLiteral("\r\n") }) {
        const QString text = longText(lineEnd);
        open(text);
        // Turns of the loop counted by a timer that fires at each one.
        int turns = 0;
        QTimer turn;
        turn.setInterval(0);
        QObject::connect(&turn, &QTimer::timeout, [&] { ++turns; });
        turn.start();
        EXPECT_TRUE(loading()) << "the load goes on after the pane is made";
        ASSERT_TRUE(waitUntil([&] { return !loading(); }, 120000));
        turn.stop();
        EXPECT_GT(turns, 3) << "the loop answered between slices";

        QString normalized = text;
        normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        EXPECT_TRUE(view()->string() == normalized);
        EXPECT_TRUE(view()->fileString() == text) << "the file's own line ends come back";
        EXPECT_EQ(view()->document()->characterCount() - 1, normalized.size());
        EXPECT_FALSE(document->isDocumentEdited());
        EXPECT_FALSE(view()->undoManager()->canUndo());
        EXPECT_FALSE(view()->isReadOnly());
        EXPECT_TRUE(pane->highlighter()->isActive()) << "the highlighter starts once all of it is in";
        // Typing works again, at the end as anywhere.
        view()->setSelectedRange({ view()->textLength(), 0 });
        view()->insertText(QStringLiteral("typed"));
        EXPECT_TRUE(view()->string().endsWith(QStringLiteral("\ntyped")));
    }
}

// The first key typed into a long file changes the view's text where it lies: the document
// keeps no share of it and the text was read with room to grow, so that no key copies it whole.
TEST_F(LongDocumentLoad, KeysChangeTheLoadedTextInPlace)
{
    const struct {
        const char* lineEnds;
        QString text;
    } cases[] = {
        { "LF", longText(QStringLiteral("\n")) },
        { "CR LF", longText(QStringLiteral("\r\n")) },
        // The view gives the file back from one byte per line.
        { "mixed", longText(QStringLiteral("\n")) + longText(QStringLiteral("\r\n")) },
    };
    for (const auto& [lineEnds, text] : cases) {
        open(text);
        ASSERT_TRUE(waitUntil([&] { return !loading() && !pane->highlighter()->isParsing(); }, 120000));
        const QChar* before = view()->string().constData();
        view()->setSelectedRange({ view()->textLength(), 0 });
        for (const QString& key : { QStringLiteral("a"), QStringLiteral("b") }) {
            view()->insertText(key);
            EXPECT_EQ(view()->string().constData(), before) << lineEnds;
        }
        EXPECT_TRUE(document->contents().endsWith(QStringLiteral("ab"))) << "the document's text is the editor's: " << lineEnds;
        EXPECT_TRUE(view()->fileString() == text + QStringLiteral("ab")) << lineEnds;
        document.reset();
    }
}

// A timed save's writer shares the editor's text only until it has its bytes: a key typed
// while the file is being written changes the text where it lies.
TEST_F(LongDocumentLoad, AWriterLetsGoOfTheEditorsTextOnceItHasItsBytes)
{
    open(longText(QStringLiteral("\n")));
    ASSERT_TRUE(waitUntil([&] { return !loading() && !pane->highlighter()->isParsing(); }, 120000));
    view()->insertText(QStringLiteral("edited "));
    const auto contents = document->backgroundFileContents(platform::DocumentTypes::typeOfFile(path));
    ASSERT_TRUE(contents && contents->bytes);
    const QByteArray bytes = contents->bytes();
    EXPECT_TRUE(bytes.startsWith("edited "));
    QString copy = view()->string();
    EXPECT_EQ(copy.data_ptr().d_ptr()->ref_.loadRelaxed(), 2) << "the view's text and this copy, no other";
}

// A timed save's writer holds a copy kept apart from the editor's text, never that text:
// keys typed while it writes change the text where it lies, and the file gets the text as it
// was when the save began.
TEST_F(LongDocumentLoad, KeysTypedWhileAWriterHoldsTheTextCopyNothing)
{
    // Twice the length that loads in slices: with its line ends as "\n", still a long text.
    open(longText(QStringLiteral("\r\n")).repeated(2));
    ASSERT_TRUE(waitUntil([&] { return !loading() && !pane->highlighter()->isParsing() && view()->hasCopyReady(); }, 120000));
    ASSERT_GE(view()->textLength(), platform::TextView::kCopiedAheadLength);
    view()->insertText(QStringLiteral("edited "));
    const auto contents = document->backgroundFileContents(platform::DocumentTypes::typeOfFile(path));
    ASSERT_TRUE(contents && contents->bytes);
    const QChar* before = view()->string().constData();
    view()->setSelectedRange({ view()->textLength(), 0 });
    view()->insertText(QStringLiteral("typed"));
    EXPECT_EQ(view()->string().constData(), before);
    const QByteArray bytes = contents->bytes();
    EXPECT_TRUE(bytes.startsWith("edited ## Section\r\n"));
    EXPECT_TRUE(bytes.endsWith("- an item\r\n\r\n")) << "the text as the save began, with its line ends";
}

// Short lines cost as much to put in as long ones: a text of many short lines, far from the
// length that loads in slices, goes in slices too, so that the window shows before it is in.
// The slices follow what the text costs: many of them, each leaving the loop free to turn.
TEST_F(LongDocumentLoad, ATextOfManyShortLinesGoesInSlicesToo)
{
    const struct {
        const char* name;
        QString text;
    } cases[] = {
        { "<div> lines", QStringLiteral("<div>\n").repeated(TVXTextEditorViewController::kSlicedLoadLines * 5) },
        { "empty lines", QStringLiteral("\n").repeated(TVXTextEditorViewController::kSlicedLoadLines * 5) },
        // Their line ends become "\n" a slice at a time; no slice ends between CR and LF.
        { "<div> lines with CR LF", QStringLiteral("<div>\r\n").repeated(TVXTextEditorViewController::kSlicedLoadLines * 5) },
        { "empty lines with CR LF", QStringLiteral("\r\n").repeated(TVXTextEditorViewController::kSlicedLoadLines * 5) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LT(c.text.size(), TVXTextEditorViewController::kSlicedLoadLength);
        open(c.text);
        EXPECT_TRUE(loading()) << "the load goes on after the pane is made";
        int turns = 0;
        QTimer turn;
        turn.setInterval(0);
        QObject::connect(&turn, &QTimer::timeout, [&] { ++turns; });
        turn.start();
        ASSERT_TRUE(waitUntil([&] { return !loading(); }, 120000));
        turn.stop();
        EXPECT_GT(turns, 0);
        EXPECT_TRUE(view()->string() == QString(c.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        EXPECT_TRUE(view()->fileString() == c.text);
        EXPECT_EQ(view()->document()->blockCount(), TVXTextEditorViewController::kSlicedLoadLines * 5 + 1);
        EXPECT_FALSE(document->isDocumentEdited());
    }
    // A short text goes in at once.
    open(QStringLiteral("# Short\n\nA few lines.\n"));
    EXPECT_FALSE(loading());
    EXPECT_EQ(view()->string(), QStringLiteral("# Short\n\nA few lines.\n"));
}

TEST_F(LongDocumentLoad, ASaveOrATimedCopyDuringTheLoadHoldsTheWholeText)
{
    const QString text = longText(QStringLiteral("\n"));
    open(text);
    ASSERT_TRUE(loading());
    const QString copy = temporaryFolder() + QStringLiteral("/copy.md");
    ASSERT_TRUE(document->saveToURL(QUrl::fromLocalFile(copy), document->fileType(), platform::SaveOperation::SaveTo));
    ASSERT_TRUE(loading()) << "the save came while the text was going in";
    EXPECT_TRUE(readBytes(copy) == text.toUtf8());
    ASSERT_TRUE(document->saveToURL(QUrl::fromLocalFile(path), document->fileType(), platform::SaveOperation::Save));
    EXPECT_TRUE(readBytes(path) == text.toUtf8());

    // An untitled document's timed copy, as after a restore from such a copy.
    open(text, true);
    ASSERT_TRUE(loading());
    pane->setChangedSinceLastTempAutoSave(true);
    ASSERT_TRUE(document->autoSaveToTempFile());
    ASSERT_TRUE(loading());
    EXPECT_TRUE(readBytes(document->tempFileURL().toLocalFile()) == text.toUtf8());
    ASSERT_TRUE(waitUntil([&] { return !loading(); }, 120000));
    EXPECT_TRUE(view()->string() == text);
    document->unlinkTempFile();
}

// Commands and calls change nothing while the text goes in; keys typed meanwhile are typed
// once it is all in (at the caret, the start), not lost.
TEST_F(LongDocumentLoad, NothingChangesTheHalfLoadedTextAndKeysTypedMeanwhileComeAfterIt)
{
    const QString text = longText(QStringLiteral("\n"));
    open(text);
    ASSERT_TRUE(loading());
    view()->setFocus();
    const auto type = [&](Qt::Key key, const QString& typed) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, typed);
        QCoreApplication::sendEvent(view(), &press);
    };
    type(Qt::Key_X, QStringLiteral("x"));
    view()->insertText(QStringLiteral("inserted"));
    view()->replaceCharacters({ 0, 2 }, QStringLiteral("replaced"));
    EXPECT_EQ(view()->replaceAll(platform::TextSearch(QStringLiteral("Section"), Qt::CaseSensitive), QStringLiteral("Part")), 0);
    type(Qt::Key_Y, QStringLiteral("y"));
    type(Qt::Key_Return, QStringLiteral("\r"));
    ASSERT_TRUE(loading());
    EXPECT_FALSE(view()->string().startsWith(QLatin1Char('x')));
    ASSERT_TRUE(waitUntil([&] { return !loading(); }, 120000));
    ASSERT_TRUE(waitUntil([&] { return view()->string().size() == text.size() + 3; }, 60000));
    EXPECT_TRUE(view()->string() == QStringLiteral("xy\n") + text);
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_TRUE(view()->undoManager()->canUndo());
}

// Keys typed while the text goes in are typed into the loaded text where it lies: neither what
// the load kept nor the highlighter's first parse holds a share of it then, which the first of
// them would copy whole.
TEST_F(LongDocumentLoad, KeysTypedDuringTheLoadChangeTheLoadedTextInPlace)
{
    open(longText(QStringLiteral("\n")));
    ASSERT_TRUE(loading());
    const QChar* read = nullptr;
    QObject::connect(view(), &platform::TextView::loadDidFinish, view(), [&] { read = view()->string().constData(); });
    view()->setFocus();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QCoreApplication::sendEvent(view(), &press);
    ASSERT_TRUE(loading());
    // The highlighter, off during the load, starts once they are in; its first parse waits as
    // after any key, the person being likely to type on.
    bool active = false;
    bool parsing = true;
    bool waiting = false;
    QObject::connect(view(), &platform::TextView::heldInputDidFinish, view(), [&] {
        active = pane->highlighter()->isActive();
        parsing = pane->highlighter()->isParsing();
        waiting = pane->highlighter()->isUpdatePending();
    });
    ASSERT_TRUE(waitUntil([&] { return !loading() && !view()->hasHeldInput(); }, 120000));
    EXPECT_TRUE(view()->string().startsWith(QStringLiteral("x## Section")));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(view()->string().constData(), read);
    EXPECT_TRUE(active);
    EXPECT_FALSE(parsing);
    EXPECT_TRUE(waiting);
    ASSERT_TRUE(waitUntil([&] { return pane->highlighter()->startedParseCount() > 0 && !pane->highlighter()->isParsing(); }, 120000));
}

// What the person does while the text goes in, in the order done.
struct Act {
    enum Kind { Type, Key, Click } kind;
    QString text;          // typed, a character a key
    int key = 0;           // with its modifiers
    qsizetype at = 0;      // a click at the place of this character
};

// Keys typed while the text goes in land where the person put the caret, in the order typed:
// the keys that move the caret (Ctrl+End) and clicks are held with them.
TEST_F(LongDocumentLoad, KeysTypedDuringTheLoadLandWhereTheCaretWasPut)
{
    const QString text = longText(QStringLiteral("\n"));
    const auto insert = [](QString s, qsizetype at, const QString& what) { return s.insert(at, what); };
    const struct {
        const char* name;
        std::vector<Act> acts;
        QString expected;
    } cases[] = {
        { "Ctrl+End, then typing", { { Act::Key, {}, Qt::CTRL | Qt::Key_End }, { Act::Type, QStringLiteral("yy") } },
            text + QStringLiteral("yy") },
        { "a click, then typing", { { Act::Click, {}, 0, 20 }, { Act::Type, QStringLiteral("x") } }, insert(text, 20, QStringLiteral("x")) },
        { "typing, a click, typing",
            { { Act::Type, QStringLiteral("a") }, { Act::Click, {}, 0, 20 }, { Act::Type, QStringLiteral("b") } },
            insert(insert(text, 20, QStringLiteral("b")), 0, QStringLiteral("a")) },
        { "Ctrl+End, typing, Ctrl+Home, typing",
            { { Act::Key, {}, Qt::CTRL | Qt::Key_End }, { Act::Type, QStringLiteral("END") }, { Act::Key, {}, Qt::CTRL | Qt::Key_Home },
                { Act::Type, QStringLiteral("TOP") } },
            QStringLiteral("TOP") + text + QStringLiteral("END") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(text);
        ASSERT_TRUE(loading());
        view()->setFocus();
        for (const Act& act : c.acts) {
            if (act.kind == Act::Type) {
                type(act.text);
            } else if (act.kind == Act::Key) {
                press(QKeyCombination::fromCombined(act.key));
            } else {
                QTextCursor place(view()->document());
                place.setPosition(int(act.at));
                const QPointF point = QRectF(view()->cursorRect(place)).center();
                for (const QEvent::Type type : { QEvent::MouseButtonPress, QEvent::MouseButtonRelease }) {
                    QMouseEvent mouse(type, point, view()->viewport()->mapToGlobal(point), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
                    QCoreApplication::sendEvent(view()->viewport(), &mouse);
                }
                ASSERT_EQ(view()->textCursor().position(), act.at) << "the click put the caret there";
            }
        }
        ASSERT_TRUE(loading()) << "all of it done while the text went in";
        ASSERT_TRUE(waitUntil([&] { return !loading() && !view()->hasHeldInput() && view()->string().size() == c.expected.size(); }, 120000));
        const qsizetype differs = std::mismatch(c.expected.begin(), c.expected.end(), view()->string().begin()).first - c.expected.begin();
        EXPECT_EQ(differs, c.expected.size()) << "differs from there: " << qPrintable(view()->string().mid(differs, 20).toHtmlEscaped());
    }
}

// A key that comes as the load ends, while those typed during it wait to be typed, comes after
// them.
TEST_F(LongDocumentLoad, AKeyThatComesAsTheLoadEndsComesAfterThoseTypedDuringIt)
{
    const QString text = longText(QStringLiteral("\n"));
    open(text);
    ASSERT_TRUE(loading());
    view()->setFocus();
    type(QStringLiteral("HUGE"));
    // The window system's next key, already waiting as the last slice goes in.
    QObject::connect(view(), &platform::TextView::loadDidFinish, view(), [this] {
        QCoreApplication::postEvent(view(), new QKeyEvent(QEvent::KeyPress, Qt::Key_2, Qt::NoModifier, QStringLiteral("2")));
    }, Qt::SingleShotConnection);
    ASSERT_TRUE(waitUntil([&] { return view()->string().size() == text.size() + 5; }, 120000));
    EXPECT_TRUE(view()->string() == QStringLiteral("HUGE2") + text) << qPrintable(view()->string().left(5));
}

// A termination while the text goes in keeps the keys typed meanwhile: the load ends first,
// and the keys are typed before the document is saved.
TEST_F(LongDocumentLoad, ATerminationDuringTheLoadKeepsTheKeysTypedMeanwhile)
{
    const QString text = longText(QStringLiteral("\n"));
    open(text);
    ASSERT_TRUE(loading());
    view()->setFocus();
    press(Qt::ControlModifier | Qt::Key_End);
    type(QStringLiteral("kept"));
    ASSERT_TRUE(loading());
    EXPECT_TRUE(document->saveForTermination());
    EXPECT_FALSE(loading());
    EXPECT_FALSE(view()->hasHeldInput());
    EXPECT_TRUE(readBytes(path) == (text + QStringLiteral("kept")).toUtf8());
}

// Closing while the text goes in: the keys typed meanwhile are unsaved work like any other, so
// the close question is asked about them, whether a tab or Quit asks (the document's own
// question) or the window does (it asks only about documents that hold changes). Saved, the
// file holds them.
TEST_F(LongDocumentLoad, ClosingDuringTheLoadAsksAboutTheKeysTypedMeanwhile)
{
    const QString text = longText(QStringLiteral("\n"));
    enum Asker { Document, Window };
    for (const Asker asker : { Document, Window }) {
        SCOPED_TRACE(asker == Document ? "the document's question" : "the window's review");
        test::RecordingDialogs dialogs;
        open(text);
        TVXDocumentWindowController window;
        if (asker == Window)
            window.addDocument(document.get());
        ASSERT_TRUE(loading());
        view()->setFocus();
        press(Qt::ControlModifier | Qt::Key_End);
        type(QStringLiteral("kept"));
        ASSERT_TRUE(loading());
        if (asker == Document) {
            dialogs.alertAnswers.push_back(0); // Save
            std::optional<bool> closes;
            document->canCloseDocument(nullptr, [&](bool answer) { closes = answer; });
            ASSERT_EQ(dialogs.alerts.size(), 1) << "asked about the keys typed during the load";
            EXPECT_EQ(closes, std::optional<bool>(true));
            EXPECT_TRUE(readBytes(path) == (text + QStringLiteral("kept")).toUtf8());
        } else {
            dialogs.alertAnswers.push_back(1); // Cancel
            EXPECT_FALSE(window.reviewDocumentsForClosing());
            ASSERT_EQ(dialogs.alerts.size(), 1) << "asked about the keys typed during the load";
            EXPECT_TRUE(dialogs.alerts.first().messageText.contains(document->displayName()));
            EXPECT_TRUE(view()->string() == text + QStringLiteral("kept"));
            EXPECT_TRUE(document->isDocumentEdited());
            EXPECT_FALSE(document->isClosed());
        }
        EXPECT_FALSE(loading());
        EXPECT_FALSE(view()->hasHeldInput());
    }
    // With nothing typed the tab closes at once, without waiting for the rest of the text.
    test::RecordingDialogs dialogs;
    open(text);
    ASSERT_TRUE(loading());
    std::optional<bool> closes;
    document->canCloseDocument(nullptr, [&](bool answer) { closes = answer; });
    EXPECT_EQ(closes, std::optional<bool>(true));
    EXPECT_TRUE(dialogs.alerts.isEmpty());
    EXPECT_TRUE(loading());
}

// Another program's change reloads the text; the caret goes back to its line and column once
// the new text is in, not before (the end of a load puts it at the start).
TEST_F(LongDocumentLoad, AReloadPutsTheCaretBackOnceTheTextIsIn)
{
    const QString text = longText(QStringLiteral("\n"));
    open(text);
    ASSERT_TRUE(waitUntil([&] { return !loading(); }, 120000));
    const qsizetype line = 40000;
    const auto lineStart = [line](const QString& of) {
        qsizetype at = 0;
        for (qsizetype i = 0; i < line; ++i)
            at = of.indexOf(QLatin1Char('\n'), at) + 1;
        return at;
    };
    view()->setSelectedRange({ lineStart(text) + 3, 0 });

    // Two lines more at the top (the caret's line number then holds a line as long), written
    // with a later date.
    const QString changed = QStringLiteral("Added\n\n") + text;
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(changed.toUtf8());
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(30), QFileDevice::FileModificationTime));
    }
    document->presentedItemDidChange();
    ASSERT_TRUE(waitUntil([&] { return loading(); }, 60000));
    ASSERT_TRUE(waitUntil([&] { return !loading(); }, 120000));
    EXPECT_TRUE(view()->string() == changed);
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(view()->selectedRange().location, lineStart(changed) + 3) << "the same line number and column";
}

} // namespace
} // namespace penwick::test
