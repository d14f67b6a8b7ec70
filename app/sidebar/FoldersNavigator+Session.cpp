// The window's session as far as the sidebar keeps it: the root folders and the
// documents of the last session, saved in the settings and reopened in order.
#include "sidebar/FoldersNavigator.h"

#include "CoreMagicStrings.h"
#include "Extensions/FileManagerAdditions.h"
#include "Extensions/Realm.h"
#include "Extensions/StringAdditions.h"
#include "Models/ScratchDocument.h"
#include "Models/ShadowDocument.h"
#include "platform/FileNames.h"
#include "platform/StandardLocations.h"
#include "platform/UserDefaults.h"
#include "common/AppLogger.h"
#include "common/FileDraft.h"
#include "common/MiniDocumentType.h"
#include "common/Prefs.h"
#include "sidebar/NoteSectionSupport.h"
#include "sidebar/NoteSections.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include <algorithm>

namespace penwick {

using platform::UserDefaults;

namespace {

std::optional<QStringList> stringList(const QVariant& value)
{
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList strings;
    for (const QVariant& element : value.toList()) {
        if (element.typeId() != QMetaType::QString)
            return std::nullopt;
        strings << element.toString();
    }
    return strings;
}

QString pathOf(const QUrl& url)
{
    return url.isLocalFile() ? url.toLocalFile() : url.path();
}

// Where the session's documents are kept when the settings cannot be written (a full disk), in
// order: the cache folder, then the runtime folder (which a full home does not fill). A copy
// there is the later session until a session is stored in the settings again, which removes it.
QStringList spareSessionPaths()
{
    const QString name = QStringLiteral("lastSessionDocuments.json");
    return { appendPathComponent(platform::cacheDirectory(CoreMagicStrings::APPNAME), name),
        appendPathComponent(appendPathComponent(platform::runtimeDirectory(), CoreMagicStrings::APPNAME), name) };
}

void removeSpareSessions()
{
    for (const QString& path : spareSessionPaths()) {
        if (QFileInfo(path).isFile())
            QFile::remove(path);
    }
}

void keepSpareSession(const QStringList& urlStrings)
{
    const QString text = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(urlStrings)).toJson());
    QStringList failures;
    for (const QString& path : spareSessionPaths()) {
        const std::optional<FileError> error = writeToFile(text, path, true);
        if (!error) {
            appLog().error(QStringLiteral("%1; the session is kept in %2").arg(UserDefaults::standard().lastError(), path));
            for (const QString& other : spareSessionPaths()) {
                if (other != path && QFileInfo(other).isFile())
                    QFile::remove(other);
            }
            return;
        }
        failures << QStringLiteral("%1: %2").arg(path, error->message);
    }
    appLog().error(QStringLiteral("%1; the session could be kept nowhere else (%2)")
                       .arg(UserDefaults::standard().lastError(), failures.join(QStringLiteral("; "))));
}

// The latest session kept aside, if any.
std::optional<QStringList> spareSession()
{
    QString newest;
    QDateTime newestTime;
    for (const QString& path : spareSessionPaths()) {
        const QFileInfo info(path);
        if (info.isFile() && (newest.isEmpty() || info.lastModified() > newestTime)) {
            newest = path;
            newestTime = info.lastModified();
        }
    }
    QFile file(newest);
    if (newest.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument json = QJsonDocument::fromJson(file.readAll());
    if (!json.isArray())
        return std::nullopt;
    return stringList(json.array().toVariantList());
}

} // namespace

void FoldersNavigator::saveSessionFolders()
{
    UserDefaults::standard().setValue(Prefs::SESSION_RESTORE_FOLDERS, m_rootFolderPaths);
}

void FoldersNavigator::saveSessionDocuments(const QList<std::optional<QString>>& urlStrings, const QVariantMap& otherSettings)
{
    QStringList kept;
    for (const std::optional<QString>& url : urlStrings) {
        if (url)
            kept << *url;
    }
    // One write: a kill between two would leave a session whose parts disagree (a window listed
    // twice, another lost).
    QVariantMap session = otherSettings;
    session.insert(Prefs::SESSION_RESTORE_FOLDERS, m_rootFolderPaths);
    session.insert(Prefs::SESSION_RESTORE_DOCS, kept);
    // The documents are what a restart must find: with the settings unwritable they are kept
    // aside, so that a draft made at the end still comes back in its tab.
    if (UserDefaults::standard().setValues(session))
        removeSpareSessions();
    else
        keepSpareSession(kept);
}

bool FoldersNavigator::restoreFolders()
{
    const std::optional<QStringList> paths = stringList(UserDefaults::standard().object(Prefs::SESSION_RESTORE_FOLDERS));
    if (!paths)
        return false;
    for (const QString& path : *paths)
        openFolderInternally(path, false, [this](const FolderItemPtr& root) { restoreExpandedItemsOfRoot(root); });
    return true;
}

