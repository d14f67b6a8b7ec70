#include "platform/text/ParagraphLayout.h"
#include "platform/text/TextView.h"

#include "TestSupport.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace penwick::test {
namespace {

// 240,000 characters on one line.
const QString kParagraph = QStringLiteral("word *emph* ").repeated(20000);

// Where each line of the block starts, how long it is and where it stands.
QList<qreal> lineGeometry(const QTextBlock& block)
{
    QList<qreal> lines;
    const QTextLayout* layout = block.layout();
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        lines << line.textStart() << line.textLength() << line.x() << line.y();
    }
    return lines;
}

struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        paints += e->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

// A long paragraph is laid out without shaping from its first layout on, before anything
// styles it: the text going in, a change of font and the view's first width each lay all of
// it out, and shaped that would cost several times as much.
TEST(LongParagraph, ItsFirstLayoutIsUnshaped)
{
    platform::TextView view;
    PaintCounter painted;
    view.viewport()->installEventFilter(&painted);
    view.setString(kParagraph);
    QFont font = view.font();
    font.setPointSize(font.pointSize() + 2);
    view.setFont(font);
    view.resize(600, 400);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return painted.paints > 0; }));
    const QTextBlock block = view.document()->firstBlock();
    ASSERT_FALSE(block.layout()->formats().isEmpty());
    const QTextLayout::FormatRange whole = block.layout()->formats().first();
    EXPECT_EQ(whole.start, 0);
    EXPECT_EQ(whole.length, kParagraph.size());
    EXPECT_TRUE(whole.format.fontStyleStrategy() & QFont::PreferNoShaping);
    EXPECT_GT(block.layout()->lineCount(), 100);
    // A short paragraph keeps its shaping.
    view.setString(QStringLiteral("A short paragraph."));
    QApplication::processEvents();
    EXPECT_TRUE(view.document()->firstBlock().layout()->formats().isEmpty());
}

// A long line going in a slice at a time is laid out once it is whole, not again at each slice
// (which costs the square of its length); the view draws meanwhile, and once the line is in,
// its lines are those of a view given the text at once.
TEST(LongParagraph, ALineLoadedInSlicesIsLaidOutOnceWhole)
{
    const QString line = kParagraph.repeated(4); // 960,000 characters
    const struct {
        const char* name;
        QString text;
    } cases[] = { { "the line alone", line }, { "the line, then another", line + QStringLiteral("\nlast") } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::TextView view;
        view.resize(600, 400);
        view.show();
        const auto* layout = static_cast<const platform::ParagraphLayout*>(view.document()->documentLayout());
        bool done = false;
        const int before = layout->paragraphLayoutCount();
        view.loadStringInSlices(c.text, [&] { done = true; });
        ASSERT_TRUE(waitUntil([&] {
            view.viewport()->grab();
            return done;
        }, 120000));
        view.viewport()->grab();
        // Each paragraph once, and the emptied document's one as the load begins (twice).
        EXPECT_LE(layout->paragraphLayoutCount() - before, view.document()->blockCount() + 2);

        platform::TextView fresh;
        fresh.resize(600, 400);
        fresh.show();
        fresh.setString(c.text);
        fresh.viewport()->grab();
        EXPECT_EQ(lineGeometry(view.document()->firstBlock()), lineGeometry(fresh.document()->firstBlock()));
    }
}

