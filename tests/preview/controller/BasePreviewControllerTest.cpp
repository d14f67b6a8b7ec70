// BasePreviewController on a real web view, offscreen, with pages whose six page functions
// record their calls in order.
#include "../webview/WebViewFixture.h"

#include "HeapMemory.h"
#include "HTML/JSScripts.h"
#include "platform/ApplicationStartup.h"
#include "platform/UserDefaults.h"
#include "preview/BasePreviewController.h"
#include "common/Prefs.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QScopeGuard>

#include <cstdlib>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

using namespace penwick;
using namespace penwick::test;

namespace {

// The page functions, recording "name(argument)" into window.calls.
const QString kRecorder = QStringLiteral(
    "<script>window.calls = [];"
    "function rec(n, a) { calls.push(n + '(' + (a === undefined ? '' : a) + ')'); }"
    "function hideJekyllTable(a) { rec('hideJekyllTable', a); }"
    "function reloadMathJax() { rec('reloadMathJax'); }"
    "function reloadPrism() { rec('reloadPrism'); }"
    "function repairMMDCode() { rec('repairMMDCode'); }"
    "function penwickPreviewUpdateCallback() { rec('penwickPreviewUpdateCallback'); }"
    "%1"
    "var realRepair = typeof repairLocalImageSources === 'function' ? repairLocalImageSources : null;"
    "repairLocalImageSources = function (a) { rec('repairLocalImageSources', a); if (realRepair) realRepair(a); };"
    "</script>");

// Builds a full document whose head installs the recorder, with %1 filled by the program's
// repairLocalImageSources source. The wrapper after it records each call and then hands on to the
// real function, so image paths are still rewritten. An injection reuses the page already there,
// so the recorder is present only if that page had it.
QString recordingPage(const QString& body = QStringLiteral("<p>body</p>"))
{
    return QStringLiteral("<!DOCTYPE html><html><head>") + kRecorder.arg(JSScripts::repairLocalImageSourcesFunc())
        + QStringLiteral("</head><body>") + body + QStringLiteral("</body></html>");
}

// kDoc lies inside kBase and kOther outside it, so a load of kOther begins with
// repairLocalImageSources(/base) and a load of kDoc does not.
const QUrl kBase = QUrl::fromLocalFile(QStringLiteral("/base/"));
const QUrl kDoc = QUrl::fromLocalFile(QStringLiteral("/base/doc.md"));
const QUrl kOther = QUrl::fromLocalFile(QStringLiteral("/elsewhere/other.md"));

// Fixture with a BasePreviewController on the base fixture's offscreen view; loadsFinished serves
// as the count of completed page loads.
class Controller : public WebViewTest {
protected:
    // Every preference the finishing steps read is pinned: Jekyll tables hidden, MathJax and Prism
    // on, GFM off, no scaling, zoom level 1.0, and no stored editor font size, so the default
    // applies. awakeFromNib comes last, because a controller without it runs no finishing steps
    // and observes no settings.
    void SetUp() override
    {
        WebViewTest::SetUp();
        auto& d = platform::UserDefaults::standard();
        d.setValue(Prefs::PREVIEW_HIDE_JEKYLL_TABLES, true);
        d.setValue(Prefs::PREVIEW_ENABLE_MATHJAX, true);
        d.setValue(Prefs::PREVIEW_ENABLE_GFM, false);
        d.setValue(Prefs::PREVIEW_ENABLE_PRISM, true);
        d.setValue(Prefs::PREVIEW_SCALE, false);
        d.removeObject(Prefs::EDITOR_FONTSIZE);
        d.setValue(Prefs::PREVIEW_EXTERNAL_ZOOM_LEVEL, 1.0);
        controller = std::make_unique<BasePreviewController>();
        controller->setPreviewView(view.get());
        controller->setBaseURL(kBase);
        controller->awakeFromNib();
    }
    void TearDown() override
    {
        // The controller goes first so it never outlives the view it was handed as a raw pointer.
        controller.reset();
        WebViewTest::TearDown();
    }

