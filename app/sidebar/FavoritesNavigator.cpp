/*
 * Lists the user's favourites under one sidebar root: files, folders and shadow or scratch notes,
 * stored as FavoriteDBItem records. Lets the user open, add, remove and sort them. reloadFavorites
 * rebuilds the rows from the store at construction and on every store change the observer reports,
 * then sortFavorites orders them by the saved preferences and redraws the list. Additions and
 * removals go through Realm::queueWrite, whose change rebuilds the rows, so those methods only
 * re-sort afterwards. Opening sends note URLs to the shadow or scratch navigators and everything
 * else to the document host, with the quick-open flag raised for as long as the open lasts.
 */
#include "sidebar/NoteSections.h"

#include "Extensions/FileManagerAdditions.h"
#include "Extensions/Realm.h"
#include "Extensions/StringAdditions.h"
#include "platform/Dialogs.h"
#include "platform/FileIcons.h"
#include "platform/UserDefaults.h"
#include "common/AppLogger.h"
#include "common/MiniDocumentType.h"
#include "common/Prefs.h"
#include "sidebar/NoteOrdering.h"
#include "sidebar/NoteSectionSupport.h"

#include <QPointer>
#include <QUrl>
#include <QUuid>

namespace penwick {

namespace {

// Null when the item is not a favourite row (the root, for one), so callers use it both as a cast
// and as a test.
std::shared_ptr<FavoriteFileItem> asFavorite(const TreeListItemPtr& item)
{
    return std::dynamic_pointer_cast<FavoriteFileItem>(item);
}

} // namespace

FavoritesNavigator::FavoritesNavigator(TreeListView* sourceList, SidebarDocumentHost* host, QObject* parent)
    : SidebarNavigator(sourceList, parent)
    , m_host(host)
{
    // The root's identifier is a fresh upper-case UUID without braces, so it differs on each run
    // while the title stays fixed.
    auto root = TreeListItem::itemWithTitle(QStringLiteral("FAVORITES"), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    root->setChildren({});
    setRootItem(root);
    reloadFavorites();
    // The handle is kept in m_realmNotification. Any change the store reports rebuilds every row
    // and redraws the whole list, whatever the change was about.
    m_realmNotification = Realm::observe(this, [this](const platform::store::StoreChange&) {
        reloadFavorites();
        this->sourceList()->reloadData();
    });
}

FavoritesNavigator::~FavoritesNavigator()
{
    // The observer is dropped first, so no store notification can call back into a navigator being
    // torn down.
    m_realmNotification.reset();
    appLog().debug(QStringLiteral("Deallocated"));
}

bool FavoritesNavigator::isRootExpanded() const
{
    // The preference records collapse, so expanded is its negation.
    return !platform::UserDefaults::standard().boolForKey(Prefs::OUTLINE_COLLAPSE_FAVORITES);
}

bool FavoritesNavigator::owns(const TreeListItem* item) const
{
    // Claims the root and every favourite row, so their clicks and menus are routed here. Null is
    // never owned.
    return item && (item == rootItem().get() || dynamic_cast<const FavoriteFileItem*>(item));
}

QIcon FavoritesNavigator::iconForItem(const TreeListItemPtr& item)
{
    const auto favourite = asFavorite(item);
    if (!favourite || favourite->path().isEmpty())
        return {};
    // Note URLs get a bundled image for their kind. Files and folders fall through to the
    // platform's icon for the path.
    switch (FavoriteFileItem::kindOfPath(favourite->path())) {
    case FavoriteKind::Shadow:
        return note_sections::bundledImage(QStringLiteral("shadowNote"));
    case FavoriteKind::Scratch:
        return note_sections::bundledImage(QStringLiteral("scratchNote"));
    case FavoriteKind::File:
    case FavoriteKind::Folder:
        break;
    }
    return platform::iconForFile(favourite->path());
}

void FavoritesNavigator::reloadFavorites()
{
    // Each call replaces all children with new items, one per stored record. Items from an earlier
    // reload are not reused.
    std::vector<TreeListItemPtr> rows;
    // While another program holds the file, what was last read stays listed.
    for (const FavoriteDBItem& record : Realm::allObjectsOrLastRead<FavoriteDBItem>())
        rows.push_back(std::make_shared<FavoriteFileItem>(record));
    rootItem()->setChildren(std::move(rows));
    // sortFavorites also redraws the list, unless no sort is saved or a row is not a favourite.
    sortFavorites();
}

void FavoritesNavigator::sortFavorites()
{
    // With no saved sort, the rows keep the order the store returned them in.
    const std::optional<NoteSort> sort = readNoteSort(Prefs::SORTING_FAVORITES_BY, Prefs::SORTING_FAVORITES_ORDER);
    if (!sort)
        return;
    std::vector<TreeListItemPtr> rows = rootItem()->children();
    for (const TreeListItemPtr& row : rows) {
        // A single row that is not a favourite stops the sort and leaves the order as it is. The
        // static_cast below relies on this check having passed for every row.
        if (!asFavorite(row))
            return;
    }
    // Each kind is decided once, before sorting: a path may turn from file to folder while
    // the sort runs, and a comparison must not change its answer.
    sortRows(rows, *sort, [](const TreeListItemPtr& row) {
        const auto* favourite = static_cast<const FavoriteFileItem*>(row.get());
        const QDateTime created = favourite->underlyingDBItem().createdDate();
        // The created date fills both date keys, since a favourite keeps no other date. The kind
        // is passed as its integer value.
        return NoteSortKeys { created, created, favourite->title(), int(FavoriteFileItem::kindOfPath(favourite->path())) };
    });
    rootItem()->setChildren(std::move(rows));
    // The view is redrawn only after the sorted rows are written back, so it never shows a
    // half-sorted list.
    sourceList()->reloadData();
}

void FavoritesNavigator::addPathToFavorites(const QString& path)
{
    StoreError readError; // its message stays null unless the read fails
    // A stored record with this exact path means the favourite exists already. Paths are compared
    // as given, so two spellings of one file count as two favourites.
    bool known = !FavoriteDBItem::withPath(path, &readError).isEmpty();
    // Unread (another program holds the file): the rows shown, last read, tell instead.
    if (!known && !readError.message.isNull()) {
        for (const TreeListItemPtr& row : rootItem()->children())
            known = known || (asFavorite(row) && asFavorite(row)->path() == path);
    }
    if (known) {
        const auto& rows = rootItem()->children();
        // The matching row is selected only when every row is a favourite, because the loop below
        // dereferences each cast. In either case a duplicate stops here, with nothing written.
        const bool allFavourites = std::all_of(rows.begin(), rows.end(), [](const TreeListItemPtr& row) { return asFavorite(row) != nullptr; });
        if (allFavourites) {
            for (const TreeListItemPtr& row : rows) {
                if (asFavorite(row)->path() == path) {
                    selectItem(row, false);
                    break;
                }
            }
        }
        appLog().info(path + QStringLiteral(" is already added to favorites. Skipping"));
        return;
    }
    FavoriteDBItem record;
    // Every new favourite gets a fresh id. The created date is taken in UTC and is what date sorts
    // read.
    record.setId(FavoriteDBItem::makeId());
    record.setPath(path);
    record.setCreatedDate(QDateTime::currentDateTimeUtc());
    // Shown at once (the rows are rebuilt before this returns); written beside the window.
    if (const auto error = Realm::queueWrite(RealmChanges().add(record), note_sections::alertIfRefused())) {
        // A refused or failed write shows its error and stops before the log line and the re-sort.
        note_sections::showErrorAlert(*error);
        return;
    }
    appLog().info(QStringLiteral("Added ") + path + QStringLiteral(" to favorites"));
    // Re-sorts the rows the write has just rebuilt, so the new favourite lands in its sorted
    // place.
    sortFavorites();
}

void FavoritesNavigator::removeFavorite(const TreeListItemPtr& item)
{
    const auto favourite = asFavorite(item);
    if (!favourite) {
        appLog().warning(QStringLiteral("Error removing item from favorites"));
        return;
    }
    // Record and title are copied out before the write, because the write rebuilds the rows this
    // item came from.
    const FavoriteDBItem record = favourite->underlyingDBItem();
    const QString title = favourite->title();
    TreeListView* list = sourceList();
    // beginUpdates and endUpdates bracket the write and the re-sort. endUpdates runs on both the
    // error and the success branch.
    list->beginUpdates();
    // The queued change rebuilds the rows before this returns.
    if (const auto error = Realm::queueWrite(RealmChanges().remove(record), note_sections::alertIfRefused())) {
        note_sections::showErrorAlert(*error);
    } else {
        appLog().debug(QStringLiteral("Removed ") + title + QStringLiteral(" from favorites"));
        sortFavorites();
    }
    list->endUpdates();
}

void FavoritesNavigator::confirmRemovalOfMissingFavorite(const TreeListItemPtr& item)
{
    platform::AlertSpec alert;
    // The alert names the favourite by its title, since the path it points to is gone.
    alert.messageText = QStringLiteral("'") + item->title() + QStringLiteral("' doesn't exist. Remove it from favorites?");
    alert.informativeText = QStringLiteral("This original item has either been moved or deleted.");
    alert.style = platform::AlertStyle::Warning;
    alert.buttons = { QStringLiteral("Yes"), QStringLiteral("Cancel") };
    // Cancel is both the cancel and the default button, so dismissing the alert keeps the
    // favourite. Only choosing Yes (index 0) removes it.
    alert.cancelButton = 1;
    alert.defaultButton = 1;
    if (platform::Dialogs::current().runModalAlert(nullptr, alert) == 0)
        removeFavorite(item);
}

void FavoritesNavigator::tellNoteUnreadable(const QString& title, const StoreError& error)
{
    // Only a busy database gets its own wait-and-retry message. Every other read error goes to the
    // shared error alert.
    if (error.code != StoreErrorCode::Busy) {
        note_sections::showErrorAlert(error);
        return;
    }
    platform::AlertSpec alert;
    alert.messageText = QStringLiteral("'") + title + QStringLiteral("' cannot be opened yet: another program holds the notes database.");
    alert.informativeText = QStringLiteral("Wait until it lets go of the notes database, then open the note again.");
    alert.style = platform::AlertStyle::Warning;
    platform::Dialogs::current().runModalAlert(nullptr, alert);
}

void FavoritesNavigator::openFavorite(const TreeListItemPtr& item, bool quickOpen)
{
    const auto favourite = asFavorite(item);
    if (!favourite || favourite->path().isEmpty())
        return;
    const QString path = favourite->path();
    // Raised on every path past the first check. Each branch lowers it again before returning,
    // except the host path, where the completion lowers it.
    setIsQuickOpenInProgress(quickOpen);
    const std::optional<MiniDocumentType> type = miniDocumentType(path);
    const QUrl url(path, QUrl::StrictMode);
    // A note favourite is recognised by its note type and a strictly valid URL whose host is the
    // note's primary key. Anything else is treated as a path on disk.
    if (type && url.isValid() && !url.host().isEmpty()) {
        SidebarDocument* document = nullptr;
        bool found = false;
        StoreError readError; // its message stays null unless the read fails
        if (*type == MiniDocumentType::Shadow) {
            if (const auto note = Realm::objectForPrimaryKey<ShadowDocument>(url.host(), &readError)) {
                found = true;
                document = ShadowDocumentsNavigator::openDocument(*note);
            }
        } else if (const auto note = Realm::objectForPrimaryKey<ScratchDocument>(url.host(), &readError)) {
            found = true;
            document = ScratchDocumentsNavigator::openDocument(*note);
        }
        // A note that could not be read is not gone: the favourite is not offered for removal.
        if (!found && !readError.message.isNull())
            tellNoteUnreadable(favourite->title(), readError);
        else if (!found)
            confirmRemovalOfMissingFavorite(favourite);
        else if (!quickOpen && document)
            document->setIsQuickOpen(false);
        // Lowered whatever the outcome for a note: opened, unreadable, or missing.
        setIsQuickOpenInProgress(false);
        return;
    }
    // Checked only for paths on disk; a missing one is offered for removal, just like a missing
    // note.
    const PathExistence existence = checkIfPathExists(path);
    if (!existence.exists) {
        confirmRemovalOfMissingFavorite(favourite);
        setIsQuickOpenInProgress(false);
        return;
    }
    // A folder chosen with a single click is not opened. Only a double click passes it to the
    // host.
    if (existence.isDir && quickOpen) {
        setIsQuickOpenInProgress(false);
        return;
    }
    if (!m_host) {
        setIsQuickOpenInProgress(false);
        return;
    }
    const QString title = favourite->title();
    // The host opens asynchronously. The guard makes the completion do nothing if the navigator is
    // destroyed first. Title and path are copied for the error message.
    QPointer<FavoritesNavigator> self(this);
    m_host->openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), true,
        [self, quickOpen, title, path](SidebarDocument* document, bool, const std::optional<SidebarOpenError>& error) {
            if (!self)
                return;
            // Lowered before the error check, so a failed open does not leave a quick open marked
            // as in progress.
            self->setIsQuickOpenInProgress(false);
            if (error) {
                if (self->m_host)
                    self->m_host->showErrorLoadingItem(*error, title, path);
                return;
            }
            // The document's quick-open flag follows how it was opened: true from a single click,
            // false from a double click.
            if (document)
                document->setIsQuickOpen(quickOpen);
        });
}

