/*
 * Drives MarkdownHighlighter against live, shown text views and checks what it does: when
 * background parses start, how a result made stale by an edit is dropped, and how code-point spans
 * become UTF-16 positions. It also checks that only what shows is styled in long texts, how themes
 * are read, how links behave, and when freed memory goes back. Most tests use the LiveHighlighter
 * fixture, which builds a highlighter over a QPlainTextEdit with a ScriptedParser in place of the
 * real parser and counts parseAccepted. A test can hold the worker inside a parse, type or ask
 * again meanwhile, then release it and wait on the accepted count and on runningWorkerCount()
 * reaching zero. The remaining tests run the real parser, the platform TextView or TextEditorView,
 * or static helpers directly.
 */
#include "highlighter/MarkdownHighlighter.h"
#include "highlighter/mdh_parser.h"

#include "HeapMemory.h"
#include "TestSupport.h"
#include "TextEditor/TextEditorView.h"
#include "platform/ApplicationStartup.h"
#include "platform/text/ParagraphLayout.h"
#include "platform/text/TextView.h"
#include "platform/text/UndoManager.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QThread>
#include <QUrl>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

using namespace penwick;
using penwick::test::residentBytes;
using penwick::test::touchAndFreeHeapMemory;
using penwick::test::waitUntil;

namespace {

// Counts emissions of one signal for as long as it lives. The connected lambda captures this, so a
// counter stays where it was built; the fixture keeps its counter behind a unique_ptr for that
// reason.
struct SignalCounter {
    template <typename Object, typename Signal>
    SignalCounter(Object* object, Signal signal)
        : connection(QObject::connect(object, signal, [this] { ++n; }))
    {
    }
    // Disconnecting before n goes keeps a later emission from incrementing the count of a
    // destroyed counter.
    ~SignalCounter() { QObject::disconnect(connection); }
    int count() const { return n; }
    int n = 0;
    QMetaObject::Connection connection;
};

// The layout format at `position`, as drawn (nothing when no range covers it).
QTextCharFormat formatAt(QPlainTextEdit* view, int position)
{
    // Ranges in a layout are relative to their block, so the position is first turned into an
    // offset within the block that holds it.
    const QTextBlock block = view->document()->findBlock(position);
    QTextCharFormat result;
    // Every covering range is merged in the order the layout lists them, so a later range
    // overrides an earlier one on any property both set.
    for (const QTextLayout::FormatRange& r : block.layout()->formats()) {
        // For a block starting at 10, position 13 gives offset 3, which a range with start 2 and
        // length 2 covers (offsets 2 and 3).
        const int offset = position - block.position();
        if (offset >= r.start && offset < r.start + r.length)
            result.merge(r.format);
    }
    return result;
}

// A parser whose answers the test sets, that records what it was given and that
// can be held inside a parse until the test lets it go.
struct ScriptedParser {
    // Guards entered and texts, which a parse on the worker thread and calls() or text() on the
    // test thread both touch.
    std::mutex mutex;
    std::condition_variable changed;
    // While true, each parse blocks right after recording its text, until release().
    bool holding = false;
    // The number of parses begun; each parse's own value of it before the increment is the call
    // index passed to answer.
    int entered = 0;
    std::vector<QByteArray> texts;
    // Left empty, every parse returns empty lists and so styles nothing.
    std::function<MarkdownElementLists(const QByteArray&, int call)> answer;

    MarkdownHighlighter::ParseFunction function()
    {
        // Runs on the highlighter's worker thread. The call is counted and its text kept before
        // the wait, so calls() sees a held parse the moment it is entered. The second argument is
        // ignored.
        return [this](const QByteArray& text, int) -> std::optional<MarkdownElementLists> {
            std::unique_lock lock(mutex);
            const int call = entered++;
            texts.push_back(text);
            changed.notify_all();
            // The predicate is checked again on each wake, so a parse entered after release()
            // passes straight through and a spurious wake-up does not end a hold.
            changed.wait(lock, [this] { return !holding; });
            // answer runs with the mutex still locked, so it must not call calls() or text(),
            // which would lock the same non-recursive mutex again.
            return answer ? answer(text, call) : MarkdownElementLists {};
        };
    }
    // Must be called before the parse to be held is entered; a parse already past its wait is not
    // stopped.
    void hold()
    {
        std::lock_guard lock(mutex);
        holding = true;
    }
    void release()
    {
        std::lock_guard lock(mutex);
        holding = false;
        // Wakes every held parse so each re-checks holding.
        changed.notify_all();
    }
    int calls()
    {
        std::lock_guard lock(mutex);
        return entered;
    }
    QByteArray text(int i)
    {
        std::lock_guard lock(mutex);
        // at() throws when fewer than i + 1 parses have been recorded.
        return texts.at(size_t(i));
    }
};

// MarkdownElementLists is indexed by element type number, so this fills one list and leaves every
// other empty.
MarkdownElementLists listsWith(int type, std::vector<MarkdownElementSpan> spans)
{
    MarkdownElementLists lists;
    lists[size_t(type)] = std::move(spans);
    return lists;
}

void typeAtEnd(QPlainTextEdit* view, const QString& text)
{
    // A cursor of its own inserts at the end without moving the view's caret or selection; the
    // document still sees an ordinary edit.
    QTextCursor cursor(view->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
}

// Every "*" starts a six-character emphasis, as in "*0042*" or "*emph*".
MarkdownElementLists emphasisAtEachStar(const QByteArray& utf8, int)
{
    MarkdownElementLists lists;
    const QString t = QString::fromUtf8(utf8);
    // The next search starts six characters on, past the closing star. For "line *0042*\n" the
    // stars stand at 5 and 10: the span is 5..11, and the search resumes at 11, so the star at 10
    // opens nothing.
    for (qsizetype at = t.indexOf(u'*'); at >= 0; at = t.indexOf(u'*', at + 6))
        lists.append(EMPH, at, at + 6);
    return lists;
}

class LiveHighlighter : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The view is sized and shown so that it has a visible range and laid-out blocks, which
        // the tests of visible-range styling read.
        view = std::make_unique<QPlainTextEdit>();
        view->resize(600, 400);
        view->show();
    }
    void TearDown() override
    {
        // The highlighter is destroyed first, so the wait below sees the worker count after
        // destruction, with nothing left to start a new parse.
        highlighter.reset();
        // No parse of a test may outlive it.
        ASSERT_TRUE(waitUntil([] { return MarkdownHighlighter::runningWorkerCount() == 0; }));
    }

    // waitInterval is in seconds: 60.0 gives an updateWaitMs() of 60000, and 0.0 parses a change
    // at once.
    MarkdownHighlighter* make(const QString& text, double waitInterval = 0.0)
    {
        // The text is in place before the highlighter attaches, so it is not observed as an edit.
        view->setPlainText(text);
        highlighter = std::make_unique<MarkdownHighlighter>(view.get(), waitInterval);
        // The scripted parser replaces the real one before any test calls activate(), so the first
        // parse already goes through it.
        highlighter->setParseFunction(parser.function());
        // A new counter per highlighter, so accepted counts start from zero after each make().
        accepted = std::make_unique<SignalCounter>(highlighter.get(), &MarkdownHighlighter::parseAccepted);
        return highlighter.get();
    }
    bool waitForAccepted(int count)
    {
        // Requires no parse under way as well, so a follow-up parse that has just started is not
        // mistaken for a settled state.
        return waitUntil([&] { return accepted->count() >= count && !highlighter->isParsing(); });
    }
    void waitForParserInside(int calls)
    {
        // Used after hold() to know that the worker is now blocked inside its parse.
        ASSERT_TRUE(waitUntil([&] { return parser.calls() >= calls; }));
    }

    std::unique_ptr<QPlainTextEdit> view;
    ScriptedParser parser;
    std::unique_ptr<MarkdownHighlighter> highlighter;
    std::unique_ptr<SignalCounter> accepted;
};

} // namespace

