// Where OpenGL would draw on the processor (Xvfb's always does; so does that of many virtual
// machines), a window holding a web view is drawn in software: drawn through that OpenGL, every
// change in the window, down to a blink of the caret, composed and sent all of it again.
#include "EditorBesideWebView.h"
#include "TestSupport.h"
#include "XvfbServer.h"

#include <QGuiApplication>
#include <QImage>
#include <QQuickWindow>
#include <QScreen>

#include <gtest/gtest.h>

using namespace penwick;

TEST(WindowDrawing, BesideAnEditorTheWebViewIsDrawnInSoftwareAndItsPageReachesTheScreen)
{
    if (!test::XvfbServer::current())
        GTEST_SKIP() << "no X server: " << qPrintable(test::XvfbServer::unavailableReason());
    EXPECT_EQ(QQuickWindow::sceneGraphBackend(), QStringLiteral("software"));
    EXPECT_TRUE(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").split(' ').contains("--disable-gpu"));

    test::EditorBesideWebView shown(QStringLiteral("# A caret blinks here\n"));
    QWidget& window = shown.window;
    platform::WebView* view = shown.view;
    view->loadHtml(QStringLiteral("<html><body style=\"margin:0;background:#d01020\"><p>page</p></body></html>"));
    ASSERT_TRUE(test::waitUntil([&] { return !view->isLoadPending(); }, 60000));

    // What the X server shows, not what the widgets would paint.
    const auto colour = [&] {
        const QPoint centre = view->mapTo(&window, view->rect().center());
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(window.winId()).toImage();
        return screen.pixelColor(centre.x(), view->mapTo(&window, QPoint(0, view->height() - 10)).y());
    };
    EXPECT_TRUE(test::waitUntil([&] { return colour() == QColor(0xd0, 0x10, 0x20); }, 60000)) << qPrintable(colour().name());
}
