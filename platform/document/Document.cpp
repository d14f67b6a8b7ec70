#include "platform/document/Document.h"
#include "platform/FileNames.h"
#include "platform/VisibleText.h"

#include "platform/Dialogs.h"
#include "platform/document/DocumentTypes.h"
#include "platform/document/FileWriteJob.h"
#include "platform/text/UndoManager.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <atomic>

namespace penwick::platform {

namespace {

std::atomic<int> g_untitledCount { 0 };

void setError(Document::MaybeError* out, const std::optional<DocumentError>& error)
{
    if (out)
        *out = error;
}

// One wording for every save that finds the file changed; the timer then waits for the next Save.
QString changedElsewhereProblem(const QString& name, const QString& keptCopy)
{
    return QStringLiteral("“%1” was changed by another application. Save to choose which version to keep, or revert.").arg(visibleText(name))
        + DocumentError::keptCopySentence(keptCopy);
}

} // namespace

Document::Document(QObject* parent) : QObject(parent) {}

Document::~Document() = default; // a write under way is waited for (FileWriteJob)

void Document::setFileURL(const QUrl& url)
{
    if (url == m_fileURL)
        return;
    m_fileURL = url;
    emit fileURLChanged(url);
}

QString Document::displayName() const
{
    if (!m_fileURL.isEmpty()) {
        const QString name = QFileInfo(m_fileURL.toLocalFile()).fileName();
        if (!name.isEmpty())
            return name;
    }
    if (!m_displayName.isEmpty())
        return m_displayName;
    if (m_untitledNumber == 0)
        m_untitledNumber = ++g_untitledCount;
    return m_untitledNumber == 1 ? QStringLiteral("Untitled") : QStringLiteral("Untitled %1").arg(m_untitledNumber);
}

void Document::setDisplayName(const QString& name)
{
    m_displayName = name;
}

// --- Edited state ---

bool Document::isDocumentEdited() const
{
    return m_changeCount != 0 || m_savedStateLost;
}

void Document::updateChangeCount(DocumentChange change)
{
    // Typing after a save point must count as a change of its own, so the latest step is
    // closed first (which may itself count as done, before the reset below).
    if (change == DocumentChange::Cleared && m_undoManager && !m_clearedUpTo)
        m_undoManager->sealLastStep();
    const bool wasEdited = isDocumentEdited();
    switch (change) {
    case DocumentChange::Done:
        // Below zero the saved state lies in the redo history, which a new change drops.
        if (m_changeCount < 0)
            m_savedStateLost = true;
        // So does the text a write under way is writing.
        if (m_backgroundWrite && m_changeCount < m_backgroundBase)
            m_backgroundStateLost = true;
        ++m_changeCount;
        break;
    case DocumentChange::Undone:
        --m_changeCount;
        break;
    case DocumentChange::Redone:
        ++m_changeCount;
        break;
    case DocumentChange::Cleared:
        if (m_clearedUpTo) {
            // Saved up to the text written on a worker thread: what was typed since stays.
            m_changeCount -= *m_clearedUpTo;
            m_savedStateLost = m_backgroundStateLost;
        } else {
            m_changeCount = 0;
            m_savedStateLost = false;
        }
        break;
    }
    if (wasEdited != isDocumentEdited())
        emit editedStateChanged(isDocumentEdited());
}

void Document::setUndoManager(UndoManager* undoManager)
{
    for (const auto& connection : m_undoConnections)
        disconnect(connection);
    m_undoConnections.clear();
    m_undoManager = undoManager;
    if (!undoManager)
        return;
    m_undoConnections = {
        connect(undoManager, &UndoManager::didCloseUndoGroup, this, [this] { updateChangeCount(DocumentChange::Done); }),
        connect(undoManager, &UndoManager::didUndoChange, this, [this] { updateChangeCount(DocumentChange::Undone); }),
        connect(undoManager, &UndoManager::didRedoChange, this, [this] { updateChangeCount(DocumentChange::Redone); }),
    };
}

// --- Reading ---

bool Document::readFromURL(const QUrl& url, const QString& type, MaybeError* error)
{
    finishBackgroundWrite();
    const QString path = url.toLocalFile();
    const FileStamp stampBefore = FileStamp::of(path);
    DocumentError fileError;
    const auto wrapper = FileWrapper::fromPath(path, &fileError);
    if (!wrapper) {
        setError(error, fileError);
        return false;
    }
    MaybeError readError;
    if (!readFromFileWrapper(*wrapper, type, &readError)) {
        setError(error, readError);
        return false;
    }
    m_fileModificationDate = platform::lastModified(path);
    if (wrapper->isRegularFile())
        m_fileVersion.recordRead(stampBefore, wrapper->regularFileContents().value_or(QByteArray()));
    else
        m_fileVersion.clear();
    return true;
}

// --- Writing ---

bool Document::writeToURL(const QUrl& url, const QString& type, SaveOperation, MaybeError* error)
{
    MaybeError wrapperError;
    const auto wrapper = fileWrapperOfType(type, &wrapperError);
    if (!wrapper) {
        setError(error, wrapperError ? wrapperError
                                     : DocumentError { DocumentError::fileDomain, DocumentError::FileWriteUnknown,
                                           QStringLiteral("The document “%1” could not be saved.").arg(visibleText(displayName())) });
        return false;
    }
    // A save in place replaces the file only as the document knows it (checked at the last moment).
    std::function<bool()> mayReplace;
    if (m_replaceable && url == m_fileURL)
        mayReplace = [version = *m_replaceable, path = url.toLocalFile()] { return !version.changedAt(path); };
    DocumentError writeError;
    if (!wrapper->writeToPath(url.toLocalFile(), &writeError, mayReplace)) {
        setError(error, writeError);
        return false;
    }
    m_lastWrittenDigest = FileVersion::digest(wrapper->regularFileContents().value_or(QByteArray()));
    return true;
}

bool Document::writeSafelyToURL(const QUrl& url, const QString& type, SaveOperation operation, MaybeError* error)
{
    return writeToURL(url, type, operation, error);
}

bool Document::saveToURL(const QUrl& url, const QString& type, SaveOperation operation, MaybeError* error)
{
    finishBackgroundWrite();
    if (!writeSafelyToURL(url, type, operation, error))
        return false;
    if (operation == SaveOperation::SaveTo)
        return true;
    setFileType(type);
    setFileURL(url);
    setFileDeleted(false);
    m_fileModificationDate = platform::lastModified(url.toLocalFile());
    m_fileVersion.recordWritten(url.toLocalFile(), m_lastWrittenDigest);
    m_timedSavesHeld = false;
    setSaveProblem(QString());
    updateChangeCount(DocumentChange::Cleared);
    return true;
}

void Document::setSaveProblem(const QString& problem)
{
    if (std::exchange(m_saveProblem, problem) != problem)
        emit saveProblemChanged(problem);
}

bool Document::fileChangedOnDisk() const
{
    if (m_fileURL.isEmpty())
        return false;
    return m_fileVersion.changedAt(m_fileURL.toLocalFile());
}

void Document::checkFileChangedOnDisk(std::function<void(bool)> answer)
{
    if (m_fileURL.isEmpty()) {
        answer(false);
        return;
    }
    const QString path = m_fileURL.toLocalFile();
    const std::optional<bool> told = m_fileVersion.changedAtFromStamp(path, kBackgroundWriteLength);
    if (told) {
        answer(*told);
        return;
    }
    QPointer<Document> self(this);
    QtConcurrent::run([version = m_fileVersion, path] { return version.changedAt(path); })
        .then(this, [self, answer = std::move(answer)](bool changed) {
            if (self)
                answer(changed);
        });
}

std::optional<Document::BackgroundContents> Document::backgroundFileContents(const QString&)
{
    return std::nullopt;
}

void Document::didWriteInBackground(const QUrl&) {}

void Document::fileWrittenInBackground(const QUrl&, SaveOperation) {}

bool Document::startBackgroundWrite(const QUrl& url, const QString& type, SaveOperation operation,
    const std::optional<FileVersion>& base, bool byPerson)
{
    std::optional<BackgroundContents> contents = backgroundFileContents(type);
    if (!contents || !contents->bytes)
        return false;
    // Typing from here on is a change of its own, as after any save point.
    if (m_undoManager)
        m_undoManager->sealLastStep();
    m_backgroundBase = m_changeCount;
    m_backgroundStateLost = false;
    m_backgroundWriteOf = BackgroundWrite { url, type, operation, url == m_fileURL && !m_fileURL.isEmpty(), byPerson };
    const quint64 generation = ++m_backgroundGeneration;
    m_backgroundWrite = std::make_unique<FileWriteJob>(url.toLocalFile(), base, std::move(contents->bytes), this,
        [this, generation] {
            // Not when this write's result was taken already (a Save waited for it).
            if (generation == m_backgroundGeneration)
                takeBackgroundWrite(true);
        });
    return true;
}

void Document::finishBackgroundWrite()
{
    takeBackgroundWrite(false);
}

void Document::takeBackgroundWrite(bool fromEventLoop)
{
    if (!m_backgroundWrite)
        return;
    const FileWriteJob::Result result = m_backgroundWrite->result();
    const QString path = m_backgroundWrite->path();
    const BackgroundWrite write = m_backgroundWriteOf;
    m_backgroundWrite.reset();
    // Whatever waited for this write goes on in its own way (a revert, a close, another save).
    const bool saveAfter = std::exchange(m_saveAfterWrite, false) && fromEventLoop;
    const QPointer<QObject> saveSender = std::exchange(m_saveAfterWriteSender, nullptr);
    if (write.inPlace && m_fileURL.toLocalFile() != path) {
        // The document moved on to another file meanwhile: its changes stay to be saved there.
        emit backgroundWriteFinished();
        return;
    }
    switch (result.outcome) {
    case FileWriteJob::Outcome::Written: {
        // What was typed since the write began stays edited, whatever the subclass's own step
        // does to the count (a note written to its record as it becomes a file clears it).
        const int typedSince = m_changeCount - m_backgroundBase;
        fileWrittenInBackground(write.url, write.operation);
        if (write.operation == SaveOperation::SaveTo)
            break;
        if (!write.inPlace) {
            setFileType(write.type);
            setFileURL(write.url);
        }
        setFileDeleted(false);
        m_fileModificationDate = platform::lastModified(path);
        m_fileVersion = result.version;
        m_lastWrittenDigest = result.digest;
        m_timedSavesHeld = false;
        setSaveProblem(QString());
        m_clearedUpTo = m_changeCount - typedSince;
        updateChangeCount(DocumentChange::Cleared);
        m_clearedUpTo.reset();
        didWriteInBackground(m_fileURL);
        break;
    }
    case FileWriteJob::Outcome::ChangedElsewhere:
        // Said, not asked, even after the person's save: a question that comes while they type
        // would be answered by their next key. Their next Save asks.
        m_timedSavesHeld = true;
        setSaveProblem(changedElsewhereProblem(displayName(), result.error.keptCopy));
        break;
    case FileWriteJob::Outcome::Failed:
        setSaveProblem(QStringLiteral("“%1” could not be saved. %2").arg(visibleText(displayName()), result.error.localizedDescription()).trimmed());
        emit backgroundWriteFinished();
        if (write.byPerson && fromEventLoop)
            presentError(result.error);
        return;
    }
    emit backgroundWriteFinished();
    if (saveAfter)
        saveDocument(saveSender ? saveSender.data() : this);
}

bool Document::saveInPlace(MaybeError* error)
{
    return saveInPlaceOver(m_fileVersion, error);
}

bool Document::saveInPlaceOver(const FileVersion& replaceable, MaybeError* error)
{
    m_replaceable = replaceable;
    const QString type = m_fileType.isEmpty() ? defaultType() : m_fileType;
    const bool saved = saveToURL(m_fileURL, type, SaveOperation::Save, error);
    m_replaceable.reset();
    return saved;
}

bool Document::mayOverwriteOutsideChange(bool timed, std::optional<FileVersion>* agreed)
{
    if (!fileChangedOnDisk())
        return true;
    if (timed && m_timedSavesHeld)
        return false;
    const QString path = m_fileURL.toLocalFile();
    AlertSpec alert;
    alert.buttons = { QStringLiteral("Save Anyway"), QStringLiteral("Revert"), QStringLiteral("Cancel") };
    alert.cancelButton = 2;
    if (m_fileVersion.nameLeadsElsewhere(path)) {
        // The name was replaced by a link: saving would write into the file it leads to, which
        // is someone's other text. Return must not do that.
        const QString destination = FileVersion::linkDestination(path);
        alert.messageText = QStringLiteral("“%1” now leads to another file.").arg(visibleText(QFileInfo(path).fileName()));
        alert.informativeText = QStringLiteral("Since it was opened, “%1” has been replaced by a link to “%2”. Save Anyway would "
                                               "write your version into that file, over its own text; Revert would show that "
                                               "file's text and lose your changes.")
                                    .arg(visibleText(path), visibleText(destination));
        alert.defaultButton = 2;
    } else {
        alert.messageText = QStringLiteral("The file has been changed by another application.");
        alert.informativeText = QStringLiteral("Do you want to keep your version of “%1” and overwrite the other one, or revert to the "
                                               "version on disk and lose your changes?").arg(visibleText(displayName()));
    }
    switch (Dialogs::current().runModalAlert(windowForSheet(), alert)) {
    case 0:
        *agreed = FileVersion::of(path);
        return true;
    case 1: {
        MaybeError error;
        const QString type = m_fileType.isEmpty() ? defaultType() : m_fileType;
        if (!revertToContentsOfURL(m_fileURL, type, &error) && error)
            presentError(*error);
        return false;
    }
    default:
        // Both versions stay; the timer stops writing until the person decides.
        m_timedSavesHeld = true;
        return false;
    }
}

void Document::setFileDeleted(bool deleted)
{
    if (std::exchange(m_fileDeleted, deleted) != deleted)
        emit fileURLChanged(m_fileURL); // shown with its file
}

void Document::settleMissingFile(const QString& seenAt)
{
    if (m_fileURL.isEmpty())
        return;
    const QString path = m_fileURL.toLocalFile();
    if (FileStamp::of(path).exists) {
        // At its path again, by whatever route (its folder moved back, say): its file once more;
        // what is there now is checked before any save writes over it.
        setFileDeleted(false);
        return;
    }
    if (m_fileDeleted)
        return;
    if (!seenAt.isEmpty() && m_fileVersion.isSameFileAs(seenAt)) {
        setFileURL(QUrl::fromLocalFile(seenAt));
        return;
    }
    if (const std::optional<QString> moved = m_fileVersion.locateIn(QFileInfo(path).absolutePath())) {
        setFileURL(QUrl::fromLocalFile(*moved));
        return;
    }
    setFileDeleted(true);
}

bool Document::saveDocument(QObject* sender)
{
    const bool timed = sender == nullptr;
    if (m_backgroundWrite && !m_waitForWrite) {
        // The write under way carries the changes made before it: the timer's next firing takes
        // the rest; the person's save follows it, so that the newer text lands last.
        if (!timed) {
            m_saveAfterWrite = true;
            m_saveAfterWriteSender = sender;
        }
        return false;
    }
    finishBackgroundWrite();
    settleMissingFile();
    if (m_fileDeleted && !sender)
        return false;
    if (m_fileURL.isEmpty() || m_fileDeleted)
        return runSavePanelAndSave(SaveOperation::Save);
    if (timed && m_timedSavesHeld)
        return false;
    const QString type = m_fileType.isEmpty() ? defaultType() : m_fileType;
    if (!m_waitForWrite) {
        // Checked, written and digested on a worker thread; its result comes later.
        if (timed && startBackgroundWrite(m_fileURL, type, SaveOperation::Save, m_fileVersion, false))
            return false;
        if (!timed) {
            // A change the file's stamp shows is asked about now, before anything is typed;
            // one only the bytes of a long file could show is found by the write itself.
            std::optional<FileVersion> agreed;
            const std::optional<bool> changed = m_fileVersion.changedAtFromStamp(m_fileURL.toLocalFile(), kBackgroundWriteLength);
            if (changed.value_or(false) && !mayOverwriteOutsideChange(false, &agreed))
                return false;
            if (startBackgroundWrite(m_fileURL, type, SaveOperation::Save, agreed.value_or(m_fileVersion), true))
                return false;
        }
    }
    MaybeError error;
    QString keptCopy; // by a write that found the file changed
    for (;;) {
        if (timed && fileChangedOnDisk()) {
            // Both versions stay; the timer stops writing until the person saves (and answers
            // the question then) or reverts.
            m_timedSavesHeld = true;
            setSaveProblem(changedElsewhereProblem(displayName(), keptCopy));
            return false;
        }
        std::optional<FileVersion> agreed;
        if (!mayOverwriteOutsideChange(timed, &agreed))
            return false;
        error.reset();
        if (saveInPlaceOver(agreed.value_or(m_fileVersion), &error))
            return true;
        // Another program wrote the file while it was being written: a change like any other,
        // looked at again above.
        if (!error || error->code != DocumentError::FileWriteChangedElsewhere)
            break;
        if (!error->keptCopy.isEmpty())
            keptCopy = error->keptCopy;
    }
    // The document says so until a save goes through; the timer tries again at each firing
    // (a disk with room again), without an alert.
    const DocumentError failure = error.value_or(DocumentError { DocumentError::fileDomain, DocumentError::FileWriteUnknown, QString() });
    setSaveProblem(QStringLiteral("“%1” could not be saved. %2").arg(visibleText(displayName()), failure.localizedDescription()).trimmed());
    if (!timed)
        presentError(failure);
    return false;
}

bool Document::saveDocumentAndWait(QObject* sender)
{
    const bool waiting = std::exchange(m_waitForWrite, true);
    const bool saved = saveDocument(sender);
    m_waitForWrite = waiting;
    return saved;
}

bool Document::saveDocumentAs()
{
    finishBackgroundWrite();
    return runSavePanelAndSave(SaveOperation::SaveAs);
}

bool Document::prepareSavePanel(SavePanelOptions&)
{
    return true;
}

QString Document::defaultType() const
{
    return QStringLiteral("text/markdown");
}

QStringList Document::writableNameFilters() const
{
    return { QStringLiteral("Markdown (*.md *.markdown *.mdown *.mkd *.mkdn *.mdwn *.text)"),
        QStringLiteral("Text (*.txt)"), QStringLiteral("All files (*)") };
}

bool Document::runSavePanelAndSave(SaveOperation operation)
{
    SavePanelOptions options;
    options.title = QStringLiteral("Save");
    options.nameFilters = writableNameFilters();
    options.defaultSuffix = QStringLiteral("md");
    if (!m_fileURL.isEmpty()) {
        const QFileInfo info(m_fileURL.toLocalFile());
        // Its folder gone too (moved away, trashed): the nearest one above that is still there,
        // never the folder the program happened to start in.
        QString folder = info.absolutePath();
        while (!QFileInfo(folder).isDir() && folder.size() > 1)
            folder = QFileInfo(folder).absolutePath();
        options.directory = folder;
        options.nameFieldStringValue = info.fileName();
    } else {
        options.nameFieldStringValue = fileNameForTitle(displayName(), QStringLiteral(".md"));
        // Not the folder the program happened to start in: the user's documents, else home.
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        options.directory = !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
    }
    if (!prepareSavePanel(options))
        return false;
    const auto path = Dialogs::current().runSavePanel(windowForSheet(), options);
    if (!path || path->isEmpty())
        return false;
    QString type = DocumentTypes::typeForFileName(*path);
    if (type == QStringLiteral("application/octet-stream"))
        type = defaultType();
    // Written on a worker thread, over whatever the person chose to replace there.
    if (!m_waitForWrite && startBackgroundWrite(QUrl::fromLocalFile(*path), type, operation, std::nullopt, true))
        return false;
    MaybeError error;
    if (saveToURL(QUrl::fromLocalFile(*path), type, operation, &error))
        return true;
    if (error)
        presentError(*error);
    return false;
}

bool Document::revertToContentsOfURL(const QUrl& url, const QString& type, MaybeError* error)
{
    finishBackgroundWrite();
    if (!readFromURL(url, type, error))
        return false;
    if (m_undoManager)
        m_undoManager->removeAllActions();
    m_timedSavesHeld = false;
    setSaveProblem(QString());
    updateChangeCount(DocumentChange::Cleared);
    return true;
}

// --- Closing ---

void Document::canCloseDocument(QObject*, const std::function<void(bool)>& answer)
{
    // A timed save under way may be writing every change there is: it ends first, and only
    // what it did not write is asked about.
    finishBackgroundWrite();
    if (!isDocumentEdited()) {
        answer(true);
        return;
    }
    AlertSpec alert;
    alert.messageText = QStringLiteral("Do you want to save the changes made to the document “%1”?").arg(visibleText(displayName()));
    alert.informativeText = QStringLiteral("Your changes will be lost if you don’t save them.");
    alert.buttons = { QStringLiteral("Save"), QStringLiteral("Cancel"), QStringLiteral("Don’t Save") };
    alert.cancelButton = 1;
    switch (Dialogs::current().runModalAlert(windowForSheet(), alert)) {
    case 0:
        answer(saveDocumentAndWait(this) && !isDocumentEdited());
        return;
    case 2:
        answer(true);
        return;
    default:
        answer(false);
        return;
    }
}

void Document::close()
{
    finishBackgroundWrite();
    if (m_closed)
        return;
    m_closed = true;
    emit documentClosed();
}

void Document::presentError(const DocumentError& error)
{
    AlertSpec alert;
    alert.messageText = error.message.isEmpty()
        ? QStringLiteral("The document “%1” could not be saved.").arg(visibleText(displayName()))
        : error.message;
    alert.style = AlertStyle::Critical;
    Dialogs::current().runModalAlert(windowForSheet(), alert);
}

} // namespace penwick::platform
