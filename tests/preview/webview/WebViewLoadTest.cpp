// Loading pages with a base folder (from the program's own scheme, whatever their size) and
// replacing the body of the page shown.
#include "WebViewFixture.h"

#include "platform/web/PageScheme.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

using namespace penwick;
using namespace penwick::test;

namespace {

QString pageWithImage(qsizetype filler)
{
    return QStringLiteral("<!DOCTYPE html><html><head><title>t</title></head><body><img id=\"img\" src=\"pic.png\">")
        + fillerParagraphs(filler) + QStringLiteral("</body></html>");
}

} // namespace

TEST_F(WebViewTest, RelativeImageResolvesAgainstTheBaseFolderOnSmallAndLargePages)
{
    const QString folder = makeImageFolder();
    const QUrl base = folderUrl(folder);
    for (const qsizetype size : { qsizetype(1000), qsizetype(3 * 1024 * 1024) }) {
        SCOPED_TRACE(size);
        ASSERT_TRUE(loadHtml(pageWithImage(size), base));
        EXPECT_TRUE(lastLoadOk);
        EXPECT_TRUE(waitFor(QStringLiteral("document.getElementById('img').complete && document.getElementById('img').naturalWidth == 8")));
        // the page is the base folder's, on the program's own scheme
        const QUrl page = view->page()->url();
        EXPECT_EQ(page.scheme(), QStringLiteral("pwpage"));
        EXPECT_EQ(platform::PageScheme::toFileUrl(page), base);
        EXPECT_EQ(QUrl(eval(QStringLiteral("document.baseURI")).toString()).adjusted(QUrl::RemoveQuery), page.adjusted(QUrl::RemoveQuery));
        EXPECT_EQ(view->baseUrl(), base);
        EXPECT_GT(eval(QStringLiteral("document.body.innerHTML.length")).toLongLong(), size - 1);
    }
}

// A docs folder beside an images folder: the document shows images from wherever it points
// (relative, absolute, file:), and from there loads nothing else and no hidden file.
TEST_F(WebViewTest, ImagesOutsideTheBaseFolderShowAndNothingElseOfThereLoads)
{
    const QString root = makeImageFolder();
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("docs")));
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral(".hidden")));
    ASSERT_TRUE(QFile::copy(root + QStringLiteral("/pic.png"), root + QStringLiteral("/.hidden/pic.png")));
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(root + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write(QStringLiteral("outside.css"), "body { color: rgb(1, 2, 3); }");
    write(QStringLiteral("outside.js"), "window.outsideRan = true;");
    write(QStringLiteral("outside.html"), "<p id=\"x\">outside</p>");
    const QString abs = root + QStringLiteral("/pic.png");
    const QString html = QStringLiteral("<!DOCTYPE html><html><head><title>t</title>"
                                        "<link rel=\"stylesheet\" href=\"../outside.css\">"
                                        "<link rel=\"stylesheet\" href=\"pwpage://images%3/outside.css\"></head><body>"
                                        "<img id=\"up\" src=\"../pic.png\"><img id=\"abs\" src=\"%1\"><img id=\"file\" src=\"%2\">"
                                        "<img id=\"hidden\" src=\"../.hidden/pic.png\"><img id=\"text\" src=\"../outside.css\">"
                                        "<iframe id=\"frame\" src=\"pwpage://images%3/outside.html\"></iframe>"
                                        "<script src=\"../outside.js\"></script><script src=\"pwpage://images%3/outside.js\"></script>"
                                        "</body></html>")
                             .arg(abs, QUrl::fromLocalFile(abs).toString(), root);
    ASSERT_TRUE(loadHtml(html, folderUrl(root + QStringLiteral("/docs"))));
    const QString shown = QStringLiteral("(function(id){var i=document.getElementById(id);return i.complete && i.naturalWidth == 8;})");
    for (const char* id : { "up", "abs", "file" })
        EXPECT_TRUE(waitFor(shown + QStringLiteral("('%1')").arg(QLatin1String(id)))) << id;
    const QString failed = QStringLiteral("(function(id){var i=document.getElementById(id);return i.complete && i.naturalWidth == 0;})");
    for (const char* id : { "hidden", "text" })
        EXPECT_TRUE(waitFor(failed + QStringLiteral("('%1')").arg(QLatin1String(id)))) << id;
    // An image from there that the page's markup does not show is not served to its scripts,
    // which could otherwise draw any picture of the disk and read it back.
    ASSERT_TRUE(QFile::copy(root + QStringLiteral("/pic.png"), root + QStringLiteral("/unshown.png")));
    eval(QStringLiteral("(function(){var i=new Image();i.id='unshown';i.src='../unshown.png';document.body.appendChild(i);"
                        "var j=new Image();j.id='again';j.src='../pic.png';document.body.appendChild(j);return 1;})()"));
    EXPECT_TRUE(waitFor(failed + QStringLiteral("('unshown')")));
    EXPECT_TRUE(waitFor(shown + QStringLiteral("('again')"))) << "an image the page shows may be shown again";
    EXPECT_NE(eval(QStringLiteral("getComputedStyle(document.body).color")).toString(), QStringLiteral("rgb(1, 2, 3)"));
    EXPECT_FALSE(eval(QStringLiteral("!!window.outsideRan")).toBool());
    EXPECT_FALSE(eval(QStringLiteral("(function(){try{return document.getElementById('frame').contentDocument.body.textContent;}"
                                     "catch(e){return '';}})()"))
                     .toString()
                     .contains(QStringLiteral("outside")));
}