    // Calls recorded since the last read.
    QString calls()
    {
        const QString c = eval(QStringLiteral("var c = window.calls ? calls.join('|') : '<none>'; if (window.calls) calls = []; c")).toString();
        return c;
    }
    // The controller's loadHTML; waits for the load when it is a full one. Returns whether it was.
    bool load(const QString& html, const QUrl& document, const QUrl& base)
    {
        const int before = loadsFinished;
        controller->loadHTML(html, document, base);
        // loadHTML either starts a real page load or injects into the current page. Only a real
        // load leaves a load pending, and that is how the return value tells the two apart.
        if (view->isLoadPending()) {
            EXPECT_TRUE(waitUntil([&] { return loadsFinished > before; }, 120000));
            return true;
        }
        return false;
    }

    std::unique_ptr<BasePreviewController> controller;
};

} // namespace

// Each step's document and force flag choose between a full load and an injection. A new path or
// no document URL loads fully, the same path injects, and the force flag makes every load full.
// documentURL follows the last load, and the flag stays as the caller set it.
TEST_F(Controller, LoadTableFullLoadOrInjection)
{
    struct Step {
        const char* what;
        QUrl document;
        bool force;
        bool fullLoad;
    };
    const Step steps[] = {
        { "first rendering, no document yet", kDoc, false, true },
        { "same path", kDoc, false, false },
        { "another path", kOther, false, true },
        { "same again", kOther, false, false },
        { "no document URL", QUrl(), false, true },
        { "after no document URL", QUrl(), false, true },
        { "a document again", kDoc, false, true },
        { "force flag, same document", kDoc, true, true },
        { "the flag stays set", kDoc, true, true },
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        controller->setForceLoadInsteadOfInject(s.force);
        EXPECT_EQ(load(recordingPage(), s.document, kBase), s.fullLoad);
        EXPECT_EQ(controller->documentURL(), s.document);
        EXPECT_EQ(controller->forceLoadInsteadOfInject(), s.force) << "never reset by the controller";
    }
    // Cleared so the load after forceClean can inject.
    controller->setForceLoadInsteadOfInject(false);
    // forceClean keeps the document: the next rendering of it goes into the empty page
    const int before = loadsFinished;
    controller->forceClean();
    // forceClean itself goes through a real load, so its finish is awaited first.
    ASSERT_TRUE(waitUntil([&] { return loadsFinished > before; }));
    EXPECT_EQ(controller->documentURL(), kDoc);
    EXPECT_FALSE(load(QStringLiteral("<p id=\"x\">injected</p>"), kDoc, kBase));
    EXPECT_EQ(eval(QStringLiteral("document.getElementById('x').textContent")).toString(), QStringLiteral("injected"));
    // undefined shows the text reached the cleaned page and not the recording page loaded before
    // forceClean.
    EXPECT_EQ(eval(QStringLiteral("typeof calls")).toString(), QStringLiteral("undefined"));
}

// Each preference mix must give the same sequence after a full load and after an injection. The
// sequence is repairLocalImageSources on the base folder, then hideJekyllTable with the stored
// flag. reloadMathJax follows if MathJax is on, repairMMDCode only while GFM is off, reloadPrism
// if Prism is on, and penwickPreviewUpdateCallback always comes last.
TEST_F(Controller, FinishingSequencesInOrderWithTheirConditions)
{
    struct Case {
        const char* what;
        bool gfm, mathJax, prism;
        QString injected;
    };
    const QString repair = QStringLiteral("repairLocalImageSources(/base)|hideJekyllTable(true)|");
    const Case cases[] = {
        { "every condition on", false, true, true,
            repair + QStringLiteral("reloadMathJax()|repairMMDCode()|reloadPrism()|penwickPreviewUpdateCallback()") },
        { "GFM on", true, true, true, repair + QStringLiteral("reloadMathJax()|reloadPrism()|penwickPreviewUpdateCallback()") },
        { "MathJax off", false, false, true, repair + QStringLiteral("repairMMDCode()|reloadPrism()|penwickPreviewUpdateCallback()") },
        { "Prism off", false, true, false, repair + QStringLiteral("reloadMathJax()|repairMMDCode()|penwickPreviewUpdateCallback()") },
    };
    auto& d = platform::UserDefaults::standard();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        d.setValue(Prefs::PREVIEW_ENABLE_GFM, c.gfm);
        d.setValue(Prefs::PREVIEW_ENABLE_MATHJAX, c.mathJax);
        d.setValue(Prefs::PREVIEW_ENABLE_PRISM, c.prism);
        // Clearing documentURL makes the next load full, whatever the previous case loaded.
        controller->setDocumentURL({});
        ASSERT_TRUE(load(recordingPage(), kOther, kBase));
        EXPECT_EQ(calls().toStdString(), c.injected.toStdString()) << "after a full load";
        // The same kOther path now injects, and the injection reruns the whole sequence in the
        // page the full load left.
        ASSERT_FALSE(load(QStringLiteral("<p>new</p>"), kOther, kBase));
        EXPECT_EQ(calls().toStdString(), c.injected.toStdString()) << "after an injection";
    }
}