std::optional<QStringList> FoldersNavigator::storedSessionDocuments()
{
    if (std::optional<QStringList> spare = spareSession())
        return spare;
    return stringList(UserDefaults::standard().object(Prefs::SESSION_RESTORE_DOCS));
}

bool FoldersNavigator::restoreSession()
{
    // The stored session stays until the next save replaces it; this window reopens it once.
    if (m_sessionRestored)
        return true;
    m_sessionRestored = true;
    m_restoreInSession = true;
    if (const std::optional<QStringList> strings = storedSessionDocuments())
        restoreSessionDocuments(*strings);
    m_restoreInSession = false;
    return true;
}

void FoldersNavigator::restoreSessionDocuments(const QStringList& urlStrings)
{
    std::vector<std::optional<QUrl>> urls;
    for (const QString& text : urlStrings) {
        const QUrl url = platform::urlFromString(text);
        urls.push_back(url.isValid() && !url.isEmpty() ? std::optional<QUrl>(url) : std::nullopt);
    }
    std::reverse(urls.begin(), urls.end());
    restoreDocuments(std::move(urls));
}

void FoldersNavigator::restoreDocuments(std::vector<std::optional<QUrl>> remaining)
{
    while (!remaining.empty()) {
        const std::optional<QUrl> url = remaining.back();
        remaining.pop_back();

        const std::optional<MiniDocumentType> type = url ? miniDocumentTypeOfURL(*url) : std::nullopt;
        if (type && url && !url->host().isEmpty()) {
            // A note reopens at once, or is skipped when its record is gone. While the database
            // is still being opened, the tab comes now, titled from its URL, and its text once
            // it opens: the window never waits for the file.
            if (!RealmSetup::isAvailable() && RealmSetup::isBeingOpened()) {
                note_sections::openAwaitedNoteDocument(*url,
                    note_sections::bundledImage(*type == MiniDocumentType::Shadow ? QStringLiteral("shadowNote") : QStringLiteral("scratchNote")));
            } else if (*type == MiniDocumentType::Shadow) {
                if (const std::optional<ShadowDocument> note = Realm::objectForPrimaryKey<ShadowDocument>(url->host()))
                    ShadowDocumentsNavigator::openDocument(*note);
            } else if (const std::optional<ScratchDocument> note = Realm::objectForPrimaryKey<ScratchDocument>(url->host())) {
                ScratchDocumentsNavigator::openDocument(*note);
            }
            continue;
        }

        QPointer<FoldersNavigator> self(this);
        // A file whose unsaved text a draft holds comes back with it (or, when the file is not
        // as the draft left it, the draft as a draft of its own); with the draft gone, the file.
        const std::optional<FileDraft> draft = url ? FileDraft::fromSessionURL(*url) : std::nullopt;
        if (draft && m_host && checkIfFileExists(draft->draftPath)) {
            m_host->reopenDocumentWithContentsOfURL(*url, true,
                [self, remaining, draftPath = draft->draftPath](SidebarDocument* document, bool, const std::optional<SidebarOpenError>&) {
                    if (document && !document->fileURL())
                        document->postAutoSaveRestore(draftPath);
                    else if (document && self)
                        document->setFileSystemItem(self->selectItemWithPath(pathOf(*document->fileURL())));
                    if (self)
                        self->restoreDocuments(remaining);
                });
            return;
        }
        const std::optional<QUrl> opened = draft ? std::optional<QUrl>(draft->file) : url;
        const QString path = opened ? pathOf(*opened) : QString();
        if (path.isEmpty() || !checkIfFileExists(path) || !m_host)
            continue;

        if (fileExtension(path) == CoreMagicStrings::AUTOSAVE_TEMP_FILE_EXT) {
            m_host->reopenDocumentWithContentsOfURL(*opened, true,
                [self, remaining, path](SidebarDocument* document, bool, const std::optional<SidebarOpenError>&) {
                    if (document)
                        document->postAutoSaveRestore(path);
                    if (self)
                        self->restoreDocuments(remaining);
                });
            return;
        }
        m_host->openDocumentWithContentsOfURL(*opened, true,
            [self, remaining](SidebarDocument* document, bool, const std::optional<SidebarOpenError>& error) {
                const std::optional<QUrl> canonical = document ? document->canonicalURL() : std::nullopt;
                const QString restored = canonical ? pathOf(*canonical) : QString();
                if (document && !restored.isEmpty()) {
                    if (error) {
                        appLog().warning(QStringLiteral("Couldn't restore %1: %2").arg(restored, error->localizedDescription));
                    } else if (self) {
                        document->setFileSystemItem(self->selectItemWithPath(restored));
                        appLog().debug(QStringLiteral("Restored ") + restored);
                    }
                }
                if (self)
                    self->restoreDocuments(remaining);
            });
        return;
    }
}

} // namespace penwick
