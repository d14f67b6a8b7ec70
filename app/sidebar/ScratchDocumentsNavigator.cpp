/*
 * Runs the "SCRATCH NOTES" sidebar section. The root's children are rebuilt from the stored
 * ScratchDocuments on each database change, then ordered by the sort saved in the preferences. A
 * single click opens a note in quick-open mode; a double click opens it and marks the document not
 * quick-open. Renames and deletions are queued database writes. The root's collapse state and the
 * sort choice persist in user defaults. Adding to favourites hands the note's encoded URL to the
 * SidebarFavorites given at construction.
 */
#include "sidebar/NoteSections.h"

#include "Extensions/Realm.h"
#include "platform/UserDefaults.h"
#include "common/AppLogger.h"
#include "common/Prefs.h"
#include "sidebar/NoteOrdering.h"
#include "sidebar/NoteSectionSupport.h"

#include <QUrl>
#include <QUuid>

namespace penwick {

namespace {

std::shared_ptr<ScratchDocumentItem> asScratchItem(const TreeListItemPtr& item)
{
    return std::dynamic_pointer_cast<ScratchDocumentItem>(item);
}

NoteSortKeys keysOfScratchRow(const TreeListItemPtr& row)
{
    // This unchecked cast is reached only from sortNotes, after it has checked that every row is a
    // ScratchDocumentItem.
    const auto* item = static_cast<const ScratchDocumentItem*>(row.get());
    const ScratchDocument& note = item->underlyingDBItem();
    // A note without a title sorts as an empty one.
    return { note.createdDate(), note.updatedDate(), item->title().isNull() ? QString(QLatin1String("")) : item->title(), std::nullopt };
}

} // namespace

ScratchDocumentsNavigator::ScratchDocumentsNavigator(TreeListView* sourceList, SidebarFavorites* favorites, QObject* parent)
    : SidebarNavigator(sourceList, parent)
    , m_favorites(favorites)
{
    // The root's identifier is a fresh upper-case UUID, so it differs on every run.
    auto root = TreeListItem::itemWithTitle(QStringLiteral("SCRATCH NOTES"), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    root->setChildren({});
    setRootItem(root);
    rebuildChildren();
    // Observation starts only after the first rebuild. The handle is reset in the destructor,
    // before logging, so the observation ends as teardown begins.
    m_realmNotification = Realm::observe(this, [this](const platform::store::StoreChange&) { databaseChanged(); });
}

ScratchDocumentsNavigator::~ScratchDocumentsNavigator()
{
    m_realmNotification.reset();
    appLog().debug(QStringLiteral("Deallocated"));
}

bool ScratchDocumentsNavigator::isRootExpanded() const
{
    // The preference records the collapsed state, so the result is its negation.
    return !platform::UserDefaults::standard().boolForKey(Prefs::OUTLINE_COLLAPSE_SCRATCHES);
}

bool ScratchDocumentsNavigator::owns(const TreeListItem* item) const
{
    return item && (item == rootItem().get() || dynamic_cast<const ScratchDocumentItem*>(item));
}

QIcon ScratchDocumentsNavigator::iconForItem(const TreeListItemPtr&)
{
    return note_sections::bundledImage(QStringLiteral("scratchNote"));
}

void ScratchDocumentsNavigator::rebuildChildren()
{
    std::vector<TreeListItemPtr> rows;
    // While another program holds the file, what was last read stays listed.
    for (const ScratchDocument& note : Realm::allObjectsOrLastRead<ScratchDocument>())
        rows.push_back(std::make_shared<ScratchDocumentItem>(note));
    rootItem()->setChildren(std::move(rows));
    // New rows stay in store order until sortNotes applies the saved sort. When no sort can be
    // read, they keep that order.
    sortNotes();
}

void ScratchDocumentsNavigator::sortNotes()
{
    const std::optional<NoteSort> sort = readNoteSort(Prefs::SORTING_SCRATCH_BY, Prefs::SORTING_SCRATCH_ORDER);
    if (!sort)
        return;
    std::vector<TreeListItemPtr> rows = rootItem()->children();
    for (const TreeListItemPtr& row : rows) {
        // One row of another type aborts the sort and leaves the order unchanged.
        if (!asScratchItem(row))
            return;
    }
    sortRows(rows, *sort, keysOfScratchRow);
    rootItem()->setChildren(std::move(rows));
    // The list is reloaded here only when a sort was applied; databaseChanged reloads it again
    // anyway.
    sourceList()->reloadData();
}

void ScratchDocumentsNavigator::databaseChanged()
{
    rebuildChildren();
    sourceList()->reloadData();
}

void ScratchDocumentsNavigator::handleCollapse(const TreeListItemPtr& item)
{
    note_sections::storeRootCollapse(*this, item, Prefs::OUTLINE_COLLAPSE_SCRATCHES, true);
}

void ScratchDocumentsNavigator::handleExpand(const TreeListItemPtr& item)
{
    note_sections::storeRootCollapse(*this, item, Prefs::OUTLINE_COLLAPSE_SCRATCHES, false);
}

SidebarDocument* ScratchDocumentsNavigator::openDocument(const ScratchDocument& note)
{
    return note_sections::openNoteDocument(note, [&note](SidebarNoteDocuments& documents, SidebarDocument* document, const QUrl& url, const QString& title) {
        documents.setAsScratchDocument(document, note, url, title);
    });
}

void ScratchDocumentsNavigator::handleSelection(const TreeListItemPtr& item)
{
    const auto row = asScratchItem(item);
    if (!row)
        return;
    // Quick-open is flagged in progress before opening. A double click clears the flag and also
    // marks the document itself not quick-open.
    setIsQuickOpenInProgress(true);
    openDocument(row->underlyingDBItem());
}

void ScratchDocumentsNavigator::handleDoubleClickForItem(const TreeListItemPtr& item)
{
    setIsQuickOpenInProgress(false);
    const auto row = asScratchItem(item);
    if (!row)
        return;
    // A tab already showing the note is reused by openNoteDocumentAt, so a quick-open tab becomes
    // a regular one here.
    if (SidebarDocument* document = openDocument(row->underlyingDBItem()))
        document->setIsQuickOpen(false);
}

void ScratchDocumentsNavigator::open(const TreeListItemPtr& item)
{
    if (asScratchItem(item))
        handleDoubleClickForItem(item);
}

void ScratchDocumentsNavigator::rename(const TreeListItemPtr& item)
{
    // This only starts an in-place edit of the selected row; the new title arrives later through
    // setObjectValue.
    if (asScratchItem(item))
        note_sections::editSelectedRow(sourceList());
}

void ScratchDocumentsNavigator::setObjectValue(const QVariant& value, const TreeListItemPtr& item)
{
    // The notes are resorted only after an accepted rename, since the title may be the sort key. A
    // refused write leaves the order as it was.
    note_sections::renameNoteItem<ScratchDocumentItem>(sourceList(), value, item, QStringLiteral("Error renaming scratch item "),
        [this] { sortNotes(); });
}

void ScratchDocumentsNavigator::handleDeleteKeyForItem(const TreeListItemPtr& item)
{
    deleteItem(item);
}

void ScratchDocumentsNavigator::deleteItem(const TreeListItemPtr& item)
{
    const auto row = asScratchItem(item);
    if (!row) {
        appLog().warning(QStringLiteral("Error removing item from scratches"));
        return;
    }
    const QString title = row->title();
    if (!note_sections::confirmDeletion(title))
        return;
    const ScratchDocument note = row->underlyingDBItem();
    // The queued change rebuilds the rows before this returns.
    if (const auto error = Realm::queueWrite(RealmChanges().remove(note), note_sections::alertIfRefused())) {
        // A refusal at queue time is alerted here; a refusal when the change is written is alerted
        // by alertIfRefused.
        note_sections::showErrorAlert(*error);
        return;
    }
    appLog().debug(QStringLiteral("Removed ") + title + QStringLiteral(" from scratches"));
    // Applies the saved order to the rows the queued change rebuilt.
    sortNotes();
}

void ScratchDocumentsNavigator::addItemToFavorites(const TreeListItemPtr& item)
{
    const auto row = asScratchItem(item);
    if (!row)
        return;
    const std::optional<QUrl> url = row->underlyingDBItem().makePathURLAndTitle().first;
    // A note without a usable URL has no path to store as a favourite, so it is logged and
    // skipped.
    if (!url || url->isEmpty()) {
        appLog().error(QStringLiteral("Cannot set scratch document ") + row->title() + QStringLiteral(" to favorites"));
        return;
    }
    if (m_favorites)
        m_favorites->addPathToFavorites(url->toString(QUrl::FullyEncoded));
}

TreeListItemPtr ScratchDocumentsNavigator::selectItemWithPath(const QString& noteURL)
{
    const auto& rows = rootItem()->children();
    for (const TreeListItemPtr& row : rows) {
        // The lookup gives up at once if any row is not a scratch row.
        if (!asScratchItem(row))
            return nullptr;
    }
    const QUrl url(noteURL);
    // The note's id is the URL's host. For example, host "AB12" matches the row identified "ab12",
    // because the comparison ignores case.
    if (!url.isValid() || url.host().isEmpty())
        return nullptr;
    for (const TreeListItemPtr& row : rows) {
        if (row->identifier().compare(url.host(), Qt::CaseInsensitive) == 0) {
            // The root is expanded first so that the row can be shown and selected.
            sourceList()->expandItem(rootItem());
            selectItem(row, false);
            return row;
        }
    }
    return nullptr;
}

std::unique_ptr<QMenu> ScratchDocumentsNavigator::menuItemForItem(const TreeListItemPtr& item)
{
    if (item && item == rootItem())
        return note_sections::sortOptionsMenu(*this, item, [this](const TreeListItemPtr&) { showSortOptions(); });
    if (!asScratchItem(item))
        return nullptr;
    return note_sections::noteMenu(*this, item,
        { [this](const TreeListItemPtr& target) { open(target); }, [this](const TreeListItemPtr& target) { rename(target); },
            [this](const TreeListItemPtr& target) { addItemToFavorites(target); },
            [this](const TreeListItemPtr& target) { deleteItem(target); } });
}

void ScratchDocumentsNavigator::showSortOptions()
{
    // The "type" option is passed as disabled. The rows are resorted only when the dialog stored a
    // choice.
    if (note_sections::runSortOptions(QStringLiteral("Scratch Notes"), Prefs::SORTING_SCRATCH_BY, Prefs::SORTING_SCRATCH_ORDER, { QStringLiteral("type") }))
        sortNotes();
}

} // namespace penwick
