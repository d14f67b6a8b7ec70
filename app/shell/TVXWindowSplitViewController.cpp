/*
 * Keeps the window's three panes (navigator, editor, preview) in one AnimatedSplitView and opens,
 * closes and resizes the side panes from menu actions, toggle buttons and distraction-free mode.
 * Each side pane's state is whether its subview is collapsed; closing one saves its divider
 * position and moving the divider back reopens it. Enable and disable wrap the state changes with
 * flags that decide which actions, buttons and dividers respond. The controller is the split
 * view's delegate, and after each resize it syncs the buttons and posts a state-change
 * notification. Distraction-free mode disables both panes, squeezes the status and tab bars to
 * zero height, and brings the preview back after a delay.
 */
#include "shell/TVXWindowSplitViewController.h"

#include "shell/AnimatedSplitView.h"
#include "common/Notifications.h"

#include "platform/NotificationCenter.h"

#include <QAbstractButton>
#include <QAction>
#include <QWidget>

namespace penwick {

namespace {
// Subview indices in the split view; divider 0 lies between navigator and editor, divider 1
// between editor and preview.
constexpr int kNavigator = 0;
constexpr int kEditor = 1;
constexpr int kPreview = 2;
} // namespace

TVXWindowSplitViewController::TVXWindowSplitViewController(QObject* parent)
    : QObject(parent)
{
    // One row per action; Action::Other has no row, so it gets no QAction.
    const struct {
        Action action;
        const char* text;
        void (TVXWindowSplitViewController::*slot)();
    } actions[] = {
        { Action::ToggleNavigator, "Toggle Navigator", &TVXWindowSplitViewController::toggleNavigator },
        { Action::TogglePreview, "Toggle Preview", &TVXWindowSplitViewController::togglePreview },
        { Action::ShowOnlyEditor, "Show Only Editor", &TVXWindowSplitViewController::showOnlyEditor },
        { Action::MakePreviewAndEditorSizeEqual, "Make Preview and Editor Size Equal",
            &TVXWindowSplitViewController::makePreviewAndEditorSizeEqual },
    };
    for (const auto& a : actions) {
        auto* action = new QAction(tr(a.text), this);
        connect(action, &QAction::triggered, this, a.slot);
        // Slots are indexed by the enum's value; action() and updateActions read them back the
        // same way.
        m_actions[int(a.action)] = action;
    }
}

TVXWindowSplitViewController::~TVXWindowSplitViewController()
{
    // A pending preview return would otherwise call enablePreviewPanel on a destroyed controller.
    m_previewReturn.cancel();
    // Detaches only when still the delegate, so a split view already handed to another controller
    // keeps that one.
    if (m_windowSplitView && m_windowSplitView->delegate() == this)
        m_windowSplitView->setDelegate(nullptr);
}

// --- Outlets ---

void TVXWindowSplitViewController::setWindowSplitView(AnimatedSplitView* splitView)
{
    // The previous split view stops calling back here before the new one is taken.
    if (m_windowSplitView && m_windowSplitView->delegate() == this)
        m_windowSplitView->setDelegate(nullptr);
    m_windowSplitView = splitView;
    if (splitView)
        splitView->setDelegate(this);
}

void TVXWindowSplitViewController::setNavigatorToggleBtn(QAbstractButton* button)
{
    m_navigatorToggleBtn = button;
    if (button) {
        // Checkable so the checked state can mirror whether the pane shows; that state is set
        // elsewhere, never by the click alone.
        button->setCheckable(true);
        connect(button, &QAbstractButton::clicked, this, &TVXWindowSplitViewController::toggleNavigator);
    }
}

void TVXWindowSplitViewController::setPreviewToggleBtn(QAbstractButton* button)
{
    m_previewToggleBtn = button;
    if (button) {
        button->setCheckable(true);
        connect(button, &QAbstractButton::clicked, this, &TVXWindowSplitViewController::togglePreview);
    }
}

void TVXWindowSplitViewController::setBars(
    QWidget* editorStatusBar, QWidget* previewStatusBar, QWidget* navigatorStatusBar, QWidget* tabBarView)
{
    // Only the widgets are stored; their height limits are taken when distraction-free mode hides
    // them.
    m_editorStatusBar.widget = editorStatusBar;
    m_previewStatusBar.widget = previewStatusBar;
    m_navigatorStatusBar.widget = navigatorStatusBar;
    m_tabBarView.widget = tabBarView;
}

// --- Set-up ---

void TVXWindowSplitViewController::awakeFromNib()
{
    m_needsPreview = true;
    m_supportsNavigation = true;
    m_enablePreviewPanel = true;
    m_enableNavigatorPanel = true;
    // Needs all three panes; with fewer, the flags are set but no pane, stretch or position is set
    // up.
    if (!m_windowSplitView || m_windowSplitView->count() < 3)
        return;
    m_editorView = m_windowSplitView->widget(kEditor);
    m_windowSplitView->setCollapsible(kNavigator, true);
    // The editor can never collapse, so at least it always shows.
    m_windowSplitView->setCollapsible(kEditor, false);
    m_windowSplitView->setCollapsible(kPreview, true);
    // A change of the window's width (full screen and back) goes to the editor and preview;
    // the sidebar keeps its own, which would otherwise shrink a little with each round trip.
    m_windowSplitView->setStretchFactor(kNavigator, 0);
    // Editor and preview take equal shares of any width change; the navigator's 0 keeps its width.
    m_windowSplitView->setStretchFactor(kEditor, 1);
    m_windowSplitView->setStretchFactor(kPreview, 1);
    initializeNavigatorViewStatesWithDefaultPosition(DEFAULT_NAVIGATOR_POSITION);
    // The preview's default divider position is half the window width, e.g. 600 for a 1200-wide
    // window, or 0 with no parent window.
    initializePreviewViewStatesWithDefaultPosition(m_parentWindow ? m_parentWindow->frameGeometry().width() * 0.5 : 0.0);
    updateActions();
}

void TVXWindowSplitViewController::initializeNavigatorViewStatesWithDefaultPosition(int defaultPosition)
{
    m_navigatorView = m_windowSplitView->widget(kNavigator);
    // The position the navigator reopens at: its current width if it shows, else the default.
    m_navigatorViewPosition = currentNavigatorPaneState() ? m_windowSplitView->subviewSize(kNavigator) : defaultPosition;
    if (m_navigatorToggleBtn)
        m_navigatorToggleBtn->setChecked(currentNavigatorPaneState() == 1);
}

void TVXWindowSplitViewController::initializePreviewViewStatesWithDefaultPosition(double defaultPosition)
{
    m_previewView = m_windowSplitView->widget(kPreview);
    // setPreviewState(1) moves divider 1 back to this stored position.
    m_previewViewPosition = currentPreviewPaneState()
        ? m_windowSplitView->maxPossiblePositionOfDividerAtIndex(1)
        : defaultPosition;
    if (m_previewToggleBtn)
        m_previewToggleBtn->setChecked(currentPreviewPaneState() == 1);
}

int TVXWindowSplitViewController::currentNavigatorPaneState() const
{
    // 1 when the navigator shows, 0 when collapsed or with no split view.
    return m_windowSplitView && !m_windowSplitView->isSubviewCollapsed(kNavigator) ? 1 : 0;
}

int TVXWindowSplitViewController::currentPreviewPaneState() const
{
    return m_windowSplitView && !m_windowSplitView->isSubviewCollapsed(kPreview) ? 1 : 0;
}

void TVXWindowSplitViewController::setNavigatorState(int state, bool animated)
{
    // Any nonzero state means "show"; a request matching the current state does nothing, so its
    // saved position isn't overwritten.
    if (!m_windowSplitView || currentNavigatorPaneState() == (state != 0 ? 1 : 0))
        return;
    if (state == 0) {
        // The width is kept before collapsing so the next show reopens the pane at the same size.
        m_navigatorViewPosition = m_windowSplitView->positionOfDividerAtIndex(0);
        m_windowSplitView->setPosition(0.0, 0, animated);
    } else {
        m_windowSplitView->setPosition(m_navigatorViewPosition, 0, animated);
    }
}

void TVXWindowSplitViewController::setPreviewState(int state, bool animated)
{
    if (!m_windowSplitView || currentPreviewPaneState() == (state != 0 ? 1 : 0))
        return;
    if (state == 0) {
        // The preview collapses by pushing divider 1 to its farthest position, after its current
        // position is saved for reopening.
        m_previewViewPosition = m_windowSplitView->positionOfDividerAtIndex(1);
        m_windowSplitView->setPosition(m_windowSplitView->maxPossiblePositionOfDividerAtIndex(1), 1, animated);
    } else {
        m_windowSplitView->setPosition(m_previewViewPosition, 1, animated);
    }
}

// --- Actions ---

void TVXWindowSplitViewController::toggleNavigator() { setNavigatorState(currentNavigatorPaneState() ? 0 : 1); }

void TVXWindowSplitViewController::togglePreview() { setPreviewState(currentPreviewPaneState() ? 0 : 1); }

void TVXWindowSplitViewController::showOnlyEditor()
{
    setNavigatorState(0);
    setPreviewState(0);
}

void TVXWindowSplitViewController::makePreviewAndEditorSizeEqual()
{
    if (!m_windowSplitView)
        return;
    const double thickness = m_windowSplitView->dividerThickness();
    // Takes the midpoint of the editor and preview span; e.g. editor origin 201, preview far edge
    // 1001 and thickness 1 give a=200, b=1000 and divider position 600.
    const double a = m_windowSplitView->subviewOrigin(kEditor) - thickness;
    const double b = m_windowSplitView->subviewFarEdge(kPreview) - thickness;
    m_windowSplitView->setPosition((a + b) * 0.5, 1, true);
    m_windowSplitView->update();
}

bool TVXWindowSplitViewController::validateMenuItem(Action action) const
{
    switch (action) {
    case Action::ToggleNavigator:
        // The same rule governs dragging divider 0 in splitViewCanDragDivider.
        return m_supportsNavigation || m_enableNavigatorPanel;
    case Action::ShowOnlyEditor:
        return m_supportsNavigation || m_enablePreviewPanel;
    case Action::TogglePreview:
    case Action::MakePreviewAndEditorSizeEqual:
        return m_enablePreviewPanel;
    // Other and any action without a case are always allowed.
    case Action::Other:
        break;
    }
    return true;
}

QAction* TVXWindowSplitViewController::action(Action action) const
{
    // Other has no QAction, so a null is returned rather than indexing past the four built ones.
    return action == Action::Other ? nullptr : m_actions[int(action)];
}

void TVXWindowSplitViewController::updateActions()
{
    // Relies on the constructor having built a QAction for each of these four.
    for (Action a : { Action::ToggleNavigator, Action::TogglePreview, Action::ShowOnlyEditor,
             Action::MakePreviewAndEditorSizeEqual })
        m_actions[int(a)]->setEnabled(validateMenuItem(a));
}

// --- Panels ---

void TVXWindowSplitViewController::showFolderNavigatorWithoutAnimation() { setNavigatorState(1); }

void TVXWindowSplitViewController::disableNavigatorPanel()
{
    // Remembered so enableNavigatorPanel reopens the pane only if it was showing before.
    m_navigatorViewWasCollapsed = currentNavigatorPaneState() == 0;
    // Collapses without animation.
    if (!m_navigatorViewWasCollapsed)
        setNavigatorState(0, false);
    m_enableNavigatorPanel = false;
    if (m_navigatorToggleBtn)
        m_navigatorToggleBtn->setEnabled(false);
    updateActions();
}

void TVXWindowSplitViewController::disablePreviewPanel()
{
    m_previewViewWasCollapsed = currentPreviewPaneState() == 0;
    if (!m_previewViewWasCollapsed)
        setPreviewState(0, false);
    m_enablePreviewPanel = false;
    if (m_previewToggleBtn)
        m_previewToggleBtn->setEnabled(false);
    updateActions();
}

void TVXWindowSplitViewController::enableNavigatorPanel()
{
    if (!m_navigatorViewWasCollapsed && m_supportsNavigation)
        setNavigatorState(1, false);
    // Stays disabled when the window doesn't support navigation.
    m_enableNavigatorPanel = m_supportsNavigation;
    if (m_navigatorToggleBtn && m_supportsNavigation)
        m_navigatorToggleBtn->setEnabled(true);
    updateActions();
}

void TVXWindowSplitViewController::enablePreviewPanel()
{
    // A window that needs no preview never re-enables it.
    if (!m_needsPreview)
        return;
    if (!m_previewViewWasCollapsed)
        setPreviewState(1, false);
    m_enablePreviewPanel = true;
    if (m_previewToggleBtn)
        m_previewToggleBtn->setEnabled(true);
    updateActions();
}

// --- Distraction-free mode ---

void TVXWindowSplitViewController::enterDistractionFreeMode()
{
    // A preview still due from leaving the mode a moment ago must not come back inside it.
    m_previewReturn.cancel();
    m_isInDFM = true;
    // Each disable records whether its pane was open and collapses it without animation.
    disablePreviewPanel();
    disableNavigatorPanel();
    hideDistractingConstrants();
}

void TVXWindowSplitViewController::exitDistractionFreeMode()
{
    m_isInDFM = false;
    enableNavigatorPanel();
    showDistractingConstrants();
    // Only one return is ever pending: a newer exit replaces the older one, and entering the mode
    // again cancels it.
    m_previewReturn.cancel();
    m_previewReturn = m_clock->schedule(PREVIEW_RETURN_DELAY_MS, this, [this] { enablePreviewPanel(); });
}

void TVXWindowSplitViewController::hideDistractingConstrants()
{
    // The limits are taken now, not at set-up: a tab bar only gets its height with its tabs.
    for (Bar* bar : { &m_navigatorStatusBar, &m_editorStatusBar, &m_previewStatusBar, &m_tabBarView }) {
        // Bars not set through setBars are skipped.
        QWidget* widget = bar->widget;
        if (!widget)
            continue;
        // Saved only once, so a second hide before a show can't record the zero height as the
        // bar's own limits.
        if (!bar->savedLimits)
            bar->savedLimits = std::make_pair(widget->minimumHeight(), widget->maximumHeight());
        widget->setFixedHeight(0);
    }
    if (m_windowSplitView)
        m_windowSplitView->update();
}

void TVXWindowSplitViewController::showDistractingConstrants()
{
    for (Bar* bar : { &m_navigatorStatusBar, &m_editorStatusBar, &m_previewStatusBar, &m_tabBarView }) {
        // Limits are reset even for a missing widget, so the next hide takes fresh ones.
        if (bar->widget && bar->savedLimits) {
            bar->widget->setMinimumHeight(bar->savedLimits->first);
            bar->widget->setMaximumHeight(bar->savedLimits->second);
        }
        bar->savedLimits.reset();
    }
    if (m_windowSplitView)
        m_windowSplitView->update();
}

// --- Full screen ---

void TVXWindowSplitViewController::calculateWidthRatio()
{
    if (!m_windowSplitView)
        return;
    const double editor = m_windowSplitView->subviewSize(kEditor);
    const double preview = m_windowSplitView->subviewSize(kPreview);
    // Both divider thicknesses come off the shared width; e.g. editor 600, preview 400, thickness
    // 1 give room 998 and ratio about 0.601.
    const double room = editor + preview - 2.0 * m_windowSplitView->dividerThickness();
    // A zero or negative room yields ratio 0 instead of a division by zero.
    m_editorPreviewRatio = room > 0.0 ? editor / room : 0.0;
}

void TVXWindowSplitViewController::adjustWidthRatio()
{
    // Not applied in distraction-free mode or while the preview is collapsed, where divider 1 sits
    // at its far end.
    if (!m_windowSplitView || m_isInDFM || currentPreviewPaneState() == 0)
        return;
    const double thickness = m_windowSplitView->dividerThickness();
    const double a = m_windowSplitView->subviewOrigin(kEditor) - thickness;
    const double b = m_windowSplitView->subviewFarEdge(kPreview) - thickness;
    // Places divider 1 from the ratio last stored by calculateWidthRatio across the current
    // editor-to-preview span.
    m_windowSplitView->setPosition(dividerPositionForRatio(a, b, m_editorPreviewRatio), 1, true);
    m_windowSplitView->update();
}

// --- Split view delegate ---

bool TVXWindowSplitViewController::splitViewCanCollapseSubview(AnimatedSplitView* splitView, int index)
{
    // Only the side panes collapse; the editor never does.
    return splitView && (index == kNavigator || index == kPreview);
}

bool TVXWindowSplitViewController::splitViewCanDragDivider(AnimatedSplitView*, int divider)
{
    // Same rules as validateMenuItem for the matching actions; any other divider index is fixed.
    if (divider == 0)
        return m_supportsNavigation || m_enableNavigatorPanel;
    if (divider == 1)
        return m_enablePreviewPanel;
    return false;
}

void TVXWindowSplitViewController::splitViewDidResizeSubviews(AnimatedSplitView*)
{
    // Runs after every resize, drags included, so the buttons follow the panes however they were
    // moved.
    if (m_navigatorToggleBtn)
        m_navigatorToggleBtn->setChecked(currentNavigatorPaneState() == 1);
    if (m_previewToggleBtn)
        m_previewToggleBtn->setChecked(currentPreviewPaneState() == 1);
    platform::NotificationCenter::defaultCenter().post(Notifications::SPLIT_VIEW_STATE_CHANGED, this);
}

} // namespace penwick
