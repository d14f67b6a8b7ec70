// The messages between the preview and its render process carry every text as it was.
#include "preview/PreviewRenderer.h"
#include "preview/RenderMessages.h"

#include "TestSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace penwick;

namespace {

// Text beyond ASCII: an accent, a dash, a character outside the BMP, a line separator.
const QString kText = QStringLiteral("caf\u00e9 \u2014 ") + QString::fromUcs4(U"\U0001F600") + QStringLiteral(" \u2028 end");

} // namespace

TEST(RenderMessages, ARequestArrivesWhole)
{
    RenderRequest request;
    request.id = 42;
    request.text = kText;
    request.parseJekyll = true;
    request.alsoRealPreview = true;
    request.settings.insert(QStringLiteral("key"), true);
    QByteArray buffer = RenderMessages::frame(request);
    const std::optional<QByteArray> payload = RenderMessages::take(buffer);
    ASSERT_TRUE(payload);
    EXPECT_TRUE(buffer.isEmpty());
    const std::optional<RenderRequest> read = RenderMessages::readRequest(*payload);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->id, 42u);
    EXPECT_EQ(read->text, kText);
    EXPECT_TRUE(read->parseJekyll);
    EXPECT_TRUE(read->alsoRealPreview);
    EXPECT_EQ(read->settings, request.settings);
    EXPECT_EQ(RenderMessages::replyId(*payload), 0u) << "a request is no reply";
}

TEST(RenderMessages, AReplyArrivesWholeAndTellsItsIdBeforeItIsDecoded)
{
    RenderReply reply;
    reply.id = 7;
    reply.page.markdown = QStringLiteral("<p>") + kText + QStringLiteral("</p>");
    reply.page.frontMatterTable = QString();
    RenderingResult real;
    real.markdown = kText;
    real.frontMatterTable = QStringLiteral("<table>\u00e9</table>");
    real.rawfrontMatter = QVariantMap { { QStringLiteral("title"), kText } };
    reply.realPreview = real;
    // Two messages in one buffer, as they may come off the pipe.
    QByteArray buffer = RenderMessages::frame(reply) + RenderMessages::frame(RenderReply { 8, {}, std::nullopt });
    const std::optional<QByteArray> first = RenderMessages::take(buffer);
    ASSERT_TRUE(first);
    EXPECT_EQ(RenderMessages::replyId(*first), 7u);
    const std::optional<RenderReply> read = RenderMessages::readReply(*first);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->page.markdown, reply.page.markdown);
    ASSERT_TRUE(read->page.frontMatterTable);
    EXPECT_TRUE(read->page.frontMatterTable->isEmpty());
    EXPECT_FALSE(read->page.rawfrontMatter);
    ASSERT_TRUE(read->realPreview);
    EXPECT_EQ(read->realPreview->markdown, kText);
    EXPECT_EQ(read->realPreview->frontMatterTable, real.frontMatterTable);
    EXPECT_EQ(read->realPreview->rawfrontMatter, real.rawfrontMatter);

    const std::optional<QByteArray> second = RenderMessages::take(buffer);
    ASSERT_TRUE(second);
    EXPECT_EQ(RenderMessages::replyId(*second), 8u);
    const std::optional<RenderReply> empty = RenderMessages::readReply(*second);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->page.markdown.isEmpty());
    EXPECT_FALSE(empty->realPreview);
    EXPECT_FALSE(RenderMessages::take(buffer));
}

// Once the text is on its way to the render process the renderer holds none of it: a copy kept
// would be shared with the editor's text, and every key typed during the rendering would copy
// all of it.
TEST(PreviewRenderer, LetsGoOfATextOnceItIsSent)
{
    ASSERT_TRUE(QFileInfo(PreviewRenderer::programPath()).isExecutable());
    PreviewRenderer renderer;
    QString text = QStringLiteral("# Title\n\n") + QString(200000, u'x');
    bool done = false;
    renderer.render(text, false, false, [&](const PreviewRenderer::Result& result) {
        EXPECT_TRUE(result.page.markdown.contains(QLatin1String("<h1")));
        done = true;
    });
    ASSERT_NE(renderer.processId(), 0);
    EXPECT_TRUE(text.isDetached());
    ASSERT_TRUE(test::waitUntil([&] { return done; }, 30000));
}
