// A preview page assembled from Markdown, loaded in a web view offscreen: MathJax (from the
// local libjs-mathjax copy) typesets the math, Prism (from the build's resources) highlights
// the code, the page functions behave, and nothing is fetched from the network.
#include "CorePrefs.h"
#include "CoreSetup.h"
#include "HTML/JSScripts.h"
#include "Services/MarkdownFormatter.h"
#include "TestSupport.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QMutex>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <gtest/gtest.h>

using namespace penwick;

namespace {

// Records every request the page makes that is not for a local file.
class RequestRecorder : public QWebEngineUrlRequestInterceptor {
public:
    // Any request whose scheme is not file, data or about is recorded and blocked, so the page
    // cannot reach the network; the first test expects the list to stay empty.
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QUrl url = info.requestUrl();
        if (url.scheme() != QLatin1String("file") && url.scheme() != QLatin1String("data") && url.scheme() != QLatin1String("about")) {
            QMutexLocker lock(&mutex);
            remote.append(url.toString());
            info.block(true);
        }
    }
    // Guards remote: interceptRequest appends under it, and the test takes it before reading.
    QMutex mutex;
    QStringList remote;
};

class PreviewPage : public ::testing::Test {
protected:
    // The preferences are set before any page is formatted, since formatForPreview reads them:
    // Prism highlighting, MathJax from its bundled default address, Jekyll front matter and the
    // outline are all on.
    void SetUp() override
    {
        registerBundledDefaults();
        auto& defaults = platform::UserDefaults::standard();
        defaults.setValue(CorePrefs::PREVIEW_ENABLE_PRISM, true);
        defaults.setValue(CorePrefs::PREVIEW_SYNTAX_STYLE, QStringLiteral("prism"));
        defaults.setValue(CorePrefs::PREVIEW_ENABLE_MATHJAX, true);
        defaults.removeObject(CorePrefs::PREVIEW_MATHJAX_URL); // the bundled default: the local MathJax
        defaults.setValue(CorePrefs::PREVIEW_PARSE_JEKYLL, true);
        defaults.setValue(CorePrefs::PREVIEW_ENABLE_OUTLINE, true);
        // The profile gets the recorder before the page is created on it, so every request the
        // page makes passes through the interceptor.
        profile = std::make_unique<QWebEngineProfile>();
        profile->setUrlRequestInterceptor(&recorder);
        // The page is parented to the view but deleted by hand in TearDown, so it goes before the
        // profile it was made on; recorder is declared first and so outlives the profile that
        // points at it.
        page = new QWebEnginePage(profile.get(), &view);
        view.setPage(page);
        view.resize(800, 600);
    }

    // The view lets go of the page first, then the page is deleted while its profile still exists.
    void TearDown() override
    {
        view.setPage(nullptr);
        delete page;
    }

    // The base URL is the temporary folder with a trailing slash, so relative addresses in the
    // page resolve as file URLs inside that folder.
    void load(const QString& html)
    {
        bool loaded = false, ok = false;
        QObject::connect(page, &QWebEnginePage::loadFinished, page, [&](bool success) {
            loaded = true;
            ok = success;
        });
        page->setHtml(html, QUrl::fromLocalFile(test::temporaryFolder() + QLatin1Char('/')));
        view.show();
        // A failed ASSERT here returns from load only; the calling test carries on after the
        // failure is recorded.
        ASSERT_TRUE(test::waitUntil([&] { return loaded; }, 60000)) << "the page never finished loading";
        ASSERT_TRUE(ok);
    }

    // runJavaScript answers asynchronously, so this waits up to 60 s for the callback; on timeout
    // it records a non-fatal failure and returns an invalid QVariant, whose toBool is false.
    QVariant eval(const QString& script)
    {
        QVariant result;
        bool answered = false;
        page->runJavaScript(script, [&](const QVariant& v) {
            result = v;
            answered = true;
        });
        EXPECT_TRUE(test::waitUntil([&] { return answered; }, 60000)) << script.toStdString();
        return result;
    }

    // Polls the condition until it is truthy or the time runs out; each poll itself waits for
    // eval's answer.
    bool waitFor(const QString& condition, int timeoutMs = 60000)
    {
        return test::waitUntil([&] { return eval(condition).toBool(); }, timeoutMs);
    }

    RequestRecorder recorder;
    std::unique_ptr<QWebEngineProfile> profile;
    QWebEngineView view;
    QWebEnginePage* page = nullptr;
};

