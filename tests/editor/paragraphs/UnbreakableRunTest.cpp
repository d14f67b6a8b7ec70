#include "platform/text/ParagraphLayout.h"
#include "platform/text/TextView.h"
#include "platform/text/UnbreakableRuns.h"

#include "RandomEdits.h"
#include "TestSupport.h"

#include <QApplication>
#include <QEvent>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace penwick::test {
namespace {

// Where each line of a layout starts and how long it is.
QList<int> lineSpans(const QTextLayout& layout)
{
    QList<int> spans;
    for (int i = 0; i < layout.lineCount(); ++i)
        spans << layout.lineAt(i).textStart() << layout.lineAt(i).textLength();
    return spans;
}

// A shown view 300 points wide.
class UnbreakableRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        view.resize(300, 300);
        view.show();
    }
    // The view with `text`, the caret at its start, laid out.
    void showText(const QString& text)
    {
        view.setString(text);
        view.setSelectedRange(platform::TextRange(0, 0));
        QApplication::processEvents();
    }

    platform::TextView view;
};

// A line of a million characters that never allow a break (a hex dump run together) opens in
// a narrow view and is wrapped at its edge. Word wrapping alone searches the rest of the run
// for every line, and would take hours here.
TEST_F(UnbreakableRun, AMillionCharactersWrapAtTheEdge)
{
    const QString run(1000000, QLatin1Char('a'));
    view.resize(240, 300);
    view.setString(QStringLiteral("# Dump\n\n") + run + QStringLiteral("\n\nAfter."));
    view.setSelectedRange(platform::TextRange(8 + run.size() / 2, 0));
    view.insertText(QStringLiteral("b"));
    QApplication::processEvents();
    const QTextLayout* layout = view.document()->findBlockByNumber(2).layout();
    ASSERT_GT(layout->lineCount(), 1);
    const QTextLine first = layout->lineAt(0);
    EXPECT_GT(first.textLength(), 1);
    EXPECT_LE(first.naturalTextWidth(), first.width());
    int total = 0;
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        EXPECT_EQ(line.textStart(), total);
        total += line.textLength();
        // Every line but the last is as full as the edge allows.
        if (i + 1 < layout->lineCount() && std::abs(line.textLength() - first.textLength()) > 1) {
            ADD_FAILURE() << "line " << i << " holds " << line.textLength() << " characters, the first " << first.textLength();
            break;
        }
    }
    EXPECT_EQ(total, run.size() + 1);
    EXPECT_EQ(view.cursorRect().isValid(), true);
}

// Lines break where word wrapping breaks them, the long runs included: a run that fills
// lines is cut at the edge, and the words around it break at their spaces.
TEST_F(UnbreakableRun, LinesBreakAsWordWrappingBreaksThem)
{
    const QString words = QStringLiteral("some words before it, ").repeated(40);
    const struct {
        const char* name;
        QString text;
    } cases[] = {
        { "letters between words", words + QString(3000, QLatin1Char('a')) + QLatin1Char(' ') + words },
        { "hex digits", QStringLiteral("0123456789abcdef").repeated(200) + QStringLiteral(" tail") },
        { "quotation marks", QString(3000, QChar(0x2039)) + QStringLiteral(" end") },
        { "slashes before digits", QStringLiteral("/1/2/3/4/5").repeated(300) + QLatin1Char(' ') + words },
        { "two runs", QString(1500, QLatin1Char('x')) + QLatin1Char('-') + QString(1500, QLatin1Char('y')) },
        { "a run that fits a line", words + QString(1100, QChar(0x2060)) + words },
        { "brackets between words", words + QString(3000, QLatin1Char('[')) + QStringLiteral(" [ [[ ") + words },
        { "letters and quotation marks", QStringLiteral("ab\"c'd").repeated(600) + QLatin1Char(' ') + words },
        { "a run holding Thai", QString(1500, QLatin1Char('a')) + QString(3, QChar(0x0E01)) + QString(1500, QLatin1Char('7')) },
        { "a percent-encoded run", words + QStringLiteral("%E2%80%A6x").repeated(300) + QLatin1Char(' ') + words },
        { "signs", QStringLiteral("$$+%\\").repeated(600) + QLatin1Char(' ') + words },
        { "Cyrillic letters", QString(3000, QChar(0x0436)) + QLatin1Char(' ') + words },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        showText(c.text);
        const QTextLayout* shown = view.document()->firstBlock().layout();
        ASSERT_GT(shown->lineCount(), 0);
        QTextLayout reference(c.text, view.document()->defaultFont());
        reference.setTextOption(view.document()->defaultTextOption());
        reference.beginLayout();
        for (QTextLine line = reference.createLine(); line.isValid(); line = reference.createLine())
            line.setLineWidth(shown->lineAt(0).width());
        reference.endLayout();
        EXPECT_EQ(lineSpans(*shown), lineSpans(reference));
    }
}

