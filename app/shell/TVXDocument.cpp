#include "shell/TVXDocument.h"

#include "CoreMagicStrings.h"
#include "platform/Dialogs.h"
#include "platform/FileNames.h"
#include "platform/StandardLocations.h"
#include "platform/VisibleText.h"
#include "platform/document/DocumentTypes.h"
#include "platform/document/FileWatch.h"
#include "platform/text/TextView.h"
#include "shell/EditorViewControllerInterface.h"
#include "Extensions/FileManagerAdditions.h"
#include "Extensions/Realm.h"
#include "Extensions/StringAdditions.h"
#include "Models/ScratchDocument.h"
#include "Models/ShadowDocument.h"
#include "common/AppLogger.h"
#include "common/FileDraft.h"
#include "common/MagicStrings.h"
#include "common/Notifications.h"
#include "shell/TVXDocumentController.h"
#include "shell/TVXDraftsMenu.h"
#include "sidebar/SidebarDocumentHost.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>
#include <QWidget>

namespace penwick {

using platform::DocumentChange;
using platform::DocumentError;
using platform::DocumentTypes;
using platform::FileWrapper;

namespace {

std::function<void(TVXDocument*)>& saveSessionHandler()
{
    static std::function<void(TVXDocument*)> handler;
    return handler;
}

TVXDocument::EditorFactory& editorFactory()
{
    static TVXDocument::EditorFactory factory;
    return factory;
}

DocumentError documentError(int code, const QString& message)
{
    return DocumentError { TVXDocument::documentErrorDomain(), code, message };
}

std::optional<QUrl> nonEmpty(const QUrl& url)
{
    return url.isEmpty() ? std::nullopt : std::optional<QUrl>(url);
}

// The scheme exactly as written (QUrl lower-cases it).
bool hasScheme(const QUrl& url, const QString& scheme)
{
    const QString text = url.toString(QUrl::FullyEncoded);
    return text.startsWith(scheme + QLatin1Char(':'));
}

} // namespace

// The document as the sidebar sees it.
class TVXDocumentSidebarView : public SidebarDocument {
public:
    explicit TVXDocumentSidebarView(TVXDocument* document) : m_document(document) {}
    std::optional<QUrl> canonicalURL() const override { return nonEmpty(m_document->canonicalURL()); }
    std::optional<QUrl> sessionURL() const override { return nonEmpty(m_document->sessionURL()); }
    std::optional<QUrl> fileURL() const override { return nonEmpty(m_document->fileURL()); }
    std::optional<QUrl> pseudoURL() const override { return nonEmpty(m_document->pseudoURL()); }
    bool hasScratchNoteRecord() const override { return m_document->hasScratchNoteRecord(); }
    bool hasShadowNoteRecord() const override { return m_document->hasShadowNoteRecord(); }
    void setFileSystemItem(const std::weak_ptr<FolderNavigatorItem>& item) override { m_document->setFileSystemItem(item); }
    std::shared_ptr<FolderNavigatorItem> fileSystemItem() const override { return m_document->fileSystemItem(); }
    void setIsQuickOpen(bool quickOpen) override { m_document->setIsQuickOpen(quickOpen); }
    void setDefaultSaveLocationURL(const QUrl& folder) override { m_document->setDefaultSaveLocationURL(folder); }
    void postAutoSaveRestore(const QString& path) override { m_document->postAutoSaveRestore(path); }

private:
    TVXDocument* m_document;
};

SidebarDocument* TVXDocument::sidebarDocument()
{
    if (!m_sidebarDocument)
        m_sidebarDocument = std::make_unique<TVXDocumentSidebarView>(this);
    return m_sidebarDocument.get();
}

bool TVXDocument::hasScratchNoteRecord() const
{
    if (m_pseudoURL.host().isEmpty() || !hasScheme(m_pseudoURL, QStringLiteral("pwscratch")))
        return false;
    return Realm::objectForPrimaryKey<ScratchDocument>(m_pseudoURL.host()).has_value();
}

bool TVXDocument::hasShadowNoteRecord() const
{
    if (m_pseudoURL.host().isEmpty() || !hasScheme(m_pseudoURL, QStringLiteral("pwshadow")))
        return false;
    return Realm::objectForPrimaryKey<ShadowDocument>(m_pseudoURL.host()).has_value();
}

void TVXDocument::postAutoSaveRestore(const QString& path)
{
    const std::optional<QString> title = TVXDraftsMenu::draftTitle(path);
    if (!title)
        return;
    setDisplayName(*title);
    showNewTitle();
    // The restored document goes on in the copy it came from: a new copy at every restart
    // would leave the old one behind each time. A copy that a spare folder took goes back to the
    // drafts folder under its name with this write, when that folder can take it now: a spare
    // folder may be emptied (the runtime folder at every logout).
    const bool isNew = m_tempFileURL.isEmpty();
    if (isNew) {
        const QString name = lastPathComponent(path);
        const QString ownCopy = appendPathComponent(appendPathComponent(getApplicationDirectoryPath(MagicStrings::APPNAME),
                                                       MagicStrings::AUTOSAVE_TEMP_FOLDER), name);
        const bool inSpareFolder = spareDraftFolders().contains(stringByDeletingLastPathComponent(path));
        m_tempFileURL = QUrl::fromLocalFile(inSpareFolder ? ownCopy : path);
    }
    updateChangeCount(DocumentChange::Done);
    if (auto* editor = editorViewController())
        editor->setChangedSinceLastTempAutoSave(true);
    // The new copy is written now and the session lists it at once: a second crash before the
    // next timed save must still find the tab. A failed write is tried again by the timer.
    if (isNew && autoSaveToTempFile() && saveSessionHandler())
        saveSessionHandler()(this);
}

const QString& TVXDocument::documentErrorDomain()
{
    static const QString domain = CoreMagicStrings::FULL_APP_PATH;
    return domain;
}

void TVXDocument::setEditorViewControllerFactory(EditorFactory factory)
{
    editorFactory() = std::move(factory);
}

TVXDocument::TVXDocument(QObject* parent)
    : platform::Document(parent)
    , m_uniqueID(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
{
    connect(this, &platform::Document::fileURLChanged, this, &TVXDocument::onFileURLChanged);
    // Its window says why its changes are not on disk.
    connect(this, &platform::Document::saveProblemChanged, this, [this] {
        if (auto* d = delegate())
            d->documentDidUpdate(this);
    });
    platform::NotificationCenter::defaultCenter().addObserver(this, Notifications::MINI_NOTE_TITLE_EDITED, nullptr,
        [this](const platform::Notification& notification) { handleMiniNoteTitleEdited(notification); });
}

struct TVXDocument::DraftWrite {
    QString path;
    bool isNew = false;
    QFuture<std::optional<QString>> written;
};

TVXDocument::~TVXDocument()
{
    // A copy being written is never cut off.
    if (m_draftWrite)
        m_draftWrite->written.waitForFinished();
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    releaseEditor();
}

// --- Editor ---

EditorViewControllerInterface* TVXDocument::editorViewController()
{
    if (m_editor && !m_editorObject)
        m_editor = nullptr; // deleted elsewhere (its window went)
    if (!m_editor && editorFactory()) {
        m_editor = editorFactory()(this);
        m_editorObject = m_editor ? m_editor->asQObject() : nullptr;
        if (m_awaitingNote)
            applyAwaitingToEditor();
    }
    return m_editor;
}

void TVXDocument::releaseEditor()
{
    // What the editor held stays the document's contents without it.
    if (m_contentsIsEditorText)
        setContents(contents());
    EditorViewControllerInterface* editor = std::exchange(m_editor, nullptr);
    if (editor && m_editorObject)
        m_editorObject->deleteLater();
    m_editorObject = nullptr;
}

QString TVXDocument::editorText(bool breakUndoCoalescing)
{
    // The editor's text becomes the contents without a copy kept here: kept, it would share the
    // view's text until the next key, which would then copy all of it (7 MB for 3.5 MB of text).
    if (auto* editor = editorViewController()) {
        if (auto text = editor->getTextStorage(breakUndoCoalescing)) {
            m_contentsIsEditorText = true;
            return *text;
        }
    }
    return m_contents;
}

QString TVXDocument::contents() const
{
    if (m_contentsIsEditorText && m_editor && m_editorObject) {
        if (auto text = m_editor->getTextStorage(false))
            return *text;
    }
    return m_contents;
}

void TVXDocument::setContents(QString contents)
{
    m_contents = std::move(contents);
    m_contentsIsEditorText = false;
}

void TVXDocument::useEditorTextAsContents()
{
    if (!m_editor || !m_editorObject)
        return; // no editor to hold the text: the copy here stays
    m_contents = QString();
    m_contentsIsEditorText = true;
}

// --- Fields ---

void TVXDocument::setIsQuickOpen(bool quickOpen)
{
    m_isQuickOpen = quickOpen;
    if (auto* editor = editorViewController())
        editor->refreshIcon();
}

QString TVXDocument::filePath() const
{
    return fileURL().isEmpty() ? QString() : fileURL().toLocalFile();
}

TVXDocumentDelegate* TVXDocument::delegate() const
{
    // A delegate that is a QObject may be destroyed without telling the document.
    if (m_delegateIsObject && !m_delegateObject)
        return nullptr;
    return m_delegate;
}

void TVXDocument::setDelegate(TVXDocumentDelegate* delegate)
{
    m_delegate = delegate;
    m_delegateObject = dynamic_cast<QObject*>(delegate);
    m_delegateIsObject = m_delegateObject != nullptr;
}

QUrl TVXDocument::canonicalURL() const
{
    if (!m_pseudoURL.isEmpty())
        return m_pseudoURL;
    if (!fileURL().isEmpty())
        return fileURL();
    return m_tempFileURL;
}

QUrl TVXDocument::sessionURL() const
{
    if (!m_pseudoURL.isEmpty() || fileURL().isEmpty() || m_tempFileURL.isEmpty() || m_draftFileVersion.isEmpty())
        return canonicalURL();
    return FileDraft { fileURL(), m_tempFileURL.toLocalFile(), m_draftFileVersion }.toSessionURL();
}

bool TVXDocument::reopenFileWithDraft(const FileDraft& draft)
{
    const QString path = draft.file.toLocalFile();
    if (draft.fileVersion.isEmpty() || FileDraft::versionOfFile(path) != draft.fileVersion)
        return false;
    // The draft's newest copy, read as it was written: UTF-8 text.
    DocumentError readError;
    const auto text = FileWrapper::fromPath(newestCopyOfDraft(draft.draftPath), &readError);
    if (!text || !text->isRegularFile())
        return false;
    MaybeError error;
    if (!readFromURL(draft.file, DocumentTypes::typeOfFile(path), &error))
        return false;
    // The file's version and byte-order mark stay those read just now; the text is the draft's.
    const bool byteOrderMark = m_byteOrderMark;
    if (!utfTextReadFileWrapper(*text, &error) || FileDraft::versionOfFile(path) != draft.fileVersion) {
        readFromURL(draft.file, DocumentTypes::typeOfFile(path));
        return false;
    }
    m_byteOrderMark = byteOrderMark;
    setFileURL(draft.file);
    m_tempFileURL = QUrl::fromLocalFile(draft.draftPath);
    m_draftFileVersion = draft.fileVersion;
    return true;
}

// --- Windows and scripting ---

void TVXDocument::makeWindowControllers()
{
    platform::NotificationCenter::defaultCenter().post(DocumentNeedWindowNotification, this);
}

void TVXDocument::addWindowController(platform::WindowController* controller)
{
    if (!controller)
        return;
    m_controllerClassName = controller->scriptClassName();
    m_controllerSpecifier = std::make_shared<const platform::ObjectSpecifier>(controller->objectSpecifier());
    controller->setDocument(this);
}

platform::ObjectSpecifier TVXDocument::objectSpecifier() const
{
    return platform::ObjectSpecifier { m_controllerClassName, m_controllerSpecifier, QStringLiteral("documents"), m_uniqueID };
}

QWidget* TVXDocument::windowForSheet() const
{
    if (auto* d = delegate())
        return d->getAttachedWindow();
    return nullptr;
}

// --- Edited state ---

void TVXDocument::updateChangeCount(DocumentChange change)
{
    platform::Document::updateChangeCount(change);
    if (auto* d = delegate())
        d->documentDidUpdate(this);
}

// --- Reading ---

bool TVXDocument::canLoadType(const QString& type)
{
    for (const QString& refused : { DocumentTypes::Image, DocumentTypes::AudiovisualContent, DocumentTypes::Directory, DocumentTypes::Application }) {
        if (DocumentTypes::conformsTo(type, refused))
            return false;
    }
    return true;
}

bool TVXDocument::readFromFileWrapper(const FileWrapper& wrapper, const QString& type, MaybeError* error)
{
    if (error)
        error->reset();
    // Before the type rule: a folder is accepted although its type is refused.
    if (wrapper.isDirectory()) {
        m_isDirectory = true;
        return true;
    }
    if (!canLoadType(type))
        return false;
    bool text = false;
    for (const QString& kind : { DocumentTypes::PlainText, DocumentTypes::HTML, DocumentTypes::XML, DocumentTypes::Text, DocumentTypes::Data })
        text = text || DocumentTypes::conformsTo(type, kind);
    if (!text)
        return false;
    if (!utfTextReadFileWrapper(wrapper, error))
        return false;
    setFileType(type);
    return true;
}

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

QByteArray withByteOrderMark(bool mark, QByteArray bytes)
{
    if (mark)
        bytes.prepend(kByteOrderMark);
    return bytes;
}

// Why text that is not UTF-8 is not opened, with its encoding where its first bytes tell it.
QString notUtf8Reason(const QByteArray& bytes)
{
    if (bytes.startsWith("\xff\xfe") || bytes.startsWith("\xfe\xff"))
        return QStringLiteral("The file is UTF-16 text. Penwick reads and writes text in UTF-8 only.");
    return QStringLiteral("The file is not valid UTF-8 text: it may be in another encoding, such as Latin-1 or UTF-16. "
                          "Penwick reads and writes text in UTF-8 only.");
}

} // namespace

bool TVXDocument::utfTextReadFileWrapper(const FileWrapper& wrapper, MaybeError* error)
{
    const auto& bytes = wrapper.regularFileContents();
    if (!bytes) {
        if (error)
            *error = documentError(UnreadableContents, QStringLiteral("The file has no readable contents."));
        return false;
    }
    // Strict: one invalid byte fails the whole read. A byte-order mark is no part of the text
    // (typing at its very start would go before it): it is kept aside and written back first.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Decoded with room to type in (no more UTF-16 units than bytes).
    QString text(bytes->size() + platform::TextView::roomToType(bytes->size()), Qt::Uninitialized);
    const QChar* end = decoder.appendToBuffer(text.data(), *bytes);
    text.truncate(end - text.constData());
    if (decoder.hasError()) {
        if (error)
            *error = documentError(UnreadableContents, notUtf8Reason(*bytes));
        return false;
    }
    m_byteOrderMark = bytes->startsWith(kByteOrderMark);
    setContents(std::move(text));
    return true;
}

// --- Writing ---

std::optional<FileWrapper> TVXDocument::fileWrapperOfType(const QString& type, MaybeError* error)
{
    for (const QString& kind : { DocumentTypes::PlainText, DocumentTypes::HTML, DocumentTypes::XML, DocumentTypes::Data }) {
        if (DocumentTypes::conformsTo(type, kind))
            return utfTextFileWrapper(error);
    }
    if (DocumentTypes::conformsTo(type, DocumentTypes::Text))
        return txtFileWrapper(error);
    if (error)
        *error = documentError(NotText, QStringLiteral("The document cannot be written as “%1”.").arg(type));
    return std::nullopt;
}

std::optional<FileWrapper> TVXDocument::utfTextFileWrapper(MaybeError*)
{
    // The editor's file text keeps the loaded line ends and no-break spaces.
    const QString text = editorText(true);
    FileWrapper wrapper = FileWrapper::regularFile(withByteOrderMark(m_byteOrderMark, text.toUtf8()));
    if (auto* editor = editorViewController())
        editor->updateDocument();
    return wrapper;
}

std::optional<FileWrapper> TVXDocument::txtFileWrapper(MaybeError*)
{
    FileWrapper wrapper = FileWrapper::regularFile(convertToASCII().toLatin1());
    if (auto* editor = editorViewController())
        editor->updateDocument();
    return wrapper;
}

QString TVXDocument::convertToASCII()
{
    const QString text = editorText(true);
    bool ascii = true;
    for (const QChar c : text)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii)
        return text;
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() < 0x7F)
            kept.append(c);
    }
    return kept;
}