TEST_F(Controller, ScaleFromTheEditorFontAfterAFullLoad)
{
    struct Case {
        const char* what;
        bool scale;
        QVariant fontSize;
        double zoom;
    };
    const Case cases[] = {
        { "scale on, 18 pt", true, 18.0, 18.0 / 14.0 },
        { "font 0", true, 0.0, 1.5 },
        { "no font size stored: the shipped one", true, QVariant(), 16.0 / 14.0 },
        { "scale off", false, 18.0, 1.5 },
    };
    auto& d = platform::UserDefaults::standard();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from 1.5, so a case the controller leaves alone reads back 1.5 and not
        // the previous case's value.
        view->setZoomFactor(1.5);
        d.setValue(Prefs::PREVIEW_SCALE, c.scale);
        d.setValue(Prefs::EDITOR_FONTSIZE, c.fontSize);
        controller->setDocumentURL({});
        ASSERT_TRUE(load(recordingPage(), kDoc, kBase));
        calls();
        EXPECT_NEAR(view->zoomFactor(), c.zoom, 1e-4);
    }
}

// kDoc sits in kBase, so its load repairs nothing; with no document URL, the repair runs with the
// base path.
TEST_F(Controller, LocalImageRepairDecisionAndQuoting)
{
    ASSERT_TRUE(load(recordingPage(), kDoc, kBase));
    EXPECT_FALSE(calls().contains(QLatin1String("repairLocalImageSources"))) << "a document in the base folder needs none";
    controller->setDocumentURL({});
    ASSERT_TRUE(load(recordingPage(), QUrl(), kBase));
    EXPECT_TRUE(calls().startsWith(QLatin1String("repairLocalImageSources(/base)|"))) << "nil document URL";

    // folder names that need quoting reach the page as they are
    for (const QString& name : { QStringLiteral("it's"), QStringLiteral("'); window.hit=1; ('") }) {
        SCOPED_TRACE(name.toStdString());
        const QString folder = temporaryFolder() + QLatin1Char('/') + name;
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile picture(folder + QStringLiteral("/pic.png"));
        ASSERT_TRUE(picture.open(QIODevice::WriteOnly)); // a missing one shows the program's picture of one
        picture.close();
        const QUrl base = QUrl::fromLocalFile(folder + QLatin1Char('/'));
        controller->setBaseURL(base);
        controller->setDocumentURL({});
        ASSERT_TRUE(load(recordingPage(QStringLiteral("<img id=\"img\" src=\"pic.png\">")), kOther, base));
        // The first recorded call must carry the folder path exactly, without the base URL's
        // trailing slash.
        EXPECT_EQ(calls().section(QLatin1Char('|'), 0, 0), QStringLiteral("repairLocalImageSources(%1)").arg(folder));
        EXPECT_TRUE(eval(QStringLiteral("document.getElementById('img').getAttribute('src')")).toString().endsWith(QStringLiteral("/pic.png")));
        // decodeURI undoes any percent-encoding in the rewritten source before the raw name is
        // looked for.
        EXPECT_TRUE(eval(QStringLiteral("decodeURI(document.getElementById('img').getAttribute('src'))")).toString().contains(name));
        // window.hit staying undefined shows the second name reached the page as data, never as
        // script.
        EXPECT_EQ(eval(QStringLiteral("typeof window.hit")).toString(), QStringLiteral("undefined"));
    }
}