// The break opportunities Qt finds in the whole of `text`, its end left out.
std::vector<int> breaksOf(const QString& text)
{
    std::vector<int> positions;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    for (qsizetype p = finder.toNextBoundary(); p > 0 && p < text.size(); p = finder.toNextBoundary())
        positions.push_back(int(p));
    return positions;
}

// The runs as a scan of the whole text finds them.
std::vector<platform::UnbreakableRuns::Run> runsOf(const QString& text)
{
    platform::UnbreakableRuns runs;
    runs.scan(text);
    return runs.runs();
}

// The stretches without a break opportunity as a scan of the whole text finds them.
std::vector<platform::UnbreakableRuns::Run> clearStretchesOf(const QString& text)
{
    platform::UnbreakableRuns runs;
    runs.scan(text);
    return runs.clearStretches();
}

// Mended after each edit, the runs of a paragraph are those a scan of its new text finds:
// runs that grow at either end, split at a space typed into them, join when it goes, end
// where a slash stops breaking before a digit typed after it, and start or end with the text.
TEST(UnbreakableRuns, MendedAfterAnEditTheyAreThoseOfTheNewText)
{
    const QString run(3000, QLatin1Char('['));
    const QString words = QStringLiteral("some words ").repeated(200);
    const struct {
        const char* name;
        QString text;
        int from;
        int removed;
        QString added;
    } cases[] = {
        { "a key at the end of a run", run, 3000, 0, QStringLiteral("[") },
        { "a key at its start", run, 0, 0, QStringLiteral("x") },
        { "a space in its middle", words + run + words, int(words.size()) + 1500, 0, QStringLiteral(" ") },
        { "the space taken out again", words + run.left(1500) + QLatin1Char(' ') + run.left(1500) + words,
            int(words.size()) + 1500, 1, QString() },
        { "a short run made long", words + QString(1000, QLatin1Char('a')) + QLatin1Char(' ') + QString(1000, QLatin1Char('b')),
            int(words.size()) + 1000, 1, QStringLiteral("c") },
        { "a digit after a slash", QString(900, QLatin1Char('a')) + QStringLiteral("/") + QString(900, QLatin1Char('b')), 901, 0,
            QStringLiteral("1") },
        { "the digit taken away", QString(900, QLatin1Char('a')) + QStringLiteral("/1") + QString(900, QLatin1Char('b')), 901, 1,
            QString() },
        { "a slash before a digit", QString(900, QLatin1Char('a')) + QStringLiteral("1") + QString(900, QLatin1Char('b')), 900, 0,
            QStringLiteral("/") },
        { "a run typed over words", words + words, 100, 2000, QString(2000, QLatin1Char('x')) },
        { "all of the text replaced", run, 0, 3000, words },
        { "the last character removed", run + QLatin1Char(' '), 3000, 1, QString() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::UnbreakableRuns runs;
        runs.scan(c.text);
        QString text = c.text;
        text.replace(c.from, c.removed, c.added);
        ASSERT_TRUE(runs.edit(c.from, c.removed, int(c.added.size()), int(text.size()),
            [&](int i) { return text[i].unicode(); }));
        EXPECT_EQ(runs.runs(), runsOf(text));
        EXPECT_EQ(runs.clearStretches(), clearStretchesOf(text));
    }
}

// Many edits in a row of every kind, at places picked by a fixed sequence: the mended runs
// and stretches without a break never part from those of the text, nor does what it holds of
// hard breaks and Thai, which come and go.
TEST(UnbreakableRuns, ManyEditsInARowKeepThemThoseOfTheText)
{
    const QString pieces[] = { QString(700, QLatin1Char('[')), QStringLiteral(" "), QStringLiteral("/"), QStringLiteral("7"),
        QStringLiteral("abc"), QStringLiteral(")"), QString(1200, QLatin1Char('q')), QStringLiteral("a/1"),
        QString(40, QLatin1Char('b')), QStringLiteral("$"), QString(70, QLatin1Char(' ')), QStringLiteral("(  "),
        QString(QChar(0x0E01)), QStringLiteral("\v") };
    RandomEdits edits(12345);
    const auto next = [&](std::uint32_t bound) { return edits.next(bound); };
    // Thai and hard breaks rarely, so that the text is often without either.
    const auto piece = [&] { return pieces[next(60) == 0 ? 12 + next(2) : next(12)]; };
    QString text = RandomEdits::text(20, piece);
    platform::UnbreakableRuns runs;
    runs.scan(text);
    int contextual = 0;
    size_t stretches = 0;
    for (int step = 0; step < 400; ++step) {
        // Now and then all of it goes.
        const auto [from, removed, added] = edits.apply(text, step % 50 == 49, 40, piece);
        ASSERT_TRUE(runs.edit(from, removed, int(added.size()), int(text.size()),
            [&](int i) { return text[i].unicode(); }))
            << "step " << step;
        ASSERT_EQ(runs.runs(), runsOf(text)) << "step " << step;
        ASSERT_EQ(runs.clearStretches(), clearStretchesOf(text)) << "step " << step;
        // What they tell of the first place a line may break agrees with the characters.
        for (int i = 0; i < 8 && text.size() > 1; ++i) {
            const int start = 1 + int(next(std::uint32_t(text.size()) - 1));
            const int limit = start + int(next(i < 4 ? 300 : 3000));
            int first = start;
            while (first <= limit && first < text.size() && platform::UnbreakableRuns::neverBreaksAt(text, first))
                ++first;
            ASSERT_EQ(runs.firstPossibleBreak(start, limit, [&](int k) { return text[k].unicode(); }), first)
                << "step " << step << ", from " << start << " to " << limit;
        }
        stretches += runs.clearStretches().size();
        platform::UnbreakableRuns fresh;
        fresh.scan(text);
        ASSERT_EQ(runs.hasContextualBreaks(), fresh.hasContextualBreaks()) << "step " << step;
        contextual += runs.hasContextualBreaks() ? 1 : 0;
    }
    EXPECT_GT(contextual, 20);
    EXPECT_LT(contextual, 380);
    EXPECT_GT(stretches, 400u);
}

// Where the characters alone tell that no break can come, Qt finds none, and where they tell
// that one comes, Qt finds it, whatever the text around them: tried on texts of every kind of
// character the break rules treat apart, picked by a fixed sequence. In a paragraph with a
// hard break or a script broken by dictionary the same characters may break.
TEST(UnbreakableRuns, WhatTheCharactersAloneTellQtFindsSo)
{
    const auto ucs4 = [](char32_t c) { return QString::fromUcs4(&c, 1); };
    const QString pieces[] = { QStringLiteral("ab"), QStringLiteral("x"), QStringLiteral("   "), QStringLiteral("[ "),
        QStringLiteral("ab: "), QStringLiteral("cd) "), QStringLiteral("xy, ["), QStringLiteral(" a"), QStringLiteral("(1"),
        QStringLiteral("( "), QStringLiteral(" ["), QStringLiteral("#*_"), QStringLiteral("<=>"), QStringLiteral("&@^`~"),
        QStringLiteral("["), QStringLiteral("("), QStringLiteral("{"), QStringLiteral(")"), QStringLiteral("]"),
        QStringLiteral("}"), QStringLiteral("12"), QStringLiteral("$"), QStringLiteral("%"), QStringLiteral("+"),
        QStringLiteral("\\"), QStringLiteral("-"), QStringLiteral("/"), QStringLiteral("."), QStringLiteral(","),
        QStringLiteral(":"), QStringLiteral(";"), QStringLiteral("!"), QStringLiteral("?"), QStringLiteral("|"),
        QStringLiteral("\""), QStringLiteral("'"), QStringLiteral(" "), QStringLiteral("\t"), QString(QChar(0x00A0)),
        QString(QChar(0x200B)), QString(QChar(0x2060)), QString(QChar(0x0301)), QString(QChar(0x200D)),
        QString(QChar(0x3042)), QString(QChar(0x3001)), QString(QChar(0x300C)), QString(QChar(0x2014)),
        QString(QChar(0x00AD)), QString(QChar(0xAC00)), QString(QChar(0x1100)), QString(QChar(0x05D0)),
        QString(QChar(0x201C)), QString(QChar(0x00AB)), QString(QChar(0xFF08)), QString(QChar(0x0F0B)),
        QString(QChar(0x1361)), QString(QChar(0xDC69)), ucs4(0x1F1E6), ucs4(0x1F466) + ucs4(0x1F3FB),
        QStringLiteral("caf\u00e9"), QStringLiteral("\u0436\u0438\u0437\u043d\u044c"), QStringLiteral("\u03bb\u03ad\u03be\u03b7"),
        QStringLiteral("\u00d7"), QStringLiteral("\u02c8"), QStringLiteral("\u0483"), QStringLiteral("(1)\u200d"),
        QStringLiteral("$$"), QStringLiteral("%20") };
    RandomEdits sequence(4242);
    const auto next = [&](std::uint32_t bound) { return sequence.next(bound); };
    int ruledOut = 0;
    int certain = 0;
    int places = 0;
    for (int t = 0; t < 30000; ++t) {
        QString text;
        for (int n = int(next(30)); n >= 0; --n)
            text += pieces[next(std::size(pieces))];
        const std::vector<int> breaks = breaksOf(text);
        for (int p = 1; p < text.size(); ++p) {
            ++places;
            const bool never = platform::UnbreakableRuns::neverBreaksAt(text, p);
            const bool always = platform::UnbreakableRuns::alwaysBreaksAt(text, p);
            ruledOut += never ? 1 : 0;
            certain += always ? 1 : 0;
            if (never || always) {
                ASSERT_EQ(std::binary_search(breaks.begin(), breaks.end(), p), always)
                    << "at " << p << " of " << qPrintable(text.toUtf8().toPercentEncoding());
            }
        }
    }
    EXPECT_GT(ruledOut, places / 4);
    EXPECT_GT(certain, places / 100);

    const struct {
        const char* name;
        QString text;
        int position;
    } contextual[] = {
        { "a number before Myanmar", QStringLiteral("&2") + QChar(0x1000), 1 },
        { "a space after a line separator", QStringLiteral("ab") + QChar(0x2028) + QStringLiteral(" cd"), 3 },
        { "a space after a vertical tab", QStringLiteral("ab\v cd"), 3 },
    };
    for (const auto& c : contextual) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(platform::UnbreakableRuns::neverBreaksAt(c.text, c.position));
        const std::vector<int> breaks = breaksOf(c.text);
        EXPECT_TRUE(std::binary_search(breaks.begin(), breaks.end(), c.position));
        platform::UnbreakableRuns runs;
        runs.scan(c.text);
        EXPECT_TRUE(runs.hasContextualBreaks());
    }
}