bool TVXDocument::prepareSavePanel(platform::SavePanelOptions& options)
{
    if (!m_defaultSaveLocationURL.isEmpty())
        options.directory = m_defaultSaveLocationURL.toLocalFile();
    return true;
}

// --- Saving ---

void TVXDocument::setSaveSessionHandler(std::function<void(TVXDocument*)> handler)
{
    saveSessionHandler() = std::move(handler);
}

bool TVXDocument::saveDocument(QObject* sender)
{
    // Before the platform's save settles it without knowing where the watch saw the file go.
    settleMissingFile(fileSeenMovedTo());
    bool saved = false;
    if (!fileURL().isEmpty() || sender)
        saved = platform::Document::saveDocument(sender);
    else if (!m_pseudoURL.isEmpty())
        saved = saveMiniDocument();
    else
        writeTempFile(true);
    setIsQuickOpen(false);
    return saved;
}

namespace {

// What a file name may hold, in bytes, on the file systems Linux uses.
constexpr qsizetype kFileNameBytes = 255;

} // namespace

QStringList TVXDocument::spareDraftFolders()
{
    return { appendPathComponent(platform::cacheDirectory(MagicStrings::APPNAME), MagicStrings::AUTOSAVE_TEMP_FOLDER),
        appendPathComponent(appendPathComponent(platform::runtimeDirectory(), MagicStrings::APPNAME), MagicStrings::AUTOSAVE_TEMP_FOLDER) };
}

