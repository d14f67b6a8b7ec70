/*
 * Opens the editor and preview outline popovers and moves both panes when an outline entry is
 * chosen; it also moves keyboard focus between the sidebar and the editor. Each outline controller
 * is made on first use with a popover parented to the window, then reused. Every show registers
 * this controller as the delegate and passes the current editor text. Choosing an entry selects
 * its range in the editor and points the preview at the heading's anchor.
 */
#include "shell/TVXDocumentWindowController.h"
#include "shell/AnimatedSplitView.h"
#include "shell/TVXWindowSplitViewController.h"

#include "Services/MarkdownFormatter.h"
#include "Vendors/RegExp.h"
#include "platform/text/TextView.h"
#include "preview/EditorOutlineController.h"
#include "preview/EditorOutlinePopover.h"
#include "preview/PreviewOutlineController.h"
#include "preview/PreviewOutlinePopover.h"
#include "shell/PreviewControllerInterface.h"
#include "shell/SidebarManagerInterface.h"

#include <QAbstractButton>
#include <QMainWindow>

namespace penwick {

namespace {

// Returns an empty string when there is no document, no editor controller or no text view.
QString currentEditorText(TVXDocument* document)
{
    if (!document || !document->hasEditorViewController())
        return {};
    platform::TextView* view = document->editorViewController()->getEditorTextView();
    return view ? view->string() : QString();
}

} // namespace

EditorOutlineController* TVXDocumentWindowController::editorOutlineController()
{
    // Made only once and parented to this controller; later calls return the same object.
    if (!m_editorOutlineController) {
        m_editorOutlineController = new EditorOutlineController(this);
        m_editorOutlineController->setEditorOutlinePopover(new EditorOutlinePopover(m_window));
    }
    return m_editorOutlineController;
}

PreviewOutlineController* TVXDocumentWindowController::previewOutlineController()
{
    if (!m_previewOutlineController) {
        m_previewOutlineController = new PreviewOutlineController(this);
        m_previewOutlineController->setPreviewOutlinePopover(new PreviewOutlinePopover(m_window));
    }
    return m_previewOutlineController;
}

void TVXDocumentWindowController::showEditorOutlines(QWidget* sender)
{
    EditorOutlineController* outline = editorOutlineController();
    // Only a button sender is recorded as the outline button; any other widget is still passed as
    // the anchor below.
    if (auto* button = qobject_cast<QAbstractButton*>(sender))
        outline->setShowOutlineBtn(button);
    outline->setEditorOutlineDelegate(this);
    outline->showOutlines(sender, currentEditorText(m_document));
}

void TVXDocumentWindowController::showPreviewOutlines(QWidget* sender)
{
    PreviewOutlineController* outline = previewOutlineController();
    if (auto* button = qobject_cast<QAbstractButton*>(sender))
        outline->setShowOutlineBtn(button);
    outline->setPreviewOutlineDelegate(this);
    outline->showOutlines(sender, currentEditorText(m_document));
}

void TVXDocumentWindowController::didSelectEditorOutlineRange(const OutlineRange& range)
{
    if (!m_document)
        return;
    // Outline ranges are already in the editor's UTF-16 units.
    if (m_document->hasEditorViewController())
        m_document->editorViewController()->selectAndScroll(range.range(), true);
    // The preview follows only when the heading renders with exactly one id.
    static const RegExp idPattern(QStringLiteral("id=\"(.+)\""));
    // The heading title is rendered to HTML on its own, and the id attribute is searched for in
    // the result.
    const QStringList found = idPattern.allMatches(MarkdownFormatter::formatRawContent(std::optional<QString>(range.title())));
    // The captured id text, at index 1, is the anchor handed to the preview.
    if (found.size() == 2 && m_preview)
        m_preview->navigateToAnchor(found.at(1));
}

void TVXDocumentWindowController::didSelectPreviewOutline(const QString& anchorId, const OutlineRange& range)
{
    if (!m_document)
        return;
    if (m_document->hasEditorViewController())
        m_document->editorViewController()->selectAndScroll(range.range(), false);
    if (m_preview)
        m_preview->navigateToAnchor(anchorId);
}

void TVXDocumentWindowController::jumpToSidebar()
{
    // A collapsed sidebar is not given the keys: typing would go where nobody sees it.
    if (m_sidebar && isSidebarShown())
        m_sidebar->focus();
}

bool TVXDocumentWindowController::isSidebarShown() const
{
    // The sidebar counts as shown when there is no split layout, or when the navigator pane state
    // equals 1.
    return !m_layout || m_layout->currentNavigatorPaneState() == 1;
}

void TVXDocumentWindowController::jumpToEditor()
{
    // Does nothing when there is no active editor text view.
    if (platform::TextView* view = getActiveEditorTextView())
        view->setFocus(Qt::ShortcutFocusReason);
}

} // namespace penwick
