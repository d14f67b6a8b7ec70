// Every navigation the user starts reaches the owner's policy; the view's own loads and
// in-page anchors never do; "#…" links reach the in-page link handler when one is set.
#include "WebViewFixture.h"

#include "LoopbackHttpServer.h"

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QWebEngineScriptCollection>

using namespace penwick;
using namespace penwick::test;
using platform::NavigationKind;
using platform::NavigationRequest;

namespace {

// Fixture whose navigation policy appends each request it is asked about to `asked` and answers
// with `allow`, so a test can see which navigations reached the owner and decide whether they go
// ahead.
class WebViewPolicy : public WebViewTest {
protected:
    void SetUp() override
    {
        WebViewTest::SetUp();
        // Installed after the base SetUp has made `view`. The lambda captures `this` and reads
        // `allow` on each call, so setting `allow = true` later, as AnAllowedLinkNavigatesTheView
        // does, changes the answer to the next request.
        view->setNavigationPolicy([this](const NavigationRequest& request) {
            asked.append(request);
            return allow;
        });
    }
    // Requests in arrival order; tests clear it before a click so that first() is that click's own
    // request.
    QList<NavigationRequest> asked;
    // False by default, so every request is refused and the page must stay; tests check this
    // through the `keep` global.
    bool allow = false;
};

// One element for each way a user leaves the page: a web link, a relative link to a file, a
// target="_blank" link, a link whose onclick opens a window while its own href is "#", and a POST
// form. The script sets a `keep` global that exists only while this document is the one loaded.
const QString kLinks = QStringLiteral(
    "<html><body><script>var keep = 1;</script>"
    "<a id=\"web\" href=\"https://example.invalid/page\">web</a>"
    "<a id=\"file\" href=\"other.md\">file</a>"
    "<a id=\"blank\" href=\"https://example.invalid/new\" target=\"_blank\">blank</a>"
    "<a id=\"open\" href=\"#\" onclick=\"window.open('https://example.invalid/popup'); return false;\">open</a>"
    "<form id=\"form\" method=\"post\" action=\"https://example.invalid/post\"><input name=\"q\" value=\"1\">"
    "<input id=\"submit\" type=\"submit\"></form>"
    "</body></html>");

// Each anchor's target sits below a 3000px block, so following it shows in window.scrollY. The
// second target's id holds '?' characters, and the handler test expects that fragment back whole
// as "a?b?id=1".
QString tallPageWithAnchors()
{
    return QStringLiteral("<!DOCTYPE html><html><head></head><body style=\"margin:0\"><script>var keep = 1;</script>"
                          "<a id=\"jump\" href=\"#target\">jump</a><a id=\"odd\" href=\"#a?b?id=1\">odd</a>"
                          "<div style=\"height:3000px\"></div><h2 id=\"target\">target</h2><h2 id=\"a?b?id=1\">odd</h2>"
                          "<div style=\"height:3000px\"></div></body></html>");
}

} // namespace

