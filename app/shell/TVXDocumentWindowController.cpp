/*
 * Runs one document window: it builds the window with a save-problem bar above a tab bar and a
 * splash label stacked in the same cell, and it keeps the window's documents, their editor panes,
 * the recently selected tabs and the front document. A document gets a tab in addViewWithDocument,
 * and that tab's identifier is the document's editor object; documentForTabViewItem follows this
 * link back, and the tab bar itself keeps no other record of the document. A close goes through
 * removeTabItem: the tab bar asks tabViewShouldCloseTabViewItem, which runs the document's review,
 * and tabViewDidCloseTabViewItem then disposes of the editor and the document. Selecting a tab
 * updates the preview, the recent-tab order and the title, then posts a notification. Tabs move
 * between windows through detachDocument and attachDocument, and the session is stored through the
 * sidebar.
 */
#include "shell/TVXDocumentWindowController.h"

#include "platform/FileNames.h"
#include "platform/NotificationCenter.h"
#include "platform/StandardLocations.h"
#include "platform/UserDefaults.h"
#include "platform/VisibleText.h"
#include "platform/text/TextView.h"
#include "common/Notifications.h"
#include "shell/PenwickWindow.h"
#include "common/Prefs.h"
#include "shell/PreviewControllerInterface.h"
#include "shell/SidebarManagerInterface.h"
#include "sidebar/FoldersNavigator.h"
#include "shell/TVXEditorViewController.h"
#include "shell/WindowPreviewRefresh.h"

#include <QFileInfo>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QUuid>

