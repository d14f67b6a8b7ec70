// A page whose process ends (a script that grows without end, the system out of memory) is
// loaded again once; if its process ends again, the view says why it is empty and loads it
// only when given another page or body.
#include "WebViewFixture.h"

#include "platform/web/PageAnswerGuard.h"
#include "platform/web/PageScheme.h"

#include <QFile>
#include <QLabel>

#include <algorithm>
#include <csignal>
#include <sys/types.h>

using namespace penwick;
using namespace penwick::test;

namespace {

QString page(const QString& text)
{
    return QStringLiteral("<!DOCTYPE html><html><body><p id=\"p\">%1</p></body></html>").arg(text);
}

// What a script of a document finds open of the interfaces the program closes, as
// "<tag>:<names>" to the page around it; called where the document's own first script runs.
QString openInterfacesReport(const QString& tag)
{
    return QStringLiteral("<script>(function(){var open=[];"
                          "['RTCPeerConnection','webkitRTCPeerConnection','RTCSessionDescription','WebTransport','MediaRecorder',"
                          "'MediaElementAudioSourceNode','ImageCapture'].forEach(function(n){if(typeof window[n]!=='undefined')open.push(n);});"
                          "if(HTMLMediaElement.prototype.captureStream)open.push('media.captureStream');"
                          "if(HTMLCanvasElement.prototype.captureStream)open.push('canvas.captureStream');"
                          "if(AudioContext.prototype.createMediaElementSource)open.push('createMediaElementSource');"
                          "parent.postMessage('%1:'+open.join(' '),'*');})()</script>")
        .arg(tag);
}

// A document whose first script, and that of each of its frames (markup of its own, a page of
// its folder), notes what it finds open: every report gathers in window.found, by tag.
QString reportingPage(const QString& end = QString())
{
    return QStringLiteral("<!DOCTYPE html><html><head><script>window.found={};addEventListener('message',function(e){"
                          "var at=String(e.data).indexOf(':');found[String(e.data).slice(0,at)]=String(e.data).slice(at+1);});</script>"
                          "%1</head><body><p id=\"p\">reporting</p><iframe srcdoc=\"%2\"></iframe>"
                          "<iframe src=\"folder-page.html\"></iframe>%3</body></html>")
        .arg(openInterfacesReport(QStringLiteral("page")), openInterfacesReport(QStringLiteral("srcdoc")).toHtmlEscaped(), end);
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

// A page whose script never returns holds its process, and every page shown by it: the process is
// ended, the view says why (naming a script only when the document may run scripts of its own),
// and other pages, of the same folder too, show as usual.
TEST_F(WebViewTest, APageThatStopsAnsweringIsEndedAndTheViewSaysWhy)
{
    const QUrl folder = folderUrl(temporaryFolder());
    platform::WebView other;
    other.resize(400, 300);
    other.show();
    other.loadHtml(page(QStringLiteral("beside")), folder);
    ASSERT_TRUE(waitForScript(&other, QStringLiteral("document.getElementById('p') && document.getElementById('p').textContent === 'beside'")));

    const auto notice = [&] { return view->findChild<QLabel*>(QStringLiteral("pageGoneNotice")); };
    for (const bool ownScripts : { true, false }) {
        SCOPED_TRACE(ownScripts ? "the document has scripts of its own" : "only the program's scripts");
        view->setOwnScripts(ownScripts);
        view->loadHtml(QStringLiteral("<!DOCTYPE html><html><body><p id=\"p\">looping %1</p><script>while (true) {}</script></body></html>")
                           .arg(ownScripts),
            folder);
        qint64 pid = 0;
        ASSERT_TRUE(waitUntil([&] {
            pid = pid > 0 ? pid : view->page()->renderProcessPid();
            return notice() && notice()->isVisible();
        }, 300000)) << "the view says why it is empty";
        EXPECT_TRUE(notice()->text().contains(QStringLiteral("stopped answering"))) << notice()->text().toStdString();
        EXPECT_EQ(notice()->text().contains(QStringLiteral("script")), ownScripts) << notice()->text().toStdString();
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(waitUntil([&] { return processEnded(pid); }, 120000)) << "no process keeps running the script";

        // the page beside it shows as before, or anew
        EXPECT_TRUE(waitForScript(&other, QStringLiteral("document.getElementById('p') && document.getElementById('p').textContent === 'beside'"), platform::WebView::World::Page, 120000));
        // and the next document of the same folder shows in this view
        view->loadHtml(page(QStringLiteral("next")), folder);
        EXPECT_TRUE(waitFor(QStringLiteral("document.getElementById('p') && document.getElementById('p').textContent === 'next'"), 120000));
        EXPECT_FALSE(notice()->isVisible());
    }
}

// A page waits for the processor as long as the machine is busy with other work, without
// anything wrong: however long the wall clock runs, a process that spends no processor time
// is never said to have stopped answering.
TEST_F(WebViewTest, AProcessThatGetsNoProcessorTimeIsNotEndedHoweverLongItWaits)
{
    ASSERT_TRUE(loadHtml(page(QStringLiteral("waiting")), folderUrl(temporaryFolder())));
    auto* guard = view->findChild<platform::PageAnswerGuard*>();
    ASSERT_NE(guard, nullptr);
    const qint64 pid = view->page()->renderProcessPid();
    ASSERT_GT(pid, 0);
    // Stopped, the process gets no processor at all, as if others took all of it.
    ASSERT_EQ(::kill(pid_t(pid), SIGSTOP), 0);
    // Checks come once a second: past the processor time allowed, had it been spent.
    const int checks = int(guard->unansweredLimitMs() / 1000) + 5;
    const bool waited = waitUntil([&] { return guard->checksUnanswered() >= checks || processEnded(pid); }, 300000);
    const bool ended = processEnded(pid);
    ::kill(pid_t(pid), SIGCONT);
    ASSERT_TRUE(waited) << "checks: " << guard->checksUnanswered();
    EXPECT_FALSE(ended) << "a process that did no work was ended";
    EXPECT_TRUE(waitFor(QStringLiteral("document.getElementById('p') && document.getElementById('p').textContent === 'waiting'"), 120000));
    EXPECT_EQ(view->page()->renderProcessPid(), pid);
    EXPECT_FALSE(view->isPageGone());
}

// A page ended for not answering comes back with the body given since, in place of the body
// that held it: brought back first as it was, it stopped again before the new body reached it.
TEST_F(WebViewTest, AnEndedPageComesBackWithTheBodyGivenSince)
{
    const QUrl folder = folderUrl(temporaryFolder());
    view->setOwnScripts(true);
    view->loadHtml(QStringLiteral("<!DOCTYPE html><html><head><title>t</title></head><body><p id=\"p\">looping</p>"
                                  "<script>while (true) {}</script></body></html>"),
        folder);
    ASSERT_TRUE(waitUntil([&] { return view->isPageGone(); }, 300000));
    EXPECT_TRUE(platform::PageScheme::instance()->pageText(view.get()).isEmpty()) << "the ended page's text is let go";
    view->setBodyHtml(QStringLiteral("<!DOCTYPE html><html><head><title>t</title></head><body><h1>Mended</h1>\n<p id=\"p\">mended</p>\n<p id=\"q\">too</p></body></html>"));
    EXPECT_TRUE(waitFor(QStringLiteral("document.getElementById('p') && document.getElementById('p').textContent === 'mended' && !!document.getElementById('q')"), 120000))
        << eval(QStringLiteral("document.documentElement.outerHTML")).toString().toStdString();
    EXPECT_FALSE(view->isPageGone());
    EXPECT_EQ(eval(QStringLiteral("document.title")).toString(), QStringLiteral("t")) << "the page around the body is kept";
    EXPECT_GT(view->page()->renderProcessPid(), 0) << "a page process again";
}

// A page asked for while the page shown stops answering in its load waits for that load to end:
// once the process is ended, the page asked for shows, in a new process, and nothing says the
// view's page is gone.
TEST_F(WebViewTest, APageAskedForWhileAnotherStopsAnsweringInItsLoadShowsOnceThatIsEnded)
{
    const QUrl folder = folderUrl(temporaryFolder());
    view->setOwnScripts(true);
    view->loadHtml(QStringLiteral("<!DOCTYPE html><html><body><p id=\"p\">looping</p><script>while (true) {}</script></body></html>"), folder);
    auto* guard = view->findChild<platform::PageAnswerGuard*>();
    ASSERT_NE(guard, nullptr);
    // Its load went to the engine, and its script holds the process.
    ASSERT_TRUE(waitUntil([&] {
        return !platform::PageScheme::instance()->pageText(view.get()).isEmpty() && guard->checksUnanswered() >= 2;
    }, 300000));
    const qint64 pid = view->page()->renderProcessPid();
    ASSERT_GT(pid, 0);
    view->loadHtml(page(QStringLiteral("next")), folder);
    ASSERT_TRUE(waitUntil([&] { return processEnded(pid); }, 300000));
    EXPECT_TRUE(waitFor(QStringLiteral("document.getElementById('p') && document.getElementById('p').textContent === 'next'"), 120000))
        << eval(QStringLiteral("document.documentElement.outerHTML.slice(0, 300)")).toString().toStdString();
    EXPECT_FALSE(view->isPageGone());
    EXPECT_GT(view->page()->renderProcessPid(), 0);
}

// A page whose process was lost comes back in a new process, and there too every document in it
// (and in its frames) has the interfaces closed before its first script runs, whether the process
// was killed or ended for not answering.
TEST_F(WebViewTest, APageBackFromALostProcessIsSealedBeforeItsScriptsRun)
{
    const auto newFolder = [this] {
        const QString folder = temporaryFolder();
        QFile page(folder + QStringLiteral("/folder-page.html"));
        EXPECT_TRUE(page.open(QIODevice::WriteOnly));
        page.write(openInterfacesReport(QStringLiteral("folder")).toUtf8());
        return folderUrl(folder);
    };
    const QString everyReport = QStringLiteral("['page','srcdoc','folder'].every(function(t){return window.found&&t in window.found;})");
    const auto found = [this] { return eval(QStringLiteral("JSON.stringify(window.found)")).toString().toStdString(); };
    const std::string nothingOpen = R"({"page":"","srcdoc":"","folder":""})";

    enum class Loss { Killed, NotAnswering };
    for (const Loss loss : { Loss::Killed, Loss::NotAnswering }) {
        SCOPED_TRACE(loss == Loss::Killed ? "killed" : "ended for not answering");
        view->setOwnScripts(true);
        qint64 first = 0;
        if (loss == Loss::Killed) {
            ASSERT_TRUE(loadHtml(reportingPage(), newFolder()));
            ASSERT_TRUE(waitFor(everyReport));
            EXPECT_EQ(found(), nothingOpen) << "in the first process";
            first = view->page()->renderProcessPid();
            ASSERT_GT(first, 0);
            ASSERT_EQ(::kill(pid_t(first), SIGKILL), 0);
        } else {
            // A page whose script never returns: the guard ends its process, and the next body
            // brings it back.
            view->loadHtml(reportingPage(QStringLiteral("<script>while (true) {}</script>")), newFolder());
            ASSERT_TRUE(waitUntil([&] {
                first = first > 0 ? first : view->page()->renderProcessPid();
                return view->isPageGone();
            }, 300000));
            ASSERT_GT(first, 0);
            view->setBodyHtml(reportingPage());
        }
        ASSERT_TRUE(waitUntil([&] { return view->page()->renderProcessPid() > 0 && view->page()->renderProcessPid() != first; }, 120000));
        ASSERT_TRUE(waitFor(everyReport, 120000)) << found();
        EXPECT_EQ(found(), nothingOpen) << "in the process that replaced it";
        EXPECT_FALSE(view->isPageGone());
    }
}

TEST_F(WebViewTest, AFrameWrittenInItsAddressIsNotLoaded)
{
    // Stays the empty document of the page's own origin when refused; a data: document would
    // have an opaque origin of its own.
    const QString html = QStringLiteral("<!DOCTYPE html><html><body><iframe id=\"d\" "
                                        "src=\"data:text/html,%3Cp%3Eframed%3C/p%3E%3Cscript%3Eparent.postMessage('ran','*')%3C/script%3E\">"
                                        "</iframe></body></html>");
    ASSERT_TRUE(loadHtml(html, folderUrl(temporaryFolder())));
    ASSERT_TRUE(waitFor(QStringLiteral("document.readyState === 'complete'")));
    EXPECT_EQ(eval(QStringLiteral("(function(){try{return document.getElementById('d').contentDocument.URL;}"
                                  "catch(e){return 'another origin';}})()"))
                  .toString(),
              QStringLiteral("about:blank"));
}

namespace {

// The heaps glibc's allocator made for threads in process `pid`, besides its main one: each is
// a mapping of exactly 64 MB at an address that is a multiple of 64 MB, read-write as far as it
// is used and reserved after that.
int threadHeapsOf(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    struct Mapping {
        quint64 start, end;
        QByteArray access;
        bool anonymous;
    };
    std::vector<Mapping> all;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 5)
            continue;
        const QList<QByteArray> range = fields.at(0).split('-');
        all.push_back({ range.value(0).toULongLong(nullptr, 16), range.value(1).toULongLong(nullptr, 16), fields.at(1), fields.size() == 5 });
    }
    constexpr quint64 kHeap = 64ull << 20;
    int heaps = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        const Mapping& m = all[i];
        if (!m.anonymous || m.access != "rw-p" || m.start % kHeap != 0)
            continue;
        quint64 end = m.end;
        if (i + 1 < all.size() && all[i + 1].start == m.end && all[i + 1].anonymous && all[i + 1].access == "---p")
            end = all[i + 1].end;
        if (end - m.start == kHeap)
            ++heaps;
    }
    return heaps;
}

} // namespace

