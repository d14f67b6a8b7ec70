/*
 * Keeps the sidebar's folder tree: a hidden FOLDERS root whose children are root folders, filled
 * lazily as rows expand and kept in step with the disk. A selection or double click either toggles
 * a folder or opens a file through the document host, and completeOpen then links the document to
 * its row. Expansion lists a folder through the filter service, and indexInTurns spreads the
 * indexing of large folders over later event-loop turns. Renames and trashes act on disk first;
 * only on success are the rows, the expansion records, the watchers and the host's open documents
 * updated. The restore flags m_restoreInSession and m_isRestoringExpandedItems stop selections and
 * opens while a session is being brought back.
 */
#include "sidebar/FoldersNavigator.h"

#include "platform/VisibleText.h"
#include "platform/Dialogs.h"
#include "platform/FileIcons.h"
#include "platform/FileNames.h"
#include "platform/HeldFiles.h"
#include "platform/Trash.h"
#include "platform/document/DocumentError.h"

#include "Extensions/FileManagerAdditions.h"
#include "Extensions/StringAdditions.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "common/AppLogger.h"
#include "common/Prefs.h"
#include "sidebar/FileWatcher.h"
#include "sidebar/NewFileSystemDialogController.h"
#include "sidebar/TVXNavigatorPreferencesFactory.h"

#include <QDir>
#include <QHash>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>