namespace penwick {

using platform::TabView;
using platform::TabViewItem;

// Each window gets an upper-case UUID without braces, which objectSpecifier hands out.
TVXDocumentWindowController::TVXDocumentWindowController(QObject* parent)
    : QObject(parent)
    , m_uniqueID(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
{
    auto* window = new PenwickWindow;
    // Closing the window does not delete it; the destructor deletes it after the parts that drive
    // its widgets.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setDocumentWindowController(this);
    window->awakeFromNib();
    window->setWindowTitle(QStringLiteral("Penwick"));
    m_window = window;

    // Above the tabs, the bar that says why the front document's changes are not on disk.
    auto* outer = new QWidget;
    auto* column = new QVBoxLayout(outer);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_saveProblemBar = new QLabel;
    m_saveProblemBar->setObjectName(QStringLiteral("saveProblemBar"));
    m_saveProblemBar->setWordWrap(true);
    m_saveProblemBar->setContentsMargins(8, 4, 8, 4);
    m_saveProblemBar->setStyleSheet(QStringLiteral("QLabel#saveProblemBar { background: #fff3c4; color: #5c4400; }"));
    m_saveProblemBar->setVisible(false);
    column->addWidget(m_saveProblemBar);
    auto* central = new QWidget;
    column->addWidget(central, 1);
    auto* stack = new QStackedLayout(central);
    // StackAll keeps both the tab view and the splash in the stack at once; setSplashVisible
    // decides which of the two shows.
    stack->setStackingMode(QStackedLayout::StackAll);
    m_tabView = new TabView;
    m_splash = new QLabel(QStringLiteral("Drop files or folders here, or open them from the File menu."));
    m_splash->setAlignment(Qt::AlignCenter);
    m_splash->setAutoFillBackground(true);
    stack->addWidget(m_tabView);
    stack->addWidget(m_splash);
    window->setCentralWidget(outer);
    window->resize(1100, 720);
    initializeTabView();
    setSplashVisible(true);
    startPreviewRefresh();
    // The filter is removed again in the destructor, before the window is deleted.
    window->installEventFilter(this);
    subscribeToRealmNotification();
}

// Documents and editors can outlive this controller, so every delegate that points here is cleared
// first and they cannot call back into a destroyed object.
TVXDocumentWindowController::~TVXDocumentWindowController()
{
    for (TVXDocument* document : std::as_const(m_documents)) {
        // Only a document whose delegate is still this window is reset; a document that has moved
        // to another window keeps its new delegate.
        if (document->delegate() == this)
            document->setDelegate(nullptr);
    }
    for (auto* editor : std::as_const(m_editorViewControllers))
        editor->setDelegate(nullptr);
    m_tabView->setDelegate(nullptr);
    // The window's own events stop here: while it is being destroyed it is no main window any
    // more to be looked at.
    if (m_window)
        m_window->removeEventFilter(this);
    // The sidebar and preview go before the window whose widgets they drive.
    delete m_parts.data();
    delete m_window.data();
}

void TVXDocumentWindowController::initializeTabView()
{
    // windowWillClose and the destructor clear this delegate, so tabs removed from then on are not
    // reviewed.
    m_tabView->setDelegate(this);
    m_tabView->setAlwaysShowActiveTab(true);
    m_tabView->setShowAddTabButton(true);
    m_tabView->setCanCloseOnlyTab(true);
    m_tabView->setAllowsBackgroundTabClosing(true);
    m_tabView->setSizeButtonsToFit(false);
    m_tabView->setAllowsTabDragging(true);
}

void TVXDocumentWindowController::setSplashVisible(bool visible)
{
    m_splash->setVisible(visible);
    m_tabView->setVisible(!visible);
    if (visible)
        m_splash->raise();
}

bool TVXDocumentWindowController::isBlank() const
{
    // Visibility is judged against the parent widget, so the answer holds while the window itself
    // is hidden or minimized.
    return m_splash->isVisibleTo(m_splash->parentWidget());
}

// --- Lookups ---

QList<TVXDocument*> TVXDocumentWindowController::documents() const
{
    return m_documents;
}

// Follows the bar's order, not the order in which documents were added; a tab with no document
// behind it is skipped.
QList<TVXDocument*> TVXDocumentWindowController::documentsInTabOrder() const
{
    QList<TVXDocument*> ordered;
    for (TabViewItem* item : m_tabView->tabViewItems()) {
        if (TVXDocument* document = documentForTabViewItem(item))
            ordered.append(document);
    }
    return ordered;
}

// m_mruItems holds guarded pointers, most recent first. A tab that was destroyed, or that now
// lives in another window's bar, drops out here.
QList<TabViewItem*> TVXDocumentWindowController::mruItems() const
{
    QList<TabViewItem*> items;
    for (const auto& item : m_mruItems) {
        if (item && item->tabView() == m_tabView)
            items.append(item);
    }
    return items;
}

TVXDocument* TVXDocumentWindowController::documentForTabViewItem(TabViewItem* item)
{
    if (!item)
        return nullptr;
    // The identifier is the editor's QObject, set when the tab is made; a tab whose identifier is
    // no editor yields no document.
    auto* editor = dynamic_cast<EditorViewControllerInterface*>(item->identifier());
    return editor ? editor->document() : nullptr;
}

TabViewItem* TVXDocumentWindowController::findTabItemForDocument(TVXDocument* document) const
{
    if (!document || !document->hasEditorViewController())
        return nullptr;
    // A linear search over the tabs, comparing identifiers with the document's editor object.
    QObject* editor = document->editorViewController()->asQObject();
    for (TabViewItem* item : m_tabView->tabViewItems()) {
        if (item->identifier() == editor)
            return item;
    }
    return nullptr;
}

int TVXDocumentWindowController::tabItemsCount() const
{
    return m_tabView->numberOfTabViewItems();
}

platform::TextView* TVXDocumentWindowController::getActiveEditorTextView() const
{
    if (!m_document || !m_document->hasEditorViewController())
        return nullptr;
    return m_document->editorViewController()->getEditorTextView();
}

QUrl TVXDocumentWindowController::baseURLOfWindowOrDocument() const
{
    return m_document ? m_document->baseURL() : QUrl();
}

bool TVXDocumentWindowController::containsDocument(TVXDocument* document) const
{
    if (m_documents.contains(document))
        return true;
    // A folder added as a sidebar root counts as contained even though it has no tab and is not in
    // m_documents.
    return document && m_sidebar && !document->filePath().isEmpty() && m_sidebar->rootFolderPaths().contains(document->filePath());
}

void TVXDocumentWindowController::updateBaseURLForDocument(TVXDocument* document)
{
    // When no base URL can be determined, the document gets an empty URL.
    if (document)
        document->setBaseURL(document->determineBaseURL().value_or(QUrl()));
}

// --- Adding ---

void TVXDocumentWindowController::addDocument(TVXDocument* document)
{
    if (!document)
        return;
    // A directory becomes a sidebar root folder; it gets no tab and is not listed among the
    // documents.
    if (document->isDirectory()) {
        if (m_sidebar)
            m_sidebar->addAsARootFolder(document->filePath());
        return;
    }
    m_documents.append(document);
    updateBaseURLForDocument(document);
    addViewWithDocument(document);
    // The older quick-open tab is removed before the new document is flagged, so the search cannot
    // find and close the new one; a window ends up with a single quick-open tab.
    if (m_sidebar && m_sidebar->isQuickOpenDocument(document)) {
        removeExistingQuickOpenDocumentIfAny();
        document->setIsQuickOpen(true);
        documentDidUpdate(document);
    }
    // A document with an empty canonical URL does not trigger a session save.
    if (!document->canonicalURL().isEmpty())
        saveSession();
}

void TVXDocumentWindowController::addViewWithDocument(TVXDocument* document)
{
    EditorViewControllerInterface* editor = document->editorViewController();
    // Without an editor there is no tab, although addDocument has already listed the document.
    if (!editor)
        return;
    editor->setDelegate(this);
    listEditorViewController(editor);
    followTabChanges(editor, true);
    document->setDelegate(this);
    document->addWindowController(this);
    // The editor object becomes the tab's identifier; every document lookup by tab relies on this
    // link.
    auto* item = new TabViewItem(editor->asQObject());
    item->setView(editor->view());
    m_tabView->addTabViewItem(item);
    // The label, icon and tooltip are set before the tab is selected and the splash is hidden.
    documentDidUpdate(document);
    m_tabView->selectTabViewItem(item);
    setSplashVisible(false);
    giveKeysToEditorOf(document);
    adjustMarginsForCurrentEditor();
}

void TVXDocumentWindowController::listEditorViewController(EditorViewControllerInterface* editor)
{
    // A second listing is ignored, so attachDocument can call this for an editor already known
    // here.
    if (m_editorViewControllers.contains(editor))
        return;
    m_editorViewControllers.append(editor);
    // The document owns its editor and frees it when it closes, which at quit happens without
    // the window disposing of it: the window then forgets it rather than keep a dangling entry
    // (its destructor would clear the delegate of freed memory).
    connect(editor->asQObject(), &QObject::destroyed, this, [this, editor] { m_editorViewControllers.removeAll(editor); });
}

void TVXDocumentWindowController::adjustMarginsForCurrentEditor()
{
    if (TVXDocument* document = documentForTabViewItem(m_tabView->selectedTabViewItem()))
        document->editorViewController()->adjustForWindow(m_window);
}

void TVXDocumentWindowController::removeExistingQuickOpenDocumentIfAny()
{
    // A copy is iterated because closing a tab changes m_documents. Only the first quick-open
    // document that has a tab is closed.
    for (TVXDocument* document : QList<TVXDocument*>(m_documents)) {
        if (!document->isQuickOpen())
            continue;
        if (TabViewItem* item = findTabItemForDocument(document)) {
            removeTabItem(item);
            return;
        }
    }
}

// --- Selection ---

void TVXDocumentWindowController::tabViewWillSelectTabViewItem(TabView*, TabViewItem*)
{
    // The note being left is written to its record (an unedited one writes nothing).
    TVXDocument* leaving = documentForTabViewItem(m_tabView->selectedTabViewItem());
    if (!leaving || !leaving->isNote())
        return;
    if (m_sidebar)
        m_sidebar->turnOffNavigatorReload();
    leaving->saveMiniDocument();
    if (m_sidebar)
        m_sidebar->turnOnNavigatorReload();
}

void TVXDocumentWindowController::tabViewDidSelectTabViewItem(TabView*, TabViewItem* item)
{
    TVXDocument* document = documentForTabViewItem(item);
    if (document)
        document->addWindowController(this);
    if (m_preview)
        m_preview->forceClean();
    // Taking the item out and then prepending it moves it to the front: with [B, A, C], selecting
    // C gives [C, B, A].
    m_mruItems.removeAll(item);
    EditorViewControllerInterface* editor = document ? document->editorViewController() : nullptr;
    if (document && editor) {
        updateBaseURLForDocument(document);
        if (m_preview) {
            m_preview->setOverriddenStylePath(editor->overriddenPreviewStylePath());
            m_preview->renderUsingTextView(editor->getEditorTextView(), document->baseURL(), document->canonicalURL());
        }
    }
    m_mruItems.prepend(item);
    syncWindowTitle();

    // The notification is posted even when the tab has no document; in that case every value in
    // the info map is null.
    platform::NotificationCenter::defaultCenter().post(Notifications::DOCUMENT_SELECTED, nullptr, documentSelectedInfo(document));
}

QVariantMap TVXDocumentWindowController::documentSelectedInfo(TVXDocument* document)
{
    EditorViewControllerInterface* editor = document ? document->editorViewController() : nullptr;
    // A missing override is stored as a null QVariant, which stays distinct from an empty path
    // string.
    auto orNull = [](const std::optional<QString>& value) { return value ? QVariant(*value) : QVariant(); };
    QVariantMap info;
    info.insert(QStringLiteral("name"), document ? QVariant(document->displayName()) : QVariant());
    info.insert(QStringLiteral("editorThemePath"), editor ? orNull(editor->overriddenStylePath()) : QVariant());
    info.insert(QStringLiteral("previewStylePath"), editor ? orNull(editor->overriddenPreviewStylePath()) : QVariant());
    info.insert(QStringLiteral("document"), document ? QVariant::fromValue<QObject*>(document) : QVariant());
    return info;
}

void TVXDocumentWindowController::setDocument(platform::Document* document)
{
    // Anything that is not a TVXDocument leaves the window with no front document.
    m_document = qobject_cast<TVXDocument*>(document);
}

platform::ObjectSpecifier TVXDocumentWindowController::objectSpecifier() const
{
    return platform::ObjectSpecifier { QStringLiteral("application"), nullptr, QStringLiteral("windows"), m_uniqueID };
}

void TVXDocumentWindowController::switchToDocument(TVXDocument* document)
{
    if (!document)
        return;
    if (document->isDirectory()) {
        if (m_sidebar)
            m_sidebar->focusRootFolder(document->filePath());
        return;
    }
    // A document that has no tab in this bar is not selected and gets no focus.
    if (TabViewItem* item = findTabItemForDocument(document)) {
        m_tabView->selectTabViewItem(item);
        giveKeysToEditorOf(document);
    }
}

void TVXDocumentWindowController::giveKeysToEditorOf(TVXDocument* document)
{
    // A single click on a sidebar row only shows the document: the row keeps the keys (Delete
    // there asks about the file), so that no key lands in a text the person did not put it in.
    // A double click, Ctrl+Return on the row, Quick Open or any other open hands them over.
    if (m_sidebar && m_sidebar->isAnsweringSingleClick()) {
        m_sidebar->focus();
        return;
    }
    EditorViewControllerInterface* editor = document ? document->editorViewController() : nullptr;
    if (platform::TextView* view = editor ? editor->getEditorTextView() : nullptr)
        view->setFocus();
}

// --- Document and editor callbacks ---

void TVXDocumentWindowController::documentDidUpdate(TVXDocument* document)
{
    if (!document)
        return;
    // The editor is refreshed before the tab, and the title follows only for the front document.
    if (document->hasEditorViewController())
        document->editorViewController()->updateDocument();
    refreshTabItem(document);
    if (document == m_document)
        syncWindowTitle();
}

void TVXDocumentWindowController::documentFileURLDidChange(TVXDocument* document)
{
    // A document that belongs to another window is ignored.
    if (!document || !m_documents.contains(document))
        return;
    // Relative images and links resolve against the document's new folder at once, not only
    // after a tab switch; a new folder is another origin, so the page loads whole.
    const QUrl before = document->baseURL();
    updateBaseURLForDocument(document);
    if (document != m_document || !m_preview || !document->hasEditorViewController())
        return;
    // The page is loaded whole only when the base URL really changed; otherwise the rerender alone
    // runs.
    if (document->baseURL() != before)
        m_preview->setForceLoadInsteadOfInject(true);
    m_preview->rerenderWithNewBaseUrl(document->baseURL(), document->canonicalURL());
}

void TVXDocumentWindowController::refreshTabItem(TVXDocument* document)
{
    if (TabViewItem* item = findTabItemForDocument(document)) {
        // A deleted file keeps its name and gets " (deleted)" appended; the tooltip falls back to
        // the name when there is no path.
        item->setLabel(document->isFileDeleted() ? document->displayName() + QStringLiteral(" (deleted)") : document->displayName());
        item->setEdited(document->isDocumentEdited());
        item->setIcon(document->isQuickOpen() ? TVXEditorViewController::quickOpenIcon() : document->icon());
        item->setToolTip(document->filePath().isEmpty() ? document->displayName() : document->filePath());
    }
}

void TVXDocumentWindowController::followTabChanges(EditorViewControllerInterface* editor, bool follow)
{
    // The pane tells when its tab's title, icon or mark changed (the quick-open state ends
    // from the sidebar too, not only through the window).
    auto* pane = editor ? qobject_cast<TVXEditorViewController*>(editor->asQObject()) : nullptr;
    if (!pane)
        return;
    // Old connections are cut first, so following the same pane twice does not connect twice, and
    // follow=false only disconnects.
    disconnect(pane, &TVXEditorViewController::tabChanged, this, nullptr);
    if (follow) {
        connect(pane, &TVXEditorViewController::tabChanged, this, [this, pane] {
            // The tab is refreshed only while the document is still in this window, since a moved
            // tab's pane can keep signalling.
            if (TVXDocument* document = pane->document(); document && m_documents.contains(document))
                refreshTabItem(document);
        });
    }
}

void TVXDocumentWindowController::syncWindowTitle()
{
    if (!m_window)
        return;
    // Qt replaces the "[*]" placeholder with its modified marker only while windowModified is
    // true.
    m_window->setWindowTitle(m_document ? platform::visibleText(m_document->displayName()) + QStringLiteral("[*]") : QStringLiteral("Penwick"));
    m_window->setWindowModified(m_document && m_document->isDocumentEdited());
    const QString problem = m_document ? m_document->saveProblem() : QString();
    m_saveProblemBar->setText(problem);
    // An empty save problem hides the bar.
    m_saveProblemBar->setVisible(!problem.isEmpty());
}

QWidget* TVXDocumentWindowController::getAttachedWindow()
{
    return m_window;
}

void TVXDocumentWindowController::editorTextUpdated(EditorViewControllerInterface* controller)
{
    // Typing keeps the tab: it is no longer the transient quick-open one.
    TVXDocument* document = controller ? controller->document() : nullptr;
    // The flag is cleared before the preview renders, and documentDidUpdate swaps the quick-open
    // icon for the document's own.
    if (document && document->isQuickOpen()) {
        document->setIsQuickOpen(false);
        documentDidUpdate(document);
    }
    if (document && m_preview && document == m_document)
        m_preview->renderUsingTextView(controller->getEditorTextView(), document->baseURL(), document->canonicalURL());
}

void TVXDocumentWindowController::dragAndDropOpen(const QStringList& paths)
{
    if (m_delegate)
        m_delegate->handleDragAndDropPaths(paths, this);
}

void TVXDocumentWindowController::saveSession()
{
    // If the delegate's saveSessionOfEveryWindow returns true, this window stores nothing by
    // itself; with no delegate it always stores.
    if (!m_delegate || !m_delegate->saveSessionOfEveryWindow())
        storeSession();
}

QStringList TVXDocumentWindowController::sessionDocumentURLs() const
{
    QStringList urls;
    for (TVXDocument* document : documentsInTabOrder()) {
        // Encoded as the sidebar stores them, so that the text parses back to the same URL.
        if (const QUrl url = document->sessionURL(); !url.isEmpty())
            urls << platform::urlToString(url);
    }
    return urls;
}

bool TVXDocumentWindowController::storeSession(const QVariantMap& otherSettings)
{
    // A stored session that this launch has yet to restore, or is restoring, is not replaced: a
    // file opened at launch joins it once it is back, and a kill during the restore finds it whole.
    if (m_documentsRestoringStarted)
        return false;
    // (A list this process stored itself is no earlier session.)
    static QStringList storedHere;
    // storedHere is static and therefore shared by every window in the process; it holds the list
    // this process last wrote.
    const auto stored = [] { return FoldersNavigator::storedSessionDocuments().value_or(QStringList()); };
    if (m_delegate && m_delegate->shouldRestoreDocuments()) {
        const QStringList earlier = stored();
        // An empty stored list, or one equal to what this process wrote, may be overwritten. Any
        // other list counts as an earlier session that has yet to be restored.
        if (!earlier.isEmpty() && earlier != storedHere)
            return false;
    }
    if (!m_sidebar)
        return false;
    m_sidebar->saveSession(documentsInTabOrder(), otherSettings);
    // The list is read back after the save, so the next comparison matches what is actually
    // stored.
    storedHere = stored();
    return true;
}

// --- Closing ---

bool TVXDocumentWindowController::removeTabItem(TabViewItem* item)
{
    // The tab bar runs tabViewShouldCloseTabViewItem and closes the tab only if it answers yes.
    return m_tabView->performCloseTabViewItem(item);
}

bool TVXDocumentWindowController::removeActiveTabItem()
{
    TabViewItem* item = m_tabView->selectedTabViewItem();
    return item && removeTabItem(item);
}

bool TVXDocumentWindowController::tabViewShouldCloseTabViewItem(TabView*, TabViewItem* item)
{
    TVXDocument* document = documentForTabViewItem(item);
    if (!document)
        return true;
    // A late yes of an earlier review closes without asking again.
    if (m_approvedItems.removeAll(item) > 0)
        return true;
    if (m_sidebar)
        m_sidebar->turnOffNavigatorReload();
    // The review answers at once (no changes, or the user answered a modal question) or later;
    // a late yes closes the tab from the answer, a no keeps it, and the flag never outlives
    // the close it was given for.
    auto answered = std::make_shared<bool>(false);
    // returned tells the callback whether this call has already answered. A synchronous yes is
    // read from canClose after the call; a later yes re-enters through removeTabItem and passes
    // the approval check above.
    auto returned = std::make_shared<bool>(false);
    QPointer<TabViewItem> guard(item);
    QPointer<TVXDocument> reviewed(document);
    QPointer<TVXDocumentWindowController> self(this);
    // Resetting first means a leftover true from an earlier review cannot read as a yes.
    document->setCanClose(false);
    document->canCloseDocument(this, [self, answered, returned, guard, reviewed](bool shouldClose) {
        if (!reviewed)
            return;
        *answered = true;
        reviewed->setCanClose(shouldClose);
        if (shouldClose)
            reviewed->unlinkTempFile(); // closed without a file: its copy goes with the tab
        if (*returned && shouldClose && self && guard) {
            self->m_approvedItems.append(guard);
            self->removeTabItem(guard);
        }
    });
    const bool closes = *answered && document->canClose();
    *returned = true;
    // The flag is cleared again, so a late callback that does not close leaves nothing behind.
    document->setCanClose(false);
    if (m_sidebar)
        m_sidebar->turnOnNavigatorReload();
    return closes;
}

void TVXDocumentWindowController::tabViewDidCloseTabViewItem(TabView*, TabViewItem* item)
{
    TVXDocument* document = documentForTabViewItem(item);
    EditorViewControllerInterface* editor = nullptr;
    // The editor is found among the listed controllers by identifier, which still works when the
    // tab no longer maps to a document.
    for (auto* candidate : std::as_const(m_editorViewControllers)) {
        if (candidate->asQObject() == item->identifier())
            editor = candidate;
    }
    // The text view is taken before disposal, so the preview can still close it afterwards.
    platform::TextView* textView = editor ? editor->getEditorTextView() : nullptr;
    if (editor)
        disposeEditorViewController(editor);
    if (document) {
        disposeDocument(document);
        m_documents.removeAll(document);
    }
    if (m_preview && textView)
        m_preview->closeTextView(textView);
    m_mruItems.removeAll(item);
    // The front document becomes that of the tab now selected, or null when none is.
    if (m_document == document)
        m_document = documentForTabViewItem(m_tabView->selectedTabViewItem());
    syncWindowTitle();
    if (m_delegate)
        m_delegate->didCloseTabItemForWindowController(this);
    saveSession();
    if (document)
        emit documentDisposed(document);
}

void TVXDocumentWindowController::disposeDocument(TVXDocument* document)
{
    // The delegate is cleared before close, so the close cannot call back into this window.
    document->setDelegate(nullptr);
    document->close();
}

void TVXDocumentWindowController::disposeEditorViewController(EditorViewControllerInterface* controller)
{
    followTabChanges(controller, false);
    controller->willClose();
    // The editor's view is taken out of the tab's widget tree.
    if (QWidget* view = controller->view(); view && view->parentWidget())
        view->setParent(nullptr);
    controller->setDelegate(nullptr);
    m_editorViewControllers.removeAll(controller);
}

void TVXDocumentWindowController::removeAndDisposeDocumentAndItsController(TVXDocument* document)
{
    // Unlike a tab close, this leaves the tab and the parent of the view as they are.
    if (!m_documents.contains(document))
        return;
    if (document->hasEditorViewController()) {
        auto* editor = document->editorViewController();
        followTabChanges(editor, false);
        editor->willClose();
        editor->setDelegate(nullptr);
        m_editorViewControllers.removeAll(editor);
    }
    disposeDocument(document);
    m_documents.removeAll(document);
    emit documentDisposed(document);
}

void TVXDocumentWindowController::blankOut()
{
    // The lists are emptied without disposing of their documents or editors.
    setSplashVisible(true);
    if (m_preview)
        m_preview->forceClean();
    m_documents.clear();
    m_editorViewControllers.clear();
    m_document = nullptr;
    syncWindowTitle();
}

// --- Moving between windows ---

void TVXDocumentWindowController::tabViewDidDropTabViewItemInTabBarView(TabView*, TabViewItem* item, TabView* destination)
{
    TVXDocument* document = documentForTabViewItem(item);
    // A drop is handled only when the destination bar's delegate is another document window.
    auto* to = destination ? dynamic_cast<TVXDocumentWindowController*>(destination->delegate()) : nullptr;
    if (!document || !to)
        return;
    if (m_delegate) {
        m_delegate->documentDidMoveFrom(document, this, to);
    } else {
        detachDocument(document);
        to->attachDocument(document);
    }
}

TabView* TVXDocumentWindowController::tabViewNewTabBarViewForDraggedTabViewItem(TabView*, TabViewItem* item, QPoint point)
{
    TVXDocument* document = documentForTabViewItem(item);
    // A tear-off needs both a delegate and a document; otherwise no new bar is made.
    return m_delegate && document ? m_delegate->handleTabTearOff(m_tabView, document, point) : nullptr;
}

void TVXDocumentWindowController::detachDocument(TVXDocument* document)
{
    if (!document)
        return;
    if (document->hasEditorViewController()) {
        auto* editor = document->editorViewController();
        editor->setDelegate(nullptr);
        followTabChanges(editor, false);
        m_editorViewControllers.removeAll(editor);
    }
    if (document->delegate() == this)
        document->setDelegate(nullptr);
    m_documents.removeAll(document);
    // The tab has already gone to its new bar: it is found by its document, not in this bar.
    m_mruItems.removeIf([document](const QPointer<TabViewItem>& item) { return !item || documentForTabViewItem(item) == document; });
    if (m_document == document)
        m_document = documentForTabViewItem(m_tabView->selectedTabViewItem());
    // The last tab gone: the window is blank, not an empty bar over the old preview.
    if (tabItemsCount() == 0)
        blankOut();
    syncWindowTitle();
}

void TVXDocumentWindowController::attachDocument(TVXDocument* document)
{
    if (!document)
        return;
    EditorViewControllerInterface* editor = document->editorViewController();
    if (editor) {
        editor->setDelegate(this);
        listEditorViewController(editor);
        followTabChanges(editor, true);
    }
    document->setDelegate(this);
    document->addWindowController(this);
    if (!m_documents.contains(document))
        m_documents.append(document);
    // The tab is already in this bar, so it is only moved to the front of the recent list.
    if (TabViewItem* item = findTabItemForDocument(document)) {
        m_mruItems.removeAll(item);
        m_mruItems.prepend(item);
    }
    setSplashVisible(false);
    documentDidUpdate(document);
}

} // namespace penwick
