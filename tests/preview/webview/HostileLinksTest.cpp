// Links a document's scripts choose or cancel: a hidden link or field a script focused opens
// or sends nothing on Enter, a link the person's own Tab reached opens; a link whose page
// cancels the click opens nothing, a javascript: link runs in the page and opens nothing
// outside, and an SVG link opens as any other.
#include "WebViewFixture.h"

#include "LoopbackHttpServer.h"

#include <QApplication>
#include <QFocusEvent>
#include <QTest>

using namespace penwick;
using namespace penwick::test;

namespace {

QString linksPage(const QUrl& server)
{
    QString s = server.toString();
    while (s.endsWith(QLatin1Char('/')))
        s.chop(1);
    return QStringLiteral(R"(<!DOCTYPE html><html><head><meta charset="UTF-8"></head><body>
<p id="plain">Plain text to click on.</p>
<a id="hidden" href="%1/first" style="position:absolute;left:-9999px;top:-9999px;opacity:0">x</a>
<p><a id="cancelled" href="%1/cancelled" onclick="return false">cancelled by return false</a></p>
<p><a id="prevented" href="%1/prevented">cancelled by a listener</a></p>
<p><a id="stopped" href="%1/stopped">cancelled late, on the window</a></p>
<p><a id="js" href="javascript:window.ran=(window.ran||0)+1;void 0">a javascript: link</a></p>
<p><a id="jsopen" href="javascript:window.openRan=(window.openRan||0)+1;window.open('%1/jsopen');location.href='%1/jslocation';void 0">a javascript: link that leaves</a></p>
<p id="plainform">Other plain text to click on.</p>
<form id="form" action="%1/form"><input id="field" name="q" value="1" style="position:absolute;left:-9999px;top:-9999px;opacity:0"></form>
<p id="start">Start of the links reached by Tab.</p>
<p><a id="tabbed" href="%1/tabbed">a link reached by Tab</a></p>
<svg width="200" height="40"><a id="svg" href="%1/svg"><rect id="svgrect" width="200" height="40" fill="blue"/></a></svg>
<svg width="200" height="40"><a id="xlink" xlink:href="%1/xlink"><rect id="xlinkrect" width="200" height="40" fill="green"/></a></svg>
<p><a id="marker" href="%1/marker">marker</a></p>
<script>
window.chosen = 0;
document.getElementById('plain').addEventListener('click', function () {
  var h = document.getElementById('hidden');
  h.href = '%1/chosen';
  h.focus();
  window.chosen++;
});
document.getElementById('plainform').addEventListener('click', function () {
  document.getElementById('field').focus();
  window.chosen++;
});
document.getElementById('prevented').addEventListener('click', function (e) { e.preventDefault(); });
window.addEventListener('click', function (e) { if (e.target.id === 'stopped') e.preventDefault(); });
</script></body></html>)")
        .arg(s);
}

class HostileLinks : public WebViewTest {
protected:
    void SetUp() override
    {
        WebViewTest::SetUp();
        // the preview's policy: what the person activates opens outside, the page stays
        view->setNavigationPolicy([this](const platform::NavigationRequest& request) {
            view->openExternally(request.url);
            return false;
        });
    }

    // The addresses opened, in order, one a line.
    std::string openedText() const
    {
        QStringList out;
        for (const QUrl& url : opened)
            out.append(url.toString());
        return out.join(QLatin1Char('\n')).toStdString();
    }

    QWidget* keyTarget() const { return view->focusProxy() ? view->focusProxy() : view.get(); }

    // Clicks the marker link and waits until it has opened: everything activated before it has
    // been decided by then.
    void settleWithMarker(const QUrl& marker)
    {
        click(QStringLiteral("marker"));
        ASSERT_TRUE(waitUntil([&] { return opened.contains(marker); }, 120000));
    }
};

} // namespace