// A second controller on its own view shares the same settings store. Each change below must
// produce the listed calls exactly once in each page, neither missed by one nor repeated because
// two controllers observe.
TEST_F(Controller, SettingsReachEveryLiveControllerExactlyOnce)
{
    platform::WebView secondView;
    BasePreviewController second;
    second.setPreviewView(&secondView);
    second.awakeFromNib();
    bool secondLoaded = false;
    QObject::connect(&secondView, &platform::WebView::pageLoadFinished, &secondView, [&](bool) { secondLoaded = true; });
    ASSERT_TRUE(load(recordingPage(), kDoc, kBase));
    // The second controller has no base URL, and its load is awaited through its own view's
    // signal, because load() watches only the fixture's view.
    second.loadHTML(recordingPage(), kDoc, kBase);
    ASSERT_TRUE(waitUntil([&] { return secondLoaded; }, 120000));
    auto secondCalls = [&] {
        QString result;
        bool done = false;
        // Runs in the page's own world, where window.calls lives.
        secondView.runScript(QStringLiteral("var c = calls.join('|'); calls = []; c"), platform::WebView::World::Page, [&](const QVariant& v) {
            result = v.toString();
            done = true;
        });
        EXPECT_TRUE(waitUntil([&] { return done; }));
        return result;
    };
    calls();
    secondCalls();

    auto& d = platform::UserDefaults::standard();
    // Prism on and MathJax off are set before the table, so the GFM rows expect reloadPrism and no
    // reloadMathJax. Any calls these two changes cause are drained at once.
    d.setValue(Prefs::PREVIEW_ENABLE_PRISM, true);
    d.setValue(Prefs::PREVIEW_ENABLE_MATHJAX, false);
    calls();
    secondCalls();
    struct Case {
        QString key;
        QVariant value;
        QString expected;
    };
    // Each row changes one key. hideJekyllTable passes the new value, and MathJax and Prism act
    // only when turned on. A GFM change reloads Prism, which is on at that point, and adds
    // repairMMDCode before it when GFM turns off. The scale and newline keys call nothing.
    const Case cases[] = {
        { Prefs::PREVIEW_HIDE_JEKYLL_TABLES, false, QStringLiteral("hideJekyllTable(false)") },
        { Prefs::PREVIEW_HIDE_JEKYLL_TABLES, true, QStringLiteral("hideJekyllTable(true)") },
        { Prefs::PREVIEW_ENABLE_MATHJAX, true, QStringLiteral("reloadMathJax()") },
        { Prefs::PREVIEW_ENABLE_MATHJAX, false, QString() },
        { Prefs::PREVIEW_ENABLE_PRISM, false, QString() },
        { Prefs::PREVIEW_ENABLE_PRISM, true, QStringLiteral("reloadPrism()") },
        { Prefs::PREVIEW_ENABLE_GFM, true, QStringLiteral("reloadPrism()") },
        { Prefs::PREVIEW_ENABLE_GFM, false, QStringLiteral("repairMMDCode()|reloadPrism()") },
        { Prefs::PREVIEW_SCALE, true, QString() },
        { Prefs::PREVIEW_RENDER_NEWLINE, true, QString() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.key + QLatin1Char('=') + c.value.toString()).toStdString());
        d.setValue(c.key, c.value);
        EXPECT_EQ(calls(), c.expected);
        EXPECT_EQ(secondCalls(), c.expected);
    }
    // the zoom script carries the level as shortest C-locale text, also under a decimal-comma locale
    const QLocale saved;
    // QString::number always writes C-locale text, so the expected strings are "1.2" and "1.1"
    // even while the default locale would write "1,2".
    for (const bool comma : { false, true }) {
        // setDefault changes what a default-constructed QLocale is; saved restores it after the
        // loop.
        QLocale::setDefault(comma ? QLocale(QLocale::German, QLocale::Germany) : QLocale::c());
        for (const double level : { 1.2, 1.1 }) {
            d.setValue(Prefs::PREVIEW_EXTERNAL_ZOOM_LEVEL, level);
            const QString expected = QString::number(level);
            EXPECT_EQ(eval(QStringLiteral("document.documentElement.style.zoom")).toString(), expected);
            bool done = false;
            QString secondZoom;
            secondView.runScript(QStringLiteral("document.documentElement.style.zoom"), platform::WebView::World::Page, [&](const QVariant& v) {
                secondZoom = v.toString();
                done = true;
            });
            ASSERT_TRUE(waitUntil([&] { return done; }));
            EXPECT_EQ(secondZoom, expected);
        }
    }
    QLocale::setDefault(saved);
    // zoomScript takes a float, yet 1.2f must print as the shortest "1.2", not the longer digits
    // of the same value widened to double; 0 prints as "0".
    EXPECT_EQ(BasePreviewController::zoomScript(1.2f), QStringLiteral("document.documentElement.style.zoom = \"1.2\""));
    EXPECT_EQ(BasePreviewController::zoomScript(0.0f), QStringLiteral("document.documentElement.style.zoom = \"0\""));
}

