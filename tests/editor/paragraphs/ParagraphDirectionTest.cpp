#include "platform/text/ParagraphDirection.h"
#include "platform/text/ParagraphLayout.h"
#include "platform/text/TextView.h"

#include "RandomEdits.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>

namespace penwick::test {
namespace {

// Many edits in a row, at places picked by a fixed sequence, in texts of every kind of
// character the direction is told from: the mended direction is always Qt's for the new text.
// An isolate sends it back to a scan of the whole paragraph, as long as one is left.
TEST(ParagraphDirection, MendedAfterEachEditItIsQtsForTheNewText)
{
    const auto ucs4 = [](char32_t c) { return QString::fromUcs4(&c, 1); };
    const QString pieces[] = { QString(8, QLatin1Char('[')), QStringLiteral("ab"), QString(2, QChar(0x05D0)),
        QString(QChar(0x0627)), QStringLiteral("12"), QStringLiteral(" "), QString(QChar(0x2039)), ucs4(0x1D400),
        ucs4(0x10900), ucs4(0x1F600), QString(QChar(0xD835)), QString(QChar(0xDC00)), QString(QChar(0x2067)),
        QString(QChar(0x2069)) };
    RandomEdits edits(777);
    const auto next = [&](std::uint32_t bound) { return edits.next(bound); };
    // Neutral characters mostly, strong ones now and then, isolates rarely.
    const auto piece = [&] {
        const std::uint32_t roll = next(100);
        return pieces[roll < 2 ? 12 + next(2) : roll < 60 ? (next(2) == 0 ? 0 : 4 + next(3)) : next(12)];
    };
    QString text = RandomEdits::text(10, piece);
    platform::ParagraphDirection direction;
    direction.scan(text);
    int mended = 0;
    int rightToLeft = 0;
    for (int step = 0; step < 20000; ++step) {
        const auto [from, removed, added] = edits.apply(text, step % 200 == 199, 6, piece);
        if (direction.edit(from, removed, int(added.size()), int(text.size()), [&](int i) { return text[i].unicode(); }))
            ++mended;
        else
            direction.scan(text);
        ASSERT_EQ(direction.isRightToLeft(), text.isRightToLeft())
            << "step " << step << ": " << qPrintable(text.toUtf8().toPercentEncoding());
        rightToLeft += text.isRightToLeft() ? 1 : 0;
    }
    EXPECT_GT(mended, 5000);
    EXPECT_LT(mended, 20000);
    EXPECT_GT(rightToLeft, 2000);
    EXPECT_LT(rightToLeft, 18000);
}

// In a long line of neutral characters, keys read the text near them, wherever they land and
// whatever they make of the direction. Only taking away the first strong character reads on,
// up to the next one.
TEST(ParagraphDirection, KeysInALongNeutralLineReadNearThem)
{
    QString text(200000, QLatin1Char('['));
    platform::ParagraphDirection direction;
    direction.scan(text);
    const struct {
        const char* name;
        int from;
        int removed;
        QString added;
        bool rightToLeft;
    } keys[] = {
        { "a bracket at the end", 200000, 0, QStringLiteral("["), false },
        { "a bracket in the middle", 100000, 0, QStringLiteral("["), false },
        { "Hebrew near the end", 199990, 0, QString(QChar(0x05D0)), true },
        { "a letter after it", 199995, 0, QStringLiteral("a"), true },
        { "a letter at the start", 0, 0, QStringLiteral("a"), false },
        { "Hebrew after it", 1, 0, QString(QChar(0x05D0)), false },
        { "the letter taken away", 0, 1, QString(), true },
    };
    for (const auto& key : keys) {
        SCOPED_TRACE(key.name);
        const qint64 before = direction.readCharacters();
        text.replace(key.from, key.removed, key.added);
        ASSERT_TRUE(direction.edit(key.from, key.removed, int(key.added.size()), int(text.size()),
            [&](int i) { return text[i].unicode(); }));
        EXPECT_EQ(direction.isRightToLeft(), key.rightToLeft);
        EXPECT_LT(direction.readCharacters() - before, 20);
    }
    const qint64 before = direction.readCharacters();
    text.remove(0, 1);
    ASSERT_TRUE(direction.edit(0, 1, 0, int(text.size()), [&](int i) { return text[i].unicode(); }));
    EXPECT_TRUE(direction.isRightToLeft());
    const qint64 read = direction.readCharacters() - before;
    EXPECT_GT(read, 199990);
    EXPECT_LT(read, 199990 + 20);
}

// Keys typed into a long paragraph of quotation marks in a view: the caret follows the
// direction a Hebrew letter at its start gives it, then a Latin one before it, then the Hebrew
// one again once the Latin one goes, and no key reads the paragraph through.
TEST(ParagraphDirection, ALongParagraphInAViewFollowsItsKeys)
{
    platform::TextView view;
    view.resize(300, 300);
    view.show();
    view.setString(QString(200000, QChar(0x2039)));
    view.setSelectedRange(platform::TextRange(0, 0));
    QApplication::processEvents();
    const auto* layout = qobject_cast<const platform::ParagraphLayout*>(view.document()->documentLayout());
    ASSERT_NE(layout, nullptr);
    const qint64 before = layout->directionReadCount();
    const int layoutsBefore = layout->paragraphLayoutCount();
    const auto caretOnTheRight = [&] { return view.cursorRect().center().x() > view.viewport()->width() / 2; };
    EXPECT_FALSE(caretOnTheRight());
    view.insertText(QString(QChar(0x05D0)));
    QApplication::processEvents();
    EXPECT_TRUE(caretOnTheRight());
    view.setSelectedRange(platform::TextRange(100000, 0));
    view.insertText(QString(QChar(0x2039)));
    QApplication::processEvents();
    view.setSelectedRange(platform::TextRange(0, 0));
    view.insertText(QStringLiteral("a"));
    QApplication::processEvents();
    EXPECT_FALSE(caretOnTheRight());
    view.setSelectedRange(platform::TextRange(0, 1));
    view.insertText(QString());
    QApplication::processEvents();
    EXPECT_TRUE(caretOnTheRight());
    EXPECT_GE(layout->paragraphLayoutCount() - layoutsBefore, 4);
    // Read, as it must be to tell the direction, and near the keys only.
    EXPECT_GT(layout->directionReadCount() - before, 0);
    EXPECT_LT(layout->directionReadCount() - before, 4 * 20);
}

} // namespace
} // namespace penwick::test
