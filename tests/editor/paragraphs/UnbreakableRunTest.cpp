#include "platform/text/TextView.h"

#include "TestSupport.h"

#include <QApplication>
#include <QEvent>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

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
