/*
 * Tests how TVXDocument turns files into text and text back into files. The helpers write and read
 * raw bytes in a fresh temporary folder for each test, and `readInto` runs `readFromURL` with an
 * error slot filled in beforehand, so a test can tell a failure that reports an error from one
 * that reports none. The read tests cover empty files, bytes that are not UTF-8, folders, non-text
 * kinds, missing files, files that are not regular and files over the size limit. The write tests
 * check byte-identical round trips through the editor, UTF-8 output, the ASCII writer and how a
 * save takes the editor's text. They also check that a failed write leaves the old file and the
 * folder listing as they were. `PipeWatchdog` frees a read that blocks on a named pipe, so such a
 * test fails instead of hanging.
 */
#include "FileSizeLimit.h"
#include "PlainEditorViewController.h"

#include "platform/document/DocumentTypes.h"
#include "platform/document/FileWrapper.h"
#include "shell/TVXDocument.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>


using namespace penwick;
using platform::DocumentError;
using platform::DocumentTypes;
using platform::SaveOperation;

namespace {

// A failed ASSERT here returns from this helper only. The calling test goes on, but it is already
// marked failed.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Comparing the count written with the size catches a short write as well as a failed one.
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Returns a marker instead of an empty array on failure, so a file that cannot be opened never
// equals an expected empty or short content.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return file.readAll();
}

// `ok` holds what `readFromURL` returned. `error` holds whatever the read left in the slot, which
// may still be the sentinel if the read never touched it.
struct ReadResult {
    bool ok = false;
    std::optional<DocumentError> error;
};

// The type is derived from the path the same way for every read; for example, "empty.md" leads to
// a document type of text/markdown.
ReadResult readInto(TVXDocument& document, const QString& path)
{
    ReadResult result;
    // A value that a failure without an error object must clear.
    result.error = DocumentError { QStringLiteral("sentinel"), -1, {} };
    result.ok = document.readFromURL(QUrl::fromLocalFile(path), DocumentTypes::typeOfFile(path), &result.error);
    return result;
}

// Each test gets its own folder. `entries()` includes hidden files, so a leftover dot-named
// temporary file shows up when listings taken before and after a save are compared.
class DocumentFiles : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir + QLatin1Char('/') + name; }
    QStringList entries() const { return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); }

    QString dir = test::temporaryFolder();
    test::PlainEditorFactoryScope factory;
};

} // namespace

// An empty file is valid UTF-8, so the read succeeds with empty text and still takes its type from
// the extension and its date from the file.
TEST_F(DocumentFiles, AnEmptyFileReadsAsEmptyText)
{
    writeBytes(path(QStringLiteral("empty.md")), {});
    TVXDocument document;
    const auto result = readInto(document, path(QStringLiteral("empty.md")));
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(document.contents(), QString());
    EXPECT_EQ(document.fileType(), QStringLiteral("text/markdown"));
    EXPECT_EQ(document.fileModificationDate(), QFileInfo(path(QStringLiteral("empty.md"))).lastModified());
}

// The same bytes go under four names, one with no extension, so the code 40 failure cannot depend
// on the type the name implies. A failed read also leaves `fileType` empty.
TEST_F(DocumentFiles, BytesThatAreNotUtf8FailWithCode40WhateverTheName)
{
    for (const char* name : { "latin.md", "latin.txt", "latin.html", "latin" }) {
        writeBytes(path(QString::fromLatin1(name)), "caf\xe9 au lait\n");
        TVXDocument document;
        const auto result = readInto(document, path(QString::fromLatin1(name)));
        EXPECT_FALSE(result.ok) << name;
        ASSERT_TRUE(result.error) << name;
        EXPECT_EQ(result.error->domain, TVXDocument::documentErrorDomain()) << name;
        EXPECT_EQ(result.error->code, 40) << name;
        EXPECT_TRUE(document.fileType().isEmpty()) << name;
    }
    // A sequence cut short at the end of the file is not UTF-8 either.
    writeBytes(path(QStringLiteral("cut.md")), "emoji \xf0\x9f\x98");
    TVXDocument document;
    const auto result = readInto(document, path(QStringLiteral("cut.md")));
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code, 40);
}

// A folder reads successfully but gets neither text nor a type; `isDirectory` is the only sign of
// what it was.
TEST_F(DocumentFiles, AFolderIsMarkedAsFolderWithoutText)
{
    QDir().mkpath(path(QStringLiteral("notes")));
    TVXDocument document;
    const auto result = readInto(document, path(QStringLiteral("notes")));
    EXPECT_TRUE(result.ok);
    EXPECT_TRUE(document.isDirectory());
    EXPECT_TRUE(document.contents().isEmpty());
    EXPECT_TRUE(document.fileType().isEmpty());
}