QString TVXDocument::newestCopyOfDraft(const QString& path)
{
    // A copy of the same name in a spare folder was written when the draft's own folder could not
    // take it, and goes at the next write there: it holds the later text unless it is older. At
    // an equal time (both written within one tick of the file system's clock) it is the later.
    QString newest = path;
    QDateTime newestTime = QFileInfo(path).lastModified();
    const QString name = lastPathComponent(path);
    for (const QString& folder : spareDraftFolders()) {
        const QString copy = appendPathComponent(folder, name);
        const QFileInfo info(copy);
        if (copy == path || !info.isFile())
            continue;
        if (!newestTime.isValid() || info.lastModified() >= newestTime) {
            newest = copy;
            newestTime = info.lastModified();
        }
    }
    return newest;
}

std::optional<QUrl> TVXDocument::createTempFileURL(const QString& displayName, QString* error)
{
    const QString folder = appendPathComponent(getApplicationDirectoryPath(MagicStrings::APPNAME), MagicStrings::AUTOSAVE_TEMP_FOLDER);
    if (const auto failure = createDirectoryAtPath(folder)) {
        if (error)
            *error = failure->message;
        return std::nullopt;
    }
    return tempFileURLIn(folder, displayName);
}

QUrl TVXDocument::tempFileURLIn(const QString& folder, const QString& displayName)
{
    // A new UUID stands for the process's globally unique string: every call differs.
    const QString unique = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('_');
    const QString extension = QLatin1Char('.') + MagicStrings::AUTOSAVE_TEMP_FILE_EXT;
    const QString name = unique + platform::nameForTitle(displayName, kFileNameBytes - platform::encodeFileName(unique + extension).size()) + extension;
    return QUrl::fromLocalFile(appendPathComponent(folder, name));
}

