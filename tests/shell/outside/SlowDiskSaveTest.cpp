// On a slow disk no save waits for the disk on the window's thread, whatever the text's length:
// the person's Save, a timed save, Save As and an untitled document's timed copy write on a
// worker, the window goes on taking keys meanwhile, in order, and what was typed during the
// write stays to be saved by the next one.
#include "BetweenCheckAndReplace.h"
#include "OpenDocument.h"
#include "PlainEditorViewController.h"
#include "RecordingDialogs.h"

#include "platform/text/TextView.h"
#include "shell/TVXDocument.h"
#include "shell/TVXDocumentController.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QSemaphore>
#include <QThread>
#include <QtTest/QTest>

#include <atomic>

#include <gtest/gtest.h>

using namespace penwick;

namespace {

QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A disk that takes as long as the test wants to put a file in place: a write of a file that
// `watched` picks that reaches its replacement on a worker waits there until released; one on
// the window's thread is counted and goes on (it would wait for good otherwise).
class SlowDisk {
public:
    explicit SlowDisk(std::function<bool(const QString&)> watched)
        : m_watched(std::move(watched))
        , m_hook([this](const QString& at) {
            if (!m_watched(at))
                return;
            if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
                ++m_onWindowThread;
                return;
            }
            ++m_waiting;
            m_release.tryAcquire(1, 120000);
        }, 1000)
    {
    }
    ~SlowDisk() { release(); }
    SlowDisk(const SlowDisk&) = delete;
    SlowDisk& operator=(const SlowDisk&) = delete;
    int writesOnWindowThread() const { return m_onWindowThread; }
    int writesWaiting() const { return m_waiting; }
    void release() { m_release.release(1000); }

private:
    std::function<bool(const QString&)> m_watched;
    QSemaphore m_release;
    std::atomic<int> m_onWindowThread { 0 };
    std::atomic<int> m_waiting { 0 };
    test::BetweenCheckAndReplace m_hook;
};

} // namespace

TEST(SlowDiskSave, NoSaveWaitsForTheDiskOnTheWindowsThreadAndKeysTypedMeanwhileLandInOrder)
{
    test::PlainEditorFactoryScope factory;
    test::RecordingDialogs dialogs;
    const struct {
        const char* name;
        bool saveAs;
        std::function<void(TVXDocumentController&, TVXDocument&)> save;
    } cases[] = {
        { "the person's Save", false, [](TVXDocumentController& controller, TVXDocument& document) { document.saveDocument(&controller); } },
        { "a timed save", false, [](TVXDocumentController& controller, TVXDocument&) { controller.fireSaveTimer(); } },
        { "Save As", true, [](TVXDocumentController&, TVXDocument& document) { document.saveDocumentAs(); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = test::temporaryFolder();
        const QString path = folder + QStringLiteral("/short.md");
        const QString target = c.saveAs ? folder + QStringLiteral("/saved as.md") : path;
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write("mine\n"), 5);
        }
        TVXDocumentController controller;
        TVXDocument* document = test::openDocument(controller, path, false);
        ASSERT_TRUE(document);
        auto* editor = test::plainEditor(*document);
        platform::TextView* view = editor->getEditorTextView();
        editor->type(QStringLiteral("typed "));
        document->updateChangeCount(platform::DocumentChange::Done);
        dialogs.savePanelAnswers = { target };

        SlowDisk disk([&](const QString& at) { return at == target; });
        c.save(controller, *document);
        EXPECT_EQ(disk.writesOnWindowThread(), 0) << "written on the window's thread";
        if (disk.writesOnWindowThread() != 0)
            continue;
        ASSERT_TRUE(test::waitUntil([&] { return disk.writesWaiting() == 1; }, 120000)) << "no write reached the disk";
        // The window goes on while the disk takes its time: keys go in where they were typed.
        QTest::keyClicks(view, QStringLiteral("XYZ"));
        document->updateChangeCount(platform::DocumentChange::Done);
        EXPECT_EQ(view->string(), QStringLiteral("typed XYZmine\n"));
        EXPECT_TRUE(document->isWritingInBackground());
        disk.release();
        ASSERT_TRUE(test::waitForWrites(*document));
        EXPECT_EQ(read(target), QByteArray("typed mine\n")) << "the text as it was at the save";
        EXPECT_EQ(document->fileURL(), QUrl::fromLocalFile(target));
        EXPECT_TRUE(document->saveProblem().isEmpty()) << document->saveProblem().toStdString();
        EXPECT_TRUE(document->isDocumentEdited()) << "the keys typed meanwhile are not on disk yet";
        test::fireSaveTimerToTheEnd(controller);
        EXPECT_EQ(read(target), QByteArray("typed XYZmine\n"));
        EXPECT_FALSE(document->isDocumentEdited());
        EXPECT_TRUE(dialogs.alerts.isEmpty());
    }
}

TEST(SlowDiskSave, AnUntitledDocumentsTimedCopyIsWrittenOffTheWindowsThreadWhileKeysGoIn)
{
    test::PlainEditorFactoryScope factory;
    test::RecordingDialogs dialogs;
    TVXDocumentController controller;
    TVXDocument* document = controller.openUntitledDocumentAndDisplay(false);
    ASSERT_TRUE(document);
    auto* editor = test::plainEditor(*document);
    platform::TextView* view = editor->getEditorTextView();
    editor->type(QStringLiteral("first words"));
    document->updateChangeCount(platform::DocumentChange::Done);

    SlowDisk disk([](const QString& at) { return at.endsWith(QStringLiteral(".pwtemp")); });
    controller.fireSaveTimer();
    ASSERT_EQ(disk.writesOnWindowThread(), 0) << "written on the window's thread";
    ASSERT_TRUE(test::waitUntil([&] { return disk.writesWaiting() == 1; }, 120000)) << "no copy reached the disk";
    editor->type(QStringLiteral(" XYZ")); // the window's thread is free for it
    EXPECT_EQ(view->string(), QStringLiteral("first words XYZ"));
    EXPECT_TRUE(document->isDraftWriteRunning());
    disk.release();
    ASSERT_TRUE(test::waitUntil([&] { return !document->isDraftWriteRunning(); }, 120000));
    const QString copy = document->tempFileURL().toLocalFile();
    ASSERT_FALSE(copy.isEmpty());
    EXPECT_EQ(read(copy), QByteArray("first words"));
    EXPECT_TRUE(editor->changedSinceLastTempAutoSave()) << "the keys typed meanwhile go in the next copy";
    test::fireSaveTimerToTheEnd(controller);
    EXPECT_EQ(read(copy), QByteArray("first words XYZ"));
}