TEST_F(WebViewPolicy, UserNavigationsReachThePolicyAndARefusalKeepsThePage)
{
    const QString folder = temporaryFolder();
    // The trailing slash makes the base a folder, so href="other.md" resolves to folder +
    // "/other.md", the URL the "file" case expects.
    const QUrl base = QUrl::fromLocalFile(folder + QLatin1Char('/'));
    ASSERT_TRUE(loadHtml(kLinks, base));
    // loadHtml is the view's own load, so nothing may have been asked yet.
    EXPECT_TRUE(asked.isEmpty()) << "the view's own load is not asked about";
    struct Case {
        const char* click;
        QUrl url;
        NavigationKind kind;
    };
    // Each click and the request it must produce: the _blank link arrives as an ordinary
    // LinkClicked for its own URL, and the form as FormSubmitted for its action URL.
    const Case cases[] = {
        { "web", QUrl(QStringLiteral("https://example.invalid/page")), NavigationKind::LinkClicked },
        { "file", QUrl::fromLocalFile(folder + QStringLiteral("/other.md")), NavigationKind::LinkClicked },
        { "blank", QUrl(QStringLiteral("https://example.invalid/new")), NavigationKind::LinkClicked },
        { "submit", QUrl(QStringLiteral("https://example.invalid/post")), NavigationKind::FormSubmitted },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.click);
        // Cleared for each case, so the previous click's request cannot satisfy the wait or
        // first().
        asked.clear();
        click(QLatin1String(c.click));
        ASSERT_TRUE(waitUntil([&] { return !asked.isEmpty(); }, 120000));
        EXPECT_EQ(asked.first().url, c.url);
        EXPECT_EQ(asked.first().kind, c.kind);
        EXPECT_TRUE(asked.first().mainFrame);
        // Read after the refusal: a value of 1 shows the document holding `keep` was not replaced.
        EXPECT_EQ(eval(QStringLiteral("keep")).toInt(), 1) << "the page stays";
    }
    // a link whose own script opens a window: only the link's address counts ("#", in the page)
    asked.clear();
    // "open" is clicked before "web", so by the time the web link's request arrives, anything the
    // window.open call produced is already in `asked`. The loop then requires every entry to be
    // the web link's URL.
    click(QStringLiteral("open"));
    click(QStringLiteral("web"));
    ASSERT_TRUE(waitUntil([&] { return !asked.isEmpty(); }, 120000));
    for (const NavigationRequest& request : std::as_const(asked))
        EXPECT_EQ(request.url, QUrl(QStringLiteral("https://example.invalid/page")));
    // Only the initial loadHtml finished a load; none of the refused clicks loaded anything.
    EXPECT_EQ(loadsFinished, 1);
    EXPECT_TRUE(opened.isEmpty()) << "the layer opens nothing by itself";
}

// The engine does not always give a new page process the scripts set for a document's creation
// (it happened after page processes were ended): a link of such a page still reaches the policy.
TEST_F(WebViewPolicy, ALinkOfAPageThatMissedItsCreationScriptsStillReachesThePolicy)
{
    QWebEngineScriptCollection& scripts = view->page()->scripts();
    // Every script registered under "inPageLinks" is removed before the next load, so the new
    // document comes up without it. The ASSERT makes sure there was something to remove; otherwise
    // the test would prove nothing.
    const QList<QWebEngineScript> bridge = scripts.find(QStringLiteral("inPageLinks"));
    ASSERT_FALSE(bridge.isEmpty());
    for (const QWebEngineScript& script : bridge)
        scripts.remove(script);
    const QString folder = temporaryFolder();
    // Loaded only after the removal, so this document never had those scripts.
    ASSERT_TRUE(loadHtml(kLinks, QUrl::fromLocalFile(folder + QLatin1Char('/'))));
    for (const char* id : { "web", "file" }) {
        SCOPED_TRACE(id);
        asked.clear();
        click(QLatin1String(id));
        ASSERT_TRUE(waitUntil([&] { return !asked.isEmpty(); }, 120000));
        // The expected URL for each id: "web" gives the https page, "file" gives folder +
        // "/other.md".
        EXPECT_EQ(asked.first().url, QByteArray(id) == "web" ? QUrl(QStringLiteral("https://example.invalid/page"))
                                                              : QUrl::fromLocalFile(folder + QStringLiteral("/other.md")));
        EXPECT_EQ(asked.first().kind, NavigationKind::LinkClicked);
    }
    EXPECT_EQ(eval(QStringLiteral("keep")).toInt(), 1) << "the page stays";
}