void FavoritesNavigator::handleSelection(const TreeListItemPtr& item)
{
    // A single click previews the favourite as a quick open.
    openFavorite(item, true);
}

void FavoritesNavigator::handleDoubleClickForItem(const TreeListItemPtr& item)
{
    // Ends any quick open that is in progress before this full open begins.
    setIsQuickOpenInProgress(false);
    openFavorite(item, false);
}

void FavoritesNavigator::handleDeleteKeyForItem(const TreeListItemPtr& item)
{
    removeFavorite(item);
}

void FavoritesNavigator::handleCollapse(const TreeListItemPtr& item)
{
    // Stores true (collapsed) under the key that isRootExpanded reads.
    note_sections::storeRootCollapse(*this, item, Prefs::OUTLINE_COLLAPSE_FAVORITES, true);
}

void FavoritesNavigator::handleExpand(const TreeListItemPtr& item)
{
    note_sections::storeRootCollapse(*this, item, Prefs::OUTLINE_COLLAPSE_FAVORITES, false);
}

void FavoritesNavigator::showInFinder(const TreeListItemPtr& item)
{
    const auto favourite = asFavorite(item);
    if (favourite && !favourite->path().isEmpty())
        penwick::showInFinder(favourite->path());
}

std::unique_ptr<QMenu> FavoritesNavigator::menuItemForItem(const TreeListItemPtr& item)
{
    // The root's menu offers only the sort options.
    if (item && item == rootItem())
        return note_sections::sortOptionsMenu(*this, item, [this](const TreeListItemPtr&) { showSortOptions(); });
    const auto favourite = asFavorite(item);
    if (!favourite)
        return nullptr;
    auto menu = std::make_unique<QMenu>();
    note_sections::addMenuEntry(*menu, *this, QStringLiteral("Open"), item, [this](const TreeListItemPtr& target) { handleDoubleClickForItem(target); });
    menu->addSeparator();
    note_sections::addMenuEntry(*menu, *this, QStringLiteral("Remove from Favorites"), item, [this](const TreeListItemPtr& target) { removeFavorite(target); });
    // Notes have no location on disk, so they get no file manager entry.
    if (!FavoriteFileItem::isNoteURL(favourite->path()))
        note_sections::addMenuEntry(*menu, *this, QStringLiteral("Show in File Manager"), item, [this](const TreeListItemPtr& target) { showInFinder(target); });
    return menu;
}

void FavoritesNavigator::showSortOptions()
{
    // The sort dialog leaves out updated_date, for which a favourite keeps no value. The rows are
    // re-sorted only when the dialog reports a change.
    if (note_sections::runSortOptions(QStringLiteral("Favorites"), Prefs::SORTING_FAVORITES_BY, Prefs::SORTING_FAVORITES_ORDER, { QStringLiteral("updated_date") }))
        sortFavorites();
}

} // namespace penwick
