#pragma once

#include "platform/document/DocumentError.h"
#include "platform/document/FileStamp.h"
#include "platform/document/FileWrapper.h"
#include "platform/text/UndoManager.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace penwick::platform {

class FileWriteJob;
struct SavePanelOptions;

// Kinds of change to a document's edited state.
enum class DocumentChange { Done, Undone, Redone, Cleared };

// Why a document is written: Save and SaveAs make the written file the document's file;
// SaveTo writes a copy and leaves the document as it was.
enum class SaveOperation { Save, SaveAs, SaveTo };

// A document: its file, type and name, its edited state, reading and safe writing,
// the save panel and the close review. Subclasses say how their content is read from
// and turned into a file wrapper.
//
// Edited state: a change count that done and redone changes raise, undone changes lower
// and a save clears. Undoing back to the saved text makes the document clean again; once
// the saved state can no longer be reached (a new change after undoing past it), the
// document stays edited until the next save.
class Document : public QObject {
    Q_OBJECT
public:
    using MaybeError = std::optional<DocumentError>; // none: failed without an error object

    explicit Document(QObject* parent = nullptr);
    ~Document() override;

    // --- File, type, name ---
    QUrl fileURL() const { return m_fileURL; }
    void setFileURL(const QUrl& url);
    QString fileType() const { return m_fileType; }
    void setFileType(const QString& type) { m_fileType = type; }
    // The file's name; for a document without a file a name given with setDisplayName(),
    // else "Untitled", "Untitled 2", ... numbered in the order the names are first asked for.
    QString displayName() const;
    // Names a document (a note, a restored draft); an empty name returns to the rule above.
    void setDisplayName(const QString& name);
    // The file was deleted (moved to the trash) while open: the next save asks where to
    // save, and timed saves write nothing, so the file is never made again unasked.
    bool isFileDeleted() const { return m_fileDeleted; }
    void setFileDeleted(bool deleted);
    // The file is no longer at its path: when it is at `seenAt` (where a watch saw it renamed to)
    // or in the same folder under another name (renamed by another program), the document
    // follows it there; otherwise it counts as deleted. Nothing happens while the file is where
    // it was or is still gone; a file known to be gone that is at its path again is the
    // document's file again. A save runs this first, so that no save makes the old name again
    // unasked, and none asks where to save a file that is back.
    void settleMissingFile(const QString& seenAt = QString());
    QDateTime fileModificationDate() const { return m_fileModificationDate; }
    void setFileModificationDate(const QDateTime& date) { m_fileModificationDate = date; }

    // --- Edited state ---
    bool isDocumentEdited() const;
    int changeCount() const { return m_changeCount; }
    virtual void updateChangeCount(DocumentChange change);
    // The undo manager whose steps change the edited state (done, undone, redone). Not owned.
    void setUndoManager(UndoManager* undoManager);
    UndoManager* undoManager() const { return m_undoManager; }

    // --- Reading ---
    // Reads the item at `url` (a file or a folder) as `type`; on success the document's
    // modification date is the file's.
    bool readFromURL(const QUrl& url, const QString& type, MaybeError* error = nullptr);
    virtual bool readFromFileWrapper(const FileWrapper& wrapper, const QString& type, MaybeError* error) = 0;

    // --- Writing ---
    virtual std::optional<FileWrapper> fileWrapperOfType(const QString& type, MaybeError* error) = 0;
    // Writes the wrapper of `type` to `url` atomically: a failure leaves the old file untouched.
    bool writeToURL(const QUrl& url, const QString& type, SaveOperation operation, MaybeError* error = nullptr);
    // Every write to a real file goes through here; subclasses wrap it.
    virtual bool writeSafelyToURL(const QUrl& url, const QString& type, SaveOperation operation, MaybeError* error = nullptr);
    // writeSafelyToURL(); then for Save and SaveAs the file becomes the document's, its
    // modification date is taken and the edited state is cleared.
    bool saveToURL(const QUrl& url, const QString& type, SaveOperation operation, MaybeError* error = nullptr);