// `result.error` being empty here means the read cleared the sentinel that `readInto` put in the
// slot. The program is a copy of /bin/true, and the launcher file is plain text, yet it is still
// refused.
TEST_F(DocumentFiles, ImagesVideosAndProgramsFailWithoutAnErrorObject)
{
    writeBytes(path(QStringLiteral("picture.png")), QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(32, '\0'));
    writeBytes(path(QStringLiteral("clip.mp4")), QByteArray("\0\0\0\x18" "ftypmp42", 12) + QByteArray(32, '\0'));
    writeBytes(path(QStringLiteral("launcher.desktop")), "[Desktop Entry]\nType=Application\nExec=true\n");
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/true"), path(QStringLiteral("program"))));
    for (const char* name : { "picture.png", "clip.mp4", "launcher.desktop", "program" }) {
        TVXDocument document;
        const auto result = readInto(document, path(QString::fromLatin1(name)));
        EXPECT_FALSE(result.ok) << name;
        EXPECT_FALSE(result.error) << name;
        EXPECT_TRUE(document.contents().isEmpty()) << name;
    }
}

// The error comes from the file layer's domain, not from `documentErrorDomain`, unlike the
// encoding failure.
TEST_F(DocumentFiles, AMissingFileFailsWithTheFileLayersError)
{
    TVXDocument document;
    const auto result = readInto(document, path(QStringLiteral("nothing.md")));
    EXPECT_FALSE(result.ok);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->domain, DocumentError::fileDomain);
    EXPECT_EQ(result.error->code, DocumentError::FileReadNoSuchFile);
}

