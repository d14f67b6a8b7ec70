// The tests' own pointer input: a click into a page just loaded is taken at once, as one click,
// and the page's own scripts see nothing of how its readiness was found.
#include "WebViewFixture.h"

#include "PageInput.h"

#include <QWebEngineView>

using namespace penwick;
using namespace penwick::test;

// The same page and checks run twice, once against the fixture's view and once against a bare
// QWebEngineView, so clickInPage is tested on any QWebEngineView and not only on the program's
// own.
TEST_F(WebViewTest, AClickIntoAPageJustLoadedIsTakenOnceAndLeavesNoTrace)
{
    const QString page = QStringLiteral("<!DOCTYPE html><html><body><p id=\"p\" style=\"font-size:40px\">here</p><script>"
                                        "window.clicks = 0; window.presses = 0;"
                                        "document.getElementById('p').addEventListener('click', function () { window.clicks++; });"
                                        "document.addEventListener('mousedown', function () { window.presses++; });"
                                        "</script></body></html>");
    for (const bool plain : { false, true }) {
        SCOPED_TRACE(plain ? "a plain web view" : "the program's web view");
        // The plain view is built in both rounds but is only sized, shown and loaded in the
        // second, and it is destroyed at the end of each round.
        QWebEngineView plainView;
        QWebEngineView* target = view.get();
        if (plain) {
            plainView.resize(800, 600);
            plainView.show();
            bool loaded = false;
            // With plainView as the context object, the connection ends together with the view.
            QObject::connect(&plainView, &QWebEngineView::loadFinished, &plainView, [&] { loaded = true; });
            plainView.setHtml(page);
            ASSERT_TRUE(waitUntil([&] { return loaded; }, 120000));
            target = &plainView;
        } else {
            ASSERT_TRUE(loadHtml(page, folderUrl(temporaryFolder())));
        }
        // runJavaScript answers through a callback, so pageSays waits for it; if the wait times
        // out, the returned QVariant is invalid and toInt reads it as 0.
        const auto pageSays = [&](const QString& script) {
            QVariant value;
            bool answered = false;
            target->page()->runJavaScript(script, [&](const QVariant& v) { value = v; answered = true; });
            EXPECT_TRUE(waitUntil([&] { return answered; }, 120000)) << script.toStdString();
            return value;
        };
        ASSERT_TRUE(clickInPage(target, QStringLiteral("#p")));
        // The test polls until the click is counted, because clickInPage's input reaches the page
        // asynchronously.
        ASSERT_TRUE(waitUntil([&] { return pageSays(QStringLiteral("window.clicks")).toInt() >= 1; }, 120000));
        EXPECT_EQ(pageSays(QStringLiteral("window.clicks")).toInt(), 1);
        // Exactly one click and one mousedown show that clickInPage sent a single press, not one
        // per try.
        EXPECT_EQ(pageSays(QStringLiteral("window.presses")).toInt(), 1);
        // The helper's readiness check must leave no global behind in the page's own script
        // context.
        EXPECT_EQ(pageSays(QStringLiteral("typeof window.__pointerMoves")).toString(), QStringLiteral("undefined"));
        // A selector that matches nothing makes clickInPage return false instead of clicking
        // somewhere else.
        EXPECT_FALSE(clickInPage(target, QStringLiteral("#none")));
    }
}
