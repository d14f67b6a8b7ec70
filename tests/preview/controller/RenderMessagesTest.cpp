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

// The render process answers from the request's bytes; whichever way it renders (UTF-8 through,
// or decoding the text when front matter, formulas, the other engine or Real Preview need
// it), its reply is the one rendering the decoded request gives.
TEST(RenderMessages, TheReplyFromTheRequestsBytesIsTheRenderingsReply)
{
    const QVariantMap gfm { { QStringLiteral("enableAlternateMarkdown"), true }, { QStringLiteral("enablePreviewOutline"), true },
        { QStringLiteral("renderNewLineLiterally"), false }, { QStringLiteral("enableMathPreview"), false } };
    QVariantMap math = gfm, hardWrap = gfm, noIds = gfm, multi = gfm;
    math[QStringLiteral("enableMathPreview")] = true;
    hardWrap[QStringLiteral("renderNewLineLiterally")] = true;
    noIds[QStringLiteral("enablePreviewOutline")] = false;
    multi[QStringLiteral("enableAlternateMarkdown")] = false;
    const QString document = QStringLiteral("# Title \u00e9\n\n- [ ] task\n- [x] done\n\nText ") + kText
        + QStringLiteral(" $x^2$ and\na line\n\n> # Quoted\n\n```script@text/x\nbody\n```\n");
    const struct {
        const char* what;
        QString text;
        bool parseJekyll;
        bool alsoRealPreview;
        QVariantMap settings;
    } cases[] = {
        { "plain", document, true, false, gfm },
        { "front matter", QStringLiteral("---\ntitle: x\n---\n") + document, true, false, gfm },
        { "front matter not asked for", QStringLiteral("---\ntitle: x\n---\n") + document, false, false, gfm },
        { "formulas kept", document, true, false, math },
        { "hard wrap", document, true, false, hardWrap },
        { "no heading ids", document, true, false, noIds },
        { "the other engine", document, true, false, multi },
        { "Real Preview too", document, true, true, gfm },
        { "a NUL", document + QChar(0) + QStringLiteral("# after"), true, false, gfm },
        { "a byte-order mark", QChar(0xFEFF) + document, true, false, gfm },
        { "empty", QString(), true, false, gfm },
    };
    quint64 id = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RenderRequest request;
        request.id = ++id;
        request.text = c.text;
        request.parseJekyll = c.parseJekyll;
        request.alsoRealPreview = c.alsoRealPreview;
        request.settings = c.settings;
        QByteArray buffer = RenderMessages::frame(request);
        const std::optional<QByteArray> payload = RenderMessages::take(buffer);
        ASSERT_TRUE(payload);
        const std::optional<QByteArray> answered = RenderMessages::answerFrame(*payload);
        ASSERT_TRUE(answered);
        EXPECT_EQ(*answered, RenderMessages::frame(RenderMessages::answer(*RenderMessages::readRequest(*payload))));
        EXPECT_FALSE(RenderMessages::readReply(answered->mid(4))->page.markdown.isEmpty() && !c.text.isEmpty());
    }
    EXPECT_FALSE(RenderMessages::answerFrame(QByteArray("not a request")));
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
    ASSERT_TRUE(test::waitUntil([&] { return done; }, 120000));
}
