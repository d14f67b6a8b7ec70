/*
 * Declares WindowSidebar, the SidebarManagerInterface the window talks to, which forwards every
 * call to a SidebarManager it watches but does not own.
 */
#pragma once

#include "shell/SidebarManagerInterface.h"

#include <QPointer>

namespace penwick {

class SidebarManager;

// The window's sidebar: its SidebarManager, spoken to in the window's terms.
class WindowSidebar : public SidebarManagerInterface {
public:
    // Explicit, so a bare manager pointer never converts silently. A null manager is allowed and
    // makes every call inert.
    explicit WindowSidebar(SidebarManager* manager);

    void addAsARootFolder(const QString& path) override;
    bool isQuickOpenDocument(TVXDocument* document) override;
    bool isAnsweringSingleClick() const override;
    void turnOffNavigatorReload() override;
    void turnOnNavigatorReload() override;
    QStringList rootFolderPaths() const override;
    void focusRootFolder(const QString& path) override;
    bool isFocused() const override;
    void focus() override;
    void revealPath(const QString& path) override;
    void saveSession(const QList<TVXDocument*>& documents, const QVariantMap& otherSettings) override;
    void revealDocument(TVXDocument* document) override;
    void addDocumentToFavorites(TVXDocument* document) override;
    void restoreSession() override;
    void saveSessionFolders() override;
    void restoreSessionDocuments(const QStringList& urlStrings) override;

private:
    // Guarded pointer that turns null when the manager is destroyed. That is what lets each
    // forwarding method become a no-op afterwards.
    QPointer<SidebarManager> m_manager;
};

} // namespace penwick