// Keys typed into a long line of brackets, whose lines are laid out at each: what is read of it
// to know whether it still holds such a run is the text near each key, as much for a line four
// times as long; where its lines may break is told from the characters near the key and the
// stretches known to hold no break, never by a search or a reading of the whole line; and its
// lines are those of a view given its new text afresh.
TEST_F(UnbreakableRun, KeysInALongRunReadTheTextNearThemAndWrapItAsAfresh)
{
    std::vector<qint64> read;
    std::vector<qint64> ruleRead;
    for (const int length : { 100000, 400000 }) {
        const QString text = QStringLiteral("Brackets: ") + QString(length, QLatin1Char('['));
        showText(text);
        const auto* layout = qobject_cast<const platform::ParagraphLayout*>(view.document()->documentLayout());
        ASSERT_NE(layout, nullptr);
        const qint64 before = layout->unbreakableRunReadCount();
        const qint64 ruleBefore = layout->breakRuleReadCount();
        const int analysesBefore = layout->breakAnalysisCount();
        const int layoutsBefore = layout->paragraphLayoutCount();
        const qsizetype at[] = { text.size(), text.size() / 2, 12 };
        for (const qsizetype position : at) {
            view.setSelectedRange(platform::TextRange(position, 0));
            view.insertText(QStringLiteral("["));
            view.insertText(QStringLiteral(" "));
            QApplication::processEvents();
        }
        read.push_back(layout->unbreakableRunReadCount() - before);
        ruleRead.push_back(layout->breakRuleReadCount() - ruleBefore);
        EXPECT_LT(ruleRead.back(), 6 * 1000) << length;
        EXPECT_GE(layout->paragraphLayoutCount() - layoutsBefore, 6);
        EXPECT_EQ(layout->breakAnalysisCount(), analysesBefore);
        EXPECT_LT(read.back(), 6 * 3 * platform::UnbreakableRuns::kLongestRun) << length;
        EXPECT_EQ(layout->unbreakableRuns().runs(), runsOf(view.string()));

        platform::TextView fresh;
        fresh.resize(view.size());
        fresh.show();
        fresh.setString(view.string());
        QApplication::processEvents();
        EXPECT_EQ(lineSpans(*view.document()->firstBlock().layout()), lineSpans(*fresh.document()->firstBlock().layout()));
    }
    EXPECT_EQ(read[1], read[0]);
    EXPECT_EQ(ruleRead[1], ruleRead[0]);
}