// Should a read ever wait on the pipe, the watchdog ends the wait after a generous while (by
// opening the pipe for writing and closing it), so that the test fails instead of hanging.
class PipeWatchdog {
public:
    // The thread starts inside the initialiser list and captures the encoded path by value, so it
    // needs nothing from the caller once it is running.
    explicit PipeWatchdog(const QString& fifo)
        : m_thread([this, path = QFile::encodeName(fifo)] {
            std::unique_lock lock(m_mutex);
            // The predicate form returns true as soon as `finish` has set `m_finished`, even on a
            // spurious wake-up, so the pipe is touched only after a full 60 seconds.
            if (m_done.wait_for(lock, std::chrono::seconds(60), [this] { return m_finished; }))
                return;
            m_fired = true;
            // With `O_NONBLOCK`, opening a FIFO for writing fails at once when no reader is
            // present. When a reader is blocked in open, it succeeds and releases that reader, and
            // closing right after gives the reader end-of-file.
            const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
        })
    {
    }
    // Joining in the destructor keeps a test that leaves early through a failed ASSERT from
    // destroying a joinable `std::thread`, which would terminate the program. Calling `finish` a
    // second time is harmless because the thread is no longer joinable.
    ~PipeWatchdog() { finish(); }
    // True when the read had to be set free.
    bool finish()
    {
        {
            std::lock_guard lock(m_mutex);
            // The flag is set under the mutex so that the waiting thread cannot check the
            // predicate, miss the change and then sleep through the notification.
            m_finished = true;
        }
        m_done.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        return m_fired;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::atomic<bool> m_fired { false };
    // Declared last so that the mutex, condition variable and flags are constructed before the
    // thread that the constructor starts uses them.
    std::thread m_thread;
};

// Each non-regular kind must fail at once with `FileReadNotRegularFile`, and the message must name
// the kind; a file over the limit must fail with `FileReadTooLarge`.
TEST_F(DocumentFiles, OnlyRegularFilesAreReadAndEverythingElseFailsAtOnceWithItsReason)
{
    const QString fifo = path(QStringLiteral("pipe.md"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path(QStringLiteral("zero.md"))));
    // A symbolic link is followed, so the link to the pipe is reported as a named pipe under the
    // link's own name.
    ASSERT_TRUE(QFile::link(fifo, path(QStringLiteral("link-to-pipe.md"))));
    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = QFile::encodeName(path(QStringLiteral("socket.md")));
    // The `{}` initialisation of `address` zero-fills it, which supplies the terminator after the
    // copied path.
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    ASSERT_EQ(::bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(server, 1), 0);
    // One byte over the limit, with no disk blocks behind it.
    {
        QFile huge(path(QStringLiteral("huge.md")));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        // Only the size is over the limit, so the refusal must come from checking the file's size
        // before any content is read.
        ASSERT_TRUE(huge.resize(platform::FileWrapper::maximumFileSize + 1));
    }
    const struct {
        const char* name;
        int code;
        QString reason;
    } cases[] = {
        { "pipe.md", DocumentError::FileReadNotRegularFile, QStringLiteral("“pipe.md” is a named pipe, not a regular file") },
        { "link-to-pipe.md", DocumentError::FileReadNotRegularFile, QStringLiteral("“link-to-pipe.md” is a named pipe, not a regular file") },
        { "zero.md", DocumentError::FileReadNotRegularFile, QStringLiteral("“zero.md” is a device, not a regular file") },
        { "socket.md", DocumentError::FileReadNotRegularFile, QStringLiteral("“socket.md” is a socket, not a regular file") },
        { "huge.md", DocumentError::FileReadTooLarge, QStringLiteral("The file “huge.md” is too large to open: a document may hold at most 256 MiB.") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh watchdog watches the pipe for every case, not only the pipe cases. It fires only
        // if some read blocks for the full wait.
        PipeWatchdog watchdog(fifo);
        TVXDocument document;
        const auto result = readInto(document, path(QString::fromLatin1(c.name)));
        // `finish` is called before the other checks so that a read that had to be freed is
        // reported as a wait, not only as an odd error.
        EXPECT_FALSE(watchdog.finish()) << "the read waited for a writer";
        EXPECT_FALSE(result.ok);
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->domain, DocumentError::fileDomain);
        EXPECT_EQ(result.error->code, c.code);
        // Only the start of the message is fixed; anything the message adds after the reason is
        // allowed.
        EXPECT_TRUE(result.error->message.startsWith(c.reason)) << result.error->message.toStdString();
        EXPECT_TRUE(document.contents().isEmpty());
    }
    ::close(server);

    // Up to the limit a file still reads, and a link to a regular file reads as the file.
    writeBytes(path(QStringLiteral("real.md")), "# Real\n");
    // A link to a regular file passes the regular-file check and reads the target's contents.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("real.md")), path(QStringLiteral("link.md"))));
    TVXDocument linked;
    EXPECT_TRUE(readInto(linked, path(QStringLiteral("link.md"))).ok);
    EXPECT_EQ(linked.contents(), QStringLiteral("# Real\n"));
}

// Every case overwrites the same file, loads its text into the editor and saves it back under the
// same type. CRLF, lone CR, mixed endings, special spaces, a byte-order mark and a missing final
// newline must all come back unchanged.
TEST_F(DocumentFiles, ReadThenWrittenThroughTheEditorIsByteIdentical)
{
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        { "crlf", "# Title\r\n\r\nline one\r\nline two\r\n" },
        { "lone cr", "first\rsecond\rthird\r" },
        { "mixed", "unix\nwindows\r\nold mac\rlast" },
        { "no-break space", "a\xc2\xa0" "b and\xc2\xa0\xc2\xa0spaces\n" },
        { "line separator", "one\xe2\x80\xa8two\xe2\x80\xa8three\n" },
        { "no final newline", "no newline at the end" },
        { "emoji", "flags \xf0\x9f\x87\xab\xf0\x9f\x87\xb7 family \xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7\n" },
        { "byte-order mark", "\xef\xbb\xbf# With BOM\n" },
    };
    for (const auto& [label, bytes] : cases) {
        const QString file = path(QStringLiteral("round.md"));
        writeBytes(file, bytes);
        TVXDocument document;
        ASSERT_TRUE(readInto(document, file).ok) << label;
        document.setFileURL(QUrl::fromLocalFile(file));
        test::plainEditor(document)->loadDocument();
        std::optional<DocumentError> error;
        ASSERT_TRUE(document.saveToURL(QUrl::fromLocalFile(file), document.fileType(), SaveOperation::Save, &error)) << label;
        EXPECT_EQ(readBytes(file), bytes) << label;
        // After a save, the recorded modification date must follow the file, or the next save
        // would see the file as changed by someone else.
        EXPECT_EQ(document.fileModificationDate(), QFileInfo(file).lastModified()) << label;
    }
}

