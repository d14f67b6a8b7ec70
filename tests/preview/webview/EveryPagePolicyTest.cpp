// Every page the program shows runs under the same page policy, however it came: given as text,
// loaded from a file (a Real Preview site page, with or without a folder), a frame's page of the
// folder, a frame the page makes itself. In none of them does a worker of any kind start.
#include "WebViewFixture.h"
#include "platform/web/PagePolicy.h"

#include <QDir>
#include <QFile>

using namespace penwick;
using namespace penwick::test;

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// Starts a dedicated and a shared worker from scripts the page makes, through the interfaces of
// `w`; `report(what, outcome)` hears "started" or "refused" for each.
const char kTryWorkers[] = R"JS(
function tryWorkers(w, tag, report) {
  var dedicated = URL.createObjectURL(new Blob(["postMessage('started')"], { type: 'text/javascript' }));
  try {
    var k = new w.Worker(dedicated);
    k.onmessage = function () { report(tag + '-worker', 'started'); };
    k.onerror = function () { report(tag + '-worker', 'refused'); };
  } catch (e) { report(tag + '-worker', 'refused'); }
  var shared = URL.createObjectURL(new Blob(["onconnect = function (e) { e.ports[0].postMessage('started'); }"], { type: 'text/javascript' }));
  try {
    var s = new w.SharedWorker(shared);
    s.port.onmessage = function () { report(tag + '-shared', 'started'); };
    s.onerror = function () { report(tag + '-shared', 'refused'); };
    s.port.start();
  } catch (e) { report(tag + '-shared', 'refused'); }
}
)JS";

QByteArray page(const char* body, const QByteArray& lead)
{
    return lead + QByteArray("<!DOCTYPE html><html><head><meta charset=\"UTF-8\"></head><body><p id=\"plain\">A page.</p><script>")
        + kTryWorkers + "\nwindow.outcome = {};\nfunction report(what, how) { outcome[what] = how; }\n" + body + "</script></body></html>";
}

} // namespace

TEST_F(WebViewTest, EveryPageTheProgramShowsStartsNoWorker)
{
    // Pages that open with what looks like a head, in comments and attributes, before theirs.
    const QList<QByteArray> leads { QByteArray(), QByteArrayLiteral("<!--<head>-->"),
        QByteArrayLiteral("\xEF\xBB\xBF <!-- x --><!--<head>--><?x <head>?><!-->\n") };
    for (const QByteArray& lead : leads) {
        const QString folder = temporaryFolder();
        const QString cache = temporaryFolder();
        // the page of a frame, of the folder: it tells the page around it what happened
        writeFile(folder + QStringLiteral("/framed.html"), page("tryWorkers(window, 'framed', function (what, how) { parent.postMessage([what, how], '*'); });", lead));
        const QByteArray own = page("tryWorkers(window, 'page', report);"
                                    "var made = document.createElement('iframe'); document.body.appendChild(made);"
                                    "tryWorkers(made.contentWindow, 'made', report);"
                                    "window.addEventListener('message', function (e) { report(e.data[0], e.data[1]); });"
                                    "var framed = document.createElement('iframe'); framed.src = 'framed.html'; document.body.appendChild(framed);",
            lead);
        writeFile(cache + QStringLiteral("/site.html"), own);
        writeFile(folder + QStringLiteral("/shown.html"), own);

        struct Case {
            const char* how;
            std::function<void()> load;
            bool framed; // the folder's frame page loads in it
        };
        const QList<Case> cases {
            { "as text", [&] { view->loadHtml(QString::fromUtf8(own), folderUrl(folder)); }, true },
            { "from a file of no folder (a site's page)", [&] { view->loadFile(cache + QStringLiteral("/site.html"), QUrl()); }, false },
            { "from a file of its folder", [&] { view->loadFile(folder + QStringLiteral("/shown.html"), folderUrl(folder)); }, true },
            { "from a file's address", [&] { view->loadUrl(QUrl::fromLocalFile(folder + QStringLiteral("/shown.html"))); }, true },
        };
        for (const Case& c : cases) {
            const int before = loadsFinished;
            c.load();
            ASSERT_TRUE(waitUntil([&] { return loadsFinished > before; }, 120000)) << c.how << ' ' << lead.toStdString();
            QStringList expected { QStringLiteral("page-worker"), QStringLiteral("page-shared"), QStringLiteral("made-worker"), QStringLiteral("made-shared") };
            if (c.framed)
                expected << QStringLiteral("framed-worker") << QStringLiteral("framed-shared");
            const QString heard = QStringLiteral("window.outcome && [%1].every(function (k) { return outcome[k] !== undefined; })")
                                      .arg(QLatin1Char('\'') + expected.join(QLatin1String("','")) + QLatin1Char('\''));
            ASSERT_TRUE(waitFor(heard, 20000)) << c.how << ' ' << lead.toStdString() << ' ' << eval(QStringLiteral("JSON.stringify(window.outcome)")).toString().toStdString();
            const QVariantMap outcome = eval(QStringLiteral("outcome")).toMap();
            for (const QString& what : std::as_const(expected))
                EXPECT_EQ(outcome.value(what).toString(), QStringLiteral("refused")) << c.how << ' ' << lead.toStdString() << ' ' << what.toStdString();
        }
    }
}

// The policy goes before anything of the page that the parser puts in its head or body, whatever
// stands before: comments and attributes that name a head are no head.
TEST(PagePolicyTest, ThePolicyComesBeforeEverythingThePageRuns)
{
    struct Case {
        const char* html;
        const char* withPolicy; // "@" for the policy
    };
    const Case cases[] {
        { "<!DOCTYPE html><html><head><script>x()</script>", "<!DOCTYPE html><html><head>@<script>x()</script>" },
        { "<!--<head>--><script>x()</script><head>", "<!--<head>-->@<script>x()</script><head>" },
        { "<!-- a --> <!DOCTYPE html>\n<html lang=\"a>b\"><head title='<head>'>", "<!-- a --> <!DOCTYPE html>\n<html lang=\"a>b\"><head title='<head>'>@" },
        { "<!--><!---><?x <head>?><script>", "<!--><!---><?x <head>@?><script>" },
        { "<!-- never ends <head>", "<!-- never ends <head>@" },
        { "<headline><head>", "@<headline><head>" },
        { "text<head>", "@text<head>" },
    };
    for (const Case& c : cases) {
        QByteArray expected(c.withPolicy);
        expected.replace("@", platform::pagePolicyElement());
        EXPECT_EQ(platform::withPagePolicy(QByteArray(c.html)), expected) << c.html;
    }
}
