// Real Preview: the cached page of a loopback site, its preparation, and the document written
// into it by the external preview, as the pane drives it.
#include "PaneFixture.h"
#include "../../core/database/DatabaseHelperProcess.h"

#include "Extensions/Realm.h"
#include "HTML/JSScripts.h"
#include "LoopbackHttpServer.h"
#include "Services/MarkdownFormatter.h"
#include "platform/UserDefaults.h"
#include "preview/ExternalPreviewWindowController.h"
#include "preview/RealPreviewOutput.h"
#include "common/Prefs.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QToolButton>

using namespace penwick;
using namespace penwick::test;

namespace {

QByteArray png()
{
    // Builds a 7×3 green PNG in memory, which the server serves as the site's logo; tests then
    // check for naturalWidth == 7 to know that the image was fetched from the loopback server and
    // decoded.
    QImage image(7, 3, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// This is the cached site page: a post-title header, and a post-body div that also has the id
// main, so both class selectors and "#main" find it; the logo's root-relative address resolves
// against the site's URL.
const QString kSitePage = QStringLiteral(
    "<!DOCTYPE html><html><head><title>Site</title></head><body>"
    "<h1 class=\"post-title\">Site title</h1><div id=\"main\" class=\"post-body\"><p>old post</p></div>"
    "<img id=\"logo\" src=\"/logo.png\"></body></html>");

// Builds a site item without storing it; its name equals its id, and the BlogType is kept as a
// qint64, so readers cast it back with static_cast<BlogType>(item.type()).
RealPreviewItem makeSite(const QString& id, const QString& url, BlogType type = BlogType::GitHub,
    const QString& post = QStringLiteral("post-body"), const QString& header = QStringLiteral("post-title"))
{
    RealPreviewItem item;
    item.setId(id);
    item.setUrl(url);
    item.setName(id);
    item.setPostClassName(post);
    item.setHeaderClassName(header);
    item.setType(static_cast<qint64>(type));
    return item;
}

void cache(const RealPreviewItem& item, const QString& page)
{
    // Writes the page where an output built from the item looks for it. The page first goes
    // through preparePageHTML with the item's type and URL, so the file already holds absolute
    // addresses and the script block. ASSERT_TRUE in a void helper returns only from the helper,
    // so after a failed open the test goes on without the file.
    const QString path = getCachedFilePathForId(item.id());
    // mkpath creates the cache folder on first use; without it the open below fails.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(RealPreviewOutput::preparePageHTML(page, static_cast<BlogType>(item.type()), QUrl(item.url())).toUtf8());
}

class RealPreview : public PaneTest {
protected:
    void SetUp() override
    {
        // The database opens before PaneTest::SetUp, so the pane finds it when it is built, and
        // the logo response exists before any page can ask for it.
        ASSERT_TRUE(RealmSetup::setupInFolder(databaseFolder));
        ASSERT_TRUE(server.isListening());
        server.setResponse(QStringLiteral("/logo.png"), png(), "image/png");
        PaneTest::SetUp();
    }
    void TearDown() override
    {
        // Teardown runs in reverse order: the pane goes before the database closes.
        PaneTest::TearDown();
        RealmSetup::close();
    }
    void store(const RealPreviewItem& item)
    {
        // write returns an optional error; an empty one means the transaction committed.
        ASSERT_FALSE(Realm::write([&](RealmTransaction& tx) { tx.add(item); }).has_value());
    }
    // Initialized when the fixture is constructed, before SetUp, so each test opens its own
    // temporary database folder.
    const QString databaseFolder = temporaryFolder();
    LoopbackHttpServer server;
};

} // namespace

TEST(RealPreviewPage, PreparationAndCachePath)
{
    // The three repair functions are injected in this order for every type; the Medium case adds
    // the class injection after them.
    const QString three = JSScripts::repairRemoteImageSourcesFunc() + JSScripts::repairLinkHrefsFunc() + JSScripts::repairLocalImageSourcesFunc();
    const QString page = QStringLiteral("<body><script>var s = '</body>'; window[\"obvInit\"](1);</script></body>");
    struct Case {
        BlogType type;
        QString expected;
    };
    const QString medium = QStringLiteral("<script>") + three + JSScripts::mediumClassInjectionFunc() + QStringLiteral("</script>");
    const QString plain = QStringLiteral("<script>") + three + QStringLiteral("</script>");
    // The block goes in once, at the end of the real body: a "</body>" in a script's text is none.
    const Case cases[] = {
        { BlogType::Medium, QStringLiteral("<body><script>var s = '</body>'; window[\"\"](1);</script>") + medium + QStringLiteral("</body>") },
        { BlogType::GitHub, QStringLiteral("<body><script>var s = '</body>'; window[\"obvInit\"](1);</script>") + plain + QStringLiteral("</body>") },
        { BlogType::Other, QStringLiteral("<body><script>var s = '</body>'; window[\"obvInit\"](1);</script>") + plain + QStringLiteral("</body>") },
    };
    // No URL is passed here, so no address is rewritten. The Medium case also expects the quoted
    // name inside window[...] to be emptied, while the other types keep it.
    for (const Case& c : cases)
        EXPECT_EQ(RealPreviewOutput::preparePageHTML(page, c.type).toStdString(), c.expected.toStdString());
    // Each case feeds a page and a site URL; an empty URL leaves addresses alone. Taken together,
    // the cases cover these behaviors: matching the body tag ignores case, a page with no closing
    // tag gets the block at its end, and "</body>" inside a title, a style or a comment is
    // skipped.
    const struct {
        const char* what;
        QString page;
        QString url;
        QString expected;
    } pages[] = {
        { "capitals", QStringLiteral("<BODY>x</BODY>"), QString(), QStringLiteral("<BODY>x") + plain + QStringLiteral("</BODY>") },
        { "no closing tag", QStringLiteral("<body>x"), QString(), QStringLiteral("<body>x") + plain },
        { "in a comment, a style and a title", QStringLiteral("<title></body></title><style>/*</body>*/</style><body>x</body><!-- </body> -->"),
            QString(), QStringLiteral("<title></body></title><style>/*</body>*/</style><body>x") + plain + QStringLiteral("</body><!-- </body> -->") },
        { "a script's end tag in capitals", QStringLiteral("<body><script>'</body>'</SCRIPT></body>"), QString(),
            QStringLiteral("<body><script>'</body>'</SCRIPT>") + plain + QStringLiteral("</body>") },
        { "the page's own addresses made whole on the site",
            QStringLiteral("<html><head><link rel=stylesheet href=css/site.css><script src='/js/a.js'></script></head><body>"
                           "<a href=\"#top\">t</a><a href=\"../about?x=1&amp;y=2\">a</a><img data-src=\"d.png\" src=\"img/logo.png\">"
                           "<img src=\"https://cdn.example/i.png\"><a href=\"mailto:me@example.org\">m</a></body></html>"),
            QStringLiteral("http://site.example/blog/post.html"),
            QStringLiteral("<html><head><link rel=stylesheet href=\"http://site.example/blog/css/site.css\"><script src=\"http://site.example/js/a.js\"></script></head><body>"
                           "<a href=\"#top\">t</a><a href=\"http://site.example/about?x=1&amp;y=2\">a</a><img data-src=\"d.png\" src=\"http://site.example/blog/img/logo.png\">"
                           "<img src=\"https://cdn.example/i.png\"><a href=\"mailto:me@example.org\">m</a>")
                + plain + QStringLiteral("</body></html>") },
        { "the page's own base, read as the site reads it", QStringLiteral("<head><base href='/static/'></head><body><img src=\"i.png\"></body>"),
            QStringLiteral("http://site.example/blog/"),
            QStringLiteral("<head><base href=\"http://site.example/static/\"></head><body><img src=\"http://site.example/static/i.png\">") + plain
                + QStringLiteral("</body>") },
        { "an address in a script's text stays", QStringLiteral("<body><script>'<img src=\"x.png\">'</script></body>"),
            QStringLiteral("http://site.example/"), QStringLiteral("<body><script>'<img src=\"x.png\">'</script>") + plain + QStringLiteral("</body>") },
    };
    // On the address case, with a page URL in /blog/: "css/site.css" becomes /blog/css/site.css,
    // "../about" climbs to the root, "/js/a.js" goes to the host, while fragments, absolute URLs,
    // mailto and data-src stay as they are. Rewritten values are re-quoted with double quotes. In
    // the base case, '/static/' resolves first, and the image then resolves against it rather than
    // /blog/.
    for (const auto& p : pages) {
        // Labels any failure with the case's name.
        SCOPED_TRACE(p.what);
        EXPECT_EQ(RealPreviewOutput::preparePageHTML(p.page, BlogType::GitHub, QUrl(p.url)).toStdString(), p.expected.toStdString());
    }

    // The path is <data home>/Penwick/RealPreview/<id>.html; the second check ties the data home
    // to XDG_DATA_HOME.
    const QString path = getCachedFilePathForId(QStringLiteral("abc"));
    EXPECT_TRUE(path.endsWith(QStringLiteral("Penwick/RealPreview/abc.html"))) << path.toStdString();
    EXPECT_TRUE(path.startsWith(QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")))) << path.toStdString();
    // A fresh output has empty but non-null content and no front matter, and it derives its cached
    // path from the item id alone, with no file needed.
    const RealPreviewOutput output(makeSite(QStringLiteral("abc"), QStringLiteral("http://x")));
    EXPECT_EQ(output.htmlContent(), QString());
    EXPECT_FALSE(output.htmlContent().isNull());
    EXPECT_FALSE(output.frontMatterDict().has_value());
    EXPECT_EQ(output.cachedFilePath(), path);
}

TEST_F(RealPreview, SitePageWithTheDocumentThenReuseThenReload)
{
    // The site URL is the server's root, so the page's "/logo.png" reaches the loopback server.
    const RealPreviewItem site = makeSite(QStringLiteral("site1"), server.url().toString());
    store(site);
    cache(site, kSitePage);
    // The button becomes enabled from the stored selection alone; no rendering is needed first.
    platform::UserDefaults::standard().setValue(Prefs::REAL_PREVIEW_SELECTION, site.id());
    EXPECT_TRUE(pane->realPreviewButton()->isEnabled());

    setText(QStringLiteral("---\ntitle: My <em>Post</em>\n---\nHello **world**"));
    render();
    settle();
    EXPECT_EQ(controller()->realPreviewOutput(), nullptr) << "the switch is off";
    pane->realPreviewButton()->setChecked(true);
    // With the switch on and the window hidden, this call shows the window and builds the output.
    controller()->showRealPreview(); // the window is hidden: it shows with the site page
    ASSERT_TRUE(pane->externalWindow()->isVisible());
    auto output = controller()->realPreviewOutput();
    ASSERT_NE(output, nullptr);
    // rendered in the render process: the output is filled once the rendering is back
    ASSERT_TRUE(waitUntil([&] { return output->htmlContent().contains(QStringLiteral("<strong>world</strong>")); }, 120000));
    // The title keeps its markup raw, and the header below receives it as innerHTML, so the <em>
    // becomes an element.
    EXPECT_EQ(output->frontMatterDict().value_or(QVariantMap()).value(QStringLiteral("title")).toString(), QStringLiteral("My <em>Post</em>"));
    platform::WebView* ext = externalView();
    ASSERT_TRUE(waitFor(QStringLiteral("document.querySelector('.post-body') && document.querySelector('.post-body').innerHTML.indexOf('<strong>world</strong>') >= 0"), ext));
    EXPECT_EQ(eval(QStringLiteral("document.querySelector('.post-title').innerHTML"), ext).toString(), QStringLiteral("My <em>Post</em>"));
    EXPECT_TRUE(waitFor(QStringLiteral("document.getElementById('logo').complete && document.getElementById('logo').naturalWidth == 7"), ext));
    EXPECT_GE(server.requestCount(QStringLiteral("/logo.png")), 1);
    // externalLoads counts page loads in the external view; the site page has been loaded exactly
    // once so far.
    EXPECT_EQ(externalLoads, 1);
    // eval without a view reads the pane's own view, which keeps the ordinary rendering.
    EXPECT_FALSE(eval(QStringLiteral("document.body.innerHTML")).toString().contains(QStringLiteral("post-body"))) << "the pane shows the ordinary page";
    EXPECT_TRUE(eval(QStringLiteral("document.body.textContent")).toString().contains(QStringLiteral("Hello world")));

    // the second rendering writes into the loaded page
    eval(QStringLiteral("window.rec = []; var r1 = repairRemoteImageSources; repairRemoteImageSources = function (u) { rec.push('remote'); r1(u); };"
                        "var r2 = repairLocalImageSources; repairLocalImageSources = function (u) { rec.push('local:' + u); r2(u); }; 0"),
        ext);
    // The eval above wraps both image-repair functions to record their calls. A second rendering
    // then goes into the loaded page by injection rather than by a reload.
    setText(QStringLiteral("---\ntitle: Second\n---\nAgain"));
    render();
    ASSERT_TRUE(waitFor(QStringLiteral("document.querySelector('.post-title').innerHTML == 'Second'"), ext));
    settle(true);
    EXPECT_EQ(externalLoads, 1) << "no load";
    // Only the local repair runs, and it is given the document's folder: base is a folder URL
    // ending in '/', so toLocalFile ends in '/', and chopped(1) drops that slash.
    EXPECT_EQ(eval(QStringLiteral("rec.join('|')"), ext).toString(), QStringLiteral("local:") + base.toLocalFile().chopped(1));

    // an ordinary rendering between: the next Real Preview loads the page from disk again
    pane->realPreviewButton()->setChecked(false);
    // Switching off and showing loads the ordinary page, which makes the second load.
    controller()->showRealPreview();
    settle(true);
    EXPECT_EQ(externalLoads, 2);
    EXPECT_TRUE(waitFor(QStringLiteral("!document.querySelector('.post-body')"), ext));
    pane->realPreviewButton()->setChecked(true);
    // Because the ordinary page replaced the site page, switching on again reloads it from disk
    // (the third load) instead of injecting.
    controller()->showRealPreview();
    ASSERT_TRUE(waitFor(QStringLiteral("!!document.querySelector('.post-body') && document.querySelector('.post-title').innerHTML == 'Second'"), ext));
    EXPECT_EQ(externalLoads, 3);

    // another site: loaded from disk
    const RealPreviewItem second = makeSite(QStringLiteral("site2"), server.url().toString(), BlogType::Other, QStringLiteral("#main"));
    // The second site uses "#main" as its post selector with BlogType::Other. Changing the
    // selection alone causes the fourth load, with no call to showRealPreview.
    store(second);
    cache(second, kSitePage);
    platform::UserDefaults::standard().setValue(Prefs::REAL_PREVIEW_SELECTION, second.id());
    ASSERT_TRUE(waitUntil([&] { return externalLoads == 4; }));
    // The id selector finds the div, and 'Again' is the latest rendering, injected into the new
    // site's page.
    ASSERT_TRUE(waitFor(QStringLiteral("document.getElementById('main').textContent.trim() == 'Again'"), ext))
        << eval(QStringLiteral("document.body.innerHTML"), ext).toString().left(300).toStdString() << externalLoads;

    // a cleared site disables the switch, and the output stays in use
    const auto kept = controller()->realPreviewOutput();
    // Clearing the selection disables the button but leaves the existing output object in place.
    platform::UserDefaults::standard().setValue(Prefs::REAL_PREVIEW_SELECTION, QString());
    EXPECT_FALSE(pane->realPreviewButton()->isEnabled());
    EXPECT_EQ(controller()->realPreviewOutput(), kept);
}

// A site's page shows the document with its images, and its scripts read no file of the
// document's folder: the page has an origin of its own.
TEST_F(RealPreview, TheSitePageShowsTheDocumentsImagesAndReadsNoFileOfItsFolder)
{
    // base is a folder URL, so its local path ends with a separator and file names append
    // directly.
    const QString folder = base.toLocalFile();
    QImage image(5, 5, QImage::Format_RGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(folder + QStringLiteral("pic.png"), "PNG"));
    QFile css(folder + QStringLiteral("own.css"));
    ASSERT_TRUE(css.open(QIODevice::WriteOnly));
    // The probe color is distinctive enough that only this sheet could produce it.
    css.write(".probe { color: rgb(1, 2, 3); }");
    css.close();
    const RealPreviewItem site = makeSite(QStringLiteral("site3"), server.url().toString());
    store(site);
    cache(site, kSitePage);
    showRealPreviewOf(site.id(), QStringLiteral("![](pic.png)\n\nHello"));
    platform::WebView* ext = externalView();
    ASSERT_TRUE(waitFor(QStringLiteral("!!document.querySelector('.post-body img')"), ext));
    // A width of 5 tells the document's own picture apart from the 7-pixel logo.
    EXPECT_TRUE(waitFor(QStringLiteral("(function(i){return i.complete && i.naturalWidth == 5;})(document.querySelector('.post-body img'))"), ext))
        << eval(QStringLiteral("document.querySelector('.post-body').innerHTML"), ext).toString().toStdString();
    // A style sheet of the document's folder, named by a script of the site's page.
    eval(QStringLiteral("window.css = ''; var l = document.createElement('link'); l.rel = 'stylesheet';"
                        "l.onload = function () { css = 'loaded'; }; l.onerror = function () { css = 'failed'; };"
                        "l.href = location.origin + %1; document.head.appendChild(l); 0")
             .arg(platform::WebView::literal(folder + QStringLiteral("own.css"))),
        ext);
    // Either onload or onerror ends the wait. The expected 'failed' means the site page's origin
    // cannot read the file from the document's folder.
    ASSERT_TRUE(waitFor(QStringLiteral("css != ''"), ext));
    EXPECT_EQ(eval(QStringLiteral("css"), ext).toString().toStdString(), "failed");
}

// The site's own page works in the window: its script runs whole (a "</body>" in its text took
// no block), and its relative image comes from the site.
TEST_F(RealPreview, TheSitesPageRunsItsScriptsAndShowsItsRelativeImages)
{
    // The site URL is /blog/post.html, so the page's relative "img/logo.png" resolves to
    // /blog/img/logo.png, and only that address is served.
    server.setResponse(QStringLiteral("/blog/img/logo.png"), png(), "image/png");
    const QString page = QStringLiteral(
        "<!DOCTYPE html><html><head><title>Site</title></head><body>"
        "<div class=\"post-body\"><p>old post</p></div><img id=\"rel\" src=\"img/logo.png\">"
        "<script>var s = \"</body>\"; window.pageRan = s.length;</script></body></html>");
    const RealPreviewItem site = makeSite(QStringLiteral("site4"), server.url(QStringLiteral("/blog/post.html")).toString());
    store(site);
    cache(site, page);
    showRealPreviewOf(site.id(), QStringLiteral("Hello **world**"));
    platform::WebView* ext = externalView();
    ASSERT_TRUE(waitFor(QStringLiteral("!!document.querySelector('.post-body') && document.querySelector('.post-body').innerHTML.indexOf('<strong>world</strong>') >= 0"), ext));
    // s is "</body>", which is 7 characters. Had the block been put inside that string, the script
    // would break and its tail '";' would show as body text, which the next check rules out.
    EXPECT_EQ(eval(QStringLiteral("window.pageRan"), ext).toInt(), 7) << "the page's script ran whole";
    EXPECT_FALSE(eval(QStringLiteral("document.body.innerText"), ext).toString().contains(QStringLiteral("\";")));
    EXPECT_TRUE(waitFor(QStringLiteral("document.getElementById('rel').complete && document.getElementById('rel').naturalWidth == 7"), ext))
        << eval(QStringLiteral("document.getElementById('rel').src"), ext).toString().toStdString();
    EXPECT_GE(server.requestCount(QStringLiteral("/blog/img/logo.png")), 1);
    // The repair function being defined shows that the block was still injected, at the real end
    // of the body.
    EXPECT_EQ(eval(QStringLiteral("typeof repairLinkHrefs"), ext).toString(), QStringLiteral("function"));
}

namespace {

// Counts the controller's callbacks: finished page loads, and finished innerHTML writes.
class RecordingDelegate : public QObject, public ExternalPreviewControllerDelegate {
public:
    void externalPreviewFinishedLoadingFrame() override { ++loaded; }
    void externalPreviewFinishedSettingInnerHTML() override { ++injected; }
    int loaded = 0;
    int injected = 0;
};

} // namespace

TEST_F(RealPreview, InjectionEdgeCases)
{
    // Drives the external controller directly, bypassing the pane's rendering, so each output
    // carries chosen content and front matter.
    ExternalPreviewController* external = pane->externalWindow()->previewController();
    RecordingDelegate delegate;
    external->setExternalPreviewControllerDelegate(&delegate);
    platform::WebView* ext = externalView();
    struct Case {
        const char* what;
        QString post;
        QVariant title;
        BlogType type;
        QString postText;
        QString header;
    };
    // A title the front matter writes as a number, as the formatter reads it.
    const QVariant numericTitle = MarkdownFormatter::formatForRealPreview(QStringLiteral("---\ntitle: 2024\n---\nText"))
                                      .rawfrontMatter.value_or(QVariantMap())
                                      .value(QStringLiteral("title"));
    ASSERT_EQ(numericTitle.typeId(), QMetaType::LongLong);
    // When the post selector matches nothing ("#missing" or a bare "#"), the old post stays but
    // the header is still set. A numeric title leaves the header empty while the post gets the new
    // text. Medium with "#main" injects the post and classes its paragraphs.
    const Case cases[] = {
        { "no #main element", QStringLiteral("#missing"), QStringLiteral("T1"), BlogType::GitHub, QStringLiteral("old post"), QStringLiteral("T1") },
        { "a bare #", QStringLiteral("#"), QStringLiteral("T2"), BlogType::GitHub, QStringLiteral("old post"), QStringLiteral("T2") },
        { "numeric title", QStringLiteral("post-body"), numericTitle, BlogType::GitHub, QStringLiteral("new"), QString() },
        { "Medium", QStringLiteral("#main"), QStringLiteral("T3"), BlogType::Medium, QStringLiteral("new"), QStringLiteral("T3") },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh id and cache file. The items are never stored, because
        // loadRealPreview takes the output directly.
        const RealPreviewItem site = makeSite(QStringLiteral("edge%1").arg(n++), server.url().toString(), c.type, c.post);
        cache(site, kSitePage);
        auto output = std::make_shared<RealPreviewOutput>(site);
        output->setHtmlContent(QStringLiteral("<p>new</p>"));
        output->setFrontMatterDict(QVariantMap { { QStringLiteral("title"), c.title } });
        // Snapshots the counters so the wait below needs both a new load and a new injection from
        // this case.
        const int injected = delegate.injected;
        const int loads = externalLoads;
        external->loadRealPreview(output);
        ASSERT_TRUE(waitUntil([&] { return externalLoads > loads && delegate.injected > injected; }, 120000));
        EXPECT_EQ(eval(QStringLiteral("document.querySelector('.post-body').textContent"), ext).toString(), c.postText);
        EXPECT_EQ(eval(QStringLiteral("document.querySelector('.post-title').innerHTML"), ext).toString(), c.header);
        if (c.type == BlogType::Medium) {
            // The paragraph had no class, and the test expects the class added after a leading
            // space.
            EXPECT_EQ(eval(QStringLiteral("document.querySelector('#main p').className"), ext).toString(), QStringLiteral(" graf--p"));
        }
    }
    // an ordinary rendering tells the delegate at once after an injection, after the load for a full one
    const int loadedBefore = delegate.loaded;
    // Clearing the document URL makes the next full page a fresh load, so the delegate hears of it
    // only when that load ends.
    external->setDocumentURL({});
    external->loadHTML(QStringLiteral("<html><body><p>one two</p></body></html>"), document, base);
    EXPECT_EQ(delegate.loaded, loadedBefore) << "not before the load has ended";
    ASSERT_TRUE(waitUntil([&] { return delegate.loaded == loadedBefore + 1; }));
    // A fragment after a loaded page goes in by injection, and the delegate is told synchronously,
    // with no wait needed.
    external->loadHTML(QStringLiteral("<p>three</p>"), document, base);
    EXPECT_EQ(delegate.loaded, loadedBefore + 2);
    // Detaches the delegate before the local object is destroyed at the end of scope.
    external->setExternalPreviewControllerDelegate(nullptr);
}

// A chosen site whose page is not on disk (never fetched, or the fetch failed) says so in the
// window, naming the site; once its page is there, the next rendering shows the document in it.
TEST_F(RealPreview, ASiteWhosePageIsNotFetchedSaysSoUntilThePageIsThere)
{
    RealPreviewItem site = makeSite(QStringLiteral("unfetched"), server.url().toString());
    // Angle brackets in the name check that the notice shows it as text: textContent contains
    // "<Blog>" only if the browser did not parse it as a tag.
    site.setName(QStringLiteral("My <Blog>"));
    store(site);
    // Precondition: the site has no cached page.
    ASSERT_FALSE(QFile::exists(getCachedFilePathForId(site.id())));
    showRealPreviewOf(site.id(), QStringLiteral("Hello **world**"));
    ASSERT_TRUE(pane->externalWindow()->isVisible());
    platform::WebView* ext = externalView();
    const QString says = QStringLiteral("document.body && document.body.textContent.indexOf('has not been fetched yet') >= 0");
    ASSERT_TRUE(waitFor(says, ext)) << eval(QStringLiteral("document.documentElement.outerHTML"), ext).toString().left(400).toStdString();
    EXPECT_TRUE(eval(QStringLiteral("document.body.textContent"), ext).toString().contains(QStringLiteral("“My <Blog>”")));
    EXPECT_TRUE(eval(QStringLiteral("document.body.textContent"), ext).toString().contains(QStringLiteral("Reload")));
    // Snapshot of loads; further typing must not add any while the notice is shown.
    const int loads = externalLoads;

    // Typing on: the notice stays, without a load for every change.
    setText(QStringLiteral("Hello **again**"));
    render();
    settle(true);
    EXPECT_EQ(externalLoads, loads);
    EXPECT_TRUE(eval(says, ext).toBool());

    // The page fetched (as Reload does): the next change shows the document in it.
    cache(site, kSitePage);
    // With the page now cached, the next rendering loads it and writes the document into it, which
    // replaces the notice.
    setText(QStringLiteral("Hello **there**"));
    render();
    ASSERT_TRUE(waitFor(QStringLiteral("!!document.querySelector('.post-body') && document.querySelector('.post-body').innerHTML.indexOf('<strong>there</strong>') >= 0"), ext));
    EXPECT_FALSE(eval(says, ext).toBool());
}

// Real Preview turned on while the database is still being opened (another program holds the
// file) finds the chosen site once it opens.
TEST_F(RealPreview, TheChosenSiteIsFoundOnceTheDatabaseOpens)
{
    const RealPreviewItem site = makeSite(QStringLiteral("late"), server.url().toString());
    store(site);
    cache(site, kSitePage);
    platform::UserDefaults::standard().setValue(Prefs::REAL_PREVIEW_SELECTION, site.id());
    // Closes the database, then holds its lock as a separate holder, so opening without waiting
    // fails while the opening stays pending.
    RealmSetup::close();
    DatabaseLockHolder other(databaseFolder, true);
    ASSERT_TRUE(other.isLocked());
    ASSERT_FALSE(RealmSetup::setupInFolder(databaseFolder, RealmSetup::Opening::HereWithoutWaiting));
    ASSERT_TRUE(RealmSetup::isBeingOpened());

    setText(QStringLiteral("Hello **world**"));
    render();
    settle();
    pane->realPreviewButton()->setChecked(true);
    controller()->showRealPreview();
    ASSERT_TRUE(pane->externalWindow()->isVisible());
    // While the database is not open, no site can be read, so no output exists even though the
    // window is shown.
    EXPECT_EQ(controller()->realPreviewOutput(), nullptr) << "nothing to read the site from yet";

    // Releasing the lock lets the pending open finish. The output then appears for the chosen site
    // without another call to showRealPreview.
    other.release();
    ASSERT_TRUE(waitUntil([&] { return controller()->realPreviewOutput() != nullptr; }, 120000));
    EXPECT_EQ(controller()->realPreviewOutput()->realPreviewItem().id(), site.id());
    ASSERT_TRUE(waitFor(QStringLiteral("!!document.querySelector('.post-body') && document.querySelector('.post-body').innerHTML.indexOf('<strong>world</strong>') >= 0"),
        externalView()));
}
