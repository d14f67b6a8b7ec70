#pragma once

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class QAction;

namespace penwick {

class TVXDocumentController;

// The drafts menu: the temporary copies that untitled documents left behind, each reopened as
// an untitled document with its text; and the help menu's links to fixed pages.
class TVXDraftsMenu : public QObject {
    Q_OBJECT
public:
    explicit TVXDraftsMenu(QObject* parent = nullptr);

    // The submenu the drafts are listed in (not owned).
    void setDraftFilesMenu(QMenu* menu) { m_menu = menu; }
    QMenu* draftFilesMenu() const { return m_menu; }
    // The documents controller that reopens a draft; the shared one when none is set.
    void setDocumentController(TVXDocumentController* controller) { m_controller = controller; }

    // ".temp" in the application's data folder.
    static QString draftsFolder();
    // The title of a draft file: its name without the extension, less the unique piece that
    // starts it and the "_" after that piece (a title may hold "_" of its own); a name of one
    // piece is that piece; none when the name has no piece (only underscores).
    static std::optional<QString> draftTitle(const QString& path);
    // The first line of a draft that holds any text, trimmed and cut short for a menu; empty
    // for a draft without text, none for one that cannot be read.
    static std::optional<QString> draftFirstLine(const QString& path);
    // What the menu shows for a draft: its title, when it was last written and its first
    // line, so that drafts of the same name can be told apart. Plain text (no mnemonics).
    static QString draftEntryText(const QString& title, const QString& path);

    // Every draft on disk, once each: those in the drafts folder and those only in a spare
    // folder (TVXDocument::spareDraftFolders), sorted by file name.
    static QStringList draftFiles();
    // Rebuilds the submenu from the folders; its old items go even when no draft is left.
    void populateDraftItemsMenu();
    // Reopens the draft of a menu item (its data is the path): a new untitled document with
    // the draft's text, named as before, edited.
    void openDraftFile(QAction* sender);
    void openDraftFile(const QString& path);

    // --- Help ---
    struct HelpLink {
        QString action;
        QString title;
        QUrl url;
    };
    static QList<HelpLink> helpLinks();
    // Adds the six help links to `menu`.
    void addHelpItems(QMenu* menu);
    static void openURLString(const QString& url);

private:
    QPointer<QMenu> m_menu;
    QPointer<TVXDocumentController> m_controller;
};

} // namespace penwick
