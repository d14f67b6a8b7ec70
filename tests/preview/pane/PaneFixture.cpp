/*
 * Builds, for each test, an editor and a preview pane shown side by side, with preferences reset,
 * a temporary notes folder and a split state the test controls. The helpers wrap the controller's
 * calls: setText changes the editor silently, render hands it to the controller, and settle waits
 * until loads and renders are done. Load counters and the opened-URL list record what the views
 * did.
 */
#include "PaneFixture.h"

#include "Services/JSCallbackManager.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "preview/ExternalPreviewWindowController.h"
#include "common/Notifications.h"
#include "common/Prefs.h"

#include <QDir>
#include <QLabel>
#include <QSignalBlocker>
#include <QToolButton>

namespace penwick::test {

void PaneTest::SetUp()
{
    // Resets the preferences earlier tests may have changed, so each test starts from the same
    // zoom, no MathJax and no Real Preview site.
    auto& d = platform::UserDefaults::standard();
    d.setValue(Prefs::PREVIEW_ENABLE_MATHJAX, false);
    d.setValue(Prefs::PREVIEW_EXTERNAL_ZOOM_LEVEL, 1.0);
    d.removeObject(Prefs::REAL_PREVIEW_SELECTION);
    JSCallbackManager::sharedInstance().saveOnUpdateCallbackJS(QStringLiteral("window.updates = (window.updates || 0) + 1;"));
    const QString folder = temporaryFolder() + QStringLiteral("/notes.d");
    QDir().mkpath(folder);
    // The trailing slash makes base a folder URL, so relative links resolve inside notes.d.
    base = QUrl::fromLocalFile(folder + QLatin1Char('/'));
    document = QUrl::fromLocalFile(folder + QStringLiteral("/doc.md"));

    editor = std::make_unique<TextEditorView>();
    editor->resize(400, 300);
    editor->show();
    pane = std::make_unique<PreviewPane>();
    pane->resize(600, 500);
    pane->show();
    // The lambda reads splitState on each query, so setPaneState changes what the controller sees.
    controller()->setSplitView(&splitPoster, [this] { return splitState; });
    view()->setUrlOpener([this](const QUrl& url) { opened.append(url); });
    externalView()->setUrlOpener([this](const QUrl& url) { opened.append(url); });
    QObject::connect(view(), &platform::WebView::pageLoadFinished, view(), [this](bool) { ++paneLoads; });
    QObject::connect(externalView(), &platform::WebView::pageLoadFinished, externalView(), [this](bool) { ++externalLoads; });
}

void PaneTest::TearDown()
{
    pane.reset();
    editor.reset();
}

platform::WebView* PaneTest::externalView() const
{
    return pane->externalWindow()->webView();
}

void PaneTest::setText(const QString& text)
{
    // With the editor's signals blocked, setString starts no render; only render() does.
    QSignalBlocker block(editor.get());
    editor->setString(text);
}

void PaneTest::render(const QUrl& doc)
{
    controller()->renderUsingTextView(editor.get(), base, doc.isEmpty() ? document : doc);
}

void PaneTest::showRealPreviewOf(const QString& siteId, const QString& text)
{
    platform::UserDefaults::standard().setValue(Prefs::REAL_PREVIEW_SELECTION, siteId);
    setText(text);
    render();
    settle();
    pane->realPreviewButton()->setChecked(true);
    controller()->showRealPreview();
}

void PaneTest::settle(bool external)
{
    // When external is false the list holds nullptr, which is skipped.
    for (platform::WebView* v : { view(), external ? externalView() : nullptr }) {
        if (!v)
            continue;
        EXPECT_TRUE(waitUntil([&] { return !v->isLoadPending() && !controller()->hasPendingRender(); }, 120000));
        // Evaluating "0" returns only after scripts queued before it have answered.
        eval(QStringLiteral("0"), v);
    }
}

QVariant PaneTest::eval(const QString& script, platform::WebView* in)
{
    return evaluate(in ? in : view(), script);
}

bool PaneTest::waitFor(const QString& condition, platform::WebView* in, int timeoutMs)
{
    return waitForScript(in ? in : view(), condition, platform::WebView::World::Page, timeoutMs);
}

void PaneTest::setPaneState(int state)
{
    splitState = state;
    // The sender is &splitPoster, the same address given to setSplitView, so the controller treats
    // the post as its own window's.
    platform::NotificationCenter::defaultCenter().post(Notifications::SPLIT_VIEW_STATE_CHANGED, &splitPoster);
}

QString PaneTest::label() const
{
    return pane->countLabel()->text();
}

} // namespace penwick::test
