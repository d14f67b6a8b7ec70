/*
 * Holds the helpers the note sections share, plus one process-wide pointer to the current
 * SidebarNoteDocuments that notes are opened through. Alerts run modally with no parent window
 * through the current Dialogs. Sort choices are read from and written to the preference keys each
 * section passes in. Opening a note either reuses the tab already showing it or makes a new
 * untitled document and lets the caller turn it into the note's editor. A shadow note's icon is
 * picked in two steps: first its source, then the icon for that source.
 */
#include "sidebar/NoteSectionSupport.h"

#include "Extensions/NoteURLs.h"
#include "platform/Dialogs.h"
#include "platform/FileIcons.h"
#include "platform/NotificationCenter.h"
#include "platform/StandardLocations.h"
#include "platform/UserDefaults.h"
#include "common/Notifications.h"
#include "sidebar/NoteOrdering.h"

#include <QAction>
#include <QHash>

namespace penwick::note_sections {

namespace {
// Written only by setCurrent and read by current. While it is null, openNoteDocumentAt opens
// nothing and returns null.
SidebarNoteDocuments* g_noteDocuments = nullptr;
} // namespace

} // namespace penwick::note_sections

namespace penwick {

SidebarNoteDocuments* SidebarNoteDocuments::current()
{
    return note_sections::g_noteDocuments;
}

void SidebarNoteDocuments::setCurrent(SidebarNoteDocuments* documents)
{
    note_sections::g_noteDocuments = documents;
}

} // namespace penwick