// decidePolicyForNavigation returns whether the view itself may go there. Web links are refused
// and recorded in opened as sent outside. Local documents inside the base folder, subfolders
// included, go to the document opener. Local files outside it, or reached through "..", go
// nowhere. The base folder in any spelling is allowed, and an empty URL is refused.
TEST_F(Controller, PolicyOpensOutsideAndKeepsThePage)
{
    const QString folder = temporaryFolder();
    const QUrl base = QUrl::fromLocalFile(folder + QLatin1Char('/'));
    controller->setBaseURL(base);
    using platform::NavigationKind;
    struct Case {
        const char* what;
        QUrl url;
        bool allowed;
        bool opened;
        bool openedHere = false; // a document Penwick opens itself
    };
    QList<QUrl> documents;
    // The opener is static and shared by every controller. The guard clears it on every exit, a
    // failed ASSERT included, so no later code calls a lambda whose captured documents list is
    // gone.
    BasePreviewController::setDocumentOpener([&](const QUrl& url) { documents.append(url); });
    const auto forget = qScopeGuard([] { BasePreviewController::setDocumentOpener({}); });
    // (Other local files go out only once the person agreed to a question: see DesktopHandoff.)
    const Case cases[] = {
        { "web link", QUrl(QStringLiteral("https://example.invalid/x")), false, true },
        { "another local document", QUrl::fromLocalFile(folder + QStringLiteral("/other.md")), false, false, true },
        { "a local document in a subfolder", QUrl::fromLocalFile(folder + QStringLiteral("/sub/notes.markdown")), false, false, true },
        { "a local file outside the folder", QUrl::fromLocalFile(QStringLiteral("/etc/hosts")), false, false },
        { "a local document outside through ..", QUrl::fromLocalFile(folder + QStringLiteral("/../x.md")), false, false },
        { "the base URL", base, true, false },
        { "the base URL without its slash", QUrl::fromLocalFile(folder), true, false },
        { "the base URL through ..", QUrl::fromLocalFile(folder + QStringLiteral("/sub/../")), true, false },
        { "no address", QUrl(), false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        opened.clear();
        documents.clear();
        // Both lists were cleared just before, so each expectation sees only this case's
        // hand-offs.
        EXPECT_EQ(controller->decidePolicyForNavigation({ c.url, NavigationKind::LinkClicked, true }), c.allowed);
        EXPECT_EQ(opened, c.opened ? QList<QUrl> { c.url } : QList<QUrl> {});
        EXPECT_EQ(documents, c.openedHere ? QList<QUrl> { c.url } : QList<QUrl> {});
    }
    // wired to the view: a clicked web link goes outside, the page stays
    opened.clear();
    // The same path through a real click: the recorder still being there afterwards shows the link
    // went outside without navigating the view.
    ASSERT_TRUE(load(recordingPage(QStringLiteral("<a id=\"a\" href=\"https://example.invalid/y\">y</a>")), kDoc, base));
    click(QStringLiteral("a"));
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }, 120000));
    EXPECT_EQ(opened.first(), QUrl(QStringLiteral("https://example.invalid/y")));
    EXPECT_EQ(eval(QStringLiteral("typeof calls")).toString(), QStringLiteral("object"));
    // after stop nothing reaches the controller and the page stays
    controller->stop();
    opened.clear();
    const int before = loadsFinished;
    click(QStringLiteral("a"));
    EXPECT_EQ(eval(QStringLiteral("typeof calls")).toString(), QStringLiteral("object"));
    EXPECT_TRUE(opened.isEmpty());
    // An unchanged loadsFinished shows the click did not navigate the view either.
    EXPECT_EQ(loadsFinished, before);
}

