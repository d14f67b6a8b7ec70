// A page does not learn where its folder lies (the person's name is in that path, as a rule):
// nothing it can read of its own address, base or resolved links names the folder, and so
// nothing it sends out with an image does; its relative images and links still work, those
// that climb out of the folder among them.
#include "WebViewFixture.h"

#include "LoopbackHttpServer.h"

#include <QDir>
#include <QFile>
#include <QImage>

using namespace penwick;
using namespace penwick::test;

namespace {

const char kName[] = "alice-wonderland-92";

} // namespace

TEST_F(WebViewTest, APageLearnsNothingOfWhereItsFolderLies)
{
    LoopbackHttpServer catcher;
    ASSERT_TRUE(catcher.isListening());
    const QString home = temporaryFolder() + QLatin1Char('/') + QLatin1String(kName);
    const QString folder = home + QStringLiteral("/notes");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/pictures")));
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/elsewhere")));
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(folder + QStringLiteral("/pictures/in.png"), "PNG"));
    ASSERT_TRUE(image.save(home + QStringLiteral("/elsewhere/out.png"), "PNG"));

    const QString page = QStringLiteral(
        "<!DOCTYPE html><html><body>"
        "<img id=\"in\" src=\"pictures/in.png\"><img id=\"out\" src=\"../elsewhere/out.png\">"
        "<p><a id=\"link\" href=\"other.md\" style=\"font-size:30px\">other</a></p>"
        "<script>window.seen = function () {"
        "  var parts = [location.href, document.URL, document.baseURI, document.documentURI, location.pathname,"
        "    document.getElementById('in').src, document.getElementById('out').src, document.getElementById('link').href,"
        "    new URL('.', document.baseURI).href, new URL('../..', document.baseURI).href];"
        "  return parts.join(' ');"
        "};"
        "window.addEventListener('load', function () { new Image().src = '%1?' + encodeURIComponent(window.seen()); });"
        "</script></body></html>")
                             .arg(catcher.url(QStringLiteral("/catch")).toString());
    ASSERT_TRUE(loadHtml(page, folderUrl(folder)));
    // the images relative to the folder, in it and beside it, still show
    ASSERT_TRUE(waitFor(QStringLiteral("document.getElementById('in').naturalWidth === 8 && document.getElementById('out').naturalWidth === 8")))
        << eval(QStringLiteral("window.seen()")).toString().toStdString();

    const QString seen = eval(QStringLiteral("window.seen()")).toString();
    EXPECT_FALSE(seen.contains(QLatin1String(kName))) << seen.toStdString();
    EXPECT_FALSE(seen.contains(QStringLiteral("notes"))) << seen.toStdString();
    for (const LoopbackHttpServer::Request& request : catcher.requests())
        EXPECT_FALSE(QUrl::fromPercentEncoding(request.target).contains(QLatin1String(kName))) << request.target.toStdString();

    // a link the person clicks still names the real file to the program
    QList<QUrl> asked;
    view->setNavigationPolicy([&](const platform::NavigationRequest& request) {
        asked.append(request.url);
        return false;
    });
    click(QStringLiteral("link"));
    ASSERT_TRUE(waitUntil([&] { return !asked.isEmpty(); }, 120000));
    EXPECT_EQ(asked.first(), QUrl::fromLocalFile(folder + QStringLiteral("/other.md")));
}

TEST_F(WebViewTest, APageOfNoFolderLearnsNothingOfWhereItIsKept)
{
    const QString kept = temporaryFolder() + QLatin1Char('/') + QLatin1String(kName) + QStringLiteral("/data");
    ASSERT_TRUE(QDir().mkpath(kept));
    QFile file(kept + QStringLiteral("/site.html"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<!DOCTYPE html><html><body><p id=\"p\">a site's page</p><script>"
               "window.seen = [location.href, document.URL, document.baseURI, new URL('x.png', document.baseURI).href].join(' ');"
               "</script></body></html>");
    file.close();
    const int before = loadsFinished;
    view->loadFile(file.fileName(), QUrl());
    ASSERT_TRUE(waitUntil([&] { return loadsFinished > before; }, 120000));
    ASSERT_TRUE(waitFor(QStringLiteral("typeof window.seen === 'string'")));
    const QString seen = eval(QStringLiteral("window.seen")).toString();
    EXPECT_FALSE(seen.contains(QLatin1String(kName))) << seen.toStdString();
    EXPECT_EQ(eval(QStringLiteral("document.getElementById('p').textContent")).toString(), QStringLiteral("a site's page"));
}
