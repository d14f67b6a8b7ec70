/*
 * Forwards each sidebar request from the window to its SidebarManager. Once that manager is gone,
 * each call does nothing, and queries return false or an empty list. Each TVXDocument is turned
 * into the SidebarDocument the manager works with before it is passed on.
 */
#include "shell/WindowSidebar.h"

#include "shell/TVXDocument.h"
#include "sidebar/SidebarManager.h"

namespace penwick {

// The manager is only observed, not owned. It may be destroyed elsewhere, which is why every
// method below checks it first.
WindowSidebar::WindowSidebar(SidebarManager* manager) : m_manager(manager) {}

void WindowSidebar::addAsARootFolder(const QString& path)
{
    if (m_manager)
        m_manager->addAsARootFolder(path);
}

bool WindowSidebar::isQuickOpenDocument(TVXDocument* document)
{
    // False for a null document as well as for a missing manager. The document's sidebar
    // counterpart is asked for only when both are present.
    return m_manager && document && m_manager->isQuickOpenDocument(document->sidebarDocument());
}

bool WindowSidebar::isAnsweringSingleClick() const
{
    // Reports false rather than asking a manager that no longer exists, so callers can treat "no
    // manager" as "not answering".
    return m_manager && m_manager->isAnsweringSingleClick();
}

void WindowSidebar::turnOffNavigatorReload()
{
    if (m_manager)
        m_manager->turnOffNavigatorReload();
}

void WindowSidebar::turnOnNavigatorReload()
{
    if (m_manager)
        m_manager->turnOnNavigatorReload();
}

QStringList WindowSidebar::rootFolderPaths() const
{
    // With no manager the window sees no root folders at all, not an error.
    return m_manager ? m_manager->rootFolderPaths() : QStringList();
}

void WindowSidebar::focusRootFolder(const QString& path)
{
    if (m_manager)
        m_manager->focusRootFolder(path);
}

bool WindowSidebar::isFocused() const
{
    return m_manager && m_manager->isFocused();
}

void WindowSidebar::focus()
{
    if (m_manager)
        m_manager->focus();
}

void WindowSidebar::revealPath(const QString& path)
{
    if (m_manager)
        m_manager->revealPath(path);
}

void WindowSidebar::saveSession(const QList<TVXDocument*>& documents, const QVariantMap& otherSettings)
{
    if (!m_manager)
        return;
    // The window's documents are mapped in order, one sidebar document per entry, so the manager
    // receives the session in the order given. Entries must not be null, since each one is
    // dereferenced.
    QList<SidebarDocument*> seen;
    for (TVXDocument* document : documents)
        seen.append(document->sidebarDocument());
    m_manager->saveSession(seen, otherSettings);
}

void WindowSidebar::revealDocument(TVXDocument* document)
{
    // A null document is ignored here and in addDocumentToFavorites, matching isQuickOpenDocument.
    if (m_manager && document)
        m_manager->revealDocument(document->sidebarDocument());
}

void WindowSidebar::addDocumentToFavorites(TVXDocument* document)
{
    if (m_manager && document)
        m_manager->addDocumentToFavorites(document->sidebarDocument());
}

void WindowSidebar::restoreSession()
{
    if (m_manager)
        m_manager->restoreSession();
}

void WindowSidebar::saveSessionFolders()
{
    if (m_manager)
        m_manager->saveSessionFolders();
}

void WindowSidebar::restoreSessionDocuments(const QStringList& urlStrings)
{
    if (m_manager)
        m_manager->restoreSessionDocuments(urlStrings);
}

} // namespace penwick
