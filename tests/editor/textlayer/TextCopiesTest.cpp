// Copies of a long text for writers on other threads are made into a block written through
// ahead, so that the copy takes no fresh page, and the block comes back for the next copy.
#include "platform/text/TextCopies.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace penwick::test {
namespace {

// Pages this thread has taken for the first time so far.
long freshPages()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

QString textOf(qsizetype length)
{
    QString text(length, QLatin1Char('w'));
    for (qsizetype at = 79; at < length; at += 80)
        text[at] = QLatin1Char('\n');
    return text;
}

TEST(TextCopies, ACopyTakesNoFreshMemoryAndItsBlockComesBackForTheNext)
{
    platform::TextCopies copies;
    const QString text = textOf(3 * 1024 * 1024); // 6 MB, some 1,500 pages
    EXPECT_EQ(copies.copyOf(text), nullptr) << "nothing readied yet: the writer shares the text";
    ASSERT_TRUE(waitUntil([&] { return copies.isReadyFor(text.size()); })) << "asking readied a block";

    const long before = freshPages();
    std::shared_ptr<const QString> copy = copies.copyOf(text);
    const long taken = freshPages() - before;
    ASSERT_NE(copy, nullptr);
    EXPECT_LT(taken, 16) << "pages taken for the first time by a copy of some 1,500 pages";
    EXPECT_TRUE(*copy == text);
    EXPECT_NE(copy->constData(), text.constData());
    EXPECT_TRUE(text.isDetached()) << "the copy shares nothing with the text";
    EXPECT_FALSE(copies.isReadyFor(text.size())) << "the block is lent";

    // Typed into, then copied again: into the same block, back from the first copy's holder.
    const QChar* block = copy->constData();
    copy.reset();
    ASSERT_TRUE(copies.isReadyFor(text.size()));
    const QString typed = text + QStringLiteral("typed");
    copy = copies.copyOf(typed);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->constData(), block);
    EXPECT_TRUE(*copy == typed);

    // A block still shared by the holder's own copies is not taken back.
    QString kept = *copy;
    copy.reset();
    EXPECT_FALSE(copies.isReadyFor(text.size()));
}

TEST(TextCopies, ATextThatOutgrewItsBlockGetsALargerOne)
{
    platform::TextCopies copies;
    copies.prepare(1024 * 1024);
    ASSERT_TRUE(waitUntil([&] { return copies.isReadyFor(1024 * 1024); }));
    const QString longer = textOf(4 * 1024 * 1024);
    EXPECT_EQ(copies.copyOf(longer), nullptr);
    ASSERT_TRUE(waitUntil([&] { return copies.isReadyFor(longer.size()); }));
    const std::shared_ptr<const QString> copy = copies.copyOf(longer);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(*copy == longer);
}

// A holder that outlives the copies (a writer still at work as its document closes) frees its
// block on its own.
TEST(TextCopies, AHolderMayOutliveTheCopies)
{
    std::shared_ptr<const QString> copy;
    const QString text = textOf(1024 * 1024);
    {
        platform::TextCopies copies;
        copies.prepare(text.size());
        ASSERT_TRUE(waitUntil([&] { return copies.isReadyFor(text.size()); }));
        copy = copies.copyOf(text);
    }
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(*copy == text);
    copy.reset();
}

} // namespace
} // namespace penwick::test
