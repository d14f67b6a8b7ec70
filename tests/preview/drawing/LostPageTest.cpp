// A page process killed (the system out of memory, say) comes back in a new one; the engine
// gives the new page the keyboard focus, which belongs to the editor beside it.
#include "EditorBesideWebView.h"
#include "TestSupport.h"
#include "XvfbServer.h"

#include <QApplication>
#include <QWebEnginePage>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

using namespace penwick;

namespace {

QString bodyText(platform::WebView& view)
{
    QString text;
    bool answered = false;
    view.runScript(QStringLiteral("document.body ? document.body.textContent : ''"), platform::WebView::World::Page,
        [&](const QVariant& result) {
            text = result.toString();
            answered = true;
        });
    test::waitUntil([&] { return answered; }, 60000);
    return text;
}

} // namespace

TEST(LostPage, ComesBackWithItsLatestBodyAndTheEditorKeepsTheKeyboardFocus)
{
    if (!test::XvfbServer::current())
        GTEST_SKIP() << "no X server: " << qPrintable(test::XvfbServer::unavailableReason());
    test::EditorBesideWebView shown(QStringLiteral("# Typing goes on here\n"));
    platform::TextView* editor = shown.editor;
    platform::WebView* view = shown.view;
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == editor; }, 120000));
    view->loadHtml(QStringLiteral("<html><body><p>first</p></body></html>"));
    ASSERT_TRUE(test::waitUntil([&] { return !view->isLoadPending(); }, 60000));
    view->setBodyHtml(QStringLiteral("<html><body><p>latest</p></body></html>"));
    ASSERT_TRUE(test::waitUntil([&] { return bodyText(*view) == QStringLiteral("latest"); }, 60000));

    const qint64 pid = view->page()->renderProcessPid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
    // Between any two events the focus stays with the editor: a key typed then goes there.
    bool focusLeft = false;
    ASSERT_TRUE(test::waitUntil([&] {
        focusLeft = focusLeft || QApplication::focusWidget() != editor;
        const qint64 now = view->page()->renderProcessPid();
        return now > 0 && now != pid && !view->isLoadPending() && bodyText(*view) == QStringLiteral("latest");
    }, 60000)) << "the page is back with the body it was given last";
    EXPECT_FALSE(focusLeft);
    EXPECT_EQ(QApplication::focusWidget(), editor);
}
