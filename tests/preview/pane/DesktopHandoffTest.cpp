// What a page shown by the preview can hand to the desktop's programs (through `xdg-open`): only
// the address of a link the person clicked, handed on by the program, whatever the page's script
// points its frames at while a click of the person's counts; and an address that is not a web
// page's only once the person agreed to the question that names it and its program. In the pane,
// the external window and a Real Preview site page, each with a logging `xdg-open` first on PATH.
#include "PaneFixture.h"

#include "Extensions/Realm.h"
#include "FakeDesktopOpener.h"
#include "X11TestClient.h"
#include "XvfbServer.h"
#include "common/Prefs.h"
#include "platform/UserDefaults.h"
#include "preview/BasePreviewController.h"
#include "preview/ExternalPreviewWindowController.h"
#include "preview/RealPreviewOutput.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QScopeGuard>
#include <QToolButton>
#include <QWindow>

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
        showRealPreviewOf(site.id(), QStringLiteral("Hello **world**"));
        ASSERT_TRUE(pane->externalWindow()->isVisible());
        ASSERT_TRUE(waitFor(QStringLiteral("document.querySelector('.post-body') && document.querySelector('.post-body').innerHTML.indexOf('<strong>world</strong>') >= 0"),
            externalView()));
    }

    // Clicks the link `id` in `in`, then the web link "web", and waits until both have been dealt
    // with: the web link goes out at once, and the first is still being asked about (the view
    // holds a marker meanwhile) or done with by then. What went out is returned, and forgotten.
    QStringList clickThenTheWebLink(platform::WebView* in, const QString& id)
    {
        const auto looking = [in] { return in->findChild<QObject*>(QStringLiteral("linkHandoffQuestion"), Qt::FindDirectChildrenOnly) != nullptr; };
        FakeDesktopOpener& desktop = FakeDesktopOpener::instance();
        desktop.clear();
        EXPECT_TRUE(clickElement(in, id));
        EXPECT_TRUE(clickElement(in, QStringLiteral("web")));
        EXPECT_TRUE(waitUntil([&] { return desktop.opened().contains(FakeDesktopOpener::kWebAddress); }, 120000)) << qPrintable(id);
        EXPECT_TRUE(waitUntil([&] { return !looking(); }, 120000)) << qPrintable(id);
        const QStringList opened = desktop.opened();
        desktop.clear();
        return opened;
    }

    // Makes the desktop open plain text with a program called "Text Editor".
    static bool setTextEditor()
    {
        const QString applications = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/applications");
        const QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
        QDir().mkpath(applications);
        QDir().mkpath(config);
        QFile entry(applications + QStringLiteral("/penwick-test-text.desktop"));
        QFile list(config + QStringLiteral("/mimeapps.list"));
        return entry.open(QIODevice::WriteOnly)
            && entry.write("[Desktop Entry]\nType=Application\nName=Text Editor\nExec=penwick-test-text %f\nMimeType=text/plain;\n") > 0
            && list.open(QIODevice::Append) && list.write("[Default Applications]\ntext/plain=penwick-test-text.desktop;\n") > 0;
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

// A link to a local file in the document's folder: a program, a desktop entry or a script is never
// handed to the desktop, whether its link is seen or lies unseen under the pointer; a Markdown
// document opens in Penwick; any other file only once the person agreed to the question that
// names it and its program, a link to download it as well.
TEST_F(DesktopHandoff, AFileLinkStartsNoProgramAndGoesOutOnlyOnceThePersonAgrees)
{
    const QString folder = base.toLocalFile();
    const auto write = [&](const QString& name, const QByteArray& bytes, bool executable) {
        QFile file(folder + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        if (executable)
            file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    };
    write(QStringLiteral("payload.desktop"), "[Desktop Entry]\nType=Application\nName=Payload\nExec=sh -c 'touch /tmp/ran'\n", true);
    write(QStringLiteral("run-me.sh"), "#!/bin/sh\ntouch /tmp/ran\n", true);
    write(QStringLiteral("notes.txt"), "plain words\n", false);
    write(QStringLiteral("other.md"), "# Other\n", false);
    ASSERT_TRUE(setTextEditor());
    QList<QUrl> documents;
    BasePreviewController::setDocumentOpener([&](const QUrl& url) { documents.append(url); });
    const auto forget = qScopeGuard([] { BasePreviewController::setDocumentOpener({}); });

    setText(QStringLiteral("# Files\n\n"
                           "<a id=\"entry\" href=\"payload.desktop\" style=\"position:fixed;left:0;top:0;width:100%;height:30%;opacity:0\">x</a>\n\n"
                           "<p style=\"margin-top:40%\"><a id=\"script\" href=\"run-me.sh\">run</a></p>\n\n"
                           "<p><a id=\"download\" download href=\"notes.txt\">notes</a></p>\n\n"
                           "<p><a id=\"document\" href=\"other.md\">other</a></p>\n\n"
                           "<p><a id=\"web\" href=\"") + FakeDesktopOpener::kWebAddress + QStringLiteral("\">the web</a></p>\n"));
    render();
    settle();
    ASSERT_TRUE(waitFor(QStringLiteral("!!document.getElementById('entry') && !!document.getElementById('document')")));
    FakeDesktopOpener& desktop = FakeDesktopOpener::instance();
    desktop.clear();

    for (const QString& id : { QStringLiteral("entry"), QStringLiteral("script") }) {
        const QStringList opened = clickThenTheWebLink(view(), id);
        EXPECT_EQ(opened, QStringList { FakeDesktopOpener::kWebAddress }) << qPrintable(id);
        EXPECT_EQ(shownQuestion(), nullptr) << qPrintable(id);
    }

    ASSERT_TRUE(clickElement(view(), QStringLiteral("document")));
    ASSERT_TRUE(waitUntil([&] { return !documents.isEmpty() || !desktop.opened().isEmpty(); }, 120000));
    EXPECT_EQ(documents, QList<QUrl> { QUrl::fromLocalFile(folder + QStringLiteral("other.md")) });
    EXPECT_TRUE(desktop.opened().isEmpty()) << qPrintable(desktop.opened().join(' '));

    const QString notes = QUrl::fromLocalFile(folder + QStringLiteral("notes.txt")).toString(QUrl::FullyEncoded);
    QMessageBox* question = nullptr;
    ASSERT_TRUE(clickElement(view(), QStringLiteral("download")));
    ASSERT_TRUE(waitUntil([&] { return (question = shownQuestion()) || !desktop.opened().isEmpty(); }, 120000));
    ASSERT_NE(question, nullptr) << "handed on unasked: " << qPrintable(desktop.opened().join(' '));
    const QString text = questionText(question);
    EXPECT_TRUE(text.contains(notes)) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("Text Editor"))) << qPrintable(text);
    ASSERT_TRUE(answerQuestion(question, QStringLiteral("Cancel")));
    ASSERT_TRUE(waitUntil([] { return !shownQuestion(); }, 60000));
    EXPECT_TRUE(desktop.opened().isEmpty());

    ASSERT_TRUE(clickElement(view(), QStringLiteral("download")));
    ASSERT_TRUE(waitUntil([&] { return (question = shownQuestion()) != nullptr; }, 120000));
    ASSERT_TRUE(answerQuestion(question, QStringLiteral("Open with Text Editor")));
    ASSERT_TRUE(waitUntil([&] { return !desktop.opened().isEmpty(); }, 120000));
    EXPECT_EQ(desktop.opened(), QStringList { notes });
    EXPECT_EQ(documents.size(), 1);
}