bool TVXDocument::autoSaveToTempFile()
{
    return writeTempFile(false);
}

bool TVXDocument::writeTempFile(bool inBackground)
{
    if (!fileURL().isEmpty())
        return false;
    EditorViewControllerInterface* editor = editorViewController();
    if (!editor)
        return false;
    if (m_draftWrite) {
        // The timed save leaves a write under way alone (the typing since goes in the next);
        // anything else has it end first.
        if (inBackground)
            return true;
        finishDraftWrite();
    }
    if (!editor->changedSinceLastTempAutoSave())
        return !m_tempFileURL.isEmpty() && checkIfFileExists(m_tempFileURL.toLocalFile());
    const bool isNew = m_tempFileURL.isEmpty();
    QUrl url = m_tempFileURL;
    if (isNew) {
        QString why;
        const std::optional<QUrl> made = createTempFileURL(displayName(), &why);
        if (made) {
            url = *made;
        } else {
            // The drafts folder cannot be made (a full disk): a spare folder may take the draft.
            appLog().warning(QStringLiteral("Error saving temp file %1: %2").arg(displayName(), why));
            url = tempFileURLIn(appendPathComponent(getApplicationDirectoryPath(MagicStrings::APPNAME), MagicStrings::AUTOSAVE_TEMP_FOLDER),
                displayName());
        }
    }
    const QString path = url.toLocalFile();
    platform::TextView* view = editor->getEditorTextView();
    if (inBackground && view && !path.isEmpty()) {
        // The timer's copy is written on a worker, from the text as it is now, whatever its
        // length: typing goes on meanwhile, and counts as changed since this copy.
        editor->setChangedSinceLastTempAutoSave(false);
        auto write = std::make_unique<DraftWrite>();
        write->path = path;
        write->isNew = isNew;
        write->written = QtConcurrent::run([text = view->fileStringLater(), path, name = displayName()] { return writeDraft(text(), path, name); });
        const quint64 generation = ++m_draftWriteGeneration;
        // Held before the continuation is attached: a write already done runs it at once.
        QFuture<std::optional<QString>> written = write->written;
        m_draftWrite = std::move(write);
        written.then(this, [this, generation](const std::optional<QString>&) {
            // Not when its result was taken already (something waited for it).
            if (m_draftWrite && generation == m_draftWriteGeneration)
                finishDraftWrite();
        });
        return true;
    }
    const auto text = editor->getTextStorage(false);
    if (path.isEmpty() || !text)
        return false;
    const std::optional<QString> written = writeDraft(*text, path, displayName());
    if (!written)
        return false; // no copy was made anywhere: a new document has none
    editor->setChangedSinceLastTempAutoSave(false);
    tempFileWritten(path, *written, isNew);
    return true;
}