// A clicked link is told to be a document of Penwick's by its name, without the file being
// opened to read its type: the click would wait on a slow or stalled disk.
TEST(OwnDocuments, AreToldByNameWithoutOpeningTheFile)
{
    // The folder and files are made before the watch exists, so their own opens are never
    // reported.
    const QString folder = temporaryFolder();
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("folder.md")));
    for (const char* name : { "notes.md", "draft", "list.txt" }) {
        QFile file(folder + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("# A heading\n\nSome *Markdown*.\n");
    }
    // Non-blocking, so read fails once the queue is empty and the drain loop ends instead of
    // waiting.
    const int watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watcher, 0);
    const auto closeWatcher = qScopeGuard([watcher] { ::close(watcher); });
    // Watching the folder for IN_OPEN reports an event for each entry opened inside it.
    ASSERT_GE(inotify_add_watch(watcher, QFile::encodeName(folder).constData(), IN_OPEN), 0);
    // The files opened under the folder since the last call.
    const auto opened = [watcher] {
        QStringList names;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(watcher, buffer, sizeof buffer)) > 0;) {
            // Events vary in length: a fixed header followed by len bytes of name, so the cursor
            // advances by both. len is 0 for the watched folder itself, which is recorded as an
            // empty name.
            for (char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                names << QString::fromUtf8(event->len ? event->name : "");
                at += sizeof(inotify_event) + event->len;
            }
        }
        return names;
    };
    {
        // A read-only open of draft proves the watch works before the checks below rely on it
        // seeing nothing.
        QFile file(folder + QStringLiteral("/draft"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    }
    ASSERT_EQ(opened(), QStringList { "draft" }) << "the watch sees a file opened";

    // Every file holds Markdown, yet only the name counts. The folder folder.md, the extensionless
    // draft and list.txt are not own documents; notes.md and the absent absent.markdown are.
    const struct {
        const char* name;
        bool own;
    } cases[] = {
        { "notes.md", true }, { "draft", false }, { "list.txt", false }, { "folder.md", false }, { "absent.markdown", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BasePreviewController::isOwnDocument(folder + QLatin1Char('/') + QLatin1String(c.name)), c.own);
        // No entry may be opened while deciding, not even notes.md.
        EXPECT_EQ(opened(), QStringList {});
    }
}

// The anchor id holds an apostrophe to test quoting. The wait condition reduces to the heading's
// top being within 2 px of the viewport top, with scrollY above 2000, which only scrolling down to
// the heading below the spacer reaches.
TEST_F(Controller, NavigateToAnchor)
{
    ASSERT_TRUE(load(recordingPage(QStringLiteral("<div style=\"height:3000px\"></div><h2 id=\"it's\">x</h2><div style=\"height:3000px\"></div>")),
        kDoc, kBase));
    controller->navigateToAnchor(QStringLiteral("it's"));
    EXPECT_TRUE(waitFor(QStringLiteral("Math.abs(window.scrollY - document.getElementById(\"it's\").getBoundingClientRect().top - window.scrollY) < 2 && window.scrollY > 2000")));
    const int y = eval(QStringLiteral("window.scrollY")).toInt();
    // An id that is not on the page leaves the scroll position as it was.
    controller->navigateToAnchor(QStringLiteral("missing"));
    EXPECT_EQ(eval(QStringLiteral("window.scrollY")).toInt(), y);
}

// The controller gets the view but never awakeFromNib. Loads through the view then run no
// finishing calls, and setting changes reach no page, both while it lives and after it is
// destroyed.
TEST_F(Controller, OneNeverSetUpObservesNothingAndIsDestroyedCleanly)
{
    // The fixture's set-up controller goes first, or its own observing would record calls.
    controller.reset();
    auto idle = std::make_unique<BasePreviewController>();
    idle->setPreviewView(view.get());
    // The fixture's own load, bypassing the controller.
    ASSERT_TRUE(loadHtml(recordingPage()));
    EXPECT_EQ(calls(), QString()) << "no load handler without set-up";
    platform::UserDefaults::standard().setValue(Prefs::PREVIEW_HIDE_JEKYLL_TABLES, false);
    platform::UserDefaults::standard().setValue(Prefs::PREVIEW_ENABLE_PRISM, false);
    EXPECT_EQ(calls(), QString()) << "no observation without set-up";
    idle.reset();
    platform::UserDefaults::standard().setValue(Prefs::PREVIEW_ENABLE_PRISM, true);
    EXPECT_EQ(calls(), QString());
}

TEST_F(Controller, DestroyedWithACountOutstandingGetsNoCallback)
{
    ASSERT_TRUE(load(recordingPage(QStringLiteral("<p>one two three</p>")), kDoc, kBase));
    bool called = false;
    controller->textCount([&](const DOMNodeTextCount&) { called = true; });
    // Destroying the controller with the count outstanding must drop its callback.
    controller.reset();
    EXPECT_EQ(eval(QStringLiteral("1")).toInt(), 1); // the count's script has answered by now
    EXPECT_FALSE(called);
    // and a live one answers
    BasePreviewController live;
    live.setPreviewView(view.get());
    DOMNodeTextCount count;
    bool answered = false;
    live.textCount([&](const DOMNodeTextCount& c) {
        count = c;
        answered = true;
    });
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    EXPECT_EQ(count.words, 3u);
}

// What the program freed while a page was put together and counted goes back once the count
// after the load is done; a count after an update alone leaves the heap as it is.
TEST_F(Controller, FreedMemoryGoesBackOnceALoadedPageIsCounted)
{
    ASSERT_TRUE(load(recordingPage(QStringLiteral("<p>one two three</p>")), kDoc, kBase));
    bool counted = false;
    controller->textCount([&](const DOMNodeTextCount&) { counted = true; });
    // This first count of the loaded page comes before the heap is touched, so it cannot be the
    // one that gives the freed memory back.
    ASSERT_TRUE(waitUntil([&] { return counted; }));

    // touchAndFreeHeapMemory returns the bytes it freed; kept is the resident size measured right
    // after.
    qint64 freed = touchAndFreeHeapMemory();
    ASSERT_GT(freed, 0);
    qint64 kept = residentBytes();
    // Same document, so this is an injection. Its count must leave resident size above kept minus
    // half of freed: with 400 MB kept and 200 MB freed, above 300 MB.
    ASSERT_FALSE(load(recordingPage(QStringLiteral("<p>one two three four</p>")), kDoc, kBase)) << "an update";
    counted = false;
    controller->textCount([&](const DOMNodeTextCount&) { counted = true; });
    ASSERT_TRUE(waitUntil([&] { return counted; }));
    EXPECT_EQ(eval(QStringLiteral("1")).toInt(), 1);
    EXPECT_GT(residentBytes(), kept - freed / 2) << "an update's count keeps the heap";

    // kOther differs from kDoc, so this is a full load. After its count, resident size must fall
    // below the same threshold, polled because the drop need not be immediate.
    ASSERT_TRUE(load(recordingPage(QStringLiteral("<p>another page</p>")), kOther, kBase));
    counted = false;
    controller->textCount([&](const DOMNodeTextCount&) { counted = true; });
    ASSERT_TRUE(waitUntil([&] { return counted; }));
    EXPECT_TRUE(waitUntil([&] { return residentBytes() < kept - freed / 2; }))
        << residentBytes() / 1048576 << " MB resident, " << kept / 1048576 << " MB before";
}

// The page's own garbage is collected once the loaded page is counted: what only a weak
// reference held is gone by the next script.
TEST_F(Controller, APagesGarbageIsCollectedOnceTheLoadedPageIsCounted)
{
    // Only a WeakRef holds the 100000-element array, so it lives until a garbage collection runs.
    ASSERT_TRUE(load(recordingPage(QStringLiteral("<p>one</p><script>window.held = new WeakRef({ junk: new Array(100000).fill(7) });</script>")),
        kOther, kBase));
    // Still present before the count, so its absence afterwards is not left over from an earlier
    // collection.
    ASSERT_EQ(eval(QStringLiteral("typeof held.deref()")).toString(), QStringLiteral("object")) << "not collected yet";
    bool counted = false;
    controller->textCount([&](const DOMNodeTextCount&) { counted = true; });
    ASSERT_TRUE(waitUntil([&] { return counted; }));
    EXPECT_EQ(eval(QStringLiteral("typeof held.deref()")).toString(), QStringLiteral("undefined"));
}