// The engine streams pages of the program's scheme slowly and paints what it has meanwhile, so
// a page's body does not travel that way: what the page's address serves stays small whatever
// the body, and the body comes out as if it had been served, its scripts run in place and in
// order, with nothing of the way it came left in the page.
TEST_F(WebViewTest, ALongBodyIsNotStreamedAndComesOutAsIfServed)
{
    const QString folder = makeImageFolder();
    const QString body = QStringLiteral("<p id=\"first\">first</p><script>window.seen = [!!document.getElementById('first'), "
                                        "!!document.getElementById('last')];</script>")
        + fillerParagraphs(2 * 1024 * 1024)
        + QStringLiteral("<script src=\"later.js\"></script><p id=\"last\" style=\"color: red\">last</p>"
                         "<script>window.order = (window.order || '') + 'inline';</script>");
    QFile later(folder + QStringLiteral("/later.js"));
    ASSERT_TRUE(later.open(QIODevice::WriteOnly));
    later.write("window.order = (window.order || '') + 'external,'; window.lastBeforeIt = !!document.getElementById('last');");
    later.close();
    ASSERT_TRUE(loadHtml(QStringLiteral("<!DOCTYPE html><html><head><title>t</title></head><body class=\"kept\">") + body
            + QStringLiteral("</body></html>"),
        folderUrl(folder)));
    const QByteArray served = platform::PageScheme::instance()->pageText(view.get());
    EXPECT_TRUE(served.contains("<title>t</title>"));
    EXPECT_LT(served.size(), 64 * 1024);
    EXPECT_EQ(eval(QStringLiteral("document.body.innerHTML")).toString(), body);
    EXPECT_EQ(eval(QStringLiteral("JSON.stringify(window.seen)")).toString(), QStringLiteral("[true,false]"));
    EXPECT_EQ(eval(QStringLiteral("window.order")).toString(), QStringLiteral("external,inline"));
    EXPECT_EQ(eval(QStringLiteral("window.lastBeforeIt")).toBool(), false);
    EXPECT_EQ(eval(QStringLiteral("document.body.outerHTML.slice(0, 19)")).toString(), QStringLiteral("<body class=\"kept\">"));
    EXPECT_EQ(eval(QStringLiteral("typeof window.__penwickPageBody")).toString(), QStringLiteral("undefined"));
}

