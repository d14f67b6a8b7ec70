// A page given to the view is put together (its body split, sealed and written out, the files
// it shows found) on a worker, never on the window's thread: that work grows with the page.
#include "WebViewFixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThreadPool>

#include <memory>

using namespace penwick;
using namespace penwick::test;

namespace {

// Holds every worker of the global pool until released (or destroyed). The workers own the
// semaphores with the holder: a worker woken by the gate may still be inside acquire() when the
// test has returned.
class HeldWorkers {
public:
    HeldWorkers()
        : m_workers(QThreadPool::globalInstance()->maxThreadCount())
    {
        for (int i = 0; i < m_workers; ++i) {
            QThreadPool::globalInstance()->start([started = m_started, gate = m_gate] {
                started->release();
                gate->acquire();
            });
        }
    }
    ~HeldWorkers() { release(); }
    // The events go on meanwhile: a task the page's work left in the pool may need this thread.
    bool allHeld() { return waitUntil([&] { return m_started->available() >= m_workers; }, 60000); }
    void release()
    {
        if (!std::exchange(m_released, true))
            m_gate->release(m_workers);
    }
    // Releases them and lets every result that the workers' tasks hand this thread arrive.
    void releaseAndSettle()
    {
        release();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }

private:
    int m_workers;
    bool m_released = false;
    std::shared_ptr<QSemaphore> m_started = std::make_shared<QSemaphore>();
    std::shared_ptr<QSemaphore> m_gate = std::make_shared<QSemaphore>();
};

// A page of `divs` raw "<div>" lines (never closed: the body is sealed when it is split) after
// a paragraph saying `word`, with the folder's image.
QString pageOf(const QString& word, int divs)
{
    return QStringLiteral("<!DOCTYPE html><html><head><title>t</title></head><body><p id=\"word\">%1</p>"
                          "<img id=\"img\" src=\"pic.png\">\n")
               .arg(word)
        + QStringLiteral("<div>\n").repeated(divs) + QStringLiteral("</body></html>");
}

} // namespace

// With every worker held, loadHtml returns without the new page being served or loaded: the
// window's thread has not put it together. Once the workers are free, only the latest of the
// pages asked for meanwhile loads, whole, with the image it shows.
TEST_F(WebViewTest, APageIsPutTogetherOnAWorkerAndOnlyTheLatestAskedForLoads)
{
    const QString folder = makeImageFolder();
    ASSERT_TRUE(loadHtml(pageOf(QStringLiteral("shown"), 1), folderUrl(folder)));
    const QUrl shown = view->page()->requestedUrl();
    const int loadsBefore = loadsFinished;
    HeldWorkers workers;
    ASSERT_TRUE(workers.allHeld());
    view->loadHtml(pageOf(QStringLiteral("first"), 20000), folderUrl(folder));
    view->loadHtml(pageOf(QStringLiteral("second"), 20000), folderUrl(folder));
    EXPECT_TRUE(view->isLoadPending());
    EXPECT_EQ(view->page()->requestedUrl().toString(), shown.toString()); // the engine was asked for nothing new
    EXPECT_EQ(loadsFinished, loadsBefore);
    workers.release();
    ASSERT_TRUE(waitUntil([&] { return loadsFinished > loadsBefore && !view->isLoadPending(); }, 120000));
    EXPECT_TRUE(lastLoadOk);
    EXPECT_EQ(loadsFinished, loadsBefore + 1);
    EXPECT_EQ(eval(QStringLiteral("document.getElementById('word').textContent")).toString(), QStringLiteral("second"));
    EXPECT_EQ(eval(QStringLiteral("document.querySelectorAll('body > div').length")).toInt(), 20000);
    EXPECT_TRUE(waitFor(QStringLiteral("document.getElementById('img').complete && document.getElementById('img').naturalWidth == 8")));
}

// A page still being put together when another address is asked for is never loaded: the
// address asked for last stays shown once every worker's result has come back.
TEST_F(WebViewTest, APageStillBeingPutTogetherGivesWayToAnAddressAskedForSince)
{
    const QString folder = makeImageFolder();
    QFile file(folder + QStringLiteral("/other.html"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<html><body><p id=\"word\">file</p></body></html>");
    file.close();
    ASSERT_TRUE(loadHtml(pageOf(QStringLiteral("shown"), 1), folderUrl(folder)));
    const int loadsBefore = loadsFinished;
    HeldWorkers workers;
    ASSERT_TRUE(workers.allHeld());
    view->loadHtml(pageOf(QStringLiteral("html"), 20000), folderUrl(folder));
    view->loadUrl(QUrl::fromLocalFile(file.fileName()));
    ASSERT_TRUE(waitUntil([&] { return loadsFinished > loadsBefore && !view->isLoadPending(); }, 120000));
    workers.releaseAndSettle();
    EXPECT_FALSE(view->isLoadPending());
    EXPECT_EQ(loadsFinished, loadsBefore + 1);
    EXPECT_EQ(eval(QStringLiteral("document.getElementById('word').textContent")).toString(), QStringLiteral("file"));
}