void TVXDocument::finishDraftWrite()
{
    if (!m_draftWrite)
        return;
    const std::unique_ptr<DraftWrite> write = std::move(m_draftWrite);
    const std::optional<QString> written = write->written.result();
    if (!written) {
        // Nothing was written: the text is still to be kept, at the next timed save at the latest.
        if (EditorViewControllerInterface* editor = editorViewController())
            editor->setChangedSinceLastTempAutoSave(true);
        return;
    }
    tempFileWritten(write->path, *written, write->isNew);
}

void TVXDocument::tempFileWritten(const QString& path, const QString& written, bool isNew)
{
    const QString listed = m_tempFileURL.toLocalFile();
    m_tempFileURL = QUrl::fromLocalFile(path);
    // The session must name a file that is there: a copy made elsewhere is listed in its place
    // when the draft's own file does not exist (a newer copy of a file that does is found by
    // its name when the draft is opened again).
    if (written != path && !checkIfFileExists(path))
        m_tempFileURL = QUrl::fromLocalFile(written);
    if ((isNew || m_tempFileURL.toLocalFile() != listed) && saveSessionHandler())
        saveSessionHandler()(this);
    // A copy made every few seconds is no news on the terminal.
    appLog().debug(QStringLiteral("Saved to: ") + written);
}