TEST_F(WebViewPolicy, ScriptsStartNothingWithoutAClick)
{
    ASSERT_TRUE(loadHtml(kLinks, QUrl::fromLocalFile(temporaryFolder() + QLatin1Char('/'))));
    // a page that opens windows, follows links and submits a form from a timer, unprompted
    eval(QStringLiteral("setTimeout(function () { window.open('https://example.invalid/timer');"
                        " document.getElementById('blank').click(); document.getElementById('web').click();"
                        " HTMLFormElement.prototype.submit.call(document.getElementById('form')); window.fired = true; }, 0)"));
    // `fired` is set last in the timer callback, so once it is true every unprompted window.open,
    // click() and submit() has been issued.
    ASSERT_TRUE(waitFor(QStringLiteral("window.fired === true")));
    // then the user clicks: the page's attempts, issued before, would have arrived first
    click(QStringLiteral("web"));
    ASSERT_TRUE(waitUntil([&] { return !asked.isEmpty(); }, 120000));
    // The user's click must be the first request, and the loop below allows no other; none of the
    // script's attempts reached the policy.
    EXPECT_EQ(asked.first().url, QUrl(QStringLiteral("https://example.invalid/page")));
    for (const NavigationRequest& request : std::as_const(asked))
        EXPECT_EQ(request.url, QUrl(QStringLiteral("https://example.invalid/page")));
    EXPECT_EQ(eval(QStringLiteral("keep")).toInt(), 1);
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(WebViewPolicy, AnAllowedLinkNavigatesTheView)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    server.setResponse(QStringLiteral("/next"), "<html><body><p id=\"next\">next</p></body></html>");
    // Set before loading; the policy reads it when the click's request arrives.
    allow = true;
    ASSERT_TRUE(loadHtml(QStringLiteral("<a id=\"go\" href=\"%1\">go</a>").arg(server.url(QStringLiteral("/next")).toString())));
    // Taken after loadHtml, so only the navigation started by the click can raise the count.
    const int before = loadsFinished;
    click(QStringLiteral("go"));
    ASSERT_TRUE(waitUntil([&] { return loadsFinished > before; }, 120000));
    // The click was asked about once; the load that follows the allowed request is not asked
    // again.
    EXPECT_EQ(asked.size(), 1);
    // The paragraph exists only in the server's /next response, so finding it shows the view now
    // holds the new page.
    EXPECT_EQ(eval(QStringLiteral("document.getElementById('next').textContent")).toString(), QStringLiteral("next"));
}

TEST_F(WebViewPolicy, InPageAnchorsScrollWithoutAskingOnBothLoadPaths)
{
    const QString folder = temporaryFolder();
    // Each pass loads the anchor page once as it is and once with 3 * 1024 * 1024 filler
    // characters (3 MiB) before </body>. The trace names these as the text and file load paths,
    // and anchors must work on both.
    for (const bool large : { false, true }) {
        SCOPED_TRACE(large ? "page from a file" : "page from text");
        QString html = tallPageWithAnchors();
        if (large)
            html.replace(QStringLiteral("</body>"), fillerParagraphs(3 * 1024 * 1024) + QStringLiteral("</body>"));
        ASSERT_TRUE(loadHtml(html, QUrl::fromLocalFile(folder + QLatin1Char('/'))));
        eval(QStringLiteral("document.getElementById('jump').click()"));
        // The target heading's offsetTop is a little over 3000 (the link line plus the 3000px
        // block); being within 2px of it shows the jump scrolled there.
        ASSERT_TRUE(waitFor(QStringLiteral("Math.abs(window.scrollY - document.getElementById('target').offsetTop) < 2")));
        // Back to the top, so the next scroll is measured from 0.
        eval(QStringLiteral("window.scrollTo(0, 0)"));
        eval(QStringLiteral("document.getElementById('odd').click()"));
        // The odd target lies below the first heading, so a scrollY past 2000 can only come from
        // following that link.
        ASSERT_TRUE(waitFor(QStringLiteral("window.scrollY > 2000")));
        EXPECT_EQ(eval(QStringLiteral("keep")).toInt(), 1);
        EXPECT_TRUE(asked.isEmpty());
        EXPECT_TRUE(opened.isEmpty());
    }
}