// Every listed type, `application/octet-stream` included, gets the UTF-8 bytes of the same text.
TEST_F(DocumentFiles, EveryTextTypeIsWrittenAsUtf8)
{
    const QString text = QStringLiteral("déjà vu — ☃ \U0001F600\n");
    for (const char* type : { "text/markdown", "text/plain", "text/html", "application/xml", "application/octet-stream" }) {
        TVXDocument document;
        document.setContents(text);
        std::optional<DocumentError> error;
        const auto wrapper = document.fileWrapperOfType(QString::fromLatin1(type), &error);
        ASSERT_TRUE(wrapper) << type;
        EXPECT_EQ(*wrapper->regularFileContents(), text.toUtf8()) << type;
    }
}

// `inode/directory` is the only type tried. The refusal comes with code 10 in the document's own
// error domain.
TEST_F(DocumentFiles, ATypeThatIsNotTextIsRefusedWithCode10)
{
    TVXDocument document;
    document.setContents(QStringLiteral("text"));
    for (const char* type : { "inode/directory" }) {
        std::optional<DocumentError> error;
        EXPECT_FALSE(document.fileWrapperOfType(QString::fromLatin1(type), &error)) << type;
        ASSERT_TRUE(error) << type;
        EXPECT_EQ(error->domain, TVXDocument::documentErrorDomain());
        EXPECT_EQ(error->code, 10);
    }
}

// Pure ASCII text, DEL included, is written unchanged. Once any character is not ASCII, each
// character from DEL upward is dropped; "café \x7F ok 😀!" loses the é, the DEL and both halves of
// the emoji, leaving "caf  ok !".
TEST_F(DocumentFiles, TheAsciiWriterDropsEverythingFromDelUpOnlyWhenTextIsNotAscii)
{
    TVXDocument document;
    auto* editor = test::plainEditor(document);
    struct Case {
        QString text;
        QByteArray written;
    };
    const std::vector<Case> cases = {
        { QStringLiteral("plain ascii with del \x7F and tab\t\n"), "plain ascii with del \x7F and tab\t\n" },
        { QStringLiteral("caf\u00e9 \x7F ok \U0001F600!"), "caf  ok !" },
    };
    for (const auto& c : cases) {
        editor->getEditorTextView()->setString(c.text);
        std::optional<DocumentError> error;
        const auto wrapper = document.txtFileWrapper(&error);
        ASSERT_TRUE(wrapper);
        EXPECT_EQ(*wrapper->regularFileContents(), c.written);
        EXPECT_EQ(document.contents(), c.text); // the writer stores what it took from the editor
    }
}

// A save takes the editor's text as the document's contents without keeping a copy aside: a
// copy would share the view's text, and the next key would then copy all of it.
TEST_F(DocumentFiles, ASavedDocumentsContentsAreTheEditorsTextAsItIsNow)
{
    const QString file = path(QStringLiteral("live.md"));
    writeBytes(file, "# Title\n\nfirst\n");
    TVXDocument document;
    ASSERT_TRUE(readInto(document, file).ok);
    document.setFileURL(QUrl::fromLocalFile(file));
    test::PlainEditorViewController* editor = test::plainEditor(document);
    editor->type(QStringLiteral("typed "));
    std::optional<DocumentError> error;
    ASSERT_TRUE(document.saveToURL(QUrl::fromLocalFile(file), document.fileType(), SaveOperation::Save, &error));
    EXPECT_EQ(readBytes(file), "typed # Title\n\nfirst\n");

    // Copying the view's string shares its data and adds one reference.
    QString viewText = editor->getEditorTextView()->string();
    // A count of 2 means only the view and `viewText` hold the text. If the document had kept its
    // own copy after the save, the count would be 3.
    EXPECT_EQ(viewText.data_ptr().d_ptr()->ref_.loadRelaxed(), 2) << "only the view and this test hold the text";
    // Releasing the test's reference before typing means the next edit in the view is not made to
    // copy the text because of this test.
    viewText.clear();

    editor->type(QStringLiteral("more "));
    // After the save, `contents()` keeps following the live editor text rather than a snapshot.
    EXPECT_EQ(document.contents(), QStringLiteral("typed more # Title\n\nfirst\n"));
    // Read from the file again (a revert), the file's text is the contents, not the editor's.
    writeBytes(file, "from disk\n");
    // A read must replace the editor-backed contents with the file's text.
    ASSERT_TRUE(readInto(document, file).ok);
    EXPECT_EQ(document.contents(), QStringLiteral("from disk\n"));
}

