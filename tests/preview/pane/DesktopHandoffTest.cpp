// What a page shown by the preview can hand to the desktop's programs (through `xdg-open`): only
// the address of a link the person clicked, handed on by the program, whatever the page's script
// points its frames at while a click of the person's counts; and an address that is not a web
// page's only once the person agreed to the question that names it and its program. In the pane,
// the external window and a Real Preview site page, each with a logging `xdg-open` first on PATH.
#include "PaneFixture.h"

#include "Extensions/Realm.h"
#include "FakeDesktopOpener.h"
#include "XvfbServer.h"
#include "common/Prefs.h"
#include "platform/UserDefaults.h"
#include "preview/ExternalPreviewWindowController.h"
#include "preview/RealPreviewOutput.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QToolButton>

using namespace penwick;
using namespace penwick::test;

namespace {

class DesktopHandoff : public PaneTest {
protected:
    void SetUp() override
    {
        if (!XvfbServer::current())
            GTEST_SKIP() << "no X server (the platform hands nothing to the desktop offscreen): "
                         << qPrintable(XvfbServer::unavailableReason());
        ASSERT_TRUE(FakeDesktopOpener::instance().isReady());
        ASSERT_TRUE(RealmSetup::setupInFolder(temporaryFolder()));
        PaneTest::SetUp();
        // the desktop's own opener, as in the program
        view()->setUrlOpener({});
        externalView()->setUrlOpener({});
        FakeDesktopOpener::instance().clear();
    }
    void TearDown() override
    {
        PaneTest::TearDown();
        RealmSetup::close();
    }

    // The person clicks where the page's script hands addresses on, then the page's own link:
    // once that link has reached the desktop, the script's addresses would have before it.
    void clickThenFollowTheMarker(platform::WebView* in)
    {
        ASSERT_TRUE(waitFor(QStringLiteral("!!document.getElementById('marker') && !!document.getElementById('f7')"), in));
        ASSERT_TRUE(clickElement(in, QStringLiteral("spot")));
        ASSERT_TRUE(waitFor(QStringLiteral("window.handedOn === 1"), in));
        ASSERT_TRUE(clickElement(in, QStringLiteral("marker")));
        ASSERT_TRUE(waitUntil([] { return FakeDesktopOpener::instance().opened().contains(kMarker); }, 120000));
        EXPECT_EQ(FakeDesktopOpener::instance().opened().join(QLatin1Char('\n')).toStdString(), kMarker.toStdString());
    }

    // A Real Preview site whose cached page carries `extra` after its post, shown in the
    // external window with the document in its post.
    void showSitePage(const QString& extra)
    {
        RealPreviewItem site;
        site.setId(QStringLiteral("handoff"));
        site.setUrl(QStringLiteral("http://127.0.0.1:9/"));
        site.setName(QStringLiteral("handoff"));
        site.setPostClassName(QStringLiteral("post-body"));
        site.setHeaderClassName(QStringLiteral("post-title"));
        site.setType(static_cast<qint64>(BlogType::GitHub));
        ASSERT_FALSE(Realm::write([&](RealmTransaction& tx) { tx.add(site); }).has_value());
        const QString path = getCachedFilePathForId(site.id());
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // the site's own page carries the extra; the document goes into its post
        file.write(RealPreviewOutput::preparePageHTML(QStringLiteral("<!DOCTYPE html><html><head><title>Site</title></head><body>"
                                                                     "<h1 class=\"post-title\">Site</h1><div class=\"post-body\"><p>old</p></div>")
                                                          + extra + QStringLiteral("</body></html>"),
            BlogType::GitHub)
                       .toUtf8());
        file.close();
        platform::UserDefaults::standard().setValue(Prefs::REAL_PREVIEW_SELECTION, site.id());
        setText(QStringLiteral("Hello **world**"));
        render();
        settle();
        pane->realPreviewButton()->setChecked(true);
        controller()->showRealPreview();
        ASSERT_TRUE(pane->externalWindow()->isVisible());
        ASSERT_TRUE(waitFor(QStringLiteral("document.querySelector('.post-body') && document.querySelector('.post-body').innerHTML.indexOf('<strong>world</strong>') >= 0"),
            externalView()));
    }

    static inline const QString kMarker = QStringLiteral("http://127.0.0.1:9/marker");
};

} // namespace

TEST_F(DesktopHandoff, ThePaneHandsOnOnlyTheLinkThePersonClicked)
{
    setText(QStringLiteral("# Handoff\n\n") + FakeDesktopOpener::pageHandingOnAddresses(kMarker));
    render();
    settle();
    clickThenFollowTheMarker(view());
}

TEST_F(DesktopHandoff, TheExternalWindowHandsOnOnlyTheLinkThePersonClicked)
{
    setPaneState(0);
    setText(QStringLiteral("# Handoff\n\n") + FakeDesktopOpener::pageHandingOnAddresses(kMarker));
    controller()->showExternalPreviewWindow();
    ASSERT_TRUE(pane->externalWindow()->isVisible());
    render();
    settle(true);
    clickThenFollowTheMarker(externalView());
}

TEST_F(DesktopHandoff, ARealPreviewSitePageHandsOnOnlyTheLinkThePersonClicked)
{
    showSitePage(FakeDesktopOpener::pageHandingOnAddresses(kMarker));
    ASSERT_FALSE(HasFatalFailure());
    clickThenFollowTheMarker(externalView());
}

TEST_F(DesktopHandoff, ThePaneHandsAShareToItsProgramOnlyOnceThePersonAgrees)
{
    setText(QStringLiteral("# Handoff\n\n") + FakeDesktopOpener::shareAndWebLinks());
    render();
    settle();
    expectShareGoesOutOnlyOnceAgreedTo(view());
}

TEST_F(DesktopHandoff, TheExternalWindowHandsAShareToItsProgramOnlyOnceThePersonAgrees)
{
    setPaneState(0);
    setText(QStringLiteral("# Handoff\n\n") + FakeDesktopOpener::shareAndWebLinks());
    controller()->showExternalPreviewWindow();
    ASSERT_TRUE(pane->externalWindow()->isVisible());
    render();
    settle(true);
    expectShareGoesOutOnlyOnceAgreedTo(externalView());
}

TEST_F(DesktopHandoff, ARealPreviewSitePageHandsAShareToItsProgramOnlyOnceThePersonAgrees)
{
    showSitePage(FakeDesktopOpener::shareAndWebLinks());
    ASSERT_FALSE(HasFatalFailure());
    expectShareGoesOutOnlyOnceAgreedTo(externalView());
}
