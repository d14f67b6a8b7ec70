// A page whose process ends (a script that grows without end, the system out of memory) is
// loaded again once; if its process ends again, the view says why it is empty and loads it
// only when given another page or body.
#include "WebViewFixture.h"

#include <QLabel>

#include <csignal>
#include <sys/types.h>

using namespace penwick;
using namespace penwick::test;

namespace {

QString page(const QString& text)
{
    return QStringLiteral("<!DOCTYPE html><html><body><p id=\"p\">%1</p></body></html>").arg(text);
}

} // namespace

TEST_F(WebViewTest, APageWhoseProcessEndsAgainStaysGoneUntilTheDocumentChanges)
{
    ASSERT_TRUE(loadHtml(page(QStringLiteral("first")), folderUrl(temporaryFolder())));
    const auto notice = [&] { return view->findChild<QLabel*>(QStringLiteral("pageGoneNotice")); };
    const auto noticeShown = [&] { return notice() && notice()->isVisible() && !notice()->text().isEmpty(); };

    // the first loss: the page comes back
    const qint64 first = view->page()->renderProcessPid();
    ASSERT_GT(first, 0);
    ASSERT_EQ(::kill(pid_t(first), SIGKILL), 0);
    ASSERT_TRUE(waitUntil([&] { return view->page()->renderProcessPid() > 0 && view->page()->renderProcessPid() != first; }, 120000));
    ASSERT_TRUE(waitFor(QStringLiteral("document.getElementById('p') && document.getElementById('p').textContent === 'first'"), 120000));
    EXPECT_FALSE(noticeShown());

    // the second: it stays gone, and the view says why
    const qint64 second = view->page()->renderProcessPid();
    ASSERT_EQ(::kill(pid_t(second), SIGKILL), 0);
    ASSERT_TRUE(waitUntil([&] {
        const qint64 now = view->page()->renderProcessPid();
        return noticeShown() || (now > 0 && now != second);
    }, 120000));
    EXPECT_TRUE(noticeShown()) << "the view says why it is empty";
    EXPECT_EQ(view->page()->renderProcessPid(), 0) << "no third process";

    // the same body again changes nothing
    view->setBodyHtml(page(QStringLiteral("first")));
    view->loadHtml(page(QStringLiteral("first")), view->baseUrl());
    EXPECT_EQ(view->page()->renderProcessPid(), 0);
    EXPECT_TRUE(noticeShown());

    // another body brings the page back, with that body
    view->setBodyHtml(page(QStringLiteral("changed")));
    ASSERT_TRUE(waitUntil([&] { return view->page()->renderProcessPid() > 0; }, 120000));
    ASSERT_TRUE(waitFor(QStringLiteral("document.getElementById('p') && document.getElementById('p').textContent === 'changed'"), 120000));
    EXPECT_FALSE(noticeShown());
}