std::optional<QString> TVXDocument::writeDraft(const QString& text, const QString& path, const QString& displayName)
{
    const QString name = lastPathComponent(path);
    // Atomically: a crash or a full disk mid-write leaves the previous copy whole.
    const auto error = writeToFile(text, path, true);
    if (!error) {
        // Copies made elsewhere while this folder could not take the draft are older now.
        for (const QString& folder : spareDraftFolders()) {
            const QString copy = appendPathComponent(folder, name);
            if (copy != path && QFileInfo(copy).isFile())
                QFile::remove(copy);
        }
        return path;
    }
    QStringList failures { QStringLiteral("%1: %2").arg(path, error->message) };
    for (const QString& folder : spareDraftFolders()) {
        const QString copy = appendPathComponent(folder, name);
        if (copy == path)
            continue;
        if (const auto failure = createDirectoryAtPath(folder)) {
            failures << QStringLiteral("%1: %2").arg(folder, failure->message);
            continue;
        }
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (const auto failure = writeToFile(text, copy, true)) {
            failures << QStringLiteral("%1: %2").arg(copy, failure->message);
            continue;
        }
        appLog().error(QStringLiteral("The draft %1 could not be written (%2); it is kept in %3").arg(displayName, error->message, copy));
        return copy;
    }
    appLog().error(QStringLiteral("Error saving temp file %1: it could be written nowhere (%2)").arg(displayName, failures.join(QStringLiteral("; "))));
    return std::nullopt;
}

void TVXDocument::finishLoadingText()
{
    if (m_editor && m_editorObject) {
        // With nothing typed the text on disk is all there is: the rest of a long load is not
        // worth a wait.
        if (platform::TextView* view = m_editor->getEditorTextView(); view && view->hasHeldInput())
            view->finishLoadingNow();
    }
}

bool TVXDocument::saveForTermination()
{
    finishLoadingText();
    // A timed save under way ends first: it may clear the edited state, or hold the file.
    finishBackgroundWrite();
    if (m_isDirectory)
        return true;
    // An untouched note deleted since the last look: its text exists only here.
    if (isNote() && !isDocumentEdited())
        return keepTextIfNoteDeleted();
    if (!isDocumentEdited())
        return true;
    if (isNote())
        return saveMiniDocument();
    if (fileURL().isEmpty())
        return autoSaveToTempFile();
    // A file renamed meanwhile is followed; one trashed or moved away is never made again.
    settleMissingFile(fileSeenMovedTo());
    bool fileAsRead = !isFileDeleted() && !fileChangedOnDisk();
    if (fileAsRead) {
        MaybeError error;
        if (saveInPlace(&error))
            return true;
        appLog().error(QStringLiteral("Error saving %1 at termination: %2").arg(filePath(), error ? error->message : QString()));
        // The refused write left the file as it was, unless another program wrote meanwhile.
        fileAsRead = !fileChangedOnDisk() && !platform::hasUndecodableBytes(filePath());
    }
    // The other program's version (or the file's absence) stays; ours becomes a draft.
    // Where the drafts folder cannot be made, a spare folder may take the draft.
    const QUrl draft = createTempFileURL(displayName())
                           .value_or(tempFileURLIn(appendPathComponent(getApplicationDirectoryPath(MagicStrings::APPNAME),
                                                       MagicStrings::AUTOSAVE_TEMP_FOLDER),
                               displayName()));
    if (const std::optional<QString> written = writeDraft(editorText(false), draft.toLocalFile(), displayName())) {
        if (fileAsRead)
            keepDraftOfFile(QUrl::fromLocalFile(*written));
        else
            keepAsDraft(QUrl::fromLocalFile(*written));
        return true;
    }
    appLog().error(QStringLiteral("Error saving a draft of %1: no place could take it").arg(filePath()));
    return false;
}