// A long body is laid out as the parser builds it, never hidden from layout meanwhile
// (content-visibility): coming out of that all at once, it left the page's process holding tens
// of megabytes more. Nothing of the way it was written stays on the body.
TEST_F(WebViewTest, ALongBodyIsNeverHiddenFromLayoutWhileItIsWritten)
{
    const QString probe = QStringLiteral("<script>(window.seen = window.seen || []).push(getComputedStyle(document.body).contentVisibility);</script>");
    const QString body = QStringLiteral("<p id=\"first\">first</p>") + probe + fillerParagraphs(2 * 1024 * 1024) + probe
        + QStringLiteral("<p id=\"last\">last</p>");
    ASSERT_TRUE(loadHtml(QStringLiteral("<!DOCTYPE html><html><head><title>t</title></head><body>") + body + QStringLiteral("</body></html>"),
        folderUrl(makeImageFolder())));
    EXPECT_EQ(eval(QStringLiteral("JSON.stringify(window.seen)")).toString().toStdString(), "[\"visible\",\"visible\"]");
    EXPECT_EQ(eval(QStringLiteral("document.body.getAttributeNames().join()")).toString(), QString());
    EXPECT_EQ(eval(QStringLiteral("document.body.innerHTML")).toString(), body);
}

// The engine does not always hand a new page process the scripts set for a page's creation (seen
// after a page process was lost, and on the next view's first page): the body that goes along
// with them never reaches the page. Taken away here before the page is created, as the engine
// loses it, the body still shows whole, once, with its scripts run and its images loaded; and the
// load ends once, with that page: what the owner reads or runs when it ends finds the body.
TEST_F(WebViewTest, APageThatNeverGotItsBodyAlongIsServedItWholeBeforeItsLoadEnds)
{
    const QString folder = makeImageFolder();
    const QString page = QStringLiteral("<!DOCTYPE html><html><head><title>t</title></head><body><p id=\"p\">given</p>"
                                        "<img id=\"img\" src=\"pic.png\"><script>window.ran = (window.ran || 0) + 1;</script>"
                                        "<script>window.addEventListener('load', function () { window.loaded = true; });</script>"
                                        "</body></html>");
    // The page is put together on a worker: its body script is there once its load starts, and
    // the page is created only after the program has served it.
    int taken = 0;
    QObject::connect(view->page(), &QWebEnginePage::loadStarted, view.get(), [&] {
        QWebEngineScriptCollection& scripts = view->page()->scripts();
        for (const QWebEngineScript& body : scripts.find(QStringLiteral("penwickPageBody"))) {
            scripts.remove(body);
            ++taken;
        }
    });
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const int before = loadsFinished;
        const int takenBefore = taken;
        view->loadHtml(page, folderUrl(folder));
        ASSERT_TRUE(waitUntil([&] { return loadsFinished > before; }, 120000));
        ASSERT_EQ(taken, takenBefore + 1) << "the body goes along as a creation script";
        EXPECT_FALSE(view->isLoadPending());
        EXPECT_EQ(eval(QStringLiteral("document.getElementById('p') ? document.getElementById('p').textContent : document.body.outerHTML"))
                      .toString(),
            QStringLiteral("given"));
        ASSERT_TRUE(waitFor(QStringLiteral("window.loaded === true && document.getElementById('img').naturalWidth === 8")))
            << eval(QStringLiteral("document.documentElement.outerHTML")).toString().toStdString();
        EXPECT_EQ(loadsFinished, before + 1) << "the page without its body is no load of its own";
        EXPECT_EQ(eval(QStringLiteral("window.ran")).toInt(), 1);
        EXPECT_EQ(eval(QStringLiteral("document.querySelectorAll('p').length")).toInt(), 1);
        EXPECT_EQ(eval(QStringLiteral("document.getElementById('p').textContent")).toString(), QStringLiteral("given"));
        EXPECT_FALSE(view->isLoadPending());
    }
    // a body given afterwards updates the page as usual
    markParagraphs();
    view->setBodyHtml(QStringLiteral("<p id=\"p\">given</p><p id=\"q\">more</p>"));
    ASSERT_TRUE(waitFor(QStringLiteral("document.getElementById('q') !== null")));
    EXPECT_EQ(rebuiltParagraphs(), QStringLiteral("q"));
}

