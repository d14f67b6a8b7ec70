// A page whose own script sends it elsewhere or reloads it, while it loads or from a timer: the
// navigation goes nowhere, and the page shows its whole body, takes updates and prints.
#include "WebViewFixture.h"

#include "LoopbackHttpServer.h"
#include "TestSupport.h"

#include <QFile>
#include <QProcess>

using namespace penwick;
using namespace penwick::test;

namespace {

// Runs pdftotext with "-" as its output so the text arrives on stdout; a timeout after 60 s or a
// nonzero exit gives an empty string, so the later contains check fails and prints nothing found.
QString pdfText(const QString& path)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), { path, QStringLiteral("-") });
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

TEST_F(WebViewTest, APageThatSendsItselfElsewhereOrReloadsStillShowsItsBodyTakesUpdatesAndPrints)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    const QString away = server.url(QStringLiteral("/away")).toString();
    // Every navigation request is refused, so no script-driven address change takes effect; the
    // end of the test checks that none of them reached the loopback server.
    view->setNavigationPolicy([](const platform::NavigationRequest&) { return false; });
    struct Case {
        const char* name;
        QString script;
    };
    // The cases navigate at parse time, reload, replace, navigate from a timer while blocking.js
    // is still loading, and keep navigating every 20 ms through the update and the print;
    // Date.now() makes each interval target a different address.
    const Case cases[] = {
        { "location.href while loading", QStringLiteral("<script>location.href=\"%1\"</script>").arg(away) },
        { "location.reload() while loading", QStringLiteral("<script>location.reload()</script>") },
        { "location.replace() while loading", QStringLiteral("<script>location.replace(\"%1\")</script>").arg(away) },
        { "a redirect while a script of the body loads",
            QStringLiteral("<script>setTimeout(function(){location.href=\"%1\"},0)</script><script src=\"blocking.js\"></script>").arg(away) },
        { "a redirect every 20 ms",
            QStringLiteral("<script>setInterval(function(){location.href=\"%1?\"+Date.now()},20)</script>").arg(away) },
    };
    // blocking.js goes into the page's own folder so the fourth case's relative script src
    // resolves against folderUrl(folder).
    const QString folder = temporaryFolder();
    QFile script(folder + QStringLiteral("/blocking.js"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("window.blocking = 1;\n");
    script.close();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString html = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"UTF-8\"></head><body>%1"
                                            "<h1>Heading shown</h1><p id=\"last\">Closing paragraph shown</p></body></html>")
                                 .arg(c.script);
        ASSERT_TRUE(loadHtml(html, folderUrl(folder)));
        // The body must be both fully parsed and not hidden from layout; on failure the body
        // markup is printed to show where it stopped.
        EXPECT_TRUE(waitFor(QStringLiteral("document.body.innerText.includes('Closing paragraph shown')"
                                           " && getComputedStyle(document.body).contentVisibility !== 'hidden'")))
            << eval(QStringLiteral("document.body.innerHTML")).toString().toStdString();

        // typing reaches the page
        view->setBodyHtml(QStringLiteral("%1<h1>Heading shown</h1><p id=\"last\">Typed afterwards</p>").arg(c.script));
        // The new body carries the case's script again, so the update has to hold up against the
        // same navigation attempt.
        EXPECT_TRUE(waitFor(QStringLiteral("document.body.innerText.includes('Typed afterwards')"
                                           " && getComputedStyle(document.body).contentVisibility !== 'hidden'")))
            << eval(QStringLiteral("document.body.innerHTML")).toString().toStdString();

        // and the page prints
        const QString path = folder + QStringLiteral("/%1.pdf").arg(qHash(QLatin1String(c.name)));
        bool done = false, printed = false;
        view->printToPdf(path, [&](bool ok) {
            done = true;
            printed = ok;
        });
        ASSERT_TRUE(waitUntil([&] { return done; }, 60000));
        EXPECT_TRUE(printed);
        const QString text = pdfText(path);
        EXPECT_TRUE(text.contains(QLatin1String("Typed afterwards"))) << text.toStdString();
        // The scheme stays pwpage, so the page was never replaced by the away address.
        EXPECT_EQ(view->page()->url().scheme(), QStringLiteral("pwpage")) << "the page stays";
    }
    // Across all cases no request reached the server and no address was handed to the URL opener.
    EXPECT_EQ(server.requests().size(), 0);
    EXPECT_TRUE(opened.isEmpty());
}