// Keys in long runs of signs, of percent-encoded text and of letters past ASCII: where their
// lines may break is told from their characters, never by a search of the whole paragraph.
TEST_F(UnbreakableRun, RunsOfSignsAndOtherLettersNeedNoSearchOfThemAll)
{
    const struct {
        const char* name;
        QString unit;
    } cases[] = {
        { "percent-encoded", QStringLiteral("%E2%80%A6") },
        { "signs and numbers", QStringLiteral("$1+2%") },
        { "Greek", QStringLiteral("\u03bb\u03ad\u03be\u03b7") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = QStringLiteral("Some words: ") + c.unit.repeated(100000 / c.unit.size());
        showText(text);
        const auto* layout = qobject_cast<const platform::ParagraphLayout*>(view.document()->documentLayout());
        ASSERT_NE(layout, nullptr);
        ASSERT_TRUE(layout->unbreakableRuns().any());
        const int analysesBefore = layout->breakAnalysisCount();
        const int layoutsBefore = layout->paragraphLayoutCount();
        for (const qsizetype position : { text.size(), text.size() / 2 }) {
            view.setSelectedRange(platform::TextRange(position, 0));
            view.insertText(c.unit.left(1));
            QApplication::processEvents();
        }
        EXPECT_GE(layout->paragraphLayoutCount() - layoutsBefore, 2);
        EXPECT_EQ(layout->breakAnalysisCount(), analysesBefore);
    }
}

// A long paragraph keeps the direction of its text: right to left when its first strong
// character is, after however many neutral ones.
TEST_F(UnbreakableRun, ALongParagraphKeepsTheDirectionOfItsText)
{
    const struct {
        const char* name;
        QString text;
        bool rightToLeft;
    } cases[] = {
        { "Hebrew after quotation marks", QString(70000, QChar(0x2039)) + QString(10, QChar(0x05D0)), true },
        { "letters after quotation marks", QString(70000, QChar(0x2039)) + QStringLiteral("abc"), false },
        { "quotation marks only", QString(70000, QChar(0x2039)), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        showText(c.text);
        const bool caretOnTheRight = view.cursorRect().center().x() > view.viewport()->width() / 2;
        EXPECT_EQ(caretOnTheRight, c.rightToLeft);
    }
}

} // namespace
} // namespace penwick::test