namespace penwick {

// The trash confirmation and the new-item dialog are stored as callables, so moveItemToTrash and
// the item creation call through these members rather than through the dialogs themselves.
FoldersNavigator::FoldersNavigator(TreeListView* sourceList, SidebarFavorites* favorites, SidebarDocumentHost* host, QObject* parent)
    : SidebarNavigator(sourceList, parent)
    , m_favorites(favorites)
    , m_host(host)
    , m_filterService(std::make_shared<TVXFileSystemFilterService>())
    , m_fileManagerBus(QDBusConnection::sessionBus())
{
    // The hidden root gets a fresh uppercase UUID each time a navigator is built, so its
    // identifier never matches that of an earlier one.
    auto root = TreeListItem::itemWithTitle(QStringLiteral("FOLDERS"), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    root->setChildren({});
    setRootItem(root);
    m_confirmTrash = [](const QString& message, const QString& informative) {
        platform::AlertSpec alert;
        alert.messageText = message;
        alert.informativeText = informative;
        alert.style = platform::AlertStyle::Warning;
        alert.buttons = { QStringLiteral("Yes"), QStringLiteral("Cancel") };
        alert.cancelButton = 1;
        // Return must not delete: the safe button is the default.
        alert.defaultButton = 1;
        // Button 0 is "Yes", so only an explicit Yes returns true; Cancel, Escape or Return
        // (default 1) all refuse.
        return platform::Dialogs::current().runModalAlert(nullptr, alert) == 0;
    };
    m_newItemDialog = [](const QString& type, const QString& baseFolder) {
        return NewFileSystemDialogController::runForType(type, baseFolder);
    };
    // Each change of the ignore-files preference makes this navigator apply the new rules through
    // ignoreRulesChanged.
    platform::NotificationCenter::defaultCenter().addObserver(this, TVXNavigatorPreferencesFactory::IGNORE_FILES_AND_FOLDERS_CHANGED,
        nullptr, [this](const platform::Notification&) { ignoreRulesChanged(); });
}

FoldersNavigator::~FoldersNavigator()
{
    // Each watcher is closed before the lists are cleared.
    for (FileWatcher* watcher : m_fileWatchers)
        watcher->close();
    m_fileWatchers.clear();
    m_watches.clear();
    appLog().debug(QStringLiteral("Deallocated Folders Navigator"));
}

FolderItemPtr FoldersNavigator::asFolderItem(const TreeListItemPtr& item)
{
    return std::dynamic_pointer_cast<FolderNavigatorItem>(item);
}

// Only children that are FolderNavigatorItems count as root folders; any other row under the
// hidden root is skipped.
std::vector<FolderItemPtr> FoldersNavigator::rootFolders() const
{
    std::vector<FolderItemPtr> roots;
    for (const TreeListItemPtr& child : rootItem()->children()) {
        if (FolderItemPtr folder = asFolderItem(child))
            roots.push_back(folder);
    }
    return roots;
}

bool FoldersNavigator::isRootExpanded() const
{
    // The preference stores the collapsed state, so the result is its negation.
    return !platform::UserDefaults::standard().boolForKey(Prefs::OUTLINE_COLLAPSE_FOLDER);
}

bool FoldersNavigator::owns(const TreeListItem* item) const
{
    if (!item)
        return false;
    // The navigator claims its hidden root and every folder item, whatever tree that item sits in.
    return item == rootItem().get() || dynamic_cast<const FolderNavigatorItem*>(item) != nullptr;
}

bool FoldersNavigator::isItemExpandable(const TreeListItemPtr& item)
{
    // The hidden root can always expand; among folder items only directories can, and other rows
    // cannot.
    if (item == rootItem())
        return true;
    const FolderItemPtr folder = asFolderItem(item);
    return folder && folder->isDirectory();
}

QIcon FoldersNavigator::iconForItem(const TreeListItemPtr& item)
{
    const FolderItemPtr folder = asFolderItem(item);
    if (!folder)
        return {};
    return platform::iconForFileKind(folder->fullPath(), folder->isDirectory());
}

void FoldersNavigator::handleDeleteKeyForItem(const TreeListItemPtr& item)
{
    if (FolderItemPtr folder = asFolderItem(item))
        moveItemToTrash(folder);
}

void FoldersNavigator::handleDoubleClickForItem(const TreeListItemPtr& item)
{
    setIsQuickOpenInProgress(false);
    const FolderItemPtr folder = asFolderItem(item);
    if (!folder)
        return;
    if (folder->isDirectory())
        toggleExpand(folder);
    else
        openItem(folder, false);
}

void FoldersNavigator::handleSelection(const TreeListItemPtr& item)
{
    // While restoreSession runs, the selections it causes with selectItemWithPath must not toggle
    // or reopen the rows.
    if (m_restoreInSession)
        return;
    const FolderItemPtr folder = asFolderItem(item);
    if (!folder)
        return;
    // Unlike a double click, which trusts the item's flag, this asks the disk; a row whose path is
    // no longer a directory is opened as a quick open.
    if (checkIfPathExists(folder->fullPath()).isDir)
        toggleExpand(folder);
    else
        openItem(folder, true);
}

void FoldersNavigator::handleWillExpand(const TreeListItemPtr& item)
{
    const FolderItemPtr folder = asFolderItem(item);
    // A folder already listed, or one that isListingRoot reports, is left as it is.
    if (!folder || folder->isChildrenPopulated() || isListingRoot(folder))
        return;
    const FolderItemPtr parent = folder->folderParent();
    // A root folder is its own root; any deeper folder passes the root of its parent.
    const FolderItemPtr root = parent ? parent->rootFolder() : folder;
    folder->populateChildrenOfItem(root, [this](const QString& path) { return urlsGenerator(path); });
    indexInTurns(folder);
}

void FoldersNavigator::indexInTurns(const FolderItemPtr& folder)
{
    // Folders with at most childrenIndexedPerTurn children need no turns. Larger ones index that
    // many per zero-delay timer until indexSomeChildren returns true; the weak pointer ends the
    // chain once the folder is gone.
    if (!folder || folder->numberOfChildren() <= childrenIndexedPerTurn)
        return;
    QTimer::singleShot(0, this, [this, weak = std::weak_ptr<FolderNavigatorItem>(folder)] {
        const FolderItemPtr current = weak.lock();
        if (current && !current->indexSomeChildren(childrenIndexedPerTurn))
            indexInTurns(current);
    });
}

std::vector<FolderEntry> FoldersNavigator::urlsGenerator(const QString& folderPath) const
{
    auto entries = m_filterService->getFilteredContentsForDirectoryAtPath(folderPath);
    // A listing that fails gives an empty folder rather than an error.
    return entries ? std::move(*entries) : std::vector<FolderEntry>();
}

void FoldersNavigator::openItem(const TreeListItemPtr& item, bool asQuickOpen)
{
    // Rows selected while expanded items are restored must not open files.
    if (m_isRestoringExpandedItems)
        return;
    const FolderItemPtr folder = asFolderItem(item);
    if (!folder || !m_host)
        return;
    if (asQuickOpen)
        setIsQuickOpenInProgress(true);
    // If the navigator is destroyed before the host calls back, completeOpen is skipped, but a
    // successfully opened document still gets its row.
    QPointer<FoldersNavigator> self(this);
    m_host->openDocumentWithContentsOfURL(asFileURL(folder->fullPath()), true,
        [self, folder, asQuickOpen](SidebarDocument* document, bool, const std::optional<SidebarOpenError>& error) {
            if (self)
                self->completeOpen(folder, asQuickOpen, document, error);
            else if (document && !error)
                document->setFileSystemItem(folder);
        });
}

void FoldersNavigator::completeOpen(const FolderItemPtr& item, bool asQuickOpen, SidebarDocument* document, const std::optional<SidebarOpenError>& error)
{
    setIsQuickOpenInProgress(false);
    if (error) {
        // One click on a row whose file has just gone stays silent (the row goes with it); a
        // file that is there but cannot be opened says why, as a double click does.
        const bool gone = error->code == platform::DocumentError::FileReadNoSuchFile;
        // Example: a single click on a file deleted a moment ago (quick open, FileReadNoSuchFile)
        // shows nothing; a double click on it, or any other error, shows the alert.
        if ((!asQuickOpen || !gone) && m_host)
            m_host->showErrorLoadingItem(*error, item->title(), item->fullPath());
        return;
    }
    if (!document)
        return;
    document->setFileSystemItem(item);
    // Only a deliberate open clears the quick-open mark; a quick-open document keeps the state the
    // host gave it.
    if (!asQuickOpen)
        document->setIsQuickOpen(false);
}

bool FoldersNavigator::refuseIfInUse(const FolderItemPtr& item, const QString& action)
{
    // Returns false at once for a file not in use; otherwise it logs, alerts and returns true, and
    // the caller does nothing.
    if (!platform::HeldFiles::isInUse(item->fullPath()))
        return false;
    // Moved away under the programs that write it, the notes database would be lost with
    // every note: the person is told why nothing happens.
    appLog().warning(QStringLiteral("Refused to %1 %2: the database is open").arg(action, item->fullPath()));
    platform::AlertSpec alert;
    alert.messageText = QStringLiteral("'%1' cannot be %2.").arg(platform::visibleText(item->title()), action == QLatin1String("rename") ? QStringLiteral("renamed") : QStringLiteral("moved to the Trash"));
    alert.informativeText = platform::HeldFiles::moveRefusal(item->fullPath());
    alert.style = platform::AlertStyle::Warning;
    platform::Dialogs::current().runModalAlert(nullptr, alert);
    return true;
}

void FoldersNavigator::moveItemToTrash(const FolderItemPtr& item)
{
    if (!item || refuseIfInUse(item, QStringLiteral("trash")))
        return;
    // With no confirmation callable set, nothing is ever trashed.
    if (!m_confirmTrash || !m_confirmTrash(QStringLiteral("Delete '%1'?").arg(platform::visibleText(item->title())), QStringLiteral("The item will be moved to the Trash")))
        return;
    if (const std::optional<QString> error = platform::moveToTrash(item->fullPath())) {
        appLog().warning(QStringLiteral("Error deleting item: ") + *error);
        reportFailure(QStringLiteral("'%1' could not be moved to the Trash").arg(platform::visibleText(item->title())), *error);
        return;
    }
    // The path is read before the row is removed, so the host is told the trashed location.
    const QString path = item->fullPath();
    removeChildItemAtPath(path, item->folderParent());
    // Its open documents are no longer on disk: their next save asks where.
    if (m_host)
        m_host->fileSystemItemTrashed(path);
}

void FoldersNavigator::reportFailure(const QString& message, const QString& reason)
{
    // The person asked for it (a trash, a new name): the item stays as it was, and the reason
    // is shown.
    platform::AlertSpec alert;
    alert.messageText = message;
    alert.informativeText = reason;
    alert.style = platform::AlertStyle::Warning;
    platform::Dialogs::current().runModalAlert(nullptr, alert);
}

void FoldersNavigator::setObjectValue(const QVariant& value, const TreeListItemPtr& item)
{
    const FolderItemPtr folder = asFolderItem(item);
    if (!folder || !value.canConvert<QString>())
        return;
    const QString name = value.toString();
    // A name is one path component: a "/" would move the item elsewhere.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String("..")) {
        appLog().warning(QStringLiteral("Couldn't update value for item ") + folder->title());
        reportFailure(QStringLiteral("'%1' could not be renamed").arg(platform::visibleText(folder->title())), QStringLiteral("A name cannot be empty, \".\" or \"..\", or hold a \"/\"."));
        return;
    }
    // Trailing slashes are stripped, keeping a lone "/", so parentPath sees the real parent:
    // "/a/b/" becomes "/a/b", and renaming it to "c" gives "/a/c".
    QString oldPath = folder->fullPath();
    while (oldPath.size() > 1 && oldPath.endsWith(QLatin1Char('/')))
        oldPath.chop(1);
    const QString newPath = appendPathComponent(parentPath(oldPath), name);
    // Typing the same name again is a no-op, with no in-use check and no rename.
    if (newPath == oldPath || refuseIfInUse(folder, QStringLiteral("rename")))
        return;
    const QByteArray from = platform::encodeFileName(oldPath);
    const QByteArray to = platform::encodeFileName(newPath);
    // Never onto a name that is taken.
    int result = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
    // EINVAL comes from file systems without RENAME_NOREPLACE; the fallback checks for the name
    // itself and sets EEXIST, so the alert reports the name as taken.
    if (result != 0 && errno == EINVAL) {
        const bool taken = checkIfPathExists(newPath).exists;
        result = taken ? -1 : std::rename(from.constData(), to.constData());
        if (taken)
            errno = EEXIST;
    }
    if (result != 0) {
        // errno is copied before the logging calls can change it.
        const int error = errno;
        appLog().warning(QStringLiteral("Error moving item ") + folder->title());
        reportFailure(QStringLiteral("'%1' could not be renamed").arg(platform::visibleText(folder->title())),
            error == EEXIST ? QStringLiteral("'%1' already exists.").arg(platform::visibleText(name)) : QString::fromLocal8Bit(std::strerror(error)) + QLatin1Char('.'));
        return;
    }
    TreeListView* list = sourceList();
    // All row changes of the rename happen inside one update batch, closed by endUpdates below.
    list->beginUpdates();
    const bool isRoot = !folder->folderParent();
    // A root's watch is stopped before its path changes and started again on the new path below.
    if (isRoot)
        stopWatching(folder);
    const FolderItemPtr root = folder->rootFolder();
    // The root's identifier is read before setFullPath, because renaming a root can change that
    // identifier.
    const QString rootIdentifier = root ? root->identifier() : QString();
    folder->setFullPath(newPath);
    // Its remembered expansion is filed under its path, so the identifier follows the rename.
    if (folder->identifier() == oldPath)
        folder->setIdentifier(newPath);
    // Every loaded row under the item gets the new prefix, and the expansion records are rewritten
    // to match, so expanded rows stay expanded.
    renameLoadedRows(folder, oldPath, newPath);
    renameExpandedItems(rootIdentifier, root, oldPath, newPath);
    if (isRoot) {
        startWatching(folder);
        rebuildRootFolderPaths();
    }
    list->endUpdates();
    // Open documents of the item follow it, so that a save does not make the old file again.
    if (m_host)
        m_host->fileSystemItemMoved(oldPath, newPath);
}

// Walks every loaded descendant. Example: renaming "/a/b" to "/a/c" turns "/a/b/x.txt" into
// "/a/c/x.txt"; an identifier is rewritten only when it is itself a path below the old one.
void FoldersNavigator::renameLoadedRows(const FolderItemPtr& item, const QString& oldPath, const QString& newPath)
{
    for (const TreeListItemPtr& child : item->children()) {
        const FolderItemPtr folder = asFolderItem(child);
        if (!folder)
            continue;
        const QString path = folder->fullPath();
        if (isPathBelow(path, oldPath)) {
            folder->setFullPath(newPath + path.mid(oldPath.size()));
            if (isPathBelow(folder->identifier(), oldPath))
                folder->setIdentifier(newPath + folder->identifier().mid(oldPath.size()));
        }
        renameLoadedRows(folder, oldPath, newPath);
    }
}

void FoldersNavigator::showInFinder(const TreeListItemPtr& item)
{
    if (const FolderItemPtr folder = asFolderItem(item))
        revealInFileManager(folder->fullPath(), m_fileManagerBus);
}

void FoldersNavigator::open(const TreeListItemPtr& item)
{
    openItem(item, false);
}

void FoldersNavigator::openFolder(const TreeListItemPtr& item)
{
    if (const FolderItemPtr folder = asFolderItem(item))
        openFolderInternally(folder->fullPath(), true);
}

void FoldersNavigator::deleteItem(const TreeListItemPtr& item)
{
    if (const FolderItemPtr folder = asFolderItem(item))
        moveItemToTrash(folder);
}

void FoldersNavigator::collapseAllChildren(const TreeListItemPtr& item)
{
    // Collapses the item together with all of its descendants, not just the row itself.
    sourceList()->collapseItem(item, true);
}

// True only for paths strictly inside the folder on a component boundary: "/a/b/x" is below
// "/a/b", but "/a/bc" and "/a/b" itself are not.
bool FoldersNavigator::isPathBelow(const QString& path, const QString& folder)
{
    QString base = folder;
    while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    // With "/" as the folder, any absolute path longer than "/" is below it.
    if (base == QLatin1String("/"))
        return path.size() > 1 && path.startsWith(QLatin1Char('/'));
    return path.size() > base.size() + 1 && path.startsWith(base) && path.at(base.size()) == QLatin1Char('/');
}

} // namespace penwick