// Front matter with a title, one display formula and a Python fence: the first test expects
// exactly one math/tex script and a keyword token reading "def".
const QString kDocument = QStringLiteral(
    "---\ntitle: Page\n---\n# Math and code\n\nEnergy:\n\n$$E = mc^2$$\n\n```python\ndef answer():\n    return 42\n```\n");

} // namespace

// The same document is checked once with GFM and once with MultiMarkdown; SCOPED_TRACE labels each
// failure with the engine.
TEST_F(PreviewPage, MathTypesetsAndCodeHighlightsWithEachEngine)
{
    for (bool gfm : { true, false }) {
        SCOPED_TRACE(gfm ? "GFM" : "MultiMarkdown");
        platform::UserDefaults::standard().setValue(CorePrefs::PREVIEW_ENABLE_GFM, gfm);
        // The markdown field of the result holds the whole HTML page that is loaded.
        const RenderingResult r = MarkdownFormatter::formatForPreview(kDocument, std::nullopt, QStringLiteral("Page"));
        load(r.markdown);
        if (!gfm) {
            // the preview repairs the bare class of this engine's code before highlighting
            eval(QStringLiteral("repairMMDCode(); reloadPrism(); true"));
        }
        EXPECT_TRUE(waitFor(QStringLiteral("typeof Prism !== 'undefined' && "
                                           "document.querySelectorAll('code.language-python .token.keyword').length > 0")))
            << "code was not highlighted";
        EXPECT_EQ(eval(QStringLiteral("document.querySelector('code.language-python .token.keyword').textContent")).toString(),
            QStringLiteral("def"));
        // The display check accepts any of the HTML-CSS, SVG or CommonHTML output classes of
        // MathJax 2, so it does not depend on which renderer is in use.
        EXPECT_TRUE(waitFor(QStringLiteral("typeof MathJax !== 'undefined' && MathJax.Hub && "
                                           "document.querySelectorAll('script[type^=\"math/tex\"]').length == 1 && "
                                           "document.querySelectorAll('.MathJax_Display, .MathJax_SVG_Display, .MJXc-display').length > 0")))
            << "math was not typeset";
        // the reload functions of the page exist and run
        EXPECT_TRUE(eval(QStringLiteral("reloadMathJax(); reloadPrism(); true")).toBool());
        // The lock keeps the interceptor from appending while the list is read.
        QMutexLocker lock(&recorder.mutex);
        EXPECT_TRUE(recorder.remote.isEmpty()) << recorder.remote.join(QLatin1Char(' ')).toStdString();
    }
}

