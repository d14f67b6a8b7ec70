// The pane and the external window after their page's process was lost, ended for not answering
// or killed: once a process is back, each view shows the current document with every edit, and
// the pane's count and progress follow what is shown.
#include "PaneFixture.h"

#include <QWebEnginePage>

#include <csignal>
#include <sys/types.h>

using namespace penwick;
using namespace penwick::test;

namespace {

const QString kLooping = QStringLiteral("# Looping\n\none two three\n\n<script>while (true) {}</script>\n");
const QString kMended = QStringLiteral("# Mended\n\none two three four five six\n");

QString shows(const QString& heading, const QString& words)
{
    return QStringLiteral("document.querySelector('h1') && document.querySelector('h1').textContent === '%1'"
                          " && document.body.textContent.indexOf('%2') >= 0")
        .arg(heading, words);
}

const QString sealedCheck = QStringLiteral(
    "typeof RTCPeerConnection === 'undefined' && typeof webkitRTCPeerConnection === 'undefined' && typeof MediaRecorder === 'undefined'"
    " ? 'closed' : 'open'");

} // namespace

TEST_F(PaneTest, AfterItsProcessIsLostEveryViewShowsTheCurrentDocumentWithEveryEdit)
{
    controller()->showExternalPreviewWindow();
    const QUrl other = QUrl::fromLocalFile(base.toLocalFile() + QStringLiteral("other.md"));
    setText(QStringLiteral("# Other\n\nseven eight nine ten\n"));
    render(other);
    settle(true);
    ASSERT_TRUE(waitUntil([&] { return label() == QStringLiteral("5 words"); })) << label().toStdString();

    // A document whose script never returns: both pages are ended in the end (the one beside
    // a page ended in its process is lost with it, comes back and is ended as well).
    controller()->forceClean();
    setText(kLooping);
    render();
    ASSERT_TRUE(waitUntil([&] { return view()->isPageGone() && externalView()->isPageGone(); }, 600000));
    EXPECT_EQ(label(), QString()) << "the count of another document stays: " << label().toStdString();
    EXPECT_FALSE(controller()->isBusy()) << "a page lost for good is no rendering under way";

    // The person mends it: both views show it.
    setText(kMended);
    render();
    for (platform::WebView* in : { view(), externalView() })
        EXPECT_TRUE(waitFor(shows(QStringLiteral("Mended"), QStringLiteral("six")), in, 120000))
            << (in == view() ? "pane" : "window") << " gone " << in->isPageGone() << " pending " << in->isLoadPending() << " pid "
            << in->page()->renderProcessPid() << " body " << eval(QStringLiteral("document.body ? document.body.innerHTML.slice(0, 300) : 'none'"), in).toString().toStdString();
    // Back in new processes, the pages have the interfaces closed as in their first.
    for (platform::WebView* in : { view(), externalView() })
        EXPECT_EQ(eval(sealedCheck, in).toString(), QStringLiteral("closed")) << (in == view() ? "pane" : "window");
    EXPECT_TRUE(waitUntil([&] { return label() == QStringLiteral("7 words"); }, 120000)) << label().toStdString();

    // Both processes killed; typed, then switched to the other document and typed there.
    for (platform::WebView* in : { view(), externalView() }) {
        const qint64 pid = in->page()->renderProcessPid();
        if (pid > 0)
            ::kill(pid_t(pid), SIGKILL);
    }
    setText(kMended + QStringLiteral("\nseven\n"));
    render();
    controller()->forceClean();
    setText(QStringLiteral("# Other\n\nseven eight nine ten eleven\n"));
    render(other);
    for (platform::WebView* in : { view(), externalView() }) {
        EXPECT_TRUE(waitFor(shows(QStringLiteral("Other"), QStringLiteral("eleven")), in, 120000));
        EXPECT_FALSE(in->isPageGone());
        EXPECT_EQ(eval(sealedCheck, in).toString(), QStringLiteral("closed")) << (in == view() ? "pane" : "window");
    }
    settle(true);
    EXPECT_TRUE(waitUntil([&] { return label() == QStringLiteral("6 words"); }, 120000)) << label().toStdString();
    EXPECT_FALSE(controller()->isBusy());
}