    // The Save command: in place when the document has a file, else through the save panel.
    // Answers whether the document was written here and now; no write waits for the disk on
    // this thread: the file is checked, written and digested on a worker thread and the answer
    // is false. The result is taken on this thread once it is there (backgroundWriteFinished):
    // another program's change held and said, a failure said through saveProblem() (and, for
    // the person's save, an alert), the edited state cleared up to the text that was written
    // (typing meanwhile stays edited). A timed save while a write is under way leaves its
    // changes to the next one; the person's save follows the write under way once it is done.
    // A revert, a close or a Save As waits for a write under way first.
    // A file that another program changed since it was read or saved is not written over
    // without asking ("Save Anyway", "Revert", "Cancel"); after Cancel, timed saves (no
    // sender) of this document wait until the person saves or reverts. The same after a timed
    // save that failed (a read-only file): the error is shown once, not at every firing.
    // A change that only the bytes of a long file could show, or one made while the file is
    // written, is found by the write and said, not asked: a key typed meanwhile would answer.
    virtual bool saveDocument(QObject* sender);
    // As saveDocument(), written before it answers: for those that must know at once (the close
    // review), whatever the wait. Another program's change is always asked about.
    bool saveDocumentAndWait(QObject* sender);
    // The file on disk is not the one this document last read or wrote: another inode, size or
    // modification time, or other bytes where the time cannot tell (a write in the same clock
    // tick). A file that is gone counts as unchanged.
    bool fileChangedOnDisk() const;
    // As fileChangedOnDisk(), answered through `answer` on this thread: at once, unless the
    // bytes of a file of at least kBackgroundWriteLength bytes must be compared (a write in the
    // same clock tick as the last read or write), which are then read on a worker thread.
    void checkFileChangedOnDisk(std::function<void(bool changed)> answer);
    bool timedSavesHeld() const { return m_timedSavesHeld; }
    // The length from which changes are checked on a worker thread.
    static constexpr qsizetype kBackgroundWriteLength = 512 * 1024;
    bool isWritingInBackground() const { return m_backgroundWrite != nullptr; }
    // Waits for a write under way on a worker thread and takes its result.
    void finishBackgroundWrite();
    // Why the document's changes are not on disk (a change by another program that a timed
    // save will not overwrite, a write that failed); empty once a save or a revert went through.
    // A save the person did not ask for never asks or alerts: a key typed meanwhile would
    // answer the question.
    QString saveProblem() const { return m_saveProblem; }
    // Writes the document over its own file (a Save without a panel). The new file takes the
    // file's place only if, just before, the file is still the version the document last read or
    // wrote; otherwise nothing is replaced and the error (FileWriteChangedElsewhere) says that
    // another program changed it.
    bool saveInPlace(MaybeError* error = nullptr);
    // Save As: always through the save panel.
    bool saveDocumentAs();
    // Shapes the save panel before it runs; answer false to cancel.
    virtual bool prepareSavePanel(SavePanelOptions& options);
    // The type new files are written as, and the save panel's filters.
    virtual QString defaultType() const;
    virtual QStringList writableNameFilters() const;

    // What a save writes on a worker thread: the content's length in characters and the
    // function (run on the worker) that makes its bytes as `type`. None: written here. The base
    // answers none.
    struct BackgroundContents {
        qsizetype length = 0;
        std::function<QByteArray()> bytes;
    };
    virtual std::optional<BackgroundContents> backgroundFileContents(const QString& type);
    // A write on a worker thread went to `url` (as `operation`), before the document takes the
    // file: what a subclass does after every write to a real file (writeSafelyToURL()).
    virtual void fileWrittenInBackground(const QUrl& url, SaveOperation operation);
    // After a write on a worker thread went to the document's own file (as a Save).
    virtual void didWriteInBackground(const QUrl& url);

