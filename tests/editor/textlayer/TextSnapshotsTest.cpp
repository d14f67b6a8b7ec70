#include "../support/EditorKeys.h"

#include "TextEditor/TextEditorView.h"
#include "platform/text/TextView.h"

#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <functional>

using namespace penwick;
using platform::TextRange;
using platform::TextView;

namespace {

// A text of `units` with room to type in, held by nobody but the view once given to it: a key
// then changes it where it lies, unless someone else holds it too.
QString roomyText(qsizetype units)
{
    QString text;
    text.reserve(units + 4096);
    while (text.size() < units)
        text += QStringLiteral("A line of *Markdown* text, with a [link](x).\n");
    text.truncate(units);
    return text;
}

// A copy of `text` that shares nothing with it: one that did would make the next key copy it.
QString apart(const QString& text)
{
    return QString(text.constData(), text.size());
}

// Where the view's text lies: a key that copies all of it moves it.
const QChar* textData(const TextView& view)
{
    return view.string().constData();
}

struct ReaderCase {
    const char* name;
    qsizetype units;
};

const ReaderCase kReaderCases[] = {
    { "a short text", 4000 },
    { "a text long enough to keep a copy", TextView::kCopiedAheadLength + 1000 },
};

} // namespace

// Readers of the text on other threads (a save's writer, one after another while the first
// still holds its text) never hold the view's own: keys typed meanwhile change it where it
// lies, and each reader gets the text as it was when it asked.
TEST(TextSnapshots, KeysTypedWhileSavesHoldTheTextCopyNone)
{
    for (const ReaderCase& c : kReaderCases) {
        SCOPED_TRACE(c.name);
        TextView view;
        view.setString(roomyText(c.units));
        const QString original = apart(view.string());
        view.setSelectedRange(TextRange(view.textLength(), 0));
        const QChar* const data = textData(view);

        const std::function<QString()> first = view.fileStringLater();
        view.insertText(QStringLiteral("a"));
        EXPECT_EQ(textData(view), data) << "a key after the first save";
        const std::function<QString()> second = view.fileStringLater(); // the first still holds its text
        view.insertText(QStringLiteral("b"));
        EXPECT_EQ(textData(view), data) << "a key after the second save";
        view.setSelectedRange(TextRange(0, 0));
        view.insertText(QStringLiteral("c"));
        EXPECT_EQ(textData(view), data) << "a key at the start";

        // Called on a worker, as a save does, after the keys.
        EXPECT_TRUE(QtConcurrent::run(first).result() == original);
        EXPECT_TRUE(QtConcurrent::run(second).result() == original + QStringLiteral("a"));
        const std::function<QString()> third = view.fileStringLater();
        EXPECT_TRUE(third() == QStringLiteral("c") + original + QStringLiteral("ab"));
    }
}

// The highlighter's parse reads the text on its worker in the same way, and a long text keeps
// its copy for such readers from its load on: the first of them copies nothing on this thread.
TEST(TextSnapshots, AParseOfTheTextHoldsNoneOfTheViewsOwn)
{
    for (const ReaderCase& c : kReaderCases) {
        SCOPED_TRACE(c.name);
        TextView view;
        view.setString(roomyText(c.units));
        const QString original = apart(view.string());
        EXPECT_EQ(view.hasCopyReady(), c.units >= TextView::kCopiedAheadLength);
        view.setSelectedRange(TextRange(view.textLength(), 0));
        const QChar* const data = textData(view);
        const std::function<QString()> parse = view.stringLater();
        const std::function<QString()> save = view.fileStringLater();
        view.insertText(QStringLiteral("x"));
        const std::function<QString()> next = view.stringLater();
        view.insertText(QStringLiteral("y"));
        EXPECT_EQ(textData(view), data);
        EXPECT_TRUE(QtConcurrent::run(parse).result() == original);
        EXPECT_TRUE(QtConcurrent::run(save).result() == original);
        EXPECT_TRUE(QtConcurrent::run(next).result() == original + QStringLiteral("x"));
    }
}

// Keys whose automation reads the text around the caret (a quote after a letter, a backtick
// on a fence line) let go of what they read before they type.
TEST(TextSnapshots, AutomationThatReadsTheTextCopiesNoneOfIt)
{
    const struct {
        const char* name;
        QString line;
        qsizetype caret; // in the line
        QString keys;
        QString after;
    } cases[] = {
        { "a quote after a letter", QStringLiteral("I"), 1, QStringLiteral("'m"), QStringLiteral("I'm") },
        { "a backtick on a fence line", QStringLiteral("````"), 2, QStringLiteral("`"), QStringLiteral("```\n```") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextEditorView view;
        view.setAutoPair(true);
        view.setAutoBullet(true);
        QString text = roomyText(4000);
        text += QLatin1Char('\n');
        const qsizetype line = text.size();
        text += c.line;
        view.setString(std::exchange(text, QString()));
        view.setSelectedRange(TextRange(line + c.caret, 0));
        const QChar* const data = textData(view);
        test::typeKeys(&view, c.keys);
        EXPECT_EQ(view.string().mid(line), c.after);
        EXPECT_EQ(textData(view), data);
    }
}