TEST_F(WebViewTest, ALoadIssuedWhileAnotherIsUnderWayEndsAndScriptsRunAfterIt)
{
    const QString folder = makeImageFolder();
    bool second = false;
    QObject::connect(view->page(), &QWebEnginePage::loadStarted, view.get(), [&] {
        if (std::exchange(second, true))
            return;
        view->loadHtml(QStringLiteral("<html><body><p id=\"p\">second</p></body></html>"), folderUrl(folder));
    });
    view->loadHtml(QStringLiteral("<html><body><p id=\"p\">first</p></body></html>"), folderUrl(folder));
    ASSERT_TRUE(waitUntil([&] { return second && !view->isLoadPending(); }, 120000));
    EXPECT_EQ(eval(QStringLiteral("document.getElementById('p').textContent")).toString(), QStringLiteral("second"));
}

TEST_F(WebViewTest, PagesGiveUpTheirAddressWithTheNextLoadAndTheView)
{
    const QString folder = makeImageFolder();
    ASSERT_TRUE(loadHtml(pageWithImage(100), folderUrl(folder)));
    const QUrl first = view->page()->url();
    const QString host = first.host();
    ASSERT_TRUE(loadHtml(pageWithImage(200), folderUrl(folder)));
    const QUrl second = view->page()->url();
    EXPECT_NE(first, second);
    EXPECT_EQ(second.host(), host) << "one origin per folder";
    // the replaced page is no longer served
    platform::WebView other;
    int loads = 0;
    bool ok = true;
    QObject::connect(&other, &platform::WebView::pageLoadFinished, &other, [&](bool done) {
        ++loads;
        ok = done;
    });
    other.loadUrl(first);
    ASSERT_TRUE(waitUntil([&] { return loads > 0; }, 120000));
    EXPECT_FALSE(ok);
}

TEST_F(WebViewTest, InjectedBodyKeepsScrollPositionAndPageGlobals)
{
    ASSERT_TRUE(loadHtml(QStringLiteral("<html><body style=\"margin:0\"><div style=\"height:3000px\">old</div>"
                                        "<script>var marker = 7;</script></body></html>")));
    eval(QStringLiteral("window.scrollTo(0, 500)"));
    ASSERT_TRUE(waitFor(QStringLiteral("window.scrollY == 500")));
    view->setBodyHtml(QStringLiteral("<div id=\"new\" style=\"height:3000px\">new ' \" \\ \u2028 text</div>"));
    EXPECT_EQ(eval(QStringLiteral("document.getElementById('new').textContent")).toString(),
        QStringLiteral("new ' \" \\ \u2028 text"));
    EXPECT_EQ(eval(QStringLiteral("window.scrollY")).toInt(), 500);
    EXPECT_EQ(eval(QStringLiteral("marker")).toInt(), 7);
}

TEST_F(WebViewTest, BodiesSentDuringAPendingLoadLeaveTheLatestOnScreen)
{
    QString bodyAtLoadEnd;
    QObject::connect(view.get(), &platform::WebView::pageLoadFinished, view.get(), [&](bool) {
        view->runScript(QStringLiteral("document.body.innerHTML"), platform::WebView::World::Page,
            [&](const QVariant& v) { bodyAtLoadEnd = v.toString(); });
    });
    const int before = loadsFinished;
    view->loadHtml(QStringLiteral("<html><body><p>page</p><script>var kept = 1;</script></body></html>"));
    view->setBodyHtml(QStringLiteral("<p id=\"first\">first</p>"));
    view->setBodyHtml(QStringLiteral("<p id=\"latest\">latest</p>"));
    ASSERT_TRUE(waitUntil([&] { return loadsFinished > before; }, 120000));
    ASSERT_TRUE(waitUntil([&] { return !bodyAtLoadEnd.isEmpty(); }));
    EXPECT_EQ(bodyAtLoadEnd, QStringLiteral("<p id=\"latest\">latest</p>"));
    EXPECT_EQ(loadsFinished, before + 1);
    EXPECT_EQ(eval(QStringLiteral("kept")).toInt(), 1);
}
