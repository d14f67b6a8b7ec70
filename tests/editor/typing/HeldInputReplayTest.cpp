// Keys held while a long text went in, done at the end of the program on the lines around them
// only: the text they give is the one the whole text in a view gives, or none where they reach
// past those lines.
#include "TextEditor/TextEditorView.h"
#include "platform/text/HeldInput.h"
#include "platform/text/HeldInputReplay.h"
#include "platform/text/TextCopies.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace penwick;
using platform::HeldInput;
using platform::HeldInputReplay;
using platform::TextRange;

namespace {

// One key press: the Qt key code, its modifiers and the text the event carries, which stays empty
// for keys that type nothing.
struct Key {
    int key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    QString text;
};

// Turns each character into the press that types it. '\n' becomes Return carrying "\r", and '\b'
// becomes Backspace with no text. An ASCII character becomes its upper-cased code, so 'a' gives
// Qt::Key_A with text "a". Any other character becomes Key_unknown with the character as its text.
QList<Key> typed(const QString& characters)
{
    QList<Key> keys;
    for (const QChar c : characters) {
        if (c == u'\n')
            keys.append({ Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r") });
        else if (c == u'\b')
            keys.append({ Qt::Key_Backspace, Qt::NoModifier, QString() });
        else
            keys.append({ c.unicode() < 128 ? int(c.toUpper().unicode()) : int(Qt::Key_unknown), Qt::NoModifier, QString(c) });
    }
    return keys;
}

// Gives `times` copies of one key that types nothing. For example, pressed(Qt::Key_Left,
// Qt::NoModifier, 3) moves the caret three places left.
QList<Key> pressed(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, int times = 1)
{
    return QList<Key>(times, Key { key, modifiers, QString() });
}

// Lines of a list: list continuation and pairing act in them.
QString listOf(int lines)
{
    QString text;
    for (int line = 0; line < lines; ++line)
        text += QStringLiteral("- item %1 (with *some* words)\n").arg(line);
    return text;
}

// One replay case: the text before, the caret in it, the keys, and whether the keys stay within
// the lines around the caret.
struct ReplayCase {
    const char* name;
    QString text;
    qsizetype caret;
    QList<Key> keys;
    std::optional<qsizetype> clickAt; // a caret placed after the first key, as a click is held
    bool withinLines = true;         // false: the keys reach past the lines around them
};

// The list has 3000 lines. `middle` is the line break in front of item 1500, and `lineEnd` is the
// break that ends that item. The long line has 256 * 1024 units, with a space every seventh unit,
// so it holds words but no line break.
std::vector<ReplayCase> cases()
{
    const QString list = listOf(3000);
    const qsizetype middle = list.indexOf(QStringLiteral("\n- item 1500 ")); // end of line 1499
    const qsizetype lineEnd = list.indexOf(QLatin1Char('\n'), middle + 1); // end of line 1500
    QString longLine(256 * 1024, QLatin1Char('w'));
    for (qsizetype i = 0; i < longLine.size(); i += 7)
        longLine[i] = QLatin1Char(' ');
    return {
        { "typed in the middle", list, lineEnd, typed(QStringLiteral(" and more")), std::nullopt },
        { "a list continues and brackets pair", list, lineEnd, typed(QStringLiteral("\nnext (x")), std::nullopt },
        { "backspace, arrows and undo", list, lineEnd,
            typed(QStringLiteral("abc\b\b")) + pressed(Qt::Key_Left, Qt::NoModifier, 3) + pressed(Qt::Key_Down)
                + typed(QStringLiteral("d")) + pressed(Qt::Key_Z, Qt::ControlModifier) + typed(QStringLiteral("e")),
            std::nullopt },
        { "at the start of the text", list, 0, typed(QStringLiteral("# Title\n")), std::nullopt },
        { "at the end of the text", list, list.size(), typed(QStringLiteral("- last\nnext")), std::nullopt },
        { "in the middle of a line far longer than the context", longLine, longLine.size() / 2, typed(QStringLiteral("xyz (a\b")), std::nullopt },
        { "where a click put the caret", list, lineEnd, typed(QStringLiteral("A")) + typed(QStringLiteral("B")), middle - 40 },
        { "select all", list, lineEnd, pressed(Qt::Key_A, Qt::ControlModifier) + typed(QStringLiteral("x")), std::nullopt, false },
        { "to the end of the text", list, lineEnd, pressed(Qt::Key_End, Qt::ControlModifier) + typed(QStringLiteral("x")), std::nullopt,
            false },
        { "many lines down", list, lineEnd, pressed(Qt::Key_Down, Qt::NoModifier, HeldInputReplay::kContextLines + 5) + typed(QStringLiteral("x")),
            std::nullopt, false },
    };
}

// A parameterized fixture over cases(); it needs no set-up of its own.
class HeldInputReplayTest : public ::testing::TestWithParam<ReplayCase> {};

// Delivers only the press, with no release, and does so at once through sendEvent. The held
// presses are made the same way.
void send(QWidget* view, const Key& key)
{
    QKeyEvent press(QEvent::KeyPress, key.key, key.modifiers, key.text);
    QCoreApplication::sendEvent(view, &press);
}

} // namespace

// Does the keys in a view that holds the whole text, then replays the same presses, held, on the
// original text. The replay must give the same text, or nothing when the keys reach past the lines
// it takes.
TEST_P(HeldInputReplayTest, GivesTheTextTheWholeViewGivesOrNone)
{
    const ReplayCase& c = GetParam();
    // The keys done in a view that holds all of the text.
    TextEditorView whole;
    whole.resize(340, 400);
    whole.setAutoPair(true);
    whole.setAutoBullet(true);
    whole.setString(c.text);
    whole.setSelectedRange(TextRange(c.caret, 0));
    HeldInput held;
    // Records every press into `held`. A click case holds its caret before the second key, which
    // matches where the whole view gets it below.
    for (qsizetype i = 0; i < c.keys.size(); ++i) {
        if (i == 1 && c.clickAt) {
            QTextCursor caret(whole.document());
            caret.setPosition(int(*c.clickAt));
            held.holdCaret(caret, true);
        }
        QKeyEvent press(QEvent::KeyPress, c.keys[i].key, c.keys[i].modifiers, c.keys[i].text);
        held.holdEvent(press);
    }
    // Sends the same keys to the whole view. It moves the caret to clickAt just before the second
    // key, as the held click does.
    for (qsizetype i = 0; i < c.keys.size(); ++i) {
        if (i == 1 && c.clickAt)
            whole.setSelectedRange(TextRange(*c.clickAt, 0));
        send(&whole, c.keys[i]);
    }

    TextEditorView scratch;
    scratch.resize(340, 400);
    scratch.setAutoPair(true);
    scratch.setAutoBullet(true);
    // Replays from the text before the keys and the starting caret, into a scratch view of the
    // same size and settings.
    const std::optional<QString> replayed = HeldInputReplay::textAfter(c.text, { TextRange(c.caret, 0) }, { &held }, scratch);
    // The scratch view must hold less than four context lengths, so the replay works on the lines
    // around the caret and not on the whole text.
    EXPECT_LT(scratch.textLength(), 4 * HeldInputReplay::kContextLength) << "all of the text went into the view";
    // Keys such as select-all, Ctrl+End or many Down presses reach past the taken lines, so the
    // replay must give no text at all.
    if (!c.withinLines) {
        EXPECT_FALSE(replayed.has_value());
        return;
    }
    ASSERT_TRUE(replayed.has_value());
    // If the keys changed nothing, the comparison below would pass without testing anything.
    ASSERT_NE(whole.string(), c.text) << "the keys changed nothing";
    EXPECT_TRUE(*replayed == whole.string()) << "replayed: " << qPrintable(replayed->mid(std::max<qsizetype>(0, c.caret - 60), 160))
                                             << "\nwhole: " << qPrintable(whole.string().mid(std::max<qsizetype>(0, c.caret - 60), 160));

    // The same into memory readied ahead.
    platform::TextCopies copies;
    // Readies copies for the length of the text the keys give, then waits on the preparation until
    // it is ready.
    copies.prepare(whole.textLength());
    ASSERT_TRUE(test::waitUntil([&] { return copies.isReadyFor(whole.textLength()); }));
    TextEditorView again;
    again.resize(340, 400);
    again.setAutoPair(true);
    again.setAutoBullet(true);
    const std::optional<QString> intoReadied = HeldInputReplay::textAfter(c.text, { TextRange(c.caret, 0) }, { &held }, again, &copies);
    ASSERT_TRUE(intoReadied.has_value());
    EXPECT_TRUE(*intoReadied == whole.string());
    // The replay must have taken the readied memory, so it is no longer ready for that length.
    EXPECT_FALSE(copies.isReadyFor(whole.textLength())) << "the readied memory was not used";
}

// Case names become test names. Spaces turn into underscores, then commas go, so "backspace,
// arrows and undo" becomes "backspace_arrows_and_undo".
INSTANTIATE_TEST_SUITE_P(Cases, HeldInputReplayTest, ::testing::ValuesIn(cases()),
    [](const ::testing::TestParamInfo<ReplayCase>& info) {
        QString name = QString::fromLatin1(info.param.name);
        name.replace(QLatin1Char(' '), QLatin1Char('_')).remove(QLatin1Char(','));
        return name.toStdString();
    });