// MathJax and GFM are off; the elements under test are spliced in straight after the body tag of
// an empty preview page.
TEST_F(PreviewPage, PageFunctions)
{
    platform::UserDefaults::standard().setValue(CorePrefs::PREVIEW_ENABLE_GFM, false);
    platform::UserDefaults::standard().setValue(CorePrefs::PREVIEW_ENABLE_MATHJAX, false);
    // %1 becomes the file URL of absoluteImageRoot, so the "abs" image already has an absolute
    // source.
    const QString body = QStringLiteral(
        "<table class=\"jekyll-table\" id=\"t\"><tbody><tr><td>x</td></tr></tbody></table>"
        "<code id=\"one\" class=\"python\">x</code><code id=\"two\" class=\"a b\">y</code><code id=\"none\">z</code>"
        "<blockquote id=\"bq\"><p id=\"inner\">q</p></blockquote><p id=\"outer\">p</p><h2 id=\"h\">H</h2><h6 id=\"h6\">H</h6>"
        "<img id=\"rel\" src=\"pics/a.png\"><img id=\"abs\" src=\"%1pics/b.png\">"
        "<link id=\"withHost\" rel=\"help\" href=\"file://files.example/css/a.css?v=1#top\">"
        "<link id=\"noHost\" rel=\"help\" href=\"file:///css/b.css\">"
        "")
                             .arg(QUrl::fromLocalFile(JSScripts::absoluteImageRoot()).toString());
    const RenderingResult r = MarkdownFormatter::formatForPreview(QString(), std::nullopt, QString());
    QString html = r.markdown;
    html.replace(QStringLiteral("<body>"), QStringLiteral("<body>") + body);
    // The injected script is appended after the page so that its functions are defined there for
    // the calls below.
    load(html + QStringLiteral("<script>") + JSScripts::mediumClassInjectionFunc() + QStringLiteral("</script>"));

    // The string 'true' hides the table and the boolean true shows it, so the two arguments are
    // expected to be told apart.
    eval(QStringLiteral("hideJekyllTable('true')"));
    EXPECT_EQ(eval(QStringLiteral("document.getElementById('t').style.display")).toString(), QStringLiteral("none"));
    eval(QStringLiteral("hideJekyllTable(true)"));
    EXPECT_EQ(eval(QStringLiteral("document.getElementById('t').style.display")).toString(), QStringLiteral("block"));

    // Expected: a lone class "python" becomes "language-python", an element with two classes is
    // left as it is, and one with no class stays empty.
    eval(QStringLiteral("repairMMDCode()"));
    EXPECT_EQ(eval(QStringLiteral("document.getElementById('one').className")).toString(), QStringLiteral("language-python"));
    EXPECT_EQ(eval(QStringLiteral("document.getElementById('two').className")).toString(), QStringLiteral("a b"));
    EXPECT_EQ(eval(QStringLiteral("document.getElementById('none').className")).toString(), QString());

    // Expected: classes are appended with a leading space, a paragraph inside a blockquote and an
    // h6 are left alone.
    eval(QStringLiteral("addClasses()"));
    EXPECT_EQ(eval(QStringLiteral("document.getElementById('bq').className")).toString(), QStringLiteral(" graf--pullquote pullquote"));
    EXPECT_EQ(eval(QStringLiteral("document.getElementById('inner').className")).toString(), QString());
    EXPECT_EQ(eval(QStringLiteral("document.getElementById('outer').className")).toString(), QStringLiteral(" graf--p"));
    EXPECT_EQ(eval(QStringLiteral("document.getElementById('h').className")).toString(), QStringLiteral(" graf--h2"));
    EXPECT_EQ(eval(QStringLiteral("document.getElementById('h6').className")).toString(), QString());

    // A relative source gets the folder as a file URL in front of it; a source that is already a
    // file URL is left unchanged.
    eval(QStringLiteral("repairLocalImageSources('/docs/folder')"));
    EXPECT_EQ(eval(QStringLiteral("document.getElementById('rel').getAttribute('src')")).toString(),
        QStringLiteral("file:///docs/folder/pics/a.png"));
    EXPECT_EQ(eval(QStringLiteral("document.getElementById('abs').getAttribute('src')")).toString(),
        QUrl::fromLocalFile(JSScripts::absoluteImageRoot()).toString() + QStringLiteral("pics/b.png"));

    // Real Preview repairs: local links and images point at the site instead
    eval(JSScripts::repairLinkHrefsFunc() + QLatin1Char(';') + JSScripts::repairRemoteImageSourcesFunc() + QStringLiteral(";true"));
    // A file link with a host keeps that host and its query and fragment but takes the site's
    // https scheme; one without a host gets the whole origin, port 8080 included, with its own
    // path.
    eval(QStringLiteral("repairLinkHrefs('https://site.example:8080/blog/post.html')"));
    EXPECT_EQ(eval(QStringLiteral("document.getElementById('withHost').getAttribute('href')")).toString(),
        QStringLiteral("https://files.example/css/a.css?v=1#top"));
    EXPECT_EQ(eval(QStringLiteral("document.getElementById('noHost').getAttribute('href')")).toString(),
        QStringLiteral("https://site.example:8080/css/b.css"));
    // The images are added after load because the repair acts on the current DOM: the file source
    // is expected to become the site's origin plus its path, query and fragment, and the data
    // source to stay as it is.
    eval(QStringLiteral("document.body.insertAdjacentHTML('beforeend', '<img id=\"remote\" src=\"file:///img/c.png?s=2#f\">"
                        "<img id=\"web\" src=\"data:image/gif;base64,R0lGODlhAQABAAAAACw=\">'); true"));
    eval(QStringLiteral("repairRemoteImageSources('https://site.example:8080/blog/post.html')"));
    EXPECT_EQ(eval(QStringLiteral("document.getElementById('remote').getAttribute('src')")).toString(),
        QStringLiteral("https://site.example:8080/img/c.png?s=2#f"));
    EXPECT_TRUE(eval(QStringLiteral("document.getElementById('web').getAttribute('src')")).toString().startsWith(QStringLiteral("data:")));
}