// A page process's threads share two heaps (its main one and one more) instead of taking one
// each, and the setting that makes it so is given to the web engine's processes alone: a
// program the person opens a file with gets the environment as it was.
TEST_F(WebViewTest, APageProcessSharesTwoHeapsAndTheProgramsEnvironmentStaysAsItWas)
{
    ASSERT_TRUE(loadHtml(page(QStringLiteral("first")), folderUrl(temporaryFolder())));
    // Work for the page's threads: long paragraphs laid out and taken away.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(eval(QStringLiteral("var p=document.createElement('p');p.textContent='word '.repeat(%1);document.body.appendChild(p);"
                                      "var h=document.body.offsetHeight;p.remove();document.body.offsetHeight;h>0")
                           .arg(100000 + i * 20000))
                      .toBool(),
            true);
    }
    const qint64 pid = view->page()->renderProcessPid();
    ASSERT_GT(pid, 0);
    // What this process started with; a value given there is the user's, and stays.
    QFile initial(QStringLiteral("/proc/self/environ"));
    ASSERT_TRUE(initial.open(QIODevice::ReadOnly));
    const QList<QByteArray> started = initial.readAll().split('\0');
    const auto startedWith = [&](const QByteArray& name) {
        return std::any_of(started.cbegin(), started.cend(), [&](const QByteArray& entry) { return entry.startsWith(name + '='); });
    };
    if (!startedWith("MALLOC_ARENA_MAX")) {
        const int heaps = threadHeapsOf(pid);
        EXPECT_GE(heaps, 0);
        EXPECT_LE(heaps, 1) << "thread heaps in the page process";
    }
    for (const char* name : { "MALLOC_ARENA_MAX", "MALLOC_MMAP_THRESHOLD_" })
        EXPECT_EQ(qEnvironmentVariableIsSet(name), startedWith(name)) << name;
}
