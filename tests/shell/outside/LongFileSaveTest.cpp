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
#include <QtTest/QTest>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Another program that writes its own text into the file the moment a reader of the file is
// done with it: the save's look at the file, just before the save writes. Writes once.
class WriterAfterARead {
public:
    WriterAfterARead(const QString& path, QByteArray theirs)
    {
        m_fd = ::inotify_init1(IN_CLOEXEC);
        if (m_fd < 0 || ::inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_CLOSE_NOWRITE) < 0)
            return;
        m_thread = std::thread([this, native = QFile::encodeName(path), theirs = std::move(theirs)] {
            pollfd waiting { m_fd, POLLIN, 0 };
            if (::poll(&waiting, 1, 120000) != 1)
                return;
            const int fd = ::open(native.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            if (fd < 0)
                return;
            m_wrote = ::write(fd, theirs.constData(), size_t(theirs.size())) == theirs.size();
            ::close(fd);
        });
    }
    ~WriterAfterARead()
    {
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    WriterAfterARead(const WriterAfterARead&) = delete;
    WriterAfterARead& operator=(const WriterAfterARead&) = delete;
    bool isWatching() const { return m_thread.joinable(); }
    // Waits for it to have written (or given up).
    bool wrote()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_wrote;
    }

private:
    int m_fd = -1;
    std::thread m_thread;
    std::atomic<bool> m_wrote { false };
};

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
    ASSERT_TRUE(test::saveToTheEnd(*document, &controller)); // the person's Save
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

