// The timed save of a long document is checked, written and digested on a worker thread: the
// save returns at once and its result is taken later, with every rule of a save kept (another
// program's change held and said, a failure said, the edited state cleared only up to the
// text that was written), and the watch's report of that write reloads nothing.
#include "OpenDocument.h"
#include "PlainEditorViewController.h"
#include "RecordingDialogs.h"

#include "FileSizeLimit.h"
#include "platform/text/TextView.h"
#include "shell/TVXDocument.h"
#include "shell/TVXDocumentController.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace penwick;

namespace {

QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Another program's write into the file itself, in the same clock tick as the last write: the
// same inode, size and modification time, to the nanosecond.
void overwriteInTheSameTick(const QString& path, const QByteArray& bytes)
{
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_EQ(file.size(), bytes.size());
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    const timespec times[2] = { { 0, UTIME_OMIT }, info.st_mtim };
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// While alive, every thread of the shared pool is taken, so that work handed to it waits in its
// queue: whoever wants its result first runs it on their own thread.
class BusyWorkers {
public:
    BusyWorkers()
    {
        QThreadPool* pool = QThreadPool::globalInstance();
        const int count = pool->maxThreadCount();
        for (int i = 0; i < count; ++i) {
            pool->start([this] {
                m_started.release();
                m_leave.acquire();
            });
        }
        m_started.acquire(count);
        m_count = count;
    }
    ~BusyWorkers()
    {
        m_leave.release(m_count);
        QThreadPool::globalInstance()->waitForDone();
    }
    BusyWorkers(const BusyWorkers&) = delete;
    BusyWorkers& operator=(const BusyWorkers&) = delete;

private:
    QSemaphore m_started;
    QSemaphore m_leave;
    int m_count = 0;
};

// Whatever the workers were given is done, and what they sent back to this thread has run
// (including what that sent on in turn).
void settleWorkers()
{
    for (int round = 0; round < 3; ++round) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
    }
}

class LongFileSave : public ::testing::Test {
protected:
    LongFileSave()
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(original);
        file.close();
        document = test::openDocument(controller, path, false);
    }
    test::PlainEditorViewController* editor() { return test::plainEditor(*document); }
    QString text() { return editor()->getEditorTextView()->string(); }
    void type(const QString& more)
    {
        editor()->type(more);
        document->updateChangeCount(platform::DocumentChange::Done);
    }
    // The timer's save, and its result taken once it is there.
    bool timedSaveToTheEnd()
    {
        controller.fireSaveTimer();
        if (!document->isWritingInBackground())
            return false;
        return test::waitUntil([&] { return !document->isWritingInBackground(); }, 120000);
    }

    // Longer than what is written on the GUI thread.
    const QByteArray original = QByteArray("line of a long document\n").repeated(platform::Document::kBackgroundWriteLength / 24 + 10);
    QString path = test::temporaryFolder() + QStringLiteral("/long.md");
    test::PlainEditorFactoryScope factory;
    test::RecordingDialogs dialogs;
    TVXDocumentController controller;
    TVXDocument* document = nullptr;
};

} // namespace

TEST_F(LongFileSave, ATimedSaveReturnsAtOnceAndItsWriteIsTakenLater)
{
    ASSERT_GE(original.size(), platform::Document::kBackgroundWriteLength);
    type(QStringLiteral("typed "));
    QSignalSpy finished(document, &platform::Document::backgroundWriteFinished);
    controller.fireSaveTimer();
    // The result is taken on this thread's event loop, which has not run yet.
    ASSERT_TRUE(document->isWritingInBackground());
    EXPECT_TRUE(document->isDocumentEdited());
    ASSERT_TRUE(test::waitUntil([&] { return finished.count() == 1; }, 120000));
    EXPECT_EQ(read(path), "typed " + original);
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_TRUE(document->saveProblem().isEmpty());
    EXPECT_EQ(document->fileModificationDate(), QFileInfo(path).lastModified());
    // Its own write is no change by another program: the watch's report of it reloads nothing
    // and asks nothing.
    document->presentedItemDidChange();
    settleWorkers();
    EXPECT_EQ(text(), QString::fromUtf8("typed " + original));
    EXPECT_FALSE(document->fileChangedOnDisk());
    EXPECT_TRUE(dialogs.alerts.isEmpty());
}

TEST_F(LongFileSave, TypingWhileTheTextIsWrittenStaysEditedAndGoesWithTheNextSave)
{
    type(QStringLiteral("first "));
    controller.fireSaveTimer();
    ASSERT_TRUE(document->isWritingInBackground());
    type(QStringLiteral("second "));
    // A firing while the write is under way leaves its changes to the next one.
    controller.fireSaveTimer();
    ASSERT_TRUE(test::waitUntil([&] { return !document->isWritingInBackground(); }, 120000));
    EXPECT_EQ(read(path), "first " + original);
    EXPECT_TRUE(document->isDocumentEdited()) << "the second word is not on disk";

    ASSERT_TRUE(timedSaveToTheEnd());
    EXPECT_EQ(read(path), "first second " + original);
    EXPECT_FALSE(document->isDocumentEdited());
}

