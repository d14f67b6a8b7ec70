/*
 * Owns a window's sidebar: the controller attached to its list and the four section navigators,
 * all made in awakeFromNib. Almost every public call first runs requireAwake, which aborts the
 * process if the controller or any section is missing, so awakeFromNib must run before those
 * calls. Session, folder and path operations are forwarded to the folders section. Documents are
 * revealed or added to favourites through whichever section matches their note URL or file. Reload
 * switching is passed to all four sections.
 */
#include "sidebar/SidebarManager.h"

#include "platform/FileNames.h"
#include "platform/UserDefaults.h"
#include "sidebar/FolderNavigatorItem.h"

#include <QApplication>
#include "common/AppLogger.h"
#include "common/Notifications.h"
#include "sidebar/FoldersNavigator.h"
#include "sidebar/NoteSections.h"
#include "sidebar/SourceListController.h"

namespace penwick {

SidebarManager::SidebarManager(TreeListView* sourceList, SidebarDocumentHost* host, QObject* parent)
    : QObject(parent)
    , m_sourceList(sourceList)
    , m_host(host)
{
}

SidebarManager::~SidebarManager()
{
    // close detaches the controller from the list before the sections are destroyed, so the list
    // no longer calls into them.
    if (m_outlineController)
        m_outlineController->close();
    // The sections go before the controller; neither is reachable from the list any more.
    m_sections = {};
    m_outlineController.reset();
    appLog().debug(QStringLiteral("Deallocated SidebarManager"));
}

// Favourites is made first because the folders, scratch and shadow sections take it as their
// favourites receiver. Its raw pointer stays valid because the returned struct owns all four
// sections.
SidebarManager::Sections SidebarManager::buildSections(TreeListView* list, SidebarDocumentHost* host)
{
    Sections sections;
    sections.favorites = std::make_unique<FavoritesNavigator>(list, host);
    sections.folders = std::make_unique<FoldersNavigator>(list, sections.favorites.get(), host);
    sections.scratch = std::make_unique<ScratchDocumentsNavigator>(list, sections.favorites.get());
    sections.shadow = std::make_unique<ShadowDocumentsNavigator>(list, sections.favorites.get());
    return sections;
}

void SidebarManager::awakeFromNib()
{
    // A missing list aborts the process.
    if (!m_sourceList)
        qFatal("The sidebar manager woke without its list");
    // The controller makes itself the list's delegate, data source and target as it is built.
    m_outlineController = std::make_unique<SourceListController>(m_sourceList.data());
    m_sections = buildSections(m_sourceList.data(), m_host);
    // Checks that the overridable buildSections produced all four sections.
    requireAwake();
    // The order in which sections are added does not decide the display order; the controller
    // sorts them by orderWeight.
    m_outlineController->addOutlineItem(m_sections.favorites.get());
    m_outlineController->addOutlineItem(m_sections.folders.get());
    m_outlineController->addOutlineItem(m_sections.scratch.get());
    m_outlineController->addOutlineItem(m_sections.shadow.get());
    m_sections.folders->restoreFolders();
}

void SidebarManager::requireAwake() const
{
    if (!m_outlineController || !m_sections.favorites || !m_sections.folders || !m_sections.scratch || !m_sections.shadow)
        qFatal("The sidebar manager was used before it woke");
}

SourceListController* SidebarManager::outlineController() const { return m_outlineController.get(); }
FavoritesNavigator* SidebarManager::favoritesNavigator() const { return m_sections.favorites.get(); }
FoldersNavigator* SidebarManager::foldersNavigator() const { return m_sections.folders.get(); }
ScratchDocumentsNavigator* SidebarManager::scratchDocumentsNavigator() const { return m_sections.scratch.get(); }
ShadowDocumentsNavigator* SidebarManager::shadowDocumentsNavigator() const { return m_sections.shadow.get(); }

void SidebarManager::addAsARootFolder(const QString& path)
{
    requireAwake();
    FoldersNavigator* folders = m_sections.folders.get();
    // The callback restores the root's expanded rows once the folder opens. Session folders are
    // saved as soon as this call returns, not from the callback.
    folders->openFolderInternally(path, true, [folders](const FolderItemPtr& root) { folders->restoreExpandedItemsOfRoot(root); });
    saveSessionFolders();
}

void SidebarManager::focusRootFolder(const QString& path)
{
    requireAwake();
    // Opens the folder like addAsARootFolder but restores no expansion and saves nothing.
    m_sections.folders->openFolderInternally(path, true);
}

QStringList SidebarManager::rootFolderPaths() const
{
    requireAwake();
    return m_sections.folders->rootFolderPaths();
}

void SidebarManager::saveSession(const QList<SidebarDocument*>& documents, const QVariantMap& otherSettings)
{
    requireAwake();
    QList<std::optional<QString>> urls;
    for (SidebarDocument* document : documents) {
        // A null document, or one without a session URL, keeps its slot as nullopt, so each
        // position still matches the tab order.
        const std::optional<QUrl> url = document ? document->sessionURL() : std::nullopt;
        // Encoded, so that the text parses back to the same URL.
        urls << (url ? std::optional<QString>(platform::urlToString(*url)) : std::nullopt);
    }
    m_sections.folders->saveSessionDocuments(urls, otherSettings);
}

void SidebarManager::saveSessionFolders()
{
    requireAwake();
    m_sections.folders->saveSessionFolders();
}

bool SidebarManager::restoreSession()
{
    requireAwake();
    return m_sections.folders->restoreSession();
}

void SidebarManager::restoreSessionDocuments(const QStringList& urlStrings)
{
    requireAwake();
    m_sections.folders->restoreSessionDocuments(urlStrings);
}

bool SidebarManager::restoreFolders()
{
    requireAwake();
    return m_sections.folders->restoreFolders();
}

void SidebarManager::revealDocument(SidebarDocument* document)
{
    requireAwake();
    if (!document)
        return;
    // A document with a pseudo URL is a note: it is looked up in the scratch section first, then
    // in the shadow section. A note with a record in neither only logs a warning. A file document
    // is selected in the folder tree if it has a row there; anything else is ignored.
    if (const std::optional<QUrl> pseudo = document->pseudoURL()) {
        const QString text = pseudo->toString(QUrl::FullyEncoded);
        if (document->hasScratchNoteRecord())
            m_sections.scratch->selectItemWithPath(text);
        else if (document->hasShadowNoteRecord())
            m_sections.shadow->selectItemWithPath(text);
        else
            appLog().warning(QStringLiteral("Unknown document asked to be revealed in Sidebar: ") + text);
        return;
    }
    if (const FolderItemPtr item = document->fileSystemItem())
        m_sections.folders->selectItem(item, true);
}

void SidebarManager::addDocumentToFavorites(SidebarDocument* document)
{
    requireAwake();
    if (!document)
        return;
    // A note is added to favourites by its pseudo URL string and a file by its local path. A
    // document with neither is ignored.
    if (const std::optional<QUrl> pseudo = document->pseudoURL()) {
        m_sections.favorites->addPathToFavorites(pseudo->toString(QUrl::FullyEncoded));
        return;
    }
    const std::optional<QUrl> file = document->fileURL();
    if (file && !file->toLocalFile().isEmpty())
        m_sections.favorites->addPathToFavorites(file->toLocalFile());
}

void SidebarManager::revealPath(const QString& path)
{
    requireAwake();
    m_sections.folders->openPathChosenInQuickOpen(path);
}

std::optional<QUrl> SidebarManager::baseURLOfDocument(SidebarDocument* document) const
{
    requireAwake();
    if (!document)
        return std::nullopt;
    const std::optional<QUrl> file = document->fileURL();
    // Only a local file placed in a root folder can have a base URL. The root's full path is
    // looked up in the base URL map, and only a string value is used, as a local path. For
    // example, a file under root /a with a map entry "/a" → "/a/site" gives the file URL of
    // /a/site.
    if (!file || file->toLocalFile().isEmpty())
        return std::nullopt;
    const FolderItemPtr item = document->fileSystemItem();
    const FolderItemPtr root = item ? item->rootFolder() : nullptr;
    if (!root)
        return std::nullopt;
    const QVariant base = platform::UserDefaults::standard().dictionaryForKey(Notifications::BASE_URL_MAP).value(root->fullPath());
    if (base.typeId() != QMetaType::QString)
        return std::nullopt;
    return QUrl::fromLocalFile(base.toString());
}

void SidebarManager::focus()
{
    requireAwake();
    // Focus is set only while the list is in a window.
    if (m_sourceList && m_sourceList->window())
        m_sourceList->setFocus(Qt::OtherFocusReason);
}

bool SidebarManager::isFocused() const
{
    requireAwake();
    if (!m_sourceList || !m_sourceList->window())
        return false;
    // This is false while an in-place editor holds the focus, since the editor is then the focus
    // widget.
    return m_sourceList->window()->focusWidget() == m_sourceList.data();
}

bool SidebarManager::isQuickOpenDocument(SidebarDocument*) const
{
    requireAwake();
    // The document argument is ignored: the answer is true whenever any section has a quick open
    // in progress.
    return m_sections.favorites->isQuickOpenInProgress() || m_sections.folders->isQuickOpenInProgress()
        || m_sections.shadow->isQuickOpenInProgress() || m_sections.scratch->isQuickOpenInProgress();
}

bool SidebarManager::isAnsweringSingleClick() const
{
    // Without requireAwake, this answers false before awakeFromNib has made the controller.
    return m_outlineController && m_outlineController->isAnsweringSingleClick();
}

void SidebarManager::turnOffNavigatorReload()
{
    requireAwake();
    m_sections.favorites->turnOffReload();
    m_sections.folders->turnOffReload();
    m_sections.shadow->turnOffReload();
    m_sections.scratch->turnOffReload();
}

void SidebarManager::turnOnNavigatorReload()
{
    requireAwake();
    m_sections.favorites->turnOnReload();
    m_sections.folders->turnOnReload();
    m_sections.shadow->turnOnReload();
    m_sections.scratch->turnOnReload();
}

} // namespace penwick
