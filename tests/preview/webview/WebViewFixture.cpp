/*
 * Implements the WebViewTest fixture, in which SetUp builds a fresh 800×600 view, sends outside
 * addresses into `opened` and counts finished loads. The load helpers snapshot `loadsFinished`
 * before starting a load and wait until it grows. The script helpers run in the page world through
 * evaluate and waitForScript.
 */
#include "WebViewFixture.h"

#include "PageInput.h"

#include <QDir>
#include <QImage>

namespace penwick::test {

void WebViewTest::SetUp()
{
    view = std::make_unique<platform::WebView>();
    view->resize(800, 600);
    view->setUrlOpener([this](const QUrl& url) { opened.append(url); });
    // Each finished load bumps the counter; lastLoadOk keeps only the latest result.
    QObject::connect(view.get(), &platform::WebView::pageLoadFinished, view.get(), [this](bool ok) {
        ++loadsFinished;
        lastLoadOk = ok;
    });
    view->show();
}

void WebViewTest::TearDown()
{
    view.reset();
}

bool WebViewTest::waitForLoad(int timeoutMs)
{
    const int before = loadsFinished;
    return waitUntil([&] { return loadsFinished > before; }, timeoutMs);
}

bool WebViewTest::loadHtml(const QString& html, const QUrl& base)
{
    // The snapshot is taken before the call, so a load that ends during view->loadHtml still
    // counts; it waits up to 120 s.
    const int before = loadsFinished;
    view->loadHtml(html, base);
    return waitUntil([&] { return loadsFinished > before; }, 120000);
}

bool WebViewTest::loadUrl(const QUrl& url)
{
    const int before = loadsFinished;
    view->loadUrl(url);
    return waitUntil([&] { return loadsFinished > before; }, 120000);
}

QVariant WebViewTest::eval(const QString& script, platform::WebView::World world)
{
    return evaluate(view.get(), script, world);
}

bool WebViewTest::waitFor(const QString& condition, int timeoutMs)
{
    return waitForScript(view.get(), condition, platform::WebView::World::Page, timeoutMs);
}

void WebViewTest::markParagraphs()
{
    // The trailing 0 gives the script a plain result instead of forEach's undefined.
    eval(QStringLiteral("document.querySelectorAll('p').forEach(function(p){p.survivor=true;}); 0"));
}

QString WebViewTest::rebuiltParagraphs()
{
    // survivor is a JS property on the node itself, so a recreated paragraph lacks it; the result
    // is comma-joined ids, such as "q".
    return eval(QStringLiteral("Array.from(document.querySelectorAll('p')).filter(function(p){return !p.survivor;})"
                               ".map(function(p){return p.id;}).join()"))
        .toString();
}

QString WebViewTest::parsedAlone(const QString& html)
{
    return eval(QStringLiteral("(function(){var d=document.createElement('div');d.innerHTML=") + platform::WebView::literal(html)
        + QStringLiteral(";return d.innerHTML;})()"))
        .toString();
}

void WebViewTest::click(const QString& id)
{
    ASSERT_TRUE(clickInPage(view.get(), QLatin1Char('#') + id)) << "no element, or the page took no input: " << id.toStdString();
}

QString WebViewTest::makeImageFolder()
{
    const QString folder = temporaryFolder();
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::red);
    image.save(folder + QStringLiteral("/pic.png"), "PNG");
    return folder;
}

QString fillerParagraphs(qsizetype bytes)
{
    // A comment: as large for the loader as paragraphs, but nothing to lay out.
    const QString line = QStringLiteral("Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor.\n");
    QString out = QStringLiteral("<!--\n");
    out.reserve(bytes + line.size() + 8);
    // The loop overshoots by up to one 80-character line. For bytes = 1000 it makes 5 + 13×80 =
    // 1045 characters, then 1048 with the closing "-->".
    while (out.size() < bytes)
        out += line;
    return out + QStringLiteral("-->");
}

} // namespace penwick::test