void TVXDocument::keepAsDraft(const QUrl& draft)
{
    // The text no longer belongs to the file: the document becomes an untitled one of the same
    // name whose copy is the draft, so that the session lists the draft and the next start shows
    // the typing in its place.
    appLog().info(QStringLiteral("The unsaved text of %1 is kept in %2").arg(filePath(), draft.toLocalFile()));
    const QString name = displayName();
    unlinkTempFile();
    m_tempFileURL = draft;
    setDisplayName(name);
    setFileDeleted(false);
    setFileURL(QUrl());
}

void TVXDocument::keepDraftOfFile(const QUrl& draft)
{
    // Only the file could not take the text: it comes back with it in its tab, edited, so that
    // the next save writes it there.
    const QString version = FileDraft::versionOfFile(filePath());
    appLog().info(QStringLiteral("The unsaved text of %1 is kept in %2 until the file can take it").arg(filePath(), draft.toLocalFile()));
    unlinkTempFile();
    m_tempFileURL = draft;
    m_draftFileVersion = version;
}

void TVXDocument::unlinkTempFile()
{
    // A copy being written would come back after its removal.
    finishDraftWrite();
    if (m_tempFileURL.isEmpty())
        return;
    const QString path = m_tempFileURL.toLocalFile();
    QFile file(path);
    if (file.exists() && !file.remove()) {
        appLog().error(QStringLiteral("Error unlinking temp: ") + file.errorString());
        return;
    }
    for (const QString& folder : spareDraftFolders()) {
        const QString copy = appendPathComponent(folder, lastPathComponent(path));
        if (copy != path && QFileInfo(copy).isFile())
            QFile::remove(copy);
    }
    m_tempFileURL.clear();
    m_draftFileVersion.clear();
}

bool TVXDocument::writeSafelyToURL(const QUrl& url, const QString& type, platform::SaveOperation operation, MaybeError* error)
{
    // A note still to be read has no text yet: an empty file, and then the record deleted as
    // the setting may ask, would lose the note.
    if (m_awaitingNote) {
        if (error)
            *error = documentError(NoteNotReadYet,
                QStringLiteral("The note “%1” cannot be saved as a file before its text is read from the notes database.")
                    .arg(platform::visibleText(displayName())));
        return false;
    }
    // The file first: a refused write leaves the note and its record as they were.
    if (!platform::Document::writeSafelyToURL(url, type, operation, error))
        return false;
    if (operation == platform::SaveOperation::SaveTo)
        return true;
    fileWasWritten(url);
    return true;
}

void TVXDocument::fileWasWritten(const QUrl& url)
{
    detachNoteAfterFileWrite();
    // A file that held its text in a draft holds it itself now: the session lists it plainly.
    const bool draftOfFile = !m_draftFileVersion.isEmpty() && !m_tempFileURL.isEmpty();
    unlinkTempFile();
    // The session lists the document by its new name once it has it (onFileURLChanged).
    m_sessionSaveDue = url != fileURL();
    if (draftOfFile && !m_sessionSaveDue && saveSessionHandler())
        saveSessionHandler()(this);
}

std::optional<platform::Document::BackgroundContents> TVXDocument::backgroundFileContents(const QString& type)
{
    bool utf8 = false;
    for (const QString& kind : { DocumentTypes::PlainText, DocumentTypes::HTML, DocumentTypes::XML, DocumentTypes::Data })
        utf8 = utf8 || DocumentTypes::conformsTo(type, kind);
    if (!utf8 || m_isDirectory)
        return std::nullopt;
    // As the UTF-8 writer, with the file's line ends and the encoding left to the worker: the
    // text is shared, not copied.
    EditorViewControllerInterface* editor = editorViewController();
    platform::TextView* view = editor ? editor->getEditorTextView() : nullptr;
    const bool mark = m_byteOrderMark;
    if (!view) {
        const QString text = editorText(true);
        return BackgroundContents { text.size(), [text, mark] { return withByteOrderMark(mark, text.toUtf8()); } };
    }
    view->breakUndoCoalescing();
    // The editor's text is the contents from now on, as after any writer took it.
    m_contentsIsEditorText = true;
    editor->updateDocument();
    return BackgroundContents { view->textLength(), [text = view->fileStringLater(), mark]() mutable {
        // Let go of the text once converted: shared with the view (when no copy was ready), a
        // key typed while the file is written would copy all of it; a copy's block goes back
        // for the next copy.
        QByteArray bytes = withByteOrderMark(mark, text().toUtf8());
        text = nullptr;
        return bytes;
    } };
}

