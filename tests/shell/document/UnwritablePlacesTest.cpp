// Places that refuse a save: a timed save that fails says so once and then waits for the person;
// a writable file in a folder that refuses new files is written in place, and keeps its old
// bytes when that write fails; a read-only file is never changed.
#include "FileSizeLimit.h"
#include "OpenDocument.h"
#include "PlainEditorViewController.h"
#include "RecordingDialogs.h"

#include "platform/AtomicFileWriter.h"
#include "shell/TVXDocument.h"
#include "shell/TVXDocumentController.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace penwick;

namespace {

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

ino_t inodeOf(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// --- A timed save that fails ---

class FailingSave : public ::testing::Test {
protected:
    FailingSave()
    {
        writeBytes(path, "old\n");
        document = test::openDocument(controller, path, false);
    }
    void type(const QString& text)
    {
        test::plainEditor(*document)->type(text);
        document->updateChangeCount(platform::DocumentChange::Done);
    }
    // The save timer fires while the file cannot take the text.
    void fireWhileFull()
    {
        const test::FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.isActive());
        test::fireSaveTimerToTheEnd(controller);
    }

    QString path = test::temporaryFolder() + QStringLiteral("/full.md");
    test::PlainEditorFactoryScope factory;
    test::RecordingDialogs dialogs;
    TVXDocumentController controller;
    TVXDocument* document = nullptr;
};

} // namespace

// A save nobody asked for never alerts (a key typed meanwhile would dismiss the alert); the
// document says why its changes are not on disk until a save goes through.
TEST_F(FailingSave, ATimedSaveThatFailsAsksNothingSaysSoAndWritesOnceThereIsRoom)
{
    ASSERT_TRUE(document);
    type(QString(64 * 1024, QLatin1Char('x')));
    for (int firing = 0; firing < 3; ++firing)
        fireWhileFull();
    EXPECT_TRUE(dialogs.alerts.empty()) << "no alert for a timed save";
    EXPECT_TRUE(document->saveProblem().contains(QStringLiteral("full.md"))) << document->saveProblem().toStdString();
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_EQ(readBytes(path), QByteArray("old\n"));

    // Room again: the next firing writes, and the document no longer says anything.
    test::fireSaveTimerToTheEnd(controller);
    EXPECT_EQ(readBytes(path).size(), 64 * 1024 + 4);
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_TRUE(document->saveProblem().isEmpty());

    // The person's own Save that fails is told at once.
    type(QStringLiteral("y"));
    {
        const test::FileSizeLimit limit(4096);
        EXPECT_FALSE(test::saveToTheEnd(*document, &controller));
    }
    ASSERT_EQ(dialogs.alerts.size(), 1);
    EXPECT_FALSE(document->saveProblem().isEmpty());
    ASSERT_TRUE(test::saveToTheEnd(*document, &controller));
    EXPECT_EQ(readBytes(path).size(), 64 * 1024 + 5);
    EXPECT_TRUE(document->saveProblem().isEmpty());
}

TEST_F(FailingSave, RevertingEndsTheProblemToo)
{
    type(QString(64 * 1024, QLatin1Char('x')));
    fireWhileFull();
    ASSERT_FALSE(document->saveProblem().isEmpty());
    ASSERT_TRUE(document->revertToContentsOfURL(document->fileURL(), document->fileType()));
    EXPECT_TRUE(document->saveProblem().isEmpty());
    type(QStringLiteral("z"));
    test::fireSaveTimerToTheEnd(controller);
    EXPECT_EQ(readBytes(path).size(), 5) << "the reverted text and the new key";
    EXPECT_TRUE(dialogs.alerts.empty());
}

// --- Read-only folders and files ---

namespace {

// Runs `body` where permissions hold: as root, in a child process that has become "nobody"
// (root may write anywhere); otherwise here. The answer is `body`'s (0: as expected).
int runUnprivileged(const std::function<int()>& body)
{
    if (::geteuid() != 0)
        return body();
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(90);
        ::_exit(body());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return 91;
    return WEXITSTATUS(status);
}

class ReadOnlyFolder : public ::testing::Test {
protected:
    ReadOnlyFolder()
    {
        char pattern[] = "/tmp/penwick-readonly-XXXXXX";
        folder = QString::fromLocal8Bit(::mkdtemp(pattern));
        file = folder + QStringLiteral("/writable.md");
        writeBytes(file, "old bytes\n");
        // The folder refuses new files to everyone but root; the file takes writes.
        ::chmod(QFile::encodeName(file).constData(), 0666);
        ::chmod(QFile::encodeName(folder).constData(), 0555);
    }
    ~ReadOnlyFolder() override
    {
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        QDir(folder).removeRecursively();
    }
    QStringList entries() const { return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); }

    QString folder;
    QString file;
};

} // namespace

TEST_F(ReadOnlyFolder, AWritableFileIsWrittenInPlace)
{
    const ino_t inode = inodeOf(file);
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = { { "longer", QByteArray(20000, 'L') }, { "shorter", "short\n" }, { "empty", "" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int result = runUnprivileged([&] {
            const auto failure = platform::writeFileAtomically(file, c.bytes);
            return failure ? 1 : 0;
        });
        EXPECT_EQ(result, 0);
        EXPECT_EQ(readBytes(file), c.bytes);
        EXPECT_EQ(inodeOf(file), inode) << "the same file, written in place";
        EXPECT_EQ(entries(), QStringList { "writable.md" }) << "nothing left beside it";
    }
}

TEST_F(ReadOnlyFolder, AnInPlaceWriteThatFailsKeepsTheOldBytes)
{
    const QByteArray old = QByteArray(3000, 'o') + "\n";
    writeBytes(file, old);
    for (const int size : { 64 * 1024, 8000 }) {
        SCOPED_TRACE(size);
        const int result = runUnprivileged([&] {
            const test::FileSizeLimit limit(4096);
            const auto failure = platform::writeFileAtomically(file, QByteArray(size, 'n'));
            return failure && failure->systemError == EFBIG ? 0 : 1;
        });
        EXPECT_EQ(result, 0) << "the write fails with the size limit's error";
        EXPECT_EQ(readBytes(file), old);
        EXPECT_EQ(entries(), QStringList { "writable.md" });
    }
}

TEST_F(ReadOnlyFolder, AReadOnlyFileIsRefusedAndUnchanged)
{
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    ::chmod(QFile::encodeName(file).constData(), 0444);
    ::chmod(QFile::encodeName(folder).constData(), 0555);
    const int result = runUnprivileged([&] {
        const auto failure = platform::writeFileAtomically(file, "new");
        return failure ? 0 : 1;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(readBytes(file), QByteArray("old bytes\n"));
}
