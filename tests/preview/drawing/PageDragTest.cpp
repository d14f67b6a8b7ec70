// A drag that starts in a page carries what the person pressed on: a link's own address, or
// nothing the page chose, never the address of a local file that the page's script put in.
#include "TestSupport.h"
#include "X11TestClient.h"
#include "XvfbServer.h"
#include "platform/web/WebView.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QMimeData>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace penwick;

namespace {

// Takes every drop and keeps what it carried.
class DropTarget : public QWidget {
public:
    DropTarget() { setAcceptDrops(true); }

    bool dropped = false;
    QList<QUrl> urls;
    QString text;
    QStringList formats;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override { event->acceptProposedAction(); }
    void dragMoveEvent(QDragMoveEvent* event) override { event->acceptProposedAction(); }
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
// runs a nested event loop on the main thread until the button is released. The steps are
// paced as a hand moves (the drag needs motion to follow), not to wait for anything.
class PointerDrag {
public:
    explicit PointerDrag(std::vector<QPoint> points)
    {
        m_thread = std::thread([this, points = std::move(points)] {
            test::X11TestClient pointer;
            pointer.movePointer(points.front());
            pointer.pressButton(1);
            for (size_t i = 1; i < points.size(); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
                pointer.movePointer(points[i]);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            pointer.releaseButton(1);
            m_done = true;
        });
    }
    ~PointerDrag() { m_thread.join(); }
    bool done() const { return m_done; }

private:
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

    const auto centreOf = [&](const char* id) {
        const QVariantList at = evaluate(*view, QStringLiteral("(function(){var b=document.getElementById('%1').getBoundingClientRect();"
                                                               "return [b.left + Math.min(b.width / 2, 60), b.top + b.height / 2];})()")
                                                    .arg(QLatin1String(id)))
                                    .toList();
        return at.size() == 2 ? view->mapToGlobal(QPoint(qRound(at.at(0).toDouble()), qRound(at.at(1).toDouble()))) : QPoint();
    };
    const QPoint into = target->mapToGlobal(target->rect().center());

    for (const char* id : { "link", "box" }) {
        SCOPED_TRACE(id);
        target->dropped = false;
        const int plantedBefore = evaluate(*view, QStringLiteral("window.planted || 0")).toInt();
        const QPoint from = centreOf(id);
        ASSERT_FALSE(from.isNull());
        // A page takes a press as the start of a drag once it has been shown and answers input:
        // a drag that did not start (no dragstart in the page) is made again.
        for (int attempt = 0; attempt < 5 && !target->dropped; ++attempt) {
            PointerDrag drag(path(from, into));
            ASSERT_TRUE(test::waitUntil([&] { return drag.done(); }, 60000));
            test::waitUntil([&] { return target->dropped; }, 3000);
        }
        ASSERT_TRUE(target->dropped);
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