TEST_F(LiveHighlighter, TypingDuringAParseDropsItsResultAndExactlyOneMoreParseFollows)
{
    struct Case {
        const char* name;
        double waitInterval;
        bool automatic;
        int keystrokes;
    };
    // Debounce waits of zero and 50 ms, several keys, and automatic parsing turned off all expect
    // the same outcome: exactly two parses, only the second accepted.
    const Case cases[] = {
        { "debounce 0", 0.0, true, 1 },
        { "debounce 0, three keys", 0.0, true, 3 },
        { "debounce 50 ms", 0.05, true, 2 },
        { "manual parsing", 0.0, false, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's parser is shared by every case, so its record is reset between cases; with
        // entered back at zero, call 0 again marks the first character.
        parser.texts.clear();
        parser.entered = 0;
        parser.answer = [](const QByteArray& text, int call) {
            // The first parse marks the first character, later ones the last.
            const int at = call == 0 ? 0 : int(text.size()) - 1;
            return listsWith(H1, { { at, at + 1 } });
        };
        // Held before make() so that the first parse of "abc" is caught inside and the keys below
        // arrive while it runs.
        parser.hold();
        make(QStringLiteral("abc"), c.waitInterval)->setParseAndHighlightAutomatically(c.automatic);
        highlighter->activate();
        waitForParserInside(1);
        for (int i = 0; i < c.keystrokes; ++i) {
            typeAtEnd(view.get(), QStringLiteral("x"));
            QCoreApplication::processEvents();
        }
        // The keys' update, debounced or not, must have been taken up before the held parse is let
        // go.
        ASSERT_TRUE(waitUntil([&] { return !highlighter->isUpdatePending(); }));
        parser.release();
        ASSERT_TRUE(waitForAccepted(1));
        ASSERT_TRUE(waitUntil([&] { return MarkdownHighlighter::runningWorkerCount() == 0; }));
        QCoreApplication::processEvents();

        // Two parses whatever the number of keys: the stale one of "abc" and a single one of the
        // text as it stands.
        EXPECT_EQ(parser.calls(), 2);
        EXPECT_EQ(accepted->count(), 1) << "the stale result is never accepted";
        EXPECT_EQ(parser.text(1), QByteArray("abc") + QByteArray(c.keystrokes, 'x'));
        // For three keys the text is "abcxxx", so the mark of the second parse lands on index 5.
        const int last = 3 + c.keystrokes - 1;
        ASSERT_TRUE(highlighter->cachedElements());
        EXPECT_EQ((*highlighter->cachedElements())[H1], (std::vector<MarkdownElementSpan> { { last, last + 1 } }));
        // Character 0 was marked only by the stale first result; it is not bold, so that result
        // never reached the view.
        EXPECT_FALSE(formatAt(view.get(), 0).fontWeight() == QFont::Bold);
        EXPECT_EQ(formatAt(view.get(), int(last)).fontWeight(), QFont::Bold);
        // Destroyed here so the next case's make() builds a fresh highlighter over the reused
        // view.
        highlighter.reset();
    }
}

// A parse that an edit (or the highlighter's end) has made stale is told so and may stop:
// its result would be dropped. The parse of the text as it stands follows and is taken.
TEST_F(LiveHighlighter, AParseMadeStaleIsToldToStop)
{
    enum Stale { Key, AskedAgain, Deactivated, Destroyed };
    struct Case {
        const char* name;
        Stale stale;
        bool followed; // a parse of the new text follows
    };
    const Case cases[] = {
        { "a key", Key, true },
        { "asked again", AskedAgain, true },
        { "deactivated", Deactivated, false },
        { "destroyed", Destroyed, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Atomics, because the parse function writes them on the worker thread while the test
        // thread reads them.
        std::atomic<int> calls { 0 };
        std::atomic<bool> toldToStop { false };
        std::atomic<bool> wantedBefore { false };
        make(QStringLiteral("abc"));
        highlighter->setParseFunction([&](const QByteArray&, int) -> std::optional<MarkdownElementLists> {
            // Only the first parse lingers, polling parseCancelled() every millisecond for up to
            // 20 s; any later parse answers at once.
            if (calls++ == 0) {
                // Records that the flag was clear on entry, so a flag already set cannot pass for
                // a cancellation.
                wantedBefore = !MarkdownHighlighter::parseCancelled();
                QElapsedTimer waited;
                waited.start();
                while (!MarkdownHighlighter::parseCancelled() && waited.elapsed() < 20000)
                    QThread::msleep(1);
                toldToStop = MarkdownHighlighter::parseCancelled();
            }
            return listsWith(H1, { { 0, 1 } });
        });
        highlighter->activate();
        ASSERT_TRUE(waitUntil([&] { return calls >= 1; }));
        switch (c.stale) {
        case Key:
            typeAtEnd(view.get(), QStringLiteral("x"));
            break;
        case AskedAgain:
            highlighter->parseAndHighlightNow();
            break;
        case Deactivated:
            highlighter->deactivate();
            break;
        case Destroyed:
            highlighter.reset();
            break;
        }
        // The wait outlasts the parse's own 20-second limit, so a timeout there cannot pass for
        // being told to stop.
        ASSERT_TRUE(waitUntil([&] { return toldToStop.load(); }, 60000));
        EXPECT_TRUE(wantedBefore.load());
        // Deactivation and destruction leave nothing to parse again, so only the edit and the new
        // request are checked for a follow-up.
        if (c.followed) {
            ASSERT_TRUE(waitForAccepted(1));
            EXPECT_EQ(calls, 2);
        }
        // Asked on the test thread, which runs no worker parse, the flag reads false even after a
        // cancellation.
        EXPECT_FALSE(MarkdownHighlighter::parseCancelled()) << "only a worker's parse is ever cancelled";
        // Harmless in the destroyed case, where the highlighter is already gone; the wait keeps a
        // lingering worker from reaching the next case.
        highlighter.reset();
        ASSERT_TRUE(waitUntil([] { return MarkdownHighlighter::runningWorkerCount() == 0; }));
    }
}

// Keys that come while the text is parsed, each making the parse stale, put the next parse
// off until the text rests for half as long as a parse takes; keys slower than the parses
// have each their parse at once, and so do the keys after a parse that was taken.
TEST_F(LiveHighlighter, TypingFasterThanTheParsesWaitsForARest)
{
    std::atomic<int> calls { 0 };
    std::atomic<bool> holding { false };
    make(QStringLiteral("abc"));
    highlighter->setParseFunction([&](const QByteArray& text, int) -> std::optional<MarkdownElementLists> {
        const int call = calls++;
        // The first two parses, both accepted, take at least 300 ms. Half of that is the 150 ms
        // lower bound checked for the rest below.
        if (call < 2)
            QThread::msleep(300); // the parses taken take at least this long
        // The third parse stays until the test lets go or the parse is cancelled, so keys can
        // arrive while it runs.
        while (holding && !MarkdownHighlighter::parseCancelled())
            QThread::msleep(1);
        const int last = int(text.size()) - 1;
        return listsWith(H1, { { last, last + 1 } });
    });
    highlighter->activate();
    ASSERT_TRUE(waitForAccepted(1));
    // A key after a parse was taken: parsed at once.
    typeAtEnd(view.get(), QStringLiteral("x"));
    // The previous parse was accepted, so the key is parsed without waiting.
    EXPECT_EQ(highlighter->updateWaitMs(), 0);
    ASSERT_TRUE(waitForAccepted(2));
    // Keys during a parse: the next one waits for a rest of 150 to 500 ms.
    holding = true;
    highlighter->parseAndHighlightNow();
    // The third parse must be running before the keys, or they would not count as keys during a
    // parse.
    ASSERT_TRUE(waitUntil([&] { return calls >= 3; }));
    for (int i = 0; i < 3; ++i) {
        typeAtEnd(view.get(), QStringLiteral("y"));
        EXPECT_GE(highlighter->updateWaitMs(), 150);
        // kLongestRestMs caps the rest, however long the parses took.
        EXPECT_LE(highlighter->updateWaitMs(), MarkdownHighlighter::kLongestRestMs);
    }
    holding = false;
    ASSERT_TRUE(waitForAccepted(3));
    // The third parse, made stale by the keys, is dropped; a fourth follows the rest.
    EXPECT_EQ(calls, 4) << "one parse after the rest, of the text as it stands";
    ASSERT_TRUE(highlighter->cachedElements());
    // The text is "abc", "x", then three "y", seven characters, so the fourth parse marks index 6.
    EXPECT_EQ((*highlighter->cachedElements())[H1], (std::vector<MarkdownElementSpan> { { 6, 7 } }));
    // Once that parse was taken, keys are parsed at once again.
    typeAtEnd(view.get(), QStringLiteral("z"));
    EXPECT_EQ(highlighter->updateWaitMs(), 0);
    ASSERT_TRUE(waitForAccepted(4));
}

TEST_F(LiveHighlighter, RequestsDuringAParseCollapseIntoOneFollowingParse)
{
    parser.hold();
    make(QStringLiteral("# a"));
    highlighter->activate();
    waitForParserInside(1);
    // Three requests while the first parse is held; each makes it stale, but together they bring
    // only one further parse.
    highlighter->parseAndHighlightNow();
    highlighter->parseAndHighlightNow();
    highlighter->parseAndHighlightNow();
    parser.release();
    ASSERT_TRUE(waitForAccepted(1));
    ASSERT_TRUE(waitUntil([&] { return MarkdownHighlighter::runningWorkerCount() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(parser.calls(), 2);
    // Only the second result is taken: the first was made stale by the requests.
    EXPECT_EQ(accepted->count(), 1);
}

TEST(ParsedElements, AnElementIsKeptInAFewBytes)
{
    // A long text is highlighted from hundreds of thousands of these for as long as it is open.
    QString text;
    for (int i = 0; i < 1000; ++i)
        text += QStringLiteral("*a* **b** `c` [l](http://x.example/%1) <http://y.example>\n\n").arg(i);
    // The real parser, run on the calling thread; the second argument is passed as zero.
    const std::optional<MarkdownElementLists> lists = MarkdownHighlighter::parse(text.toUtf8(), 0);
    ASSERT_TRUE(lists);
    std::size_t elements = 0;
    std::size_t bytes = 0;
    for (const auto& list : *lists) {
        elements += list.size();
        // Capacity, not size, so room reserved beyond the elements also counts against the bound.
        bytes += list.capacity() * sizeof(MarkdownElementSpan);
    }
    ASSERT_GE(elements, 5000u);
    // An average of at most 24 bytes per element, addresses included.
    EXPECT_LE(bytes, 24 * elements);
    // The LINK list is in text order, so its entry 7 belongs to the paragraph built with i equal
    // to 7.
    EXPECT_EQ(lists->address((*lists)[LINK][7]), QStringLiteral("http://x.example/7"));
    EXPECT_EQ(lists->address((*lists)[AUTO_LINK_URL][999]), QStringLiteral("http://y.example"));
    // An emphasis has no address, so the lookup gives an empty string.
    EXPECT_EQ(lists->address((*lists)[EMPH][0]), QString());
}

TEST(OffsetConversion, CodePointsBecomeUtf16Offsets)
{
    struct Case {
        const char* name;
        QString text;
        MarkdownElementSpan in;
        MarkdownElementSpan out;
    };
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // outside the BMP: two UTF-16 units
    // Each case gives a span in code points and the UTF-16 span expected. In "pair before the
    // span" the emoji is code point 0 but takes units 0 and 1, so "*a*" at code points 2..5 moves
    // to 3..6.
    const Case cases[] = {
        { "no pairs: unchanged", QStringLiteral("abc *d*"), { 4, 7 }, { 4, 7 } },
        { "pair before the span", emoji + QStringLiteral(" *a*"), { 2, 5 }, { 3, 6 } },
        { "pair inside the span", QStringLiteral("*") + emoji + QStringLiteral("*"), { 0, 3 }, { 0, 4 } },
        { "pair after the span", QStringLiteral("*a* ") + emoji, { 0, 3 }, { 0, 3 } },
        { "two pairs", emoji + emoji + QStringLiteral("*a*"), { 2, 5 }, { 4, 7 } },
        { "span past the end", emoji + QStringLiteral("ab"), { 1, 5 }, { 2, 6 } },
        { "accented letters count one each", QStringLiteral("\u00e9") + emoji + QStringLiteral("\u00e9x"), { 2, 4 },
            { 3, 5 } },
    };
    for (const Case& c : cases) {
        MarkdownElementLists lists;
        lists[EMPH] = { c.in };
        // The overload taking the editor's QString.
        MarkdownHighlighter::convertOffsets(lists, c.text);
        EXPECT_EQ(lists[EMPH][0].pos, c.out.pos) << c.name;
        EXPECT_EQ(lists[EMPH][0].end, c.out.end) << c.name;
        // The same from the UTF-8 form the parser reads.
        MarkdownElementLists fromUtf8;
        fromUtf8[EMPH] = { c.in };
        // The overload taking UTF-8 must give the same offsets: the accented letter is two UTF-8
        // bytes yet one code point and one UTF-16 unit.
        MarkdownHighlighter::convertOffsets(fromUtf8, c.text.toUtf8());
        EXPECT_EQ(fromUtf8[EMPH][0].pos, c.out.pos) << c.name << " (UTF-8)";
        EXPECT_EQ(fromUtf8[EMPH][0].end, c.out.end) << c.name << " (UTF-8)";
    }
}

TEST(OffsetConversion, EveryPositionMatchesACountOfTheUnitsBeforeIt)
{
    // Pairs at the start, together, apart and at the end, between letters of one, two and
    // three UTF-8 bytes; a span from every position to every later one and past the end.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString texts[] = {
        emoji + QStringLiteral("a\u00e9") + emoji + emoji + QStringLiteral("\u4e2d b") + emoji,
        QStringLiteral("plain text, no pairs"),
        QStringLiteral("x") + emoji + QStringLiteral("\u00e9\n") + emoji,
    };
    for (const QString& text : texts) {
        // The UTF-16 offset of each code point, by walking the text.
        std::vector<qint32> offsets;
        // Steps two units over a high surrogate, so offsets[p] is the UTF-16 offset of code point
        // p; these texts hold only complete pairs.
        for (qsizetype i = 0; i < text.size(); i += text[i].isHighSurrogate() ? 2 : 1)
            offsets.push_back(qint32(i));
        const auto codePoints = qint32(offsets.size());
        // Past the end each code point counts one unit. In the third text, "x", emoji, "é",
        // newline, emoji make five code points in seven units, so code point 6 expects 7 + 6 - 5 =
        // 8.
        const auto expected = [&](qint32 p) { return p < codePoints ? offsets[size_t(p)] : qint32(text.size()) + p - codePoints; };
        MarkdownElementLists lists;
        // Every span from each position to each later one, up to two code points past the end, in
        // an order the check loop walks again.
        for (qint32 pos = 0; pos <= codePoints + 2; ++pos) {
            for (qint32 end = pos; end <= codePoints + 2; ++end)
                lists[EMPH].push_back({ pos, end });
        }
        // A negative start must come through unchanged.
        lists[STRONG].push_back({ -1, 2 });
        // Copied before either conversion, so both overloads start from the same spans.
        MarkdownElementLists fromUtf8 = lists;
        MarkdownHighlighter::convertOffsets(lists, text);
        MarkdownHighlighter::convertOffsets(fromUtf8, text.toUtf8());
        // k walks the spans in the order they were pushed.
        std::size_t k = 0;
        for (qint32 pos = 0; pos <= codePoints + 2; ++pos) {
            for (qint32 end = pos; end <= codePoints + 2; ++end, ++k) {
                for (const MarkdownElementLists* converted : { &lists, &fromUtf8 }) {
                    ASSERT_EQ((*converted)[EMPH][k].pos, expected(pos)) << qPrintable(text) << " " << pos << "-" << end;
                    ASSERT_EQ((*converted)[EMPH][k].end, expected(end)) << qPrintable(text) << " " << pos << "-" << end;
                }
            }
        }
        EXPECT_EQ(lists[STRONG][0].pos, -1);
        EXPECT_EQ(fromUtf8[STRONG][0].pos, -1);
    }
}

TEST_F(LiveHighlighter, ACharacterOutsideTheBmpShiftsLaterSpans)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    // Code points: emoji 0, space 1, "*a*" 2..4; "*" 6 + emoji 7 + "*" 8.
    parser.answer = [](const QByteArray&, int) {
        MarkdownElementLists lists;
        lists[EMPH] = { { 2, 5 } };
        lists[STRONG] = { { 6, 9 } };
        return lists;
    };
    make(emoji + QStringLiteral(" *a* *") + emoji + QStringLiteral("*"))->activate();
    ASSERT_TRUE(waitForAccepted(1));
    // The first emoji shifts "*a*" by one unit; the second lies inside the strong span and widens
    // it by one, so code points 6..9 become units 7..11.
    EXPECT_EQ((*highlighter->cachedElements())[EMPH][0], (MarkdownElementSpan { 3, 6 }));
    EXPECT_EQ((*highlighter->cachedElements())[STRONG][0], (MarkdownElementSpan { 7, 11 }));
    EXPECT_FALSE(formatAt(view.get(), 2).fontItalic());
    EXPECT_TRUE(formatAt(view.get(), 3).fontItalic());
    EXPECT_TRUE(formatAt(view.get(), 5).fontItalic());
    EXPECT_FALSE(formatAt(view.get(), 6).fontItalic());
    for (int p = 7; p < 11; ++p)
        EXPECT_EQ(formatAt(view.get(), p).fontWeight(), QFont::Bold) << p;
    // The parser saw UTF-8 of the text.
    EXPECT_EQ(parser.text(0), (emoji + QStringLiteral(" *a* *") + emoji + QStringLiteral("*")).toUtf8());
}

// Spans the parser puts on characters (in code points of what it reads) land on the same
// characters of the editor's text, whatever comes before them: a byte-order mark, characters
// outside the BMP, lone surrogates, carriage returns and line separators.
TEST_F(LiveHighlighter, SpansLandOnTheirCharactersAfterAnythingTheParserReadsDifferently)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString loneHigh(QChar(0xD800)), loneLow(QChar(0xDC00));
    const QString texts[] = {
        emoji + QStringLiteral("*a*") + emoji + emoji + QStringLiteral("\r\n*b*"),
        QChar(0xFEFF) + emoji + QStringLiteral("*a*") + loneHigh + QStringLiteral("*") + loneLow + emoji + QStringLiteral("*\u2028*"),
        QChar(0xFEFF) + QStringLiteral("*plain* ") + loneLow + loneHigh + emoji + QStringLiteral("*"),
        // Long runs of plain text, with pairs and lone halves across every kind of boundary.
        QString(63, u'x') + emoji + QStringLiteral("*") + QString(62, u'y') + loneHigh + QStringLiteral("*") + QString(200, u'z') + emoji
            + QStringLiteral("*") + QString(127, u'w') + loneLow + emoji + QStringLiteral("*"),
        QString(1000, u'v') + emoji + QStringLiteral("*a*") + QString(64, u'u') + QStringLiteral("*"),
    };
    // Every "*" is marked, at its code point in the parser's text.
    parser.answer = [](const QByteArray& utf8, int) {
        MarkdownElementLists lists;
        qint64 codePoint = 0;
        for (const char byte : utf8) {
            if ((byte & 0xC0) == 0x80)
                continue;
            if (byte == '*')
                lists.append(EMPH, codePoint, codePoint + 1);
            ++codePoint;
        }
        return lists;
    };
    for (const QString& text : texts) {
        // The UTF-16 length names each text in a failure.
        SCOPED_TRACE(text.toStdU16String().size());
        make(text)->activate();
        ASSERT_TRUE(waitForAccepted(1));
        // The expected spans come from the stars' positions in the document's raw text, that is,
        // in the editor's UTF-16 positions.
        const QString shown = view->document()->toRawText();
        std::vector<MarkdownElementSpan> expected;
        for (qsizetype at = shown.indexOf(u'*'); at >= 0; at = shown.indexOf(u'*', at + 1))
            expected.push_back({ qint32(at), qint32(at + 1) });
        // At least three stars per text, so the comparison below is never between two empty lists.
        ASSERT_GE(expected.size(), 3u);
        EXPECT_EQ((*highlighter->cachedElements())[EMPH], expected);
        highlighter.reset();
    }
}

TEST_F(LiveHighlighter, TheParserSeesNoByteOrderMarkAndNoSpecialLineEnds)
{
    parser.answer = [](const QByteArray&, int) { return listsWith(H1, { { 0, 3 } }); };
    // A byte-order mark at the start of the editor's text.
    make(QChar(0xFEFF) + QStringLiteral("# a"));
    // A line separator typed into the text stays one character in the document.
    QTextCursor end(view->document());
    end.movePosition(QTextCursor::End);
    end.insertText(QString(QChar(0x2028)) + QStringLiteral("b"));
    highlighter->activate();
    ASSERT_TRUE(waitForAccepted(1));
    // The mark is gone from what the parser reads, and the typed line separator reaches it as a
    // newline.
    EXPECT_EQ(parser.text(0), QByteArray("# a\nb"));
    // The parser's span 0..3 moves one place on for the mark it never saw, giving 1..4.
    EXPECT_EQ((*highlighter->cachedElements())[H1][0], (MarkdownElementSpan { 1, 4 }))
        << "positions count from the editor's first character, the mark included";
}

TEST_F(LiveHighlighter, SpansAreClippedAtTheEndOfTheTextAndEmptyOnesStyleNothing)
{
    parser.answer = [](const QByteArray&, int) {
        MarkdownElementLists lists;
        // The span runs to 6 over the four-character text and must be cut at 4.
        lists[H1] = { { 0, 6 } }; // two past the end, as the parser's appended newlines allow
        lists[EMPH] = { { 1, 1 } };
        return lists;
    };
    make(QStringLiteral("abcd"))->activate();
    ASSERT_TRUE(waitForAccepted(1));
    const QList<QTextLayout::FormatRange> formats = view->document()->firstBlock().layout()->formats();
    int covered = 0;
    for (const auto& r : formats) {
        EXPECT_LE(r.start + r.length, 4);
        EXPECT_FALSE(r.format.fontItalic());
        covered += r.format.fontWeight() == QFont::Bold ? r.length : 0;
    }
    // The four bold characters are the whole text, so the clipped heading still covers everything
    // that exists.
    EXPECT_EQ(covered, 4);
}

TEST_F(LiveHighlighter, AParagraphOfTensOfThousandsOfCharactersIsStyledWithoutShaping)
{
    // Each edit lays a paragraph out whole: shaping a long one costs most of a keystroke.
    const QString longParagraph = QStringLiteral("word ").repeated(20000); // 100,000 characters
    const QString text = QStringLiteral("short *one*\n") + longParagraph + QStringLiteral("\n");
    // The short paragraph and its newline take 12 characters, so the long paragraph starts at 12.
    const int longStart = int(text.indexOf(longParagraph));
    parser.answer = [&](const QByteArray&, int) {
        MarkdownElementLists lists;
        // The first span is "*one*"; the second covers the long paragraph's second "word".
        lists[EMPH] = { { 6, 11, {} }, { longStart + 5, longStart + 9, {} } };
        return lists;
    };
    view->setLineWrapMode(QPlainTextEdit::NoWrap); // the long paragraph stays one line in view
    make(text)->activate();
    ASSERT_TRUE(waitForAccepted(1));
    const struct {
        int position;
        bool unshaped;
        bool italic;
    } cases[] = {
        { 1, false, false }, { 7, false, true }, // the short paragraph keeps shaping
        { longStart + 1, true, false }, { longStart + 6, true, true }, // styles still apply
        { longStart + int(longParagraph.size()) - 1, true, false }, // to its last character
    };
    for (const auto& c : cases) {
        const QTextCharFormat format = formatAt(view.get(), c.position);
        EXPECT_EQ(bool(format.fontStyleStrategy() & QFont::PreferNoShaping), c.unshaped) << c.position;
        EXPECT_EQ(format.fontItalic(), c.italic) << c.position;
    }
}

TEST_F(LiveHighlighter, OnlyTheVisibleRangeIsRestyledAndScrollingRestylesFromTheCache)
{
    QString text;
    for (int i = 0; i < 2000; ++i)
        text += QStringLiteral("line *%1*\n").arg(i, 4, 10, QLatin1Char('0'));
    parser.answer = emphasisAtEachStar;
    make(text)->activate();
    ASSERT_TRUE(waitForAccepted(1));
    const QTextDocument* doc = view->document();
    // The visible range, given as a start position and a length.
    const auto [start, length] = highlighter->visibleRange();
    ASSERT_GT(length, 0);
    const int lastVisible = doc->findBlock(start + length).blockNumber();
    ASSERT_LT(lastVisible, 200) << "the view shows only the start of the text";
    const auto italicBlock = [&](int n) {
        const QTextBlock block = doc->findBlockByNumber(n);
        for (const auto& r : block.layout()->formats())
            if (r.format.fontItalic())
                return true;
        return false;
    };
    EXPECT_TRUE(italicBlock(0));
    EXPECT_TRUE(italicBlock(lastVisible));
    // One block past the last visible one is not checked; two past must be unstyled.
    EXPECT_FALSE(italicBlock(lastVisible + 2));
    EXPECT_FALSE(italicBlock(1999));

    const int parses = parser.calls();
    // Scrolling to the end brings the last block into view, and the event loop runs once for the
    // restyle.
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    EXPECT_TRUE(italicBlock(1999));
    EXPECT_EQ(parser.calls(), parses) << "scrolling restyles from the cache";
}

TEST_F(LiveHighlighter, InAParagraphOfMegabytesWhatShowsIsStyledAndTheRestWhenItComesIntoView)
{
    // Twelve characters per repetition: "word " then the emphasis at offsets 5..10 and a space.
    const QString paragraph = QStringLiteral("word *emph* ").repeated(100000); // 1.2 million characters
    parser.answer = emphasisAtEachStar;
    make(paragraph)->activate();
    ASSERT_TRUE(waitForAccepted(1));
    const auto italic = [&](int position) { return formatAt(view.get(), position).fontItalic(); };
    // The last star is the closing one at offset 10 of the final repetition; two back is offset 8,
    // inside "emph".
    const int last = int(paragraph.lastIndexOf(u'*')) - 2;
    EXPECT_TRUE(italic(6)) << "the start shows";
    EXPECT_FALSE(italic(last)) << "the end of the paragraph is far out of view";

    // A keystroke in view restyles around it, not the whole paragraph.
    view->moveCursor(QTextCursor::Start);
    // The key at the start moves every character one place on, hence 7 and last + 1 below.
    view->insertPlainText(QStringLiteral("x"));
    ASSERT_TRUE(waitForAccepted(2));
    EXPECT_TRUE(italic(7));
    EXPECT_FALSE(italic(last + 1));

    const int parses = parser.calls();
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    EXPECT_TRUE(waitUntil([&] { return italic(last + 1); }));
    // The end of the paragraph gets its style when scrolled to, with no further parse.
    EXPECT_EQ(parser.calls(), parses) << "scrolling restyles from the cache";
}

// Every layout of a long paragraph costs time in proportion to its length, and any change of
// its formats lays it out again. A keystroke in one lays it out once with its new styling, and
// no other paragraph; the parse that follows, finding the look of what shows unchanged, leaves
// it as it stands.
TEST(LongParagraphLayouts, AKeystrokeLaysALongParagraphOutOnce)
{
    platform::TextView view;
    view.resize(600, 400);
    view.show();
    const QString paragraph = QStringLiteral("word *emph* ").repeated(20000); // 240,000 characters
    view.setString(paragraph + QStringLiteral("\n\nA short paragraph after it.\n"));
    ScriptedParser parser;
    parser.answer = emphasisAtEachStar;
    MarkdownHighlighter highlighter(&view, 0.0);
    highlighter.setParseFunction(parser.function());
    SignalCounter accepted(&highlighter, &MarkdownHighlighter::parseAccepted);
    highlighter.activate();
    ASSERT_TRUE(waitUntil([&] { return accepted.count() >= 1 && !highlighter.isParsing(); }));
    // qobject_cast gives null when the document is laid out by any other class, so the assert also
    // checks which layout the view uses.
    const auto* layout = qobject_cast<const platform::ParagraphLayout*>(view.document()->documentLayout());
    ASSERT_NE(layout, nullptr);

    // Typed at the end of the paragraph, and inside a word in its middle: a letter of an
    // emphasis next to it, where it stands after the key.
    const qsizetype middleWord = paragraph.indexOf(QStringLiteral("word"), paragraph.size() / 2);
    const struct {
        qsizetype position;
        qsizetype emphasised;
    } keys[] = { { paragraph.size(), paragraph.size() - 3 }, { middleWord + 2, middleWord + 8 } };
    for (const auto [position, emphasised] : keys) {
        view.setSelectedRange(platform::TextRange(position, 0));
        view.ensureCursorVisible();
        // What the move brings into view is styled first.
        const int parses = accepted.count();
        // Every parse begun has been accepted and none is running, so the key below starts from a
        // settled state.
        ASSERT_TRUE(waitUntil([&] { return !highlighter.isParsing() && parser.calls() == parses; }));
        QCoreApplication::processEvents();
        // The layout count is read only after the move has been styled, so its layouts are not
        // counted against the key.
        const int before = layout->paragraphLayoutCount();

        view.insertText(QStringLiteral("x"));
        ASSERT_TRUE(waitUntil([&] { return accepted.count() > parses && !highlighter.isParsing(); })) << position;
        QCoreApplication::processEvents();
        // What the view's other readers ask after a key (the caret, a hit test, the
        // paragraph's extent) is answered from that one layout.
        view.cursorRect();
        view.cursorForPosition(view.viewport()->rect().center());
        view.document()->documentLayout()->blockBoundingRect(view.document()->firstBlock());
        EXPECT_TRUE(formatAt(&view, int(emphasised)).fontItalic()) << "styled after the key at " << position;
        EXPECT_EQ(layout->paragraphLayoutCount() - before, 1) << "at " << position;
    }
}

// A line of images, "![a](b) " over and over, as the parser sees it: an image at each "!", and
// one emphasis over all of the line but its last image, which a key at the end leaves alone.
MarkdownElementLists imagesUnderOneEmphasis(const QByteArray& utf8, int)
{
    MarkdownElementLists lists;
    const QString t = QString::fromUtf8(utf8);
    // Each "![a](b)" is seven characters, so the next search starts at the space after it.
    for (qsizetype at = t.indexOf(u'!'); at >= 0; at = t.indexOf(u'!', at + 7))
        lists.append(IMAGE, at, at + 7, QStringLiteral("b"));
    // For N repetitions the last "!" stands at 8(N - 1); the emphasis stops one before it. With no
    // "!" lastIndexOf gives -1, and the max clamps the end to 0.
    lists.append(EMPH, 0, std::max<qsizetype>(0, t.lastIndexOf(u'!') - 1));
    return lists;
}

// The spans as an edit moves them, each one looked at.
MarkdownElementLists movedByEdit(MarkdownElementLists lists, int position, int removed, int added)
{
    for (auto& list : lists) {
        for (MarkdownElementSpan& e : list) {
            // A span starting at or after the removed range shifts by added - removed; one
            // starting inside the removed range moves to just after the inserted text.
            if (e.pos >= position + removed)
                e.pos += added - removed;
            else if (e.pos >= position)
                e.pos = position + added;
            // An end at or before position stays put, so text typed at a span's end stays outside
            // it. An end inside the removed range is pulled back to position. For EMPH 4..7 and
            // "xy" inserted at 0, the span becomes 6..9.
            if (e.end > position)
                e.end = e.end >= position + removed ? e.end + added - removed : position;
        }
    }
    return lists;
}

// A key at the end of a long line costs the highlighter the spans near it: moving the spans
// along with the edit, restyling around it, and restyling what shows once the parse is back,
// each looks at as many spans for a line four times as long, not at every span before the key.
TEST_F(LiveHighlighter, AKeyAtTheEndOfALongLineLooksAtTheSpansNearItWhateverTheLinesLength)
{
    parser.answer = imagesUnderOneEmphasis;
    std::vector<qint64> visited;
    // Eight characters per image, so the lines hold 160,000 and 640,000 characters.
    for (const int images : { 20000, 80000 }) { // 160,000 and 640,000 characters
        const QString line = QStringLiteral("![a](b) ").repeated(images);
        make(line)->activate();
        ASSERT_TRUE(waitForAccepted(1));
        view->moveCursor(QTextCursor::End);
        view->ensureCursorVisible();
        QCoreApplication::processEvents();
        ASSERT_TRUE(waitUntil([&] { return !highlighter->isParsing() && !highlighter->isUpdatePending(); }));
        QCoreApplication::processEvents();
        // What every span should become after one character typed at the end of the line, computed
        // before the key.
        const MarkdownElementLists expected = movedByEdit(*highlighter->cachedElements(), int(line.size()), 0, 1);
        // The count of spans looked at before the key, so only the key's work is measured.
        const qint64 before = highlighter->visitedSpanCount();

        view->insertPlainText(QStringLiteral("x"));
        // Checked right after the insertion, before any parse: the cached spans move with the edit
        // itself.
        EXPECT_EQ(*highlighter->cachedElements(), expected) << "every span where the edit puts it";
        ASSERT_TRUE(waitForAccepted(2));
        QCoreApplication::processEvents();
        visited.push_back(highlighter->visitedSpanCount() - before);

        const int lastImage = int(line.lastIndexOf(u'!'));
        const QTextCharFormat image = formatAt(view.get(), lastImage + 2);
        EXPECT_TRUE(image.hasProperty(QTextFormat::BackgroundBrush)) << "the last image is styled";
        // An image 100 images back shares the last image's background and lies under the emphasis,
        // so styling reaches that far back from the key.
        EXPECT_EQ(formatAt(view.get(), lastImage - 8 * 100 + 2).background(), image.background());
        EXPECT_TRUE(formatAt(view.get(), lastImage - 8 * 100 + 2).fontItalic()) << "and the emphasis over the others";
        EXPECT_FALSE(image.fontItalic());
        // Fewer spans looked at than half the images on the line.
        EXPECT_LT(visited.back(), images / 2) << images << " images";
    }
    // Four times the line may cost at most an eighth more spans looked at.
    EXPECT_LE(visited[1], visited[0] + visited[0] / 8) << "four times the line, about the same spans looked at";
}

// Keyboard jumps and far selections scroll the view before it has laid out its new
// position: the text they bring into view is styled all the same, without a parse.
TEST_F(LiveHighlighter, TextBroughtIntoViewByKeysOrSelectionIsStyled)
{
    QString text;
    // 3000 lines, each with one emphasis; the trailing newline leaves an empty 3001st block.
    for (int i = 0; i < 3000; ++i)
        text += QStringLiteral("line *%1*\n").arg(i, 4, 10, QLatin1Char('0'));
    parser.answer = emphasisAtEachStar;
    make(text)->activate();
    ASSERT_TRUE(waitForAccepted(1));
    const QTextDocument* doc = view->document();
    // Counts italic ranges over the visible blocks against the number of blocks; each line holds
    // exactly one emphasis, so the two are equal only when every visible line is styled.
    const auto visibleBlocksStyled = [&] {
        const auto [start, length] = highlighter->visibleRange();
        const int first = doc->findBlock(start).blockNumber();
        const int last = doc->findBlock(start + length).blockNumber();
        int styled = 0;
        // The bound at 3000 leaves out the empty final block, which has no emphasis.
        for (int n = first; n <= last && n < 3000; ++n) {
            for (const auto& r : doc->findBlockByNumber(n).layout()->formats())
                styled += r.format.fontItalic() ? 1 : 0;
        }
        return std::pair { styled, std::min(last, 2999) - first + 1 };
    };
    struct Step {
        const char* name;
        std::function<void()> act;
    };
    const auto key = [&](int k, Qt::KeyboardModifiers modifiers) {
        // A press and a release sent straight to the view, as the keyboard would send them.
        return [this, k, modifiers] {
            QKeyEvent press(QEvent::KeyPress, k, modifiers);
            QCoreApplication::sendEvent(view.get(), &press);
            QKeyEvent release(QEvent::KeyRelease, k, modifiers);
            QCoreApplication::sendEvent(view.get(), &release);
        };
    };
    const Step steps[] = {
        { "Ctrl+End", key(Qt::Key_End, Qt::ControlModifier) },
        { "Ctrl+Home", key(Qt::Key_Home, Qt::ControlModifier) },
        { "PageDown", key(Qt::Key_PageDown, Qt::NoModifier) },
        { "PageDown again", key(Qt::Key_PageDown, Qt::NoModifier) },
        { "Ctrl+End then PageUp",
            [&] {
                key(Qt::Key_End, Qt::ControlModifier)();
                // The event loop runs between the two keys so that PageUp starts from the end.
                QCoreApplication::processEvents();
                key(Qt::Key_PageUp, Qt::NoModifier)();
            } },
        { "selection far away",
            [&] {
                QTextCursor cursor(doc->findBlockByNumber(1500));
                cursor.setPosition(doc->findBlockByNumber(1502).position(), QTextCursor::KeepAnchor);
                view->setTextCursor(cursor);
                view->ensureCursorVisible();
            } },
    };
    const int parses = parser.calls();
    for (const Step& step : steps) {
        const int before = view->verticalScrollBar()->value();
        step.act();
        // Each step must actually scroll; otherwise the styling check would only see what was
        // already styled.
        ASSERT_NE(view->verticalScrollBar()->value(), before) << step.name << " scrolls";
        // Restyling waits for the layout; it takes no parse and no mouse.
        EXPECT_TRUE(waitUntil([&] {
            const auto [styled, blocks] = visibleBlocksStyled();
            return styled == blocks;
        })) << step.name;
        const auto [styled, blocks] = visibleBlocksStyled();
        EXPECT_GT(blocks, 5) << step.name;
        EXPECT_EQ(styled, blocks) << step.name;
    }
    // None of the steps brought a parse.
    EXPECT_EQ(parser.calls(), parses);
}

TEST_F(LiveHighlighter, LinkSpansGetTheirAddressAndEmailAddressesGetMailto)
{
    const QString text = QStringLiteral("<me@example.org> <mailto:you@example.org> <http://a.example> [t](http://b.example)");
    parser.answer = [](const QByteArray&, int) {
        MarkdownElementLists lists;
        lists.append(AUTO_LINK_EMAIL, 0, 16, QStringLiteral("me@example.org"));
        lists.append(AUTO_LINK_EMAIL, 17, 41, QStringLiteral("mailto:you@example.org"));
        lists.append(AUTO_LINK_URL, 42, 60, QStringLiteral("http://a.example"));
        lists.append(LINK, 61, 82, QStringLiteral("http://b.example"));
        return lists;
    };
    // Links are made clickable before the first parse is taken.
    make(text)->setMakeLinksClickable(true);
    highlighter->activate();
    ASSERT_TRUE(waitForAccepted(1));
    struct Expect {
        int position;
        QString href;
    };
    const Expect expected[] = {
        { 1, QStringLiteral("mailto:me@example.org") },
        { 20, QStringLiteral("mailto:you@example.org") },
        { 45, QStringLiteral("http://a.example") },
        { 70, QStringLiteral("http://b.example") },
        { 16, QString() },
    };
    for (const Expect& e : expected) {
        EXPECT_EQ(formatAt(view.get(), e.position).anchorHref(), e.href) << e.position;
        EXPECT_EQ(highlighter->linkAt(e.position), e.href) << e.position;
    }

    // Without clickable links no link attribute is added.
    highlighter->setMakeLinksClickable(false);
    // Cleared and restyled from the cache, now without clickable links.
    highlighter->clearHighlighting();
    highlighter->highlightNow();
    EXPECT_FALSE(formatAt(view.get(), 1).isAnchor());
    EXPECT_TRUE(highlighter->linkAt(1).isEmpty());
}

TEST_F(LiveHighlighter, ThemeWithRedEditorAndGreenElementLeavesUnstyledTextRed)
{
    parser.answer = [](const QByteArray&, int) { return listsWith(EMPH, { { 6, 10 } }); };
    make(QStringLiteral("plain *em* more"));
    // A theme is made of rule names, each followed by indented attributes with hexadecimal
    // colours; the "editor" rule sets the view's palette.
    highlighter->applyStylesFromStylesheet(
        QStringLiteral("editor\n  color: FF0000\n  background: 101010\n\nEMPH\n  color: 00FF00\n"));
    highlighter->activate();
    ASSERT_TRUE(waitForAccepted(1));
    EXPECT_EQ(view->palette().color(QPalette::Text), QColor(255, 0, 0));
    EXPECT_EQ(view->palette().color(QPalette::Base), QColor(0x10, 0x10, 0x10));
    EXPECT_EQ(highlighter->defaultTextColor(), QColor(255, 0, 0));
    // The unstyled positions, in "plain" and "more", carry the editor's red as an explicit
    // foreground.
    for (int p : { 0, 4, 11, 14 })
        EXPECT_EQ(formatAt(view.get(), p).foreground().color(), QColor(255, 0, 0)) << p;
    // Positions 6 and 9 are the two stars of "*em*", inside the green span 6..10.
    for (int p : { 6, 9 })
        EXPECT_EQ(formatAt(view.get(), p).foreground().color(), QColor(0, 255, 0)) << p;
}

TEST_F(LiveHighlighter, ThemeRulesForSelectionAndCurrentLine)
{
    make(QStringLiteral("text"));
    highlighter->applyStylesFromStylesheet(QStringLiteral("editor\n  caret: 0000FF\n\n"
                                                          "editor-selection\n  background: 123456\n  color: 654321\n"
                                                          "  font-style: underlined\n\n"
                                                          "editor-current-line\n  background: 222222\n"));
    EXPECT_EQ(view->palette().color(QPalette::Highlight), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(view->palette().color(QPalette::HighlightedText), QColor(0x65, 0x43, 0x21));
    EXPECT_EQ(highlighter->selectedTextAttributes().underlineStyle(), QTextCharFormat::SingleUnderline);
    EXPECT_EQ(highlighter->insertionPointColor(), QColor(0, 0, 255));
    ASSERT_TRUE(highlighter->currentLineStyle());
    EXPECT_EQ(highlighter->currentLineStyle()->elementType(), NO_TYPE);
    EXPECT_EQ(highlighter->currentLineStyle()->attributesToAdd().background().color(), QColor(0x22, 0x22, 0x22));

    // A theme without editor rules puts back the default selection and removes the current-line
    // style, so each theme replaces the last one whole.
    highlighter->applyStylesFromStylesheet(QStringLiteral("H1\n  color: 000000\n"));
    EXPECT_FALSE(highlighter->currentLineStyle());
    EXPECT_EQ(highlighter->selectedTextAttributes(), MarkdownHighlighter::getDefaultSelectedTextAttributes());
}

TEST_F(LiveHighlighter, ThemeErrorsReachTheHandlerOnceAndValidRulesStillApply)
{
    make(QStringLiteral("text"));
    std::vector<QStringList> reports;
    const auto handler = [&](const QStringList& errors) { reports.push_back(errors); };
    highlighter->applyStylesFromStylesheet(QStringLiteral("# theme\nH1\n  color 00FF00\n  background: 0000FF\n\n"
                                                          "EMPH\n  color: 00FF00\n"),
        handler);
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_EQ(reports[0].size(), 1);
    EXPECT_TRUE(reports[0][0].startsWith(QStringLiteral("(Line 3): Invalid attribute definition"))) << reports[0][0].toStdString();
    ASSERT_EQ(highlighter->styles().size(), 2);
    EXPECT_EQ(highlighter->styles()[0].elementType(), H1);
    EXPECT_EQ(highlighter->styles()[0].attributesToAdd().background().color(), QColor(0, 0, 255));
    EXPECT_EQ(highlighter->styles()[1].elementType(), EMPH);

    // A clean theme calls nobody; more than 24 element rules are reported and the rest ignored.
    reports.clear();
    highlighter->applyStylesFromStylesheet(QStringLiteral("H2\n  color: 000000\n"), handler);
    EXPECT_TRUE(reports.empty());
    QString many;
    for (int i = 0; i < 26; ++i)
        many += QStringLiteral("STRONG\n  color: 0000%1\n\n").arg(i, 2, 10, QLatin1Char('0'));
    highlighter->applyStylesFromStylesheet(many, handler);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].size(), 2);
    EXPECT_TRUE(reports[0][0].startsWith(QStringLiteral("(Line 73): Style rule 'STRONG' is ignored")));
    EXPECT_EQ(highlighter->styles().size(), 24);
}

TEST_F(LiveHighlighter, SettingNoStylesInstallsTheDefaults)
{
    make(QStringLiteral("text"));
    // A new highlighter has no styles until some are set or it is activated.
    EXPECT_FALSE(highlighter->hasStyles());
    highlighter->setStyles(std::nullopt);
    EXPECT_EQ(highlighter->styles(), MarkdownHighlighter::getDefaultStyles());

    highlighter->setStyles(QList<MarkdownHighlightingStyle> {});
    EXPECT_TRUE(highlighter->styles().isEmpty());
    highlighter->activate();
    EXPECT_TRUE(highlighter->styles().isEmpty()) << "an empty style list is not replaced by the defaults";

    // A second highlighter on the same view; activating it with no styles set installs the
    // defaults.
    MarkdownHighlighter fresh(view.get(), 0.0);
    fresh.setParseFunction(parser.function());
    fresh.activate();
    EXPECT_EQ(fresh.styles(), MarkdownHighlighter::getDefaultStyles());
    // The link look follows the first LINK style.
    EXPECT_EQ(fresh.linkTextAttributes().foreground(), MarkdownHighlighter::getDefaultStyles()[9].attributesToAdd().foreground());
    // Deactivated before it goes out of scope, while the fixture's highlighter stays on the view.
    fresh.deactivate();
}

TEST_F(LiveHighlighter, HighlightingAddsNoUndoStepAndDoesNotMarkTheDocumentModified)
{
    parser.answer = [](const QByteArray&, int) { return listsWith(STRONG, { { 0, 8 } }); };
    make(QStringLiteral("**bold** text"));
    QTextDocument* doc = view->document();
    doc->setModified(false);
    const int undoSteps = doc->availableUndoSteps();
    // Counters on the view's and the document's change signals: styling must fire neither.
    SignalCounter textChanged(view.get(), &QPlainTextEdit::textChanged);
    SignalCounter contentsChange(doc, &QTextDocument::contentsChange);
    SignalCounter applied(highlighter.get(), &MarkdownHighlighter::highlightingApplied);
    highlighter->activate();
    ASSERT_TRUE(waitForAccepted(1));
    ASSERT_GE(applied.count(), 1);
    EXPECT_EQ(formatAt(view.get(), 2).fontWeight(), QFont::Bold);
    EXPECT_FALSE(doc->isModified());
    EXPECT_EQ(doc->availableUndoSteps(), undoSteps);
    EXPECT_EQ(textChanged.count(), 0);
    EXPECT_EQ(contentsChange.count(), 0);
    // Nor does a theme change.
    highlighter->applyStylesFromStylesheet(QStringLiteral("STRONG\n  color: 00FF00\n"));
    EXPECT_FALSE(doc->isModified());
    EXPECT_EQ(doc->availableUndoSteps(), undoSteps);
    EXPECT_EQ(textChanged.count(), 0);
}

TEST_F(LiveHighlighter, CachedSpansFollowEditsUntilTheNextParse)
{
    parser.answer = [](const QByteArray&, int call) {
        return call == 0 ? listsWith(EMPH, { { 4, 7 } }) : MarkdownElementLists {};
    };
    // A wait of 60 seconds keeps the following parse from running, so only edits move the cached
    // span.
    make(QStringLiteral("abc *d* e"), 60.0);
    highlighter->activate();
    ASSERT_TRUE(waitForAccepted(1));
    QTextCursor cursor(view->document());
    cursor.insertText(QStringLiteral("xy")); // before the span
    EXPECT_EQ((*highlighter->cachedElements())[EMPH][0], (MarkdownElementSpan { 6, 9 }));
    EXPECT_FALSE(formatAt(view.get(), 4).fontItalic());
    EXPECT_TRUE(formatAt(view.get(), 6).fontItalic());
    cursor.setPosition(7);
    // The insertion at 7 lies inside 6..9, so only the end moves, to 11.
    cursor.insertText(QStringLiteral("zz")); // inside it
    EXPECT_EQ((*highlighter->cachedElements())[EMPH][0], (MarkdownElementSpan { 6, 11 }));
    cursor.setPosition(11);
    cursor.insertText(QStringLiteral("!")); // at its end: stays outside
    EXPECT_EQ((*highlighter->cachedElements())[EMPH][0], (MarkdownElementSpan { 6, 11 }));
    EXPECT_FALSE(formatAt(view.get(), 11).fontItalic());
    cursor.setPosition(5);
    cursor.setPosition(8, QTextCursor::KeepAnchor);
    // Removing 5..8 (three characters) crosses the start: 6 lies in the removed range and moves to
    // 5, and the end at 11 moves back to 8.
    cursor.removeSelectedText(); // across its start
    EXPECT_EQ((*highlighter->cachedElements())[EMPH][0], (MarkdownElementSpan { 5, 8 }));
    EXPECT_TRUE(highlighter->isUpdatePending());
    // All these moves came from edits alone; the parser ran only once.
    EXPECT_EQ(parser.calls(), 1);
}

TEST_F(LiveHighlighter, DeactivationStopsTheTimerAndDropsTheRunningParse)
{
    parser.answer = [](const QByteArray&, int) { return listsWith(H1, { { 0, 1 } }); };
    // The 60-second wait keeps the key's update pending, so deactivation can be seen cancelling
    // it.
    make(QStringLiteral("abc"), 60.0);
    highlighter->activate();
    ASSERT_TRUE(waitForAccepted(1));
    typeAtEnd(view.get(), QStringLiteral("d"));
    ASSERT_TRUE(highlighter->isUpdatePending());
    highlighter->deactivate();
    EXPECT_FALSE(highlighter->isUpdatePending());
    EXPECT_FALSE(highlighter->cachedElements());
    EXPECT_FALSE(highlighter->isActive());

    // A parse running at deactivation is not accepted.
    parser.hold();
    highlighter->parseAndHighlightNow();
    // The second parse is held inside, so the activation and deactivation below happen while it
    // runs.
    waitForParserInside(2);
    highlighter->activate();   // asks for a parse while one runs
    highlighter->deactivate(); // and drops both
    parser.release();
    ASSERT_TRUE(waitUntil([&] { return MarkdownHighlighter::runningWorkerCount() == 0; }));
    QCoreApplication::processEvents();
    // Only the first parse, from before the deactivation, was ever accepted.
    EXPECT_EQ(accepted->count(), 1);
    EXPECT_EQ(parser.calls(), 2) << "no parse follows a deactivation";
    EXPECT_FALSE(highlighter->cachedElements());
}

TEST_F(LiveHighlighter, ActivatedAfterTypingTheFirstParseWaitsAsAfterAKey)
{
    parser.answer = [](const QByteArray&, int) { return listsWith(H1, { { 0, 1 } }); };
    make(QStringLiteral("abc"), 60.0);
    highlighter->activateAfterTyping();
    EXPECT_TRUE(highlighter->isActive());
    EXPECT_FALSE(highlighter->isParsing());
    EXPECT_TRUE(highlighter->isUpdatePending());
    // The first parse waits the whole 60.0-second wait, in milliseconds, as it would after a key.
    EXPECT_EQ(highlighter->updateWaitMs(), 60000);
    EXPECT_EQ(highlighter->startedParseCount(), 0);
    // A key restarts the wait; nothing has been parsed yet.
    typeAtEnd(view.get(), QStringLiteral("d")); // observed now: the wait starts again
    EXPECT_TRUE(highlighter->isUpdatePending());
    EXPECT_EQ(highlighter->startedParseCount(), 0);
}

TEST_F(LiveHighlighter, DestroyingTheHighlighterDuringAParseIsClean)
{
    parser.hold();
    parser.answer = [](const QByteArray&, int) { return listsWith(H1, { { 0, 1 } }); };
    make(QStringLiteral("# heading"), 0.0)->activate();
    waitForParserInside(1);
    // The key leaves an update pending and marks the held parse stale, so destruction has both to
    // deal with.
    typeAtEnd(view.get(), QStringLiteral("x")); // a pending timer and a stale mark too
    highlighter.reset();
    parser.release();
    ASSERT_TRUE(waitUntil([] { return MarkdownHighlighter::runningWorkerCount() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(parser.calls(), 1) << "nothing of the destroyed highlighter runs afterwards";
    // The held parse's result, though it was released, was never applied to the view.
    EXPECT_TRUE(view->document()->firstBlock().layout()->formats().isEmpty());
}

// One worker thread serves every parse of an active highlighter and ends when the
// highlighter is deactivated (its parser memory goes with it).
TEST_F(LiveHighlighter, OneWorkerThreadServesEveryParseUntilDeactivation)
{
    std::mutex mutex;
    // QPointer turns null once the QThread object is deleted, which is how the end of the worker
    // is seen.
    std::vector<QPointer<QThread>> threads;
    make(QStringLiteral("# a"));
    highlighter->setParseFunction([&](const QByteArray& text, int extensions) {
        {
            std::lock_guard lock(mutex);
            threads.push_back(QThread::currentThread());
        }
        // The real parser, so each call does real work on whichever thread runs it.
        return MarkdownHighlighter::parse(text, extensions);
    });
    highlighter->activate();
    ASSERT_TRUE(waitForAccepted(1));
    for (int i = 2; i <= 4; ++i) {
        highlighter->parseAndHighlightNow();
        ASSERT_TRUE(waitForAccepted(i));
    }
    std::lock_guard lock(mutex);
    ASSERT_EQ(threads.size(), 4u);
    // Not the test's own thread, and the same thread for all four parses.
    EXPECT_NE(threads[0].data(), QThread::currentThread());
    for (const QPointer<QThread>& t : threads)
        EXPECT_EQ(t.data(), threads[0].data());
    ASSERT_FALSE(threads[0].isNull());
    highlighter->deactivate();
    EXPECT_TRUE(waitUntil([&] { return threads[0].isNull(); })) << "the worker ends and goes";
}

TEST_F(LiveHighlighter, DestroyingTheHighlighterStopsItsTimer)
{
    // With no debounce wait, the key's parse would start at the next turn of the event loop.
    make(QStringLiteral("abc"), 0.0)->activate();
    ASSERT_TRUE(waitForAccepted(1));
    typeAtEnd(view.get(), QStringLiteral("d"));
    ASSERT_TRUE(highlighter->isUpdatePending());
    highlighter.reset();
    // The event loop runs once more; the timer died with the highlighter, so no second parse
    // starts.
    QCoreApplication::processEvents();
    EXPECT_EQ(parser.calls(), 1);
}

TEST_F(LiveHighlighter, ParserThatGivesUpKeepsThePreviousHighlighting)
{
    std::atomic<int> calls = 0;
    make(QStringLiteral("# a"));
    highlighter->setParseFunction([&](const QByteArray&, int) -> std::optional<MarkdownElementLists> {
        if (calls++ == 0)
            return listsWith(H1, { { 0, 3 } });
        // The second parse gives up; the test expects the first result's cache and styling to
        // stay.
        return std::nullopt;
    });
    highlighter->activate();
    ASSERT_TRUE(waitForAccepted(1));
    highlighter->parseAndHighlightNow();
    ASSERT_TRUE(waitUntil([&] { return calls == 2 && !highlighter->isParsing(); }));
    ASSERT_TRUE(highlighter->cachedElements());
    EXPECT_EQ((*highlighter->cachedElements())[H1].size(), 1u);
    EXPECT_EQ(formatAt(view.get(), 1).fontWeight(), QFont::Bold);
}

TEST(EditorHighlighting, AutomaticEmailLinksFromTheParserOpenAsMailto)
{
    TextEditorView view;
    view.resize(600, 400);
    view.show();
    // The real parser reads this text: the "<" before the email address stands at 9, so 12 lies
    // inside it, and 40 lies inside the web address.
    view.setString(QStringLiteral("Write to <me@example.org> or see <http://example.org/a>.\n"));
    MarkdownHighlighter highlighter(&view, 0.0);
    highlighter.setMakeLinksClickable(true);
    highlighter.activate();
    ASSERT_TRUE(waitUntil([&] { return highlighter.cachedElements().has_value() && !highlighter.isParsing(); }));
    EXPECT_EQ(highlighter.linkAt(12), QStringLiteral("mailto:me@example.org"));
    EXPECT_EQ(formatAt(&view, 12).anchorHref(), QStringLiteral("mailto:me@example.org"));
    EXPECT_EQ(highlighter.linkAt(40), QStringLiteral("http://example.org/a"));
    EXPECT_TRUE(highlighter.linkAt(3).isEmpty());
    highlighter.deactivate();
    ASSERT_TRUE(waitUntil([] { return MarkdownHighlighter::runningWorkerCount() == 0; }));
}

namespace {

// Receives the URLs that QDesktopServices hands to a registered handler; the slot is found by
// name, hence Q_OBJECT and the moc include.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.append(url); }
};

void click(QPlainTextEdit* view, int position)
{
    QTextCursor cursor(view->document());
    cursor.setPosition(position);
    // The centre of the caret rectangle, two pixels to the right so that the point falls on the
    // character after position.
    const QPoint point = view->cursorRect(cursor).center() + QPoint(2, 0);
    for (QEvent::Type type : { QEvent::MouseButtonPress, QEvent::MouseButtonRelease }) {
        QMouseEvent event(type, QPointF(point), QPointF(view->viewport()->mapToGlobal(point)), Qt::LeftButton,
            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        // Press and release go to the viewport, which receives mouse input for a QPlainTextEdit.
        QCoreApplication::sendEvent(view->viewport(), &event);
    }
}

} // namespace

TEST_F(LiveHighlighter, ClickingAClickableLinkOpensItWithTheDesktopHandler)
{
    parser.answer = [](const QByteArray&, int) {
        MarkdownElementLists lists;
        lists.append(AUTO_LINK_EMAIL, 0, 16, QStringLiteral("me@example.org"));
        return lists;
    };
    make(QStringLiteral("<me@example.org> and more text"))->setMakeLinksClickable(true);
    highlighter->activate();
    ASSERT_TRUE(waitForAccepted(1));
    UrlCatcher catcher;
    // Only mailto URLs are caught; the handler is removed at the end so no later test sees it.
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &catcher, "open");
    click(view.get(), 5);
    // Position 22 is plain text, so that click opens nothing.
    click(view.get(), 22); // plain text
    EXPECT_EQ(catcher.urls, (QList<QUrl> { QUrl(QStringLiteral("mailto:me@example.org")) }));
    highlighter->setMakeLinksClickable(false);
    click(view.get(), 5);
    EXPECT_EQ(catcher.urls.size(), 1) << "links open only when clickable";
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
}

TEST(EditorHighlighting, ClearingALongTextReachesStyledLinesAndMakesNoLayoutForTheOthers)
{
    // A layout costs hundreds of bytes; a theme applied to a text of 100000 lines must not
    // give every line one.
    QPlainTextEdit view;
    QString text = QStringLiteral("*em*\n");
    for (int i = 0; i < 100000; ++i)
        text += QStringLiteral("line %1 *em*\n").arg(i);
    view.setPlainText(text);
    // Neither shown nor activated: styling is applied directly to two ranges, the first line and
    // the last.
    MarkdownHighlighter highlighter(&view);
    highlighter.setStyles(std::nullopt);
    MarkdownElementLists lists;
    lists.append(EMPH, 0, 4);
    // The text ends with "*em*\n", so size - 5 is its final emphasis.
    const int last = int(text.size()) - 5;
    lists.append(EMPH, last, last + 4);
    highlighter.applyHighlighting(lists, 0, 4);
    highlighter.applyHighlighting(lists, last, 4);
    ASSERT_TRUE(formatAt(&view, 1).fontItalic());
    ASSERT_TRUE(formatAt(&view, last + 1).fontItalic());

    // mallinfo2's uordblks is glibc's count of heap bytes in use; clearing must grow it by less
    // than 4 MiB.
    const std::size_t before = mallinfo2().uordblks;
    highlighter.clearHighlighting();
    const std::size_t after = mallinfo2().uordblks;
    EXPECT_FALSE(formatAt(&view, 1).fontItalic());
    EXPECT_FALSE(formatAt(&view, last + 1).fontItalic());
    EXPECT_LT(after > before ? after - before : 0, std::size_t(4) << 20);
}

// The trim after the parse of a long text hands back every heap's free memory, the main
// thread's too, where the layout of a long paragraph finds the pages it freed at the last key.
// It waits until the parses rest, so that typing keeps those pages.
TEST_F(LiveHighlighter, FreeMemoryGoesBackOnceTheParsesOfALongTextRest)
{
    // Heap memory first touched and then freed; it stays resident until something hands it back.
    const qint64 freed = touchAndFreeHeapMemory();
    ASSERT_GT(freed, 0);
    const qint64 kept = residentBytes();

    make(QStringLiteral("word *emph*\n").repeated(50000))->activate(); // 600,000 characters
    ASSERT_TRUE(waitForAccepted(1));
    ASSERT_TRUE(waitUntil([] { return MarkdownHighlighter::runningWorkerCount() == 0; }));
    // Right after the worker ends, more than half of the freed memory must still be resident.
    EXPECT_GT(residentBytes(), kept - freed / 2) << "the pages stay while the parses may go on";

    EXPECT_TRUE(waitUntil([&] { return residentBytes() < kept - freed / 2; }))
        << "and go back once they rest";
}

// A key in a long paragraph lays all of it out in the pages its last layout freed: they stay
// through a rest for as long as such a paragraph is in the text, and go back after it.
TEST_F(LiveHighlighter, FreeMemoryStaysWhileALongParagraphIsInTheText)
{
    const qint64 freed = touchAndFreeHeapMemory();
    ASSERT_GT(freed, 0);
    const qint64 kept = residentBytes();

    make(QStringLiteral("word *emph* ").repeated(50000))->activate(); // one line of 600,000 characters
    // parsesRested is emitted when the parses rest; the first comes after the first parse.
    SignalCounter rested(highlighter.get(), &MarkdownHighlighter::parsesRested);
    ASSERT_TRUE(waitForAccepted(1));
    ASSERT_TRUE(waitUntil([&] { return rested.count() == 1; }));
    EXPECT_GT(residentBytes(), kept - freed / 2) << "the pages stay through the rest";

    // The paragraph gone, short lines in its place: the next rest hands the pages back.
    view->setPlainText(QStringLiteral("word *emph*\n").repeated(50000));
    ASSERT_TRUE(waitUntil([&] { return rested.count() == 2; }));
    EXPECT_TRUE(waitUntil([&] { return residentBytes() < kept - freed / 2; }))
        << "and go back after it: " << residentBytes() / 1048576 << " MB resident, " << kept / 1048576 << " MB before";
}

// Typing in a long paragraph goes on when highlighting is switched off.
TEST_F(LiveHighlighter, FreeMemoryStaysWhenHighlightingStopsWithALongParagraphInTheText)
{
    const qint64 freed = touchAndFreeHeapMemory();
    ASSERT_GT(freed, 0);
    const qint64 kept = residentBytes();

    make(QStringLiteral("word *emph* ").repeated(50000))->activate(); // one line of 600,000 characters
    ASSERT_TRUE(waitForAccepted(1));
    highlighter->deactivate();
    ASSERT_TRUE(waitUntil([] { return MarkdownHighlighter::runningWorkerCount() == 0; }));
    // Even with the highlighter off, the pages stay while the long paragraph is in the text.
    EXPECT_GT(residentBytes(), kept - freed / 2);
}

TEST(LongParagraphs, AreTheLinesOfAtLeast64KCharacters)
{
    // 65535 characters, one short of the bound; one more character makes the line long.
    const QString line(65535, u'x');
    EXPECT_FALSE(MarkdownHighlighter::hasLongParagraph(line));
    EXPECT_TRUE(MarkdownHighlighter::hasLongParagraph(line + u'x'));
    // A newline or a paragraph separator splits the text, so two lines just under the bound are
    // not long.
    EXPECT_FALSE(MarkdownHighlighter::hasLongParagraph(line + u'\n' + line));
    EXPECT_FALSE(MarkdownHighlighter::hasLongParagraph(line + QChar::ParagraphSeparator + line));
    EXPECT_TRUE(MarkdownHighlighter::hasLongParagraph(QStringLiteral("short\n") + line + QStringLiteral("xy")));
    // Many short lines around lines just short of the bound, and the long one at the end.
    QString lines;
    for (int i = 0; i < 5000; ++i)
        lines += QStringLiteral("line %1\n").arg(i);
    // Thousands of short lines around two lines just under the bound, one ended by a newline, the
    // other after a paragraph separator.
    const QString almost = lines + line + u'\n' + lines + QChar::ParagraphSeparator + line + u'\n' + lines;
    EXPECT_FALSE(MarkdownHighlighter::hasLongParagraph(almost));
    // The text ends with a newline, so line plus "x" is a new line of 65536 characters.
    EXPECT_TRUE(MarkdownHighlighter::hasLongParagraph(almost + line + u'x'));
    EXPECT_TRUE(MarkdownHighlighter::hasLongParagraph(almost + line + QStringLiteral("x\nshort")));
    // The newline cuts the last line at 65535, so the text still has no long paragraph.
    EXPECT_FALSE(MarkdownHighlighter::hasLongParagraph(almost + line + QStringLiteral("\nx")));
}

TEST(ClearFontTraitMask, OppositesOfMissingTraits)
{
    using S = MarkdownHighlightingStyle;
    const quint64 all = S::ItalicFontMask | S::UnitalicFontMask | S::BoldFontMask | S::UnboldFontMask
        | S::ExpandedFontMask | S::CondensedFontMask;
    // With no traits set, the mask holds all six.
    EXPECT_EQ(MarkdownHighlighter::getClearFontTraitMask(0), all);
    // Each trait a style sets keeps its opposite out of the mask, so Bold leaves Unbold out.
    EXPECT_EQ(MarkdownHighlighter::getClearFontTraitMask(S::BoldFontMask), all & ~S::UnboldFontMask);
    EXPECT_EQ(MarkdownHighlighter::getClearFontTraitMask(S::BoldFontMask | S::ItalicFontMask),
        all & ~S::UnboldFontMask & ~S::UnitalicFontMask);
}

TEST(EditorHighlighting, TheEditorViewIsHighlightedAsTheUserTypes)
{
    TextEditorView view;
    view.awakeFromNib();
    view.resize(600, 400);
    view.show();
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    // Each CRLF counts as one position in the document: "Title" takes 0..4, "=====" 6..10, the
    // emoji 13 and 14, the space 15, and "*em*" 16..19.
    view.setString(QStringLiteral("Title\r\n=====\r\n\r\n") + emoji + QStringLiteral(" *em* text\r\n"));
    view.document()->setModified(false);
    MarkdownHighlighter highlighter(&view, 0.0);
    int accepted = 0;
    QObject::connect(&highlighter, &MarkdownHighlighter::parseAccepted, [&] { ++accepted; });
    highlighter.activate();
    ASSERT_TRUE(waitUntil([&] { return accepted == 1 && !highlighter.isParsing(); }));

    EXPECT_EQ(formatAt(&view, 0).fontWeight(), QFont::Bold) << "setext heading";
    EXPECT_EQ(formatAt(&view, 8).fontWeight(), QFont::Bold);
    // The emoji takes two UTF-16 units: "*em*" stands at 16..19.
    EXPECT_FALSE(formatAt(&view, 15).fontItalic());
    EXPECT_TRUE(formatAt(&view, 16).fontItalic());
    EXPECT_TRUE(formatAt(&view, 19).fontItalic());
    EXPECT_FALSE(formatAt(&view, 20).fontItalic());

    const QString before = view.string();
    view.setSelectedRange({ view.textLength(), 0 });
    // The text ended with a line break, so "## Sub" is typed onto an empty last line.
    view.insertText(QStringLiteral("## Sub"));
    ASSERT_TRUE(waitUntil([&] { return accepted == 2 && !highlighter.isParsing(); }));
    const QTextBlock last = view.document()->lastBlock();
    ASSERT_EQ(last.text(), QStringLiteral("## Sub"));
    EXPECT_EQ(formatAt(&view, last.position() + 3).fontWeight(), QFont::Bold);

    // The only undo step is the typing: highlighting added none.
    view.undo();
    EXPECT_EQ(view.string(), before);
    // One undo undoes the typing and leaves nothing more to undo.
    EXPECT_FALSE(view.undoManager()->canUndo());
    highlighter.deactivate();
    ASSERT_TRUE(waitUntil([] { return MarkdownHighlighter::runningWorkerCount() == 0; }));
}

#include "LiveHighlighterTest.moc"

TEST(LiveHighlighterCaret, TheThemesCaretColourReachesTheEditorsView)
{
    penwick::platform::TextView view;
    MarkdownHighlighter highlighter(&view, 0.0);
    highlighter.applyStylesFromStylesheet(QStringLiteral("editor\n  caret: 0000FF\n"));
    EXPECT_EQ(view.insertionPointColor(), QColor(0, 0, 255));
    highlighter.applyStylesFromStylesheet(QStringLiteral("H1\n  color: 000000\n"));
    // The second theme has no caret rule, so the view's caret colour is left invalid.
    EXPECT_FALSE(view.insertionPointColor().isValid()); // a theme without one gives the default caret back
}

// A parse under way has the text in UTF-8 only: the view's own text is shared with nothing,
// so a key typed meanwhile changes it in place instead of copying all of it.
TEST(ParseSnapshot, AParseUnderWayHoldsNoShareOfTheViewsText)
{
    platform::TextView view;
    view.setString(QStringLiteral("Some *text* to parse.\n").repeated(1000));
    ScriptedParser parser;
    parser.hold();
    MarkdownHighlighter highlighter(&view, 0.0);
    highlighter.setParseFunction(parser.function());
    highlighter.activate();
    // The parse is held, so the snapshot it was given is still alive during the check below.
    ASSERT_TRUE(waitUntil([&] { return parser.calls() == 1; }));
    {
        QString copy = view.string();
        // The view's text and this copy, and no other holder.
        EXPECT_EQ(copy.data_ptr().d_ptr()->ref_.loadRelaxed(), 2);
    }
    view.setSelectedRange(platform::TextRange(view.textLength(), 0));
    view.insertText(QStringLiteral("x"));
    parser.release();
    ASSERT_TRUE(waitUntil([&] { return !highlighter.isParsing(); }));
    // The key typed during the held parse is in the text once the parse ends.
    EXPECT_TRUE(view.string().endsWith(QStringLiteral("parse.\nx")));
}