// Typing goes in before the loaded text: "loaded\n" becomes "saved loaded\n", then "saved then
// loaded\n". `close` must keep that last editor text, not the text taken when the file wrapper was
// made.
TEST_F(DocumentFiles, AClosedDocumentKeepsTheTextItsEditorHeldLast)
{
    TVXDocument document;
    document.setContents(QStringLiteral("loaded\n"));
    test::PlainEditorViewController* editor = test::plainEditor(document);
    editor->type(QStringLiteral("saved "));
    std::optional<DocumentError> error;
    ASSERT_TRUE(document.fileWrapperOfType(QStringLiteral("text/markdown"), &error));
    editor->type(QStringLiteral("then "));
    document.close();
    EXPECT_EQ(document.contents(), QStringLiteral("saved then loaded\n"));
}

// A path inside a regular file cannot be created. The SaveAs must fail with a message, leave the
// folder listing and the blocking file as they were, and not adopt the new URL.
TEST_F(DocumentFiles, AWriteUnderARegularFileFailsAndLeavesNothingBehind)
{
    const QString blocker = path(QStringLiteral("plain-file"));
    writeBytes(blocker, "I am a file");
    const QStringList before = entries();
    TVXDocument document;
    document.setContents(QStringLiteral("new text"));
    std::optional<DocumentError> error;
    EXPECT_FALSE(document.saveToURL(QUrl::fromLocalFile(blocker + QStringLiteral("/inside.md")), QStringLiteral("text/markdown"), SaveOperation::SaveAs, &error));
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->message.isEmpty());
    EXPECT_EQ(entries(), before);
    EXPECT_EQ(readBytes(blocker), QByteArray("I am a file"));
    EXPECT_TRUE(document.fileURL().isEmpty());
}

TEST_F(DocumentFiles, AWriteStoppedByTheFileSizeLimitLeavesTheOldFileAndNoTemporaryFile)
{
    // Larger and smaller than the file device's buffer: a buffered write cut short in its final
    // flush went unnoticed and committed a truncated file.
    for (const int size : { 64 * 1024, 8000 }) {
        SCOPED_TRACE(size);
        const QString file = path(QStringLiteral("limited %1.md").arg(size));
        const QByteArray old = "old contents\r\n";
        writeBytes(file, old);
        TVXDocument document;
        ASSERT_TRUE(readInto(document, file).ok);
        document.setFileURL(QUrl::fromLocalFile(file));
        auto* editor = test::plainEditor(document);
        editor->getEditorTextView()->setString(QString(size, QLatin1Char('x')));
        // Marking the document edited makes the save really write, and it makes `isDocumentEdited`
        // show afterwards whether the save was taken as done.
        document.updateChangeCount(platform::DocumentChange::Done);
        const QStringList before = entries();

        std::optional<DocumentError> error;
        bool saved_ok = true;
        {
            // Both sizes, 8000 and 65536 bytes, are above the 4096-byte limit. The limit ends with
            // this scope, before the checks below read any file.
            const test::FileSizeLimit limit(4096);
            ASSERT_TRUE(limit.isActive());
            saved_ok = document.saveToURL(QUrl::fromLocalFile(file), document.fileType(), SaveOperation::Save, &error);
        }

        EXPECT_FALSE(saved_ok);
        ASSERT_TRUE(error);
        // The size-limit failure must be reported as out of space, and the listing comparison
        // shows that no temporary file stayed behind.
        EXPECT_EQ(error->code, DocumentError::FileWriteOutOfSpace);
        EXPECT_EQ(readBytes(file), old);
        EXPECT_EQ(entries(), before);
        EXPECT_TRUE(document.isDocumentEdited()); // nothing was saved
    }
}

TEST_F(DocumentFiles, SaveKeepsTheFilesPermissions)
{
    const QString file = path(QStringLiteral("private.md"));
    writeBytes(file, "secret\n");
    const auto permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    ASSERT_TRUE(QFile::setPermissions(file, permissions));
    TVXDocument document;
    ASSERT_TRUE(readInto(document, file).ok);
    document.setContents(QStringLiteral("still secret\n"));
    // The editor factory is cleared before the save, and the check below expects the text given to
    // `setContents` to be written.
    TVXDocument::setEditorViewControllerFactory({});
    // This call passes no error slot.
    ASSERT_TRUE(document.saveToURL(QUrl::fromLocalFile(file), document.fileType(), SaveOperation::Save));
    EXPECT_EQ(readBytes(file), QByteArray("still secret\n"));
    // `QFileInfo::permissions` also returns the ReadUser/WriteUser/ExeUser flags for the current
    // user, so only the nine owner, group and other bits are compared.
    const QFileDevice::Permissions mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
        | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(QFileInfo(file).permissions() & mode, permissions);
}
