/*
 * Builds and maintains the sidebar section that lists shadow notes from the database, grouped by
 * source under one root row. rebuildChildren reads every ShadowDocument, records each lowercased
 * id in m_existingIds, which owns() consults, and makes one group row per source identifier with
 * that source's notes as children. reload wraps the rebuild and restores which groups were
 * expanded. A database observation held in m_realmNotification calls reload on any store change.
 * It is dropped while reloading is off and during a deletion, and observeDatabase re-creates it.
 * Opening, renaming, favourites and deletion act on leaf rows, while group rows only toggle their
 * expansion.
 */
#include "sidebar/NoteSections.h"

#include "Extensions/Realm.h"
#include "platform/UserDefaults.h"
#include "common/AppLogger.h"
#include "common/Prefs.h"
#include "sidebar/NoteOrdering.h"
#include "sidebar/NoteSectionSupport.h"
#include "sidebar/OrderedDictionary.h"

#include <QUrl>
#include <QUuid>

namespace penwick {

namespace {

// Null when the item is not a ShadowDocumentItem; callers use this to tell this section's rows
// from the root and from foreign items.
std::shared_ptr<ShadowDocumentItem> asShadowItem(const TreeListItemPtr& item)
{
    return std::dynamic_pointer_cast<ShadowDocumentItem>(item);
}

// Sort keys for a note row: created date, updated date and displayed title, with no fourth key.
// The static_cast assumes every row passed in is a ShadowDocumentItem, which holds for the
// children made by rebuildChildren.
NoteSortKeys keysOfShadowRow(const TreeListItemPtr& row)
{
    const auto* item = static_cast<const ShadowDocumentItem*>(row.get());
    const ShadowDocument& note = item->underlyingDBItem();
    return { note.createdDate(), note.updatedDate(), item->title(), std::nullopt };
}

} // namespace

ShadowDocumentsNavigator::ShadowDocumentsNavigator(TreeListView* sourceList, SidebarFavorites* favorites, QObject* parent)
    : SidebarNavigator(sourceList, parent)
    , m_favorites(favorites)
{
    // The root's identifier is a fresh uppercase UUID without braces, so it differs for each
    // navigator instance.
    auto root = TreeListItem::itemWithTitle(QStringLiteral("SHADOW NOTES"), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    root->setChildren({});
    setRootItem(root);
    // Rows are built before the observation starts, so the section shows notes even if no change
    // ever arrives.
    rebuildChildren();
    observeDatabase();
}

ShadowDocumentsNavigator::~ShadowDocumentsNavigator()
{
    // Ending the observation here stops it from calling reload on an object being destroyed.
    m_realmNotification.reset();
    appLog().debug(QStringLiteral("Deallocated"));
}

void ShadowDocumentsNavigator::observeDatabase()
{
    // Resetting first means repeated calls never leave two observations, each triggering its own
    // reload.
    m_realmNotification.reset();
    // The context ends the observation with the section; the handle ends it earlier.
    m_realmNotification = Realm::observe(this, [this](const platform::store::StoreChange&) { reload(); });
}

bool ShadowDocumentsNavigator::isRootExpanded() const
{
    // The preference records collapse, so a missing or false value means the root opens expanded.
    return !platform::UserDefaults::standard().boolForKey(Prefs::OUTLINE_COLLAPSE_SHADOWS);
}

bool ShadowDocumentsNavigator::owns(const TreeListItem* item) const
{
    if (!item)
        return false;
    if (item == rootItem().get())
        return true;
    const auto* row = dynamic_cast<const ShadowDocumentItem*>(item);
    // Group rows also pass this test, since each one wraps a note whose id was recorded. Rows left
    // from an older rebuild still match as long as their id was read again.
    return row && m_existingIds.contains(row->underlyingDBItem().id().toLower());
}

bool ShadowDocumentsNavigator::isItemExpandable(const TreeListItemPtr& item)
{
    if (!item)
        return false;
    // The root stays expandable even with no notes; any other row is expandable only while it has
    // children, that is, a group row.
    return item == rootItem() || item->hasChildren();
}

QIcon ShadowDocumentsNavigator::iconForItem(const TreeListItemPtr& item)
{
    if (!item || item == rootItem())
        return {};
    if (const auto row = asShadowItem(item))
        return note_sections::iconForShadowDocument(row->underlyingDBItem());
    // Fallback for an item that is not a ShadowDocumentItem.
    return note_sections::bundledImage(QStringLiteral("shadowNote"));
}

bool ShadowDocumentsNavigator::shouldEditItem(const TreeListItemPtr& item)
{
    // Only leaf note rows are edited in place; the root and group rows are not.
    return item && item != rootItem() && !item->hasChildren();
}

void ShadowDocumentsNavigator::rebuildChildren()
{
    std::vector<TreeListItemPtr> groups;
    // Keyed by source identifier, with each key's notes in read order. Groups are pushed onto
    // `groups` in the same order in which keys are first stored.
    OrderedDictionary<QString, std::vector<TreeListItemPtr>> notesBySource;
    // While another program holds the file, what was last read stays listed.
    const QList<ShadowDocument> notes = Realm::allObjectsOrLastRead<ShadowDocument>();
    // Remembers that this list was read without the database, so turnOnReload knows whether it
    // must read again.
    m_builtWithoutDatabase = !RealmSetup::isAvailable();
    // Cleared so owns() accepts only notes from the latest read.
    m_existingIds.clear();
    for (const ShadowDocument& note : notes) {
        m_existingIds.insert(note.id().toLower());
        // A note missing either source field still has its id recorded, so owns() accepts it, but
        // it appears in no group.
        if (note.sourceIdentifier().isNull() || note.sourceName().isNull())
            continue;
        if (!notesBySource.hasKey(note.sourceIdentifier())) {
            // The first note of a source both starts the children list and backs the group row,
            // whose title is then replaced with the source name. For example, notes A1 and A2 of
            // source "a" give a group wrapping A1, titled with the source name, with children A1
            // and A2.
            notesBySource.storeValue({ std::make_shared<ShadowDocumentItem>(note) }, note.sourceIdentifier());
            auto group = std::make_shared<ShadowDocumentItem>(note);
            group->setTitle(note.sourceName());
            group->setParent(rootItem());
            groups.push_back(group);
        } else {
            // The stored list comes back as an optional copy, so it is extended and stored again
            // under the same key.
            std::vector<TreeListItemPtr> list = notesBySource.valueForKey(note.sourceIdentifier()).value_or(std::vector<TreeListItemPtr> {});
            list.push_back(std::make_shared<ShadowDocumentItem>(note));
            notesBySource.storeValue(list, note.sourceIdentifier());
        }
    }
    // groups[index] pairs each source's notes with the group made for it. This holds only while
    // iteration follows the order in which keys were first stored.
    std::size_t index = 0;
    // groupNotes is a by-value copy, so it can be sorted and then moved into the group.
    for (auto [identifier, groupNotes] : notesBySource) {
        Q_UNUSED(identifier);
        // Read per group, as the settings may change between two rebuilds only.
        if (const std::optional<NoteSort> sort = readNoteSort(Prefs::SORTING_SHADOW_BY, Prefs::SORTING_SHADOW_ORDER))
            sortRows(groupNotes, *sort, keysOfShadowRow);
        groups[index++]->setChildren(std::move(groupNotes));
    }
    // Groups are sorted by source name only after their children are attached, because the pairing
    // above needs the original order.
    std::sort(groups.begin(), groups.end(), [](const TreeListItemPtr& a, const TreeListItemPtr& b) {
        return compareSidebarStrings(a->title(), b->title()) < 0;
    });
    // The root's children are replaced wholesale, so row objects from the previous build are no
    // longer reachable from the root.
    rootItem()->setChildren(std::move(groups));
}

void ShadowDocumentsNavigator::reload()
{
    TreeListView* list = sourceList();
    // Expansion is remembered by identifier because the rebuild replaces every row object, so the
    // old pointers would not match the new rows.
    QSet<QString> expanded;
    for (const TreeListItemPtr& group : rootItem()->children()) {
        if (list->isItemExpanded(group))
            expanded.insert(group->identifier());
    }
    rebuildChildren();
    // The list reloads before any expansion, so it already knows the new rows when they are
    // expanded.
    list->reloadData();
    list->beginUpdates();
    for (const TreeListItemPtr& group : rootItem()->children()) {
        if (asShadowItem(group) && expanded.contains(group->identifier()))
            list->expandItem(group);
    }
    list->endUpdates();
}

void ShadowDocumentsNavigator::turnOffReload()
{
    // The base class is switched off first; dropping the handle then stops store changes from
    // calling reload.
    SidebarNavigator::turnOffReload();
    m_realmNotification.reset();
}

void ShadowDocumentsNavigator::turnOnReload()
{
    SidebarNavigator::turnOnReload();
    observeDatabase();
    // The database opened (beside the window) while the section did not listen: what it
    // lists was read before there was anything to read.
    if (m_builtWithoutDatabase && RealmSetup::isAvailable())
        reload();
}

void ShadowDocumentsNavigator::handleCollapse(const TreeListItemPtr& item)
{
    // Collapse stores true and expand stores false, matching isRootExpanded, which reads the flag
    // as "collapsed".
    note_sections::storeRootCollapse(*this, item, Prefs::OUTLINE_COLLAPSE_SHADOWS, true);
}

void ShadowDocumentsNavigator::handleExpand(const TreeListItemPtr& item)
{
    note_sections::storeRootCollapse(*this, item, Prefs::OUTLINE_COLLAPSE_SHADOWS, false);
}

SidebarDocument* ShadowDocumentsNavigator::openDocument(const ShadowDocument& note)
{
    // The callback turns the opened document into the editor of this note, with the note's icon,
    // URL and title. The returned document may be null.
    return note_sections::openNoteDocument(note, [&note](SidebarNoteDocuments& documents, SidebarDocument* document, const QUrl& url, const QString& title) {
        documents.setAsShadowDocument(document, note, note_sections::iconForShadowDocument(note), url, title);
    });
}

void ShadowDocumentsNavigator::handleSelection(const TreeListItemPtr& item)
{
    const auto row = asShadowItem(item);
    if (!row)
        return;
    if (row->hasChildren()) {
        // A single click on a group only toggles it and opens nothing.
        toggleExpand(row);
        return;
    }
    // The flag is set before opening, so the document opened by this single click counts as a
    // quick open.
    setIsQuickOpenInProgress(true);
    openDocument(row->underlyingDBItem());
}

void ShadowDocumentsNavigator::handleDoubleClickForItem(const TreeListItemPtr& item)
{
    // A double click clears the quick-open flag and marks the opened document as not quick open.
    // Group rows open nothing.
    setIsQuickOpenInProgress(false);
    const auto row = asShadowItem(item);
    if (!row || row->hasChildren())
        return;
    if (SidebarDocument* document = openDocument(row->underlyingDBItem()))
        document->setIsQuickOpen(false);
}

void ShadowDocumentsNavigator::open(const TreeListItemPtr& item)
{
    handleDoubleClickForItem(item);
}

void ShadowDocumentsNavigator::rename(const TreeListItemPtr& item)
{
    // Editing starts on the list's selected row, not on `item` itself. The controller's menu
    // handling selects the clicked row first, so there the two are the same.
    if (asShadowItem(item))
        note_sections::editSelectedRow(sourceList());
}

void ShadowDocumentsNavigator::setObjectValue(const QVariant& value, const TreeListItemPtr& item)
{
    // Group rows cannot be renamed.
    if (!item || item->hasChildren())
        return;
    note_sections::renameNoteItem<ShadowDocumentItem>(sourceList(), value, item, QStringLiteral("Error renaming shadow item "));
}

void ShadowDocumentsNavigator::addItemToFavorites(const TreeListItemPtr& item)
{
    const auto row = asShadowItem(item);
    if (!row)
        return;
    // Only the URL of the returned pair is used. A missing or empty URL logs an error, while a
    // missing favourites receiver silently does nothing.
    const std::optional<QUrl> url = row->underlyingDBItem().makePathURLAndTitle().first;
    if (url && !url->isEmpty()) {
        if (m_favorites)
            m_favorites->addPathToFavorites(url->toString(QUrl::FullyEncoded));
        return;
    }
    appLog().error(QStringLiteral("Cannot set shadow document ") + row->title() + QStringLiteral(" to favorites"));
}

void ShadowDocumentsNavigator::deleteItem(const TreeListItemPtr& item)
{
    const auto row = asShadowItem(item);
    if (!row) {
        appLog().warning(QStringLiteral("Error removing item from shadows"));
        return;
    }
    // If the user declines, nothing is changed.
    if (!note_sections::confirmDeletion(row->title()))
        return;
    // The note and title are copied before the row leaves the tree.
    const ShadowDocument note = row->underlyingDBItem();
    const QString title = row->title();
    // The observation is dropped for the whole update batch, so the queued removal cannot start a
    // reload halfway through it. It is restored after endUpdates.
    m_realmNotification.reset();
    TreeListView* list = sourceList();
    list->beginUpdates();
    // The row leaves the view before the write is queued. If the write fails, an alert shows, and
    // the reload below lists the note again if it can still be read.
    removeItemFromTree(row);
    if (const auto error = Realm::queueWrite(RealmChanges().remove(note), note_sections::alertIfRefused()))
        note_sections::showErrorAlert(*error);
    else
        appLog().debug(QStringLiteral("Removed ") + title + QStringLiteral(" from shadows"));
    list->endUpdates();
    observeDatabase();
    // A group made from the deleted note would otherwise keep wrapping it, owned by no
    // section, until some later change.
    reload();
}

void ShadowDocumentsNavigator::removeItemFromTree(const TreeListItemPtr& item)
{
    // The row is found among its parent's children by identifier, detached, and its old index is
    // removed from the list. A parent left empty is removed in the same way. Recursion stops at
    // the root because the root is not a ShadowDocumentItem. For example, deleting a group's only
    // note removes the note and then the group.
    const auto row = asShadowItem(item);
    if (!row)
        return;
    const TreeListItemPtr parent = row->parent();
    if (!parent)
        return;
    const auto& siblings = parent->children();
    for (std::size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i]->identifier() != row->identifier())
            continue;
        const TreeListItemPtr found = siblings[i];
        parent->removeChildItem(found.get());
        found->setParent(nullptr);
        // `i` is the row's position before removal, which is the index the list must be told.
        sourceList()->removeItemsAtIndexes({ int(i) }, parent);
        break;
    }
    if (!parent->hasChildren())
        removeItemFromTree(parent);
}