TEST_F(LongFileSave, APersonsSaveFollowsTheWriteUnderWay)
{
    type(QStringLiteral("timed "));
    controller.fireSaveTimer();
    ASSERT_TRUE(document->isWritingInBackground());
    type(QStringLiteral("mine "));
    EXPECT_FALSE(document->saveDocument(&controller)) << "nothing waits for the disk here";
    ASSERT_TRUE(test::waitForWrites(*document));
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
        // The write still waits for a worker: a Save that waits (the close review's) runs it
        // here, then writes its own text.
        ASSERT_TRUE(document->saveDocumentAndWait(&controller));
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

// Another program writes into the file while a save is writing it (after the save looked at the
// file, before the new file takes its place): its text is not replaced without a word. The save
// finds it just before the replacement and keeps it, as any change by another program; or, when
// the other write came later still, it is a change after the save, and the document takes it.
TEST_F(LongFileSave, AWriteByAnotherProgramDuringTheSaveIsNotReplacedWithoutAWord)
{
    const QByteArray theirs("their text, written during the save\n");
    const struct {
        const char* name;
        qsizetype lines; // of the document
        bool timed;
    } cases[] = {
        { "a timed save of a long file, on a worker", 40'000, true },
        { "the person's save of a shorter one", 12'000, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString own = test::temporaryFolder() + QStringLiteral("/written-meanwhile.md");
        {
            QFile file(own);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_TRUE(file.write(QByteArray("line of the file written meanwhile\n").repeated(c.lines)) > 0);
        }
        TVXDocumentController controller;
        TVXDocument* opened = test::openDocument(controller, own, false);
        ASSERT_TRUE(opened);
        test::plainEditor(*opened)->type(QStringLiteral("mine "));
        opened->updateChangeCount(platform::DocumentChange::Done);
        dialogs.alerts.clear();
        dialogs.alertAnswers = { 2 }; // Cancel, should the person be asked

        WriterAfterARead other(own, theirs);
        ASSERT_TRUE(other.isWatching());
        if (c.timed) {
            controller.fireSaveTimer();
            ASSERT_TRUE(opened->isWritingInBackground());
            ASSERT_TRUE(test::waitUntil([&] { return !opened->isWritingInBackground(); }, 120000));
        } else {
            opened->saveDocument(&controller);
        }
        ASSERT_TRUE(other.wrote());
        ASSERT_TRUE(test::waitUntil([&] {
            return !opened->saveProblem().isEmpty() || !dialogs.alerts.isEmpty()
                || test::plainEditor(*opened)->getEditorTextView()->string() == QString::fromUtf8(theirs);
        }, 120000)) << "the other program's write went by unnoticed";
        EXPECT_EQ(read(own), theirs) << "their text is on disk";
        if (opened->isDocumentEdited()) {
            // Kept, as any change by another program: said in the bar, or the person is asked
            // (when their Save looked at the file after the other write).
            if (dialogs.alerts.isEmpty()) {
                EXPECT_TRUE(opened->saveProblem().contains(QStringLiteral("changed by another application"))) << opened->saveProblem().toStdString();
            } else {
                ASSERT_EQ(dialogs.alerts.size(), 1) << "asked once";
            }
            EXPECT_TRUE(opened->timedSavesHeld());
        }
        if (c.timed)
            EXPECT_TRUE(dialogs.alerts.isEmpty()) << "a timed save never asks";
    }
}

// Quitting while a timed save writes the file: the quit waits for that write, and asks about the
// document only when something is still unsaved after it (typing since the write began).
TEST_F(LongFileSave, QuittingDuringATimedSaveWaitsForItAndAsksOnlyAboutWhatIsUnsaved)
{
    const struct {
        const char* name;
        QString typedMeanwhile;
        bool asked;
    } cases[] = {
        { "nothing typed since", QString(), false },
        { "typed while it is written", QStringLiteral("later "), true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TVXDocumentController own;
        TVXDocument* opened = test::openDocument(own, path, false);
        ASSERT_TRUE(opened);
        test::plainEditor(*opened)->type(QStringLiteral("timed "));
        opened->updateChangeCount(platform::DocumentChange::Done);
        const QByteArray before = read(path);
        dialogs.alerts.clear();
        dialogs.alertAnswers = { 1 }; // Cancel, if asked
        bool allClosed = false;
        {
            const BusyWorkers busy; // the write waits for a worker until the quit needs it
            own.fireSaveTimer();
            ASSERT_TRUE(opened->isWritingInBackground());
            if (!c.typedMeanwhile.isEmpty()) {
                test::plainEditor(*opened)->type(c.typedMeanwhile);
                opened->updateChangeCount(platform::DocumentChange::Done);
            }
            own.closeAllDocuments([&](bool closed) { allClosed = closed; });
        }
        settleWorkers();
        EXPECT_EQ(read(path), "timed " + before) << "the timed save's text is on disk";
        ASSERT_EQ(dialogs.alerts.size(), c.asked ? 1 : 0);
        if (c.asked)
            EXPECT_EQ(dialogs.alerts[0].messageText, QStringLiteral("Do you want to save the changes made to the document “long.md”?"));
        EXPECT_EQ(allClosed, !c.asked);
        dialogs.alertAnswers.clear();
    }
}

// A file that begins with a UTF-8 byte-order mark keeps the mark first: typing at the very start
// (Ctrl+Home) goes after it, in a short file written at once and in a long one written on a worker.
TEST_F(LongFileSave, TypingAtTheStartOfAFileWithAByteOrderMarkKeepsTheMarkFirst)
{
    const QByteArray mark("\xEF\xBB\xBF");
    for (const qsizetype lines : { qsizetype(1), qsizetype(40'000) }) {
        SCOPED_TRACE(lines);
        const QByteArray body = QByteArray("# Heading\r\nline with a mark before it\r\n").repeated(lines);
        const QString own = test::temporaryFolder() + QStringLiteral("/marked.md");
        {
            QFile file(own);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(file.write(mark + body), mark.size() + body.size());
        }
        TVXDocumentController controller;
        TVXDocument* opened = test::openDocument(controller, own, false);
        ASSERT_TRUE(opened);
        platform::TextView* view = test::plainEditor(*opened)->getEditorTextView();
        view->setSelectedRange({ 5, 0 });
        QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
        test::plainEditor(*opened)->type(QStringLiteral("X"));
        opened->updateChangeCount(platform::DocumentChange::Done);
        controller.fireSaveTimer();
        ASSERT_TRUE(test::waitUntil([&] { return !opened->isWritingInBackground(); }, 120000));
        EXPECT_FALSE(opened->isDocumentEdited());
        const QByteArray written = read(own);
        EXPECT_EQ(written.left(8), mark + "X# He");
        EXPECT_EQ(written, mark + "X" + body);
    }
}