TEST_F(WebViewPolicy, InPageLinkHandlerTakesHashLinksOutOfThePage)
{
    QStringList handled;
    // The handler appends to a local list captured by reference; it is replaced with an empty
    // handler further down.
    view->setInPageLinkHandler([&](const QString& target) { handled.append(target); });
    ASSERT_TRUE(loadHtml(tallPageWithAnchors()));
    // Waits until the Application world reports the bridge enabled, so the click below goes to the
    // handler. Only that world is asked, since page scripts must not see the bridge.
    ASSERT_TRUE(waitUntil([&] {
        return eval(QStringLiteral("!!window.__inPageLinks && window.__inPageLinks.enabled === true"),
            platform::WebView::World::Application)
            .toBool();
    }));
    eval(QStringLiteral("document.getElementById('odd').click()"));
    ASSERT_TRUE(waitUntil([&] { return !handled.isEmpty(); }));
    // The fragment arrives without its '#' and whole, with both '?' kept.
    EXPECT_EQ(handled, QStringList { QStringLiteral("a?b?id=1") });
    // scrollY stays 0: the handler took the link and the page did not scroll.
    EXPECT_EQ(eval(QStringLiteral("window.scrollY")).toInt(), 0);
    EXPECT_EQ(eval(QStringLiteral("keep")).toInt(), 1);
    EXPECT_EQ(eval(QStringLiteral("typeof qt")).toString(), QStringLiteral("undefined")) << "page scripts cannot reach the bridge";
    EXPECT_TRUE(asked.isEmpty());

    // without a handler the link scrolls as usual
    view->setInPageLinkHandler({});
    // The click waits until the bridge reports disabled, so it is made with the handler gone.
    ASSERT_TRUE(waitUntil([&] {
        return eval(QStringLiteral("window.__inPageLinks.enabled"), platform::WebView::World::Application).toBool() == false;
    }));
    eval(QStringLiteral("document.getElementById('odd').click()"));
    ASSERT_TRUE(waitFor(QStringLiteral("window.scrollY > 2000")));
    // The second click scrolled the page and added nothing to `handled`.
    EXPECT_EQ(handled.size(), 1);
}

TEST_F(WebViewPolicy, ADroppedFileLeavesThePageAsItWas)
{
    const QString folder = temporaryFolder();
    // A real HTML file, so the drop names something the view could load.
    QFile dropped(folder + QStringLiteral("/dropped.html"));
    ASSERT_TRUE(dropped.open(QIODevice::WriteOnly));
    dropped.write("<html><body>dropped</body></html>");
    dropped.close();
    ASSERT_TRUE(loadHtml(QStringLiteral("<html><body><script>var keep = 1;</script><p id=\"p\">page</p></body></html>")));
    // Taken before the drag, so the URL can be compared after it.
    const QUrl before = view->page()->url();

    QMimeData mime;
    mime.setUrls({ QUrl::fromLocalFile(dropped.fileName()) });
    // Events go to the focus proxy when the view has one, else to the view itself.
    QWidget* target = view->focusProxy() ? view->focusProxy() : view.get();
    const QPoint at(100, 100);
    // Enter, move and drop at one point with copy and link offered, in the order a real drag
    // delivers them.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::CopyAction | Qt::LinkAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::LinkAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    // The view does not take the drop.
    EXPECT_FALSE(drop.isAccepted());

    // a round trip to the page: a navigation started by the drop would have begun by then
    EXPECT_EQ(eval(QStringLiteral("keep")).toInt(), 1);
    // No load is pending, and the URL and paragraph are unchanged.
    EXPECT_FALSE(view->isLoadPending());
    EXPECT_EQ(view->page()->url(), before);
    EXPECT_EQ(eval(QStringLiteral("document.getElementById('p').textContent")).toString(), QStringLiteral("page"));
    EXPECT_TRUE(asked.isEmpty());
}
