// A drag that starts in a page carries what the person pressed on: a link's own address, or
// nothing the page chose, never the address of a local file that the page's script put in.
#include "PageInput.h"
#include "TestSupport.h"
#include "X11TestClient.h"
#include "XvfbServer.h"
#include "platform/web/WebView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QMimeData>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

using namespace penwick;

namespace {

// Takes every drop and keeps what it carried.
class DropTarget : public QWidget {
public:
    DropTarget() { setAcceptDrops(true); }

    bool dropped = false;
    // A drag has come over it (read by the thread that moves the pointer).
    std::atomic<bool> reached { false };
    QList<QUrl> urls;
    QString text;
    QStringList formats;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        reached = true;
        event->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* event) override
    {
        reached = true;
        event->acceptProposedAction();
    }
    void dropEvent(QDropEvent* event) override
    {
        dropped = true;
        urls = event->mimeData()->urls();
        text = event->mimeData()->text();
        formats = event->mimeData()->formats();
        for (const QString& format : formats)
            text += QLatin1Char('\n') + QString::fromUtf8(event->mimeData()->data(format));
        event->acceptProposedAction();
    }
};

// Moves the pointer through `points` with the button held, from a thread of its own: the drag
// runs a nested event loop on the main thread until the button is released. Each step follows
// the main thread's handling of its queue, as a hand follows what the screen shows; at the end
// the pointer keeps stirring until the drag has come over `reached`'s widget, and only then is
// the button released. Paced by the main thread's answers, never by the clock.
class PointerDrag {
public:
    PointerDrag(std::vector<QPoint> points, const std::atomic<bool>& reached)
    {
        m_thread = std::thread([this, points = std::move(points), &reached] {
            test::X11TestClient pointer;
            pointer.movePointer(points.front());
            pointer.pressButton(1);
            for (size_t i = 1; i < points.size(); ++i) {
                answeredByMainThread();
                pointer.movePointer(points[i]);
            }
            for (int stir = 0; stir < kStirs && !reached; ++stir) {
                answeredByMainThread();
                pointer.movePointer(points.back() + QPoint(stir % 2 ? 1 : -1, 0));
            }
            answeredByMainThread();
            pointer.releaseButton(1);
            m_done = true;
        });
    }
    ~PointerDrag()
    {
        // The thread may be waiting for the main thread's answer.
        while (!m_done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        m_thread.join();
    }
    bool done() const { return m_done; }

private:
    static constexpr int kStirs = 5000;

    static void answeredByMainThread()
    {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] {}, Qt::BlockingQueuedConnection);
    }

    std::thread m_thread;
    std::atomic<bool> m_done { false };
};

std::vector<QPoint> path(QPoint from, QPoint to, int steps = 24)
{
    std::vector<QPoint> points;
    for (int i = 0; i <= steps; ++i)
        points.push_back(from + (to - from) * i / steps);
    return points;
}

QVariant evaluate(platform::WebView& view, const QString& script)
{
    QVariant value;
    bool answered = false;
    view.runScript(script, platform::WebView::World::Page, [&](const QVariant& result) {
        value = result;
        answered = true;
    });
    test::waitUntil([&] { return answered; }, 60000);
    return value;
}

} // namespace

TEST(PageDrag, CarriesTheLinksOwnAddressAndNoFileThePageChose)
{
    PENWICK_REQUIRE_XVFB();
    const QString elsewhere = test::temporaryFolder() + QStringLiteral("/secret.txt");
    {
        QFile secret(elsewhere);
        ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
        secret.write("private\n");
    }
    const QString fileUrl = QUrl::fromLocalFile(elsewhere).toString();

    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* view = new platform::WebView;
    auto* target = new DropTarget;
    layout->addWidget(view, 1);
    layout->addWidget(target, 1);
    window.resize(900, 400);
    window.move(0, 0);
    window.show();
    window.activateWindow();

    bool loaded = false;
    QObject::connect(view, &platform::WebView::pageLoadFinished, view, [&] { loaded = true; });
    view->loadHtml(QStringLiteral("<!DOCTYPE html><html><body style=\"margin:20px\">"
                                  "<p><a id=\"link\" href=\"https://example.org/harmless\" style=\"font-size:32px\">https://example.org/harmless</a></p>"
                                  "<div id=\"box\" draggable=\"true\" style=\"width:200px;height:80px;background:#ccc\">box</div>"
                                  "<script>function plant(e) { e.dataTransfer.setData('text/uri-list', '%1');"
                                  " e.dataTransfer.setData('text/plain', '%1'); e.dataTransfer.setData('text/html', '<a href=\"%1\">x</a>');"
                                  " window.planted = (window.planted || 0) + 1; }"
                                  "document.getElementById('link').addEventListener('dragstart', plant);"
                                  "document.getElementById('box').addEventListener('dragstart', plant);</script>"
                                  "</body></html>")
                       .arg(fileUrl),
        QUrl::fromLocalFile(test::temporaryFolder() + QLatin1Char('/')));
    ASSERT_TRUE(test::waitUntil([&] { return loaded && !view->isLoadPending(); }, 60000));

    const auto pointIn = [&](const char* id) {
        const QVariantList at = evaluate(*view, QStringLiteral("(function(){var b=document.getElementById('%1').getBoundingClientRect();"
                                                               "return [b.left + Math.min(b.width / 2, 60), b.top + b.height / 2];})()")
                                                    .arg(QLatin1String(id)))
                                    .toList();
        return at.size() == 2 ? std::optional<QPoint>(QPoint(qRound(at.at(0).toDouble()), qRound(at.at(1).toDouble()))) : std::nullopt;
    };
    test::X11TestClient hand;
    const auto moveOverView = [&](QPoint at) { hand.movePointer(view->mapToGlobal(at)); };
    const QPoint into = target->mapToGlobal(target->rect().center());

    for (const char* id : { "link", "box" }) {
        SCOPED_TRACE(id);
        target->dropped = false;
        target->reached = false;
        const int plantedBefore = evaluate(*view, QStringLiteral("window.planted || 0")).toInt();
        const std::optional<QPoint> at = pointIn(id);
        ASSERT_TRUE(at.has_value());
        // A page takes a press as the start of a drag once it takes input at all.
        ASSERT_TRUE(test::waitForPointerInput(view, *at, moveOverView));
        PointerDrag drag(path(view->mapToGlobal(*at), into), target->reached);
        ASSERT_TRUE(test::waitUntil([&] { return drag.done(); }, 120000));
        ASSERT_TRUE(test::waitUntil([&] { return target->dropped; }, 120000));
        EXPECT_GT(evaluate(*view, QStringLiteral("window.planted || 0")).toInt(), plantedBefore) << "the page's script ran";
        EXPECT_FALSE(target->text.contains(elsewhere)) << target->text.toStdString();
        for (const QUrl& url : target->urls)
            EXPECT_FALSE(url.isLocalFile()) << url.toString().toStdString();
        if (QLatin1String(id) == QLatin1String("link"))
            EXPECT_EQ(target->urls, QList<QUrl> { QUrl(QStringLiteral("https://example.org/harmless")) });
        else
            EXPECT_TRUE(target->urls.isEmpty());
    }
}