// After a key, what the view's readers ask of the paragraph (its lines, the caret, a hit
// test, the scroll range) comes from its new text: the same as a view given that text fresh.
TEST(LongParagraph, AfterAKeyItsLinesAreThoseOfItsNewText)
{
    platform::TextView view;
    view.resize(600, 400);
    view.show();
    view.setString(kParagraph);
    QApplication::processEvents();
    const qsizetype middle = kParagraph.size() / 2;
    view.setSelectedRange(platform::TextRange(middle, 0));
    view.ensureCursorVisible();
    QApplication::processEvents();
    for (int i = 0; i < 40; ++i)
        view.insertText(QStringLiteral("W"));
    QApplication::processEvents();

    platform::TextView fresh;
    fresh.resize(view.size());
    fresh.show();
    fresh.setString(view.string());
    fresh.setSelectedRange(platform::TextRange(middle + 40, 0));
    fresh.ensureCursorVisible();
    QApplication::processEvents();

    const QTextBlock block = view.document()->firstBlock();
    EXPECT_EQ(lineGeometry(block), lineGeometry(fresh.document()->firstBlock()));
    EXPECT_EQ(view.verticalScrollBar()->maximum(), fresh.verticalScrollBar()->maximum());
    EXPECT_TRUE(view.viewport()->rect().contains(view.cursorRect().center()));
    EXPECT_EQ(view.cursorForPosition(view.cursorRect().center()).position(), middle + 40);
    // The line under the caret holds the typed text.
    const QTextLine line = block.layout()->lineForTextPosition(int(middle + 40));
    ASSERT_TRUE(line.isValid());
    EXPECT_LE(line.textStart(), middle + 40);
    EXPECT_GE(line.textStart() + line.textLength(), middle + 40);
}

// Scrolled into the middle of a long paragraph, the view finds the lines it shows by halving
// its lines, and measures its extent once for each layout of it, however often it is drawn
// and asked: Qt goes through all its lines for either, one by one.
TEST(LongParagraph, WhatShowsOfItAndItsExtentCostNoWalkThroughItsLines)
{
    platform::TextView view;
    view.resize(600, 400);
    view.show();
    view.setString(kParagraph + QStringLiteral("\nThe next line.\n"));
    const qsizetype middle = kParagraph.size() / 2;
    view.setSelectedRange(platform::TextRange(middle, 0));
    view.ensureCursorVisible();
    QApplication::processEvents();
    const QTextBlock block = view.document()->firstBlock();
    ASSERT_GT(block.layout()->lineCount(), 2000);

    // The lines shown are those hit tests at the viewport's corners find.
    const QRect area = view.viewport()->rect();
    qint64 steps = 0;
    const QList<platform::TextView::ShownLine> lines = platform::TextView::linesFrom(view.firstShownBlock(), view.firstShownOrigin(), area, &steps);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_LT(steps, 100);
    const QTextLine top = block.layout()->lineForTextPosition(view.cursorForPosition(area.topLeft()).position());
    const QTextLine bottom = block.layout()->lineForTextPosition(view.cursorForPosition(area.bottomRight()).position());
    EXPECT_EQ(lines.first().line.lineNumber(), top.lineNumber());
    EXPECT_EQ(lines.last().line.lineNumber(), bottom.lineNumber());
    EXPECT_EQ(view.shownRange(), platform::TextRange(top.textStart(), bottom.textStart() + bottom.textLength() - top.textStart()));
    // Each line where the view draws it.
    for (const auto& shown : lines) {
        QTextCursor at(view.document());
        at.setPosition(shown.line.textStart());
        EXPECT_EQ(view.cursorRect(at).top(), qRound(shown.origin.y() + shown.line.y())) << shown.line.lineNumber();
    }

    auto* layout = static_cast<platform::ParagraphLayout*>(view.document()->documentLayout());
    const auto measured = [&] { return layout->longExtentMeasures(); };
    const auto fullMeasure = [&] { return layout->QPlainTextDocumentLayout::blockBoundingRect(block); };
    int measures = measured();
    for (int i = 0; i < 5; ++i) {
        view.viewport()->repaint();
        EXPECT_EQ(layout->blockBoundingRect(block), fullMeasure());
    }
    EXPECT_EQ(measured(), measures) << "drawn and asked again with its lines unchanged";
    for (int key = 0; key < 3; ++key) {
        const int layouts = layout->paragraphLayoutCount();
        measures = measured();
        view.insertText(QStringLiteral("W"));
        QApplication::processEvents();
        for (int i = 0; i < 3; ++i)
            view.viewport()->repaint();
        EXPECT_EQ(layout->blockBoundingRect(block), fullMeasure()) << "the extent of its new lines";
        EXPECT_LE(measured() - measures, layout->paragraphLayoutCount() - layouts) << "key " << key;
    }
    // A new width lays it out anew, and its extent is that of its new lines.
    view.resize(420, 400);
    QApplication::processEvents();
    EXPECT_EQ(layout->blockBoundingRect(block), fullMeasure());
}

} // namespace
} // namespace penwick::test
