// PenwickMini's quick preview hands the desktop's programs (through `xdg-open`) only the address
// of a link the person clicked, whatever the note's script points its frames at during a click;
// and an address that is not a web page's only once the person agreed to the question naming it
// and its program.
#include "QuickPreviewController.h"

#include "FakeDesktopOpener.h"
#include "PageScripts.h"
#include "TestSupport.h"
#include "XvfbServer.h"
#include "platform/web/WebView.h"

#include <gtest/gtest.h>

using namespace penwick;
using namespace penwick::test;

TEST(QuickPreviewHandoff, OnlyTheLinkThePersonClickedReachesTheDesktop)
{
    if (!XvfbServer::current())
        GTEST_SKIP() << "no X server (the platform hands nothing to the desktop offscreen): " << qPrintable(XvfbServer::unavailableReason());
    FakeDesktopOpener& desktop = FakeDesktopOpener::instance();
    ASSERT_TRUE(desktop.isReady());
    desktop.clear();
    const QString marker = QStringLiteral("http://127.0.0.1:9/marker");
    QuickPreviewController preview; // with the desktop's own opener
    preview.resize(600, 500);
    preview.show();
    auto* view = static_cast<platform::WebView*>(preview.previewView());
    preview.loadText(QStringLiteral("# A note\n\n") + FakeDesktopOpener::pageHandingOnAddresses(marker));
    ASSERT_TRUE(waitForScript(view, QStringLiteral("!!document.getElementById('marker') && !!document.getElementById('f7')")));
    ASSERT_TRUE(clickElement(view, QStringLiteral("spot")));
    ASSERT_TRUE(waitForScript(view, QStringLiteral("window.handedOn === 1")));
    // once the person's own link has reached the desktop, the script's addresses would have before it
    ASSERT_TRUE(clickElement(view, QStringLiteral("marker")));
    ASSERT_TRUE(waitUntil([&] { return desktop.opened().contains(marker); }, 120000));
    EXPECT_EQ(desktop.opened().join(QLatin1Char('\n')).toStdString(), marker.toStdString());
}

TEST(QuickPreviewHandoff, AShareReachesItsProgramOnlyOnceThePersonAgrees)
{
    if (!XvfbServer::current())
        GTEST_SKIP() << "no X server (the platform hands nothing to the desktop offscreen): " << qPrintable(XvfbServer::unavailableReason());
    ASSERT_TRUE(FakeDesktopOpener::instance().isReady());
    QuickPreviewController preview; // with the desktop's own opener
    preview.resize(600, 500);
    preview.show();
    preview.loadText(QStringLiteral("# A note\n\n") + FakeDesktopOpener::shareAndWebLinks());
    expectShareGoesOutOnlyOnceAgreedTo(static_cast<platform::WebView*>(preview.previewView()));
}