    // Reads the file again; the edited state is cleared and the undo history dropped.
    virtual bool revertToContentsOfURL(const QUrl& url, const QString& type, MaybeError* error = nullptr);

    // --- Windows and closing ---
    // Asked when the document needs a window; the base makes none.
    virtual void makeWindowControllers() {}
    // The window that the document's alerts and panels attach to.
    virtual QWidget* windowForSheet() const { return nullptr; }
    // Whether the document may close: a clean document may; an edited one asks the user
    // to save, not save or cancel. `asker` is who asks (a window, the document controller).
    // A write under way on a worker thread is waited for first.
    virtual void canCloseDocument(QObject* asker, const std::function<void(bool shouldClose)>& answer);
    virtual void close();
    bool isClosed() const { return m_closed; }
    // Shows an error to the user.
    virtual void presentError(const DocumentError& error);

signals:
    void fileURLChanged(const QUrl& url);
    void editedStateChanged(bool edited);
    void documentClosed();
    void saveProblemChanged(const QString& problem);
    // A write on a worker thread has ended and its result is taken.
    void backgroundWriteFinished();

protected:
    // Says why the document's changes are not where the person expects them (also for reasons a
    // subclass knows of); an empty text ends it.
    void setSaveProblem(const QString& problem);

private:
    bool runSavePanelAndSave(SaveOperation operation);
    // Starts a write to `url` on a worker thread, over the version `base` (none: unchecked, a
    // file the person chose); false when it is written here instead.
    bool startBackgroundWrite(const QUrl& url, const QString& type, SaveOperation operation, const std::optional<FileVersion>& base,
        bool byPerson);
    // Takes the result; `fromEventLoop` when nothing else waits for it (the person's save that
    // followed it may run, and a failure of the person's save may be shown).
    void takeBackgroundWrite(bool fromEventLoop);
    // Whether a save may write over a file changed elsewhere; may revert instead. When the
    // person chose to write over it, `agreed` is the version they chose to replace.
    bool mayOverwriteOutsideChange(bool timed, std::optional<FileVersion>* agreed);
    bool saveInPlaceOver(const FileVersion& replaceable, MaybeError* error);

    QUrl m_fileURL;
    QString m_fileType;
    QString m_displayName;
    mutable int m_untitledNumber = 0;
    QDateTime m_fileModificationDate;
    FileVersion m_fileVersion;       // what was last read from or written to the file
    // While a save writes in place: the only version of the file that the new one may replace.
    std::optional<FileVersion> m_replaceable;
    QByteArray m_lastWrittenDigest;  // of the bytes the last writeToURL() wrote
    int m_changeCount = 0;
    bool m_savedStateLost = false;
    QPointer<UndoManager> m_undoManager;
    QList<QMetaObject::Connection> m_undoConnections;
    bool m_closed = false;
    bool m_timedSavesHeld = false;
    QString m_saveProblem;
    bool m_fileDeleted = false;
    std::unique_ptr<FileWriteJob> m_backgroundWrite;
    struct BackgroundWrite {
        QUrl url;
        QString type;
        SaveOperation operation = SaveOperation::Save;
        bool inPlace = true;   // over the document's own file
        bool byPerson = false; // the person's Save or Save As, not the timer's
    } m_backgroundWriteOf;
    bool m_waitForWrite = false;     // saveDocumentAndWait() runs
    bool m_saveAfterWrite = false;   // the person saved while a write was under way
    QPointer<QObject> m_saveAfterWriteSender;
    quint64 m_backgroundGeneration = 0;
    int m_backgroundBase = 0;           // the change count of the text being written
    bool m_backgroundStateLost = false; // that text can no longer be reached by undo or redo
    std::optional<int> m_clearedUpTo;   // a Cleared change keeps the changes made after this count
};

} // namespace penwick::platform