namespace penwick::note_sections {

bool confirmDeletion(const QString& title)
{
    platform::AlertSpec alert;
    alert.messageText = QStringLiteral("Delete '") + title + QStringLiteral("'?");
    alert.informativeText = QStringLiteral("You cannot undo this action");
    alert.style = platform::AlertStyle::Warning;
    alert.buttons = { QStringLiteral("Yes"), QStringLiteral("Cancel") };
    alert.cancelButton = 1;
    // Return must not remove a note for good: the safe button is the default.
    alert.defaultButton = 1;
    // Only index 0 ("Yes") counts as consent. Every other answer, including button 1 as cancel and
    // default, returns false.
    return platform::Dialogs::current().runModalAlert(nullptr, alert) == 0;
}

void showErrorAlert(const StoreError& error)
{
    platform::AlertSpec alert;
    // An empty store message falls back to a generic sentence, so the alert is never blank.
    alert.messageText = error.message.isEmpty() ? QStringLiteral("The operation could not be completed.") : error.message;
    alert.style = platform::AlertStyle::Warning;
    platform::Dialogs::current().runModalAlert(nullptr, alert);
}

void postMiniNoteEdited(const QString& title, const QUrl& newURL, const QUrl& oldURL)
{
    platform::NotificationCenter::defaultCenter().post(Notifications::MINI_NOTE_TITLE_EDITED, nullptr,
        { { Notifications::MINI_NOTE_EDITED_TITLE_PAYLOAD, title },
            { Notifications::MINI_NOTE_EDITED_NEWURL_PAYLOAD, newURL },
            { Notifications::MINI_NOTE_EDITED_OLDURL_PAYLOAD, oldURL } });
}

bool runSortOptions(const QString& sectionName, const QString& sortByKey, const QString& sortOrderKey, const QStringList& disabledOptions)
{
    const std::optional<NoteSort> current = readNoteSort(sortByKey, sortOrderKey);
    if (!current)
        return false;
    const auto chosen = SidebarSortingOptionsWindowController::showSortOptions(sectionName, current->by, current->order, disabledOptions);
    // A cancelled dialog, or a choice lacking either the field or the order, stores nothing and
    // returns false.
    if (!chosen || !chosen->first || !chosen->second)
        return false;
    storeNoteSort(sortByKey, sortOrderKey, NoteSort { *chosen->first, *chosen->second });
    return true;
}

SidebarDocument* openNoteDocumentAt(const QUrl& url, const std::function<void(SidebarNoteDocuments&, SidebarDocument*)>& become)
{
    SidebarNoteDocuments* documents = SidebarNoteDocuments::current();
    if (!documents)
        return nullptr;
    // The tab already showing the note is reloaded and returned instead of opening a second editor
    // for it.
    if (SidebarDocument* open = documents->documentShowingNote(url)) {
        documents->attemptedReloadOfDocument(open);
        return open;
    }
    std::optional<SidebarOpenError> error;
    SidebarDocument* document = documents->openUntitledDocument(&error);
    if (!document) {
        // With no reported error the message is empty, so showErrorAlert shows its generic
        // sentence.
        showErrorAlert(StoreError { StoreErrorCode::Invalid, error ? error->localizedDescription : QString() });
        return nullptr;
    }
    // Only a freshly made document goes to `become`; a reused tab keeps its role.
    become(*documents, document);
    return document;
}

SidebarDocument* openAwaitedNoteDocument(const QUrl& url, const QIcon& icon)
{
    return openNoteDocumentAt(url, [&](SidebarNoteDocuments& documents, SidebarDocument* document) {
        // The title comes from the URL itself, and becomes empty when it cannot be read.
        documents.awaitNote(document, url, titleOfNoteURL(url).value_or(QString(QLatin1String(""))), icon);
    });
}

QIcon bundledImage(const QString& name)
{
    // A function-local cache: each name's image is loaded once and shared by every later call for
    // the life of the process.
    static QHash<QString, QIcon> cache;
    auto it = cache.find(name);
    if (it == cache.end())
        it = cache.insert(name, QIcon(platform::resourcesDirectory() + QStringLiteral("/Images/") + name + QStringLiteral(".svg")));
    return it.value();
}

IconSource iconSourceForShadowDocument(const ShadowDocument& note)
{
    // A note with no source path always uses the bundled "shadowNote" image.
    if (note.sourcePath().isEmpty())
        return { IconSource::Kind::NoteImage, QStringLiteral("shadowNote") };
    const IconSource program { IconSource::Kind::Program, note.sourcePath() };
    // Strict parsing: a path with a space is no URL and shows the program.
    const QUrl url(note.path(), QUrl::StrictMode);
    // A path that fails strict URL parsing, or an empty path, falls back to the source program's
    // icon.
    if (!url.isValid() || note.path().isEmpty())
        return program;
    const QString scheme = url.scheme();
    // An http or https URL with a host has no local file, so it shows the program even when it has
    // a path.
    if (!url.host().isEmpty() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")))
        return program;
    // Any other URL with a path shows that file's icon; one with no path stays with the program.
    if (!url.path().isEmpty())
        return { IconSource::Kind::File, url.path() };
    return program;
}

QIcon iconForShadowDocument(const ShadowDocument& note)
{
    const IconSource source = iconSourceForShadowDocument(note);
    switch (source.kind) {
    case IconSource::Kind::Program:
        return platform::iconForProgram(source.path, note.sourceIdentifier());
    case IconSource::Kind::File:
        return platform::iconForFile(source.path);
    case IconSource::Kind::NoteImage:
        break;
    }
    // Only NoteImage leaves the switch, and for it `path` holds a bundled image name, not a file
    // path.
    return bundledImage(source.path);
}

void addMenuEntry(QMenu& menu, SidebarNavigator& section, const QString& title, const TreeListItemPtr& item, SidebarNavigator::MenuHandler handler)
{
    QAction* entry = section.newMenuItemWithTitle(title, item, std::move(handler));
    // Parenting the action to the menu ties the two lifetimes: destroying the returned menu frees
    // its entries.
    entry->setParent(&menu);
    menu.addAction(entry);
}

std::unique_ptr<QMenu> noteMenu(SidebarNavigator& section, const TreeListItemPtr& item, const NoteMenuActions& actions)
{
    auto menu = std::make_unique<QMenu>();
    addMenuEntry(*menu, section, QStringLiteral("Open"), item, actions.open);
    addMenuEntry(*menu, section, QStringLiteral("Rename"), item, actions.rename);
    menu->addSeparator();
    addMenuEntry(*menu, section, QStringLiteral("Add to Favorites"), item, actions.addToFavorites);
    menu->addSeparator();
    addMenuEntry(*menu, section, QStringLiteral("Delete..."), item, actions.remove);
    return menu;
}

std::unique_ptr<QMenu> sortOptionsMenu(SidebarNavigator& section, const TreeListItemPtr& root, SidebarNavigator::MenuHandler show)
{
    auto menu = std::make_unique<QMenu>();
    addMenuEntry(*menu, section, QStringLiteral("Sort Options..."), root, std::move(show));
    return menu;
}

void editSelectedRow(TreeListView* list)
{
    const int row = list->selectedRow();
    // A negative row means nothing is selected, and then no edit starts.
    if (row >= 0)
        list->editRow(row);
}

void storeRootCollapse(const SidebarNavigator& section, const TreeListItemPtr& item, const QString& key, bool collapsed)
{
    // Collapses of rows other than the root are ignored. Only the root's state is stored, and
    // isRootExpanded reads it back.
    if (item && item == section.rootItem())
        platform::UserDefaults::standard().setValue(key, collapsed);
}

} // namespace penwick::note_sections
