// The tab menu, bulk closes, tab cycling and the tab switcher of the document window.
#include "shell/TVXDocumentWindowController.h"

#include "Extensions/FileManagerAdditions.h"
#include "common/MiniDocumentType.h"
#include "platform/VisibleText.h"
#include "shell/SidebarManagerInterface.h"

#include <QMainWindow>
#include <QMenu>

namespace penwick {

using platform::TabViewItem;

// Returns no menu for a tab without a document; the returned QMenu has no parent.
QMenu* TVXDocumentWindowController::menuForTabViewItem(TabViewItem* item)
{
    TVXDocument* document = documentForTabViewItem(item);
    if (!document)
        return nullptr;
    auto* menu = new QMenu;
    // Each action checks this guarded pointer when triggered, so an entry does nothing once its
    // tab has been destroyed while the menu was open.
    QPointer<TabViewItem> target(item);
    // add captures menu by reference. A null action gives a disabled entry with nothing connected;
    // the shortcut is only set on the entry.
    auto add = [&](const QString& title, std::function<void()> action, const QKeySequence& key = {}) {
        QAction* entry = menu->addAction(title);
        entry->setShortcut(key);
        entry->setEnabled(static_cast<bool>(action));
        if (action)
            connect(entry, &QAction::triggered, this, [target, action = std::move(action)] {
                if (target)
                    action();
            });
        return entry;
    };
    const auto noteType = miniDocumentTypeOfURL(document->pseudoURL());
    const bool isNote = noteType.has_value();
    const bool hasFile = !document->fileURL().isEmpty();
    // The type of note chooses the title: Scratch gives "Save Scratch", and any other type gives
    // "Save Shadow".
    if (noteType)
        add(*noteType == MiniDocumentType::Scratch ? QStringLiteral("Save Scratch") : QStringLiteral("Save Shadow"),
            [this, target] { saveMiniDocumentForItem(target); });
    // Shown for every document, but enabled only for one that has a file or is a note.
    add(QStringLiteral("Add to Favorites"), hasFile || isNote ? std::function<void()>([this, target] { addToFavorites(target); }) : nullptr);
    if (hasFile)
        add(QStringLiteral("Show in File Manager"), [this, target] { revealInFinder(target); });
    if (isNote || document->fileSystemItem())
        add(QStringLiteral("Reveal in Sidebar"), [this, target] { revealInNavigator(target); });
    menu->addSeparator();
    // The list and count are taken when the menu is built, so what is enabled reflects the tabs at
    // that moment, not at the click.
    const QList<TabViewItem*> items = m_tabView->tabViewItems();
    const int count = int(items.size());
    add(QStringLiteral("Close Tab"), [this, target] { closeTab(target); }, QKeySequence(Qt::CTRL | Qt::Key_W));
    // With one tab, for example, Close Other Tabs shows disabled.
    add(QStringLiteral("Close Other Tabs"), count >= 2 ? std::function<void()>([this, target] { closeOtherTabs(target); }) : nullptr);
    // value() returns a null pointer for an index out of range instead of failing; the leftmost
    // tab disables the left close and the rightmost disables the right close.
    add(QStringLiteral("Close Tabs to The Left"), items.value(0) != item ? std::function<void()>([this, target] { closeTabsToTheLeft(target); }) : nullptr);
    add(QStringLiteral("Close Tabs to The Right"), items.value(count - 1) != item ? std::function<void()>([this, target] { closeTabsToTheRight(target); }) : nullptr);
    menu->addSeparator();
    add(QStringLiteral("Close All Tabs"), count >= 1 ? std::function<void()>([this] { closeAllTabs(); }) : nullptr);
    return menu;
}

void TVXDocumentWindowController::addToFavorites(TabViewItem* item)
{
    // Nothing happens without both a document and a sidebar.
    if (TVXDocument* document = documentForTabViewItem(item); document && m_sidebar)
        m_sidebar->addDocumentToFavorites(document);
}

void TVXDocumentWindowController::revealInFinder(TabViewItem* item)
{
    // A document without a file path, such as an unsaved one, is not revealed.
    if (TVXDocument* document = documentForTabViewItem(item); document && !document->filePath().isEmpty())
        revealInFileManager(document->filePath());
}

void TVXDocumentWindowController::revealInNavigator(TabViewItem* item)
{
    if (TVXDocument* document = documentForTabViewItem(item); document && m_sidebar)
        m_sidebar->revealDocument(document);
}

void TVXDocumentWindowController::closeTab(TabViewItem* item)
{
    // This goes through removeTabItem, so the document's close review applies.
    if (item)
        removeTabItem(item);
}

void TVXDocumentWindowController::closeItems(const QList<TabViewItem*>& items)
{
    // A snapshot taken before the first close; a refused close leaves that tab and goes on.
    QList<QPointer<TabViewItem>> snapshot(items.begin(), items.end());
    for (const auto& item : snapshot) {
        // A tab destroyed by an earlier close in the same loop reads as null and is skipped.
        if (item)
            removeTabItem(item);
    }
}

void TVXDocumentWindowController::closeOtherTabs(TabViewItem* item)
{
    QList<TabViewItem*> others = m_tabView->tabViewItems();
    // If item is not in the bar, nothing is removed and every tab is closed.
    others.removeAll(item);
    closeItems(others);
}

void TVXDocumentWindowController::closeTabsToTheLeft(TabViewItem* item)
{
    const int index = m_tabView->indexOfTabViewItem(item);
    // Index -1 is clamped to 0 and closes nothing; index 3 closes tabs 0 to 2.
    closeItems(m_tabView->tabViewItems().mid(0, std::max(index, 0)));
}

void TVXDocumentWindowController::closeTabsToTheRight(TabViewItem* item)
{
    const int index = m_tabView->indexOfTabViewItem(item);
    // For the rightmost tab, mid gives an empty list.
    if (index >= 0)
        closeItems(m_tabView->tabViewItems().mid(index + 1));
}

void TVXDocumentWindowController::closeAllTabs()
{
    closeItems(m_tabView->tabViewItems());
}

// --- New tab and cycling ---

void TVXDocumentWindowController::addNewTab()
{
    // With no callback set, nothing opens.
    if (m_newDocument)
        m_newDocument();
}

void TVXDocumentWindowController::selectTabWithOffset(int offset)
{
    const int count = tabItemsCount();
    // Returning here also keeps the modulo below from dividing by zero.
    if (count == 0)
        return;
    const int index = m_tabView->indexOfTabViewItem(m_tabView->selectedTabViewItem());
    // C++ % keeps the sign of its left operand, and adding count makes the result positive: index
    // 0, offset -1, count 4 gives (-1 + 4) % 4 = 3, the last tab. With no selection, index -1 and
    // offset 1 give 0.
    m_tabView->selectTabViewItemAtIndex(((index + offset) % count + count) % count);
}

void TVXDocumentWindowController::gotoNextDoc()
{
    selectTabWithOffset(1);
}

void TVXDocumentWindowController::gotoPrevDoc()
{
    selectTabWithOffset(-1);
}

void TVXDocumentWindowController::gotoNextDocInStack()
{
    setupTabsSwitcherWithOffset(1);
}

void TVXDocumentWindowController::gotoPrevDocInStack()
{
    setupTabsSwitcherWithOffset(-1);
}

void TVXDocumentWindowController::setupTabsSwitcherWithOffset(int offset)
{
    // With two tabs the switcher is not shown and the other tab is selected, whatever the offset.
    if (tabItemsCount() == 2) {
        gotoPrevDoc();
        return;
    }
    // While a run shows, its panel takes the keys itself (it watches them application-wide).
    if (m_switchTabsController && m_switchTabsController->isVisible())
        return;
    // A hidden switcher is not reused; it is deleted later and replaced by a new one.
    if (m_switchTabsController)
        m_switchTabsController->deleteLater();
    // At most the ten most recent tabs of this bar are offered.
    const QList<TabViewItem*> recent = mruItems().mid(0, 10);
    m_switchTabsController = new TVXSwitchTabsWindowController(recent, [](TabViewItem* item) {
        TVXDocument* document = documentForTabViewItem(item);
        return platform::visibleText(document ? document->displayName() : item->label());
    }, m_window);
    m_switchTabsController->setDelegate(this);
    // With no window, QRect() has zero size and the switcher is centred on (0, 0).
    const QRect frame = m_window ? m_window->frameGeometry() : QRect();
    m_switchTabsController->showWindowWithParentWindowLocation(
        QPoint(frame.x() + int(frame.width() * 0.5), frame.y() + int(frame.height() * 0.5)), offset);
}

void TVXDocumentWindowController::tabItemDidSelectForSwitching(TabViewItem* item)
{
    // The tab is selected only if it still belongs to this bar; the switcher is discarded either
    // way, and its delegate is cleared first so it reports nothing more.
    if (item && item->tabView() == m_tabView)
        m_tabView->selectTabViewItem(item);
    if (m_switchTabsController) {
        m_switchTabsController->setDelegate(nullptr);
        m_switchTabsController->deleteLater();
        m_switchTabsController = nullptr;
    }
}

} // namespace penwick