void TVXDocument::fileWrittenInBackground(const QUrl& url, platform::SaveOperation operation)
{
    if (operation != platform::SaveOperation::SaveTo)
        fileWasWritten(url);
}

void TVXDocument::didWriteInBackground(const QUrl&)
{
    // A change by another program while the file was written was not looked at then (the
    // document was still edited): it is now.
    presentedItemDidChange();
}

void TVXDocument::canCloseDocument(QObject* asker, const std::function<void(bool)>& answer)
{
    finishLoadingText();
    // A note deleted and not yet noticed keeps its text in a draft, which is then asked about.
    keepTextIfNoteDeleted();
    if (!m_pseudoURL.isEmpty())
        saveMiniDocument();
    const bool atQuit = qobject_cast<TVXDocumentController*>(asker) != nullptr;
    // At quit an untitled document is never asked about, whether or not its first timed copy
    // has been made: its text goes to its temporary copy (made now if need be, which lists it
    // in the session) and comes back with the next session. The edited state stays: a quit
    // that another document refuses leaves this one as it was. Only a copy that cannot be
    // written leaves the question.
    const bool untitled = fileURL().isEmpty() && m_pseudoURL.isEmpty() && !m_isDirectory;
    if (atQuit && untitled)
        finishDraftWrite();
    if (atQuit && untitled && (!m_tempFileURL.isEmpty() || isDocumentEdited()) && autoSaveToTempFile()) {
        answer(true);
        return;
    }
    platform::Document::canCloseDocument(asker, answer);
}

// --- Notes ---

void TVXDocument::handleMiniNoteTitleEdited(const platform::Notification& notification)
{
    const QVariantMap& payload = notification.userInfo;
    const QVariant title = payload.value(Notifications::MINI_NOTE_EDITED_TITLE_PAYLOAD);
    const QVariant oldURL = payload.value(Notifications::MINI_NOTE_EDITED_OLDURL_PAYLOAD);
    const QVariant newURL = payload.value(Notifications::MINI_NOTE_EDITED_NEWURL_PAYLOAD);
    if (title.typeId() != QMetaType::QString || oldURL.typeId() != QMetaType::QUrl || newURL.typeId() != QMetaType::QUrl)
        return;
    // The old URL carries the old title: only the tab of exactly that note reacts.
    if (m_pseudoURL.isEmpty() || oldURL.toUrl().toEncoded() != m_pseudoURL.toEncoded())
        return;
    m_pseudoURL = newURL.toUrl();
    setDisplayName(title.toString());
    showNewTitle();
}

void TVXDocument::showNewTitle()
{
    // In a window of tabs the title is the front tab's: the window's controller sets it, and
    // leaves it alone for a tab behind another.
    if (TVXDocumentDelegate* owner = delegate()) {
        owner->documentDidUpdate(this);
        return;
    }
    if (auto* editor = editorViewController()) {
        if (QWidget* view = editor->view(); view && view->window() != view)
            view->window()->setWindowTitle(platform::visibleText(displayName()));
        editor->updateDocument();
    }
}

// --- Closing ---

void TVXDocument::onFileURLChanged()
{
    if (auto* editor = editorViewController())
        editor->setTitle(isFileDeleted() ? displayName() + QStringLiteral(" (deleted)") : displayName());
    // The tab and the window show the new name (or the deletion) at once.
    if (TVXDocumentDelegate* owner = delegate()) {
        owner->documentDidUpdate(this);
        owner->documentFileURLDidChange(this);
    }
    // Written to another file (Save As, a first save): the session lists it under that name.
    if (std::exchange(m_sessionSaveDue, false) && !isClosed() && saveSessionHandler())
        saveSessionHandler()(this);
    // The file is watched for changes made by other programs.
    if (m_isDirectory || isClosed())
        return;
    if (!m_fileWatch) {
        m_fileWatch = new platform::FileWatch(this);
        connect(m_fileWatch, &platform::FileWatch::changed, this, &TVXDocument::presentedItemDidChange);
    }
    m_fileWatch->watch(fileURL().isEmpty() ? QString() : fileURL().toLocalFile());
    // Back already, between the look that found it gone and the new watch: no event will say so.
    if (isFileDeleted() && platform::pathExists(fileURL().toLocalFile())) {
        QMetaObject::invokeMethod(this, [self = QPointer<TVXDocument>(this)] {
            if (self)
                self->presentedItemDidChange();
        }, Qt::QueuedConnection);
    }
}

void TVXDocument::close()
{
    if (m_editor && m_editorObject)
        m_editor->removeDelegates();
    releaseEditor();
    m_fileSystemItem.reset();
    if (m_fileWatch)
        m_fileWatch->watch(QString());
    platform::Document::close();
}

} // namespace penwick