TreeListItemPtr ShadowDocumentsNavigator::selectItemWithPath(const QString& noteURL)
{
    for (const TreeListItemPtr& group : rootItem()->children()) {
        // If any root child is not a shadow row, the method returns null without searching.
        if (!asShadowItem(group))
            return nullptr;
    }
    // The note is named by the URL's host, compared case-insensitively with the identifier of each
    // row two levels below the root. A URL without a host finds nothing.
    const QString host = QUrl(noteURL).host();
    if (host.isEmpty())
        return nullptr;
    for (const TreeListItemPtr& group : rootItem()->children()) {
        for (const TreeListItemPtr& row : group->children()) {
            if (row->identifier().compare(host, Qt::CaseInsensitive) == 0) {
                // The root is expanded first so the selected row can be shown.
                sourceList()->expandItem(rootItem());
                selectItem(row, false);
                return row;
            }
        }
    }
    appLog().warning(QStringLiteral("Couldn't select shadow item with path: ") + noteURL);
    return nullptr;
}

std::unique_ptr<QMenu> ShadowDocumentsNavigator::menuItemForItem(const TreeListItemPtr& item)
{
    // The root gets the sort menu, groups get an empty menu and notes get open, rename, favourites
    // and delete.
    if (item && item == rootItem())
        return note_sections::sortOptionsMenu(*this, item, [this](const TreeListItemPtr&) { showSortOptions(); });
    const auto row = asShadowItem(item);
    if (!row)
        return nullptr;
    if (row->hasChildren())
        return std::make_unique<QMenu>();
    return note_sections::noteMenu(*this, item,
        { [this](const TreeListItemPtr& target) { open(target); }, [this](const TreeListItemPtr& target) { rename(target); },
            [this](const TreeListItemPtr& target) { addItemToFavorites(target); },
            [this](const TreeListItemPtr& target) { deleteItem(target); } });
}

void ShadowDocumentsNavigator::showSortOptions()
{
    // The section is rebuilt only when the sort dialog reports a change.
    if (note_sections::runSortOptions(QStringLiteral("Shadow Notes"), Prefs::SORTING_SHADOW_BY, Prefs::SORTING_SHADOW_ORDER, { QStringLiteral("type") }))
        reload();
}

} // namespace penwick