TEST_F(LongFileSave, UndoingWhileTheTextIsWrittenLeavesTheDocumentEdited)
{
    type(QStringLiteral("kept "));
    controller.fireSaveTimer();
    ASSERT_TRUE(document->isWritingInBackground());
    // Back past the text being written: the document no longer shows what the file holds.
    document->updateChangeCount(platform::DocumentChange::Undone);
    ASSERT_TRUE(test::waitUntil([&] { return !document->isWritingInBackground(); }, 120000));
    EXPECT_TRUE(document->isDocumentEdited());
}

TEST_F(LongFileSave, AWriteByAnotherProgramInTheSameTickIsHeldNotOverwritten)
{
    type(QStringLiteral("a"));
    ASSERT_TRUE(document->saveDocument(&controller)); // the person's Save, written at once
    QByteArray theirs = read(path);
    theirs[0] = 'Z';
    overwriteInTheSameTick(path, theirs);

    type(QStringLiteral("b"));
    ASSERT_TRUE(timedSaveToTheEnd());
    EXPECT_EQ(read(path), theirs) << "the timed save leaves it";
    EXPECT_TRUE(document->timedSavesHeld());
    EXPECT_TRUE(document->saveProblem().contains(QStringLiteral("changed by another application"))) << document->saveProblem().toStdString();
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_TRUE(dialogs.alerts.isEmpty()) << "a timed save never asks";
}

TEST_F(LongFileSave, AFailedWriteIsSaidAndLeavesTheFileAndTheEditedState)
{
    type(QStringLiteral("typed "));
    {
        const test::FileSizeLimit limit(1024);
        ASSERT_TRUE(limit.isActive());
        ASSERT_TRUE(timedSaveToTheEnd());
    }
    EXPECT_EQ(read(path), original);
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_TRUE(document->saveProblem().contains(QStringLiteral("could not be saved"))) << document->saveProblem().toStdString();
    EXPECT_TRUE(dialogs.alerts.isEmpty());
    // Tried again at the next firing, which goes through.
    ASSERT_TRUE(timedSaveToTheEnd());
    EXPECT_EQ(read(path), "typed " + original);
    EXPECT_TRUE(document->saveProblem().isEmpty());
}

TEST_F(LongFileSave, APersonsSaveWaitsForTheWriteUnderWay)
{
    type(QStringLiteral("timed "));
    controller.fireSaveTimer();
    ASSERT_TRUE(document->isWritingInBackground());
    type(QStringLiteral("mine "));
    ASSERT_TRUE(document->saveDocument(&controller));
    EXPECT_FALSE(document->isWritingInBackground());
    EXPECT_EQ(read(path), "timed mine " + original) << "the older text never lands after the newer";
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_TRUE(dialogs.alerts.isEmpty()) << "our own write is no outside change";
}

TEST_F(LongFileSave, AnUneditedDocumentReloadsAWriteInTheSameTickAsItsOwnLongWrite)
{
    type(QStringLiteral("x"));
    ASSERT_TRUE(timedSaveToTheEnd());
    ASSERT_FALSE(document->isDocumentEdited());
    QByteArray theirs = read(path);
    theirs[0] = 'Y';
    overwriteInTheSameTick(path, theirs);
    document->presentedItemDidChange();
    EXPECT_TRUE(test::waitUntil([&] { return text() == QString::fromUtf8(theirs); }, 120000));
    EXPECT_FALSE(document->isDocumentEdited());
}

TEST_F(LongFileSave, AWriteNoWorkerTookYetIsWrittenByTheSaveThatWaitsForIt)
{
    type(QStringLiteral("timed "));
    QSignalSpy finished(document, &platform::Document::backgroundWriteFinished);
    {
        const BusyWorkers busy;
        controller.fireSaveTimer();
        ASSERT_TRUE(document->isWritingInBackground());
        type(QStringLiteral("mine "));
        // The write still waits for a worker: the Save runs it here, then writes its own text.
        ASSERT_TRUE(document->saveDocument(&controller));
        EXPECT_FALSE(document->isWritingInBackground());
        EXPECT_EQ(finished.count(), 1) << "the write's result is taken once";
    }
    settleWorkers();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(read(path), "timed mine " + original);
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_TRUE(document->saveProblem().isEmpty());
    EXPECT_TRUE(dialogs.alerts.isEmpty());
}