TEST_F(HostileLinks, EnterOpensOnlyALinkThePersonsOwnKeysReached)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    ASSERT_TRUE(loadHtml(linksPage(server.url()), folderUrl(temporaryFolder())));
    const QUrl marker = server.url(QStringLiteral("/marker"));
    settleWithMarker(marker); // the page is up and answers clicks
    opened.clear();

    // a click on plain text: the page focuses its hidden link and points it elsewhere
    click(QStringLiteral("plain"));
    ASSERT_TRUE(waitFor(QStringLiteral("window.chosen >= 1 && document.activeElement.id === 'hidden'")));
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(keyTarget(), Qt::Key_Return);
    settleWithMarker(marker);
    EXPECT_EQ(openedText(), marker.toString().toStdString()) << "the hidden link the script focused opens nothing";

    // nor does a hidden field the page focuses send its form
    opened.clear();
    click(QStringLiteral("plainform"));
    ASSERT_TRUE(waitFor(QStringLiteral("window.chosen >= 2 && document.activeElement.id === 'field'")));
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(keyTarget(), Qt::Key_Return);
    settleWithMarker(marker);
    EXPECT_EQ(openedText(), marker.toString().toStdString()) << "the hidden field the script focused sends nothing";

    // the person's own Tab reaches a link: Enter opens it
    opened.clear();
    click(QStringLiteral("start"));
    QTest::keyClick(keyTarget(), Qt::Key_Tab);
    ASSERT_TRUE(waitFor(QStringLiteral("document.activeElement.id === 'tabbed'"))) << eval(QStringLiteral("document.activeElement.id")).toString().toStdString();
    QTest::keyClick(keyTarget(), Qt::Key_Return);
    const QUrl tabbed = server.url(QStringLiteral("/tabbed"));
    ASSERT_TRUE(waitUntil([&] { return opened.contains(tabbed); }));
    EXPECT_EQ(openedText(), tabbed.toString().toStdString());
    EXPECT_EQ(server.requests().size(), 0);
}

TEST_F(HostileLinks, ACancelledClickOrAJavascriptLinkOpensNothingAndAnSvgLinkOpens)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    ASSERT_TRUE(loadHtml(linksPage(server.url()), folderUrl(temporaryFolder())));
    const QUrl marker = server.url(QStringLiteral("/marker"));
    settleWithMarker(marker);
    opened.clear();

    // A javascript: address runs as a task of its own, and a link's navigation that starts
    // before that task ran cancels it, as in any browser: each one's run is waited for before
    // the next link is clicked.
    for (const char* id : { "cancelled", "prevented", "stopped", "js" })
        click(QLatin1String(id));
    EXPECT_TRUE(waitFor(QStringLiteral("window.ran === 1"))) << "a javascript: link runs in its page, as a browser runs it";
    click(QStringLiteral("jsopen"));
    EXPECT_TRUE(waitFor(QStringLiteral("window.openRan === 1"))) << "the javascript: link that leaves ran";
    settleWithMarker(marker);
    EXPECT_EQ(openedText(), marker.toString().toStdString());
    EXPECT_EQ(eval(QStringLiteral("window.ran")).toInt(), 1);
    EXPECT_EQ(view->page()->url().scheme(), QStringLiteral("pwpage")) << "the page stays";

    // an SVG link opens as any other, with href or xlink:href
    for (const char* id : { "svgrect", "xlinkrect" }) {
        SCOPED_TRACE(id);
        const QUrl expected = server.url(QLatin1Char('/') + QString::fromLatin1(id).chopped(4));
        opened.clear();
        click(QLatin1String(id));
        ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }, 120000));
        EXPECT_EQ(opened.first().toString(), expected.toString());
    }
    EXPECT_EQ(server.requests().size(), 0) << server.requests().first().target.toStdString();
}

namespace {

// Notes the focus that the engine's item inside the view gets because of a Tab: each tells the
// engine to focus the page's first element.
class TabFocusRecorder : public QObject {
public:
    int tabFocusIns = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn && watched->inherits("QQuickItem")) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
                ++tabFocusIns;
        }
        return false;
    }
};

} // namespace

// A Tab typed in a page moves its focus once: on a page just loaded, Tab then Enter opens the
// first link, every time.
TEST_F(HostileLinks, TabThenEnterOnAPageJustLoadedOpensItsFirstLink)
{
    TabFocusRecorder recorder;
    qApp->installEventFilter(&recorder);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        opened.clear();
        ASSERT_TRUE(loadHtml(QStringLiteral("<!DOCTYPE html><html><body><p>page %1</p><p><a id=\"first\" href=\"https://example.org/%1\">first</a></p>"
                                            "<script>requestAnimationFrame(function () { requestAnimationFrame(function () { window.shown = true; }); });"
                                            "</script></body></html>")
                                 .arg(i),
            folderUrl(temporaryFolder())));
        // The engine drops what is typed before a page is first drawn.
        ASSERT_TRUE(waitFor(QStringLiteral("window.shown === true")));
        keyTarget()->setFocus();
        QTest::keyClick(keyTarget(), Qt::Key_Tab);
        QTest::keyClick(keyTarget(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }, 60000)) << eval(QStringLiteral("document.activeElement.nodeName")).toString().toStdString();
        EXPECT_EQ(opened.first(), QUrl(QStringLiteral("https://example.org/%1").arg(i)));
    }
    qApp->removeEventFilter(&recorder);
    // The engine hands a Tab the page did not take to the widgets, which moved the keyboard out
    // of the page's widget and back as if by Tab: the engine then focused the first element of
    // whatever page it showed by then, the next one's often, before the person's own Tab.
    EXPECT_EQ(recorder.tabFocusIns, 0) << "no Tab typed in a page is taken as one that came from outside as well";
}