// The question of the external window holds that window only: the document window it belongs to
// keeps its keys, typed by a person on the X server, and Escape there is the editor's.
TEST_F(DesktopHandoff, TheExternalWindowsQuestionLeavesTheDocumentWindowItsKeys)
{
    X11TestClient x11;
    ASSERT_TRUE(x11.isConnected());
    // The document window: its editor beside the pane whose external window asks.
    QWidget documentWindow;
    auto* layout = new QHBoxLayout(&documentWindow);
    layout->addWidget(editor.get());
    layout->addWidget(pane.get());
    const auto giveBack = qScopeGuard([&] {
        editor->setParent(nullptr);
        pane->setParent(nullptr);
    });
    documentWindow.resize(900, 500);
    documentWindow.show();
    setPaneState(0);
    setText(QStringLiteral("# Handoff\n\n") + FakeDesktopOpener::shareAndWebLinks());
    controller()->showExternalPreviewWindow();
    ASSERT_TRUE(pane->externalWindow()->isVisible());
    render();
    settle(true);
    ASSERT_TRUE(FakeDesktopOpener::setProgramFor(QStringLiteral("sftp"), QStringLiteral("Share Browser")));
    ASSERT_TRUE(waitFor(QStringLiteral("!!document.getElementById('share') && !!document.getElementById('web')"), externalView()));
    FakeDesktopOpener& desktop = FakeDesktopOpener::instance();
    desktop.clear();

    QMessageBox* question = nullptr;
    ASSERT_TRUE(clickElement(externalView(), QStringLiteral("share")));
    ASSERT_TRUE(waitUntil([&] { return (question = shownQuestion()) != nullptr; }, 120000));
    ASSERT_TRUE(waitUntil([&] { return question->windowHandle() && question->windowHandle()->isExposed(); }, 60000));

    // The person clicks into the document window, as a window manager hands it the keyboard,
    // and types.
    QWindow* documentHandle = documentWindow.windowHandle();
    ASSERT_NE(documentHandle, nullptr);
    x11.setInputFocus(quint32(documentWindow.winId()));
    ASSERT_TRUE(waitUntil([&] { return QGuiApplication::focusWindow() == documentHandle; }, 60000));
    editor->setFocus();
    const QString before = editor->string();
    const QString typed = QStringLiteral("keys");
    for (const QChar key : typed)
        x11.pressKeys({ quint32(key.unicode()) });
    EXPECT_TRUE(waitUntil([&] { return editor->string().contains(typed); }, 60000))
        << "the editor has: " << qPrintable(editor->string().left(200));
    x11.pressKeys({ kKeyEscape });
    x11.pressKeys({ quint32('s') });
    EXPECT_TRUE(waitUntil([&] { return editor->string().contains(typed + QLatin1Char('s')); }, 60000));
    EXPECT_EQ(shownQuestion(), question) << "Escape in the document window is not the question's";

    EXPECT_EQ(editor->string().size(), before.size() + typed.size() + 1);

    ASSERT_TRUE(answerQuestion(question, QStringLiteral("Cancel")));
    ASSERT_TRUE(waitUntil([] { return !shownQuestion(); }, 60000));
    ASSERT_TRUE(clickElement(externalView(), QStringLiteral("web")));
    ASSERT_TRUE(waitUntil([&] { return !desktop.opened().isEmpty(); }, 120000));
    EXPECT_EQ(desktop.opened(), QStringList { FakeDesktopOpener::kWebAddress }) << "the external window takes clicks again";
}
