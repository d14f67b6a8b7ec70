// Full screen, distraction-free mode and the editor font size of a document window.
#include "shell/TVXDocumentWindowController.h"

#include "shell/AnimatedSplitView.h"
#include "common/EditorFontSize.h"
#include "shell/TVXEditorViewController.h"
#include "shell/TVXWindowSplitViewController.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QWindowStateChangeEvent>
#include <QMainWindow>
#include <QTimer>

#include <utility>

namespace penwick {

namespace {
const QString EnterTitle = QStringLiteral("Enter Distraction Free Mode");
const QString ExitTitle = QStringLiteral("Exit Distraction Free Mode");
} // namespace

void TVXDocumentWindowController::setSplitViewController(TVXWindowSplitViewController* layout)
{
    m_layout = layout;
    if (AnimatedSplitView* split = layout ? layout->windowSplitView() : nullptr)
        connect(split, &AnimatedSplitView::subviewsResized, this, &TVXDocumentWindowController::takeKeysFromCollapsedPanes);
}

bool TVXDocumentWindowController::isFocusInCollapsedPane() const
{
    const AnimatedSplitView* split = m_layout ? m_layout->windowSplitView() : nullptr;
    QWidget* focus = QApplication::focusWidget();
    if (!split || !focus)
        return false;
    for (int index = 0; index < split->count(); ++index) {
        QWidget* pane = split->widget(index);
        if (pane && split->isSubviewCollapsed(index) && (pane == focus || pane->isAncestorOf(focus)))
            return true;
    }
    return false;
}

void TVXDocumentWindowController::takeKeysFromCollapsedPanes()
{
    // A pane folded away to nothing stays a visible widget to Qt and keeps the keyboard: the
    // person's typing would go to a list (where BackSpace and Return delete) they cannot see.
    if (isFocusInCollapsedPane())
        jumpToEditor();
}

bool TVXDocumentWindowController::isFullScreen() const
{
    return m_window && m_window->isFullScreen();
}

void TVXDocumentWindowController::enterDistractionFreeMode(QAction* item)
{
    if (!item)
        return;
    const int tag = item->data().toInt();
    if (tag == 0) {
        item->setText(ExitTitle);
        item->setData(1);
        if (isFullScreen()) {
            enterDistracitonFreeMode();
        } else {
            m_isDFMPending = true;
            toggleFullScreen();
        }
    } else if (tag == 1) {
        item->setText(EnterTitle);
        item->setData(0);
        if (isFullScreen()) {
            m_isDFMPending = true;
            toggleFullScreen();
        } else {
            exitDistracitonFreeMode();
        }
    }
}

void TVXDocumentWindowController::enterDistracitonFreeMode()
{
    if (m_layout)
        m_layout->enterDistractionFreeMode();
    for (auto* editor : std::as_const(m_editorViewControllers)) {
        if (auto* pane = dynamic_cast<TVXEditorViewController*>(editor))
            pane->enterDistractionFreeMode();
    }
}

void TVXDocumentWindowController::exitDistracitonFreeMode()
{
    if (m_layout)
        m_layout->exitDistractionFreeMode();
    for (auto* editor : std::as_const(m_editorViewControllers)) {
        if (auto* pane = dynamic_cast<TVXEditorViewController*>(editor))
            pane->exitDistractionFreeMode();
    }
}

void TVXDocumentWindowController::toggleFullScreen()
{
    if (!m_window)
        return;
    // A change still settling is finished first, so that the will steps measure after it; a
    // mode switch asked for with this change stays asked for.
    const bool modePending = m_isDFMPending;
    finishFullScreenChange();
    m_isDFMPending = modePending;
    // Qt announces no coming change: the will steps run here, the did steps once the window's
    // new state and size have arrived (at once for the widget, later with a window manager).
    if (isFullScreen()) {
        windowWillExitFullScreen();
        // Back to the state the window came from: a maximised window stays maximised.
        const Qt::WindowStates back = m_window->windowState() & ~(Qt::WindowFullScreen | Qt::WindowMinimized | Qt::WindowMaximized);
        m_window->setWindowState(back | (m_stateBeforeFullScreen & Qt::WindowMaximized));
    } else {
        windowWillEnterFullScreen();
        m_stateBeforeFullScreen = m_window->windowState();
        m_window->setWindowState((m_window->windowState() & ~Qt::WindowMinimized) | Qt::WindowFullScreen);
        m_window->show();
    }
}

void TVXDocumentWindowController::windowWillEnterFullScreen()
{
    if (m_isDFMPending)
        enterDistracitonFreeMode();
    if (m_layout)
        m_layout->willEnterFullScreen();
}

void TVXDocumentWindowController::windowWillExitFullScreen()
{
    if (m_isDFMPending)
        exitDistracitonFreeMode();
    if (m_layout)
        m_layout->willExitFullScreen();
}

void TVXDocumentWindowController::windowDidEnterFullScreen()
{
    m_knownFullScreen = true;
    adjustMarginsForCurrentEditor();
    m_isDFMPending = false;
    if (m_layout)
        m_layout->enterFullScreen();
}

void TVXDocumentWindowController::windowDidExitFullScreen()
{
    m_knownFullScreen = false;
    adjustMarginsForCurrentEditor();
    m_isDFMPending = false;
    if (m_layout)
        m_layout->exitFullScreen();
}

void TVXDocumentWindowController::finishFullScreenChange()
{
    const FullScreenChange change = std::exchange(m_pendingFullScreenChange, FullScreenChange::None);
    if (m_fullScreenSettle)
        m_fullScreenSettle->stop();
    if (change == FullScreenChange::Entered)
        windowDidEnterFullScreen();
    else if (change == FullScreenChange::Exited)
        windowDidExitFullScreen();
}

bool TVXDocumentWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && m_window) {
        switch (event->type()) {
        case QEvent::WindowStateChange: {
            const bool full = m_window->isFullScreen();
            if (full == m_knownFullScreen)
                break;
            // Also a change made by other means (the window manager's button), which leaves
            // distraction-free mode as it is and comes back to the state it left.
            m_knownFullScreen = full;
            const Qt::WindowStates old = static_cast<QWindowStateChangeEvent*>(event)->oldState();
            if (full && !(old & Qt::WindowFullScreen))
                m_stateBeforeFullScreen = old;
            // The mode has been entered or left with the will steps already.
            m_isDFMPending = false;
            // The new size comes after the new state: the panes are measured against it once
            // it has stopped changing, not against the size being left.
            m_pendingFullScreenChange = full ? FullScreenChange::Entered : FullScreenChange::Exited;
            if (!m_fullScreenSettle) {
                m_fullScreenSettle = new QTimer(this);
                m_fullScreenSettle->setSingleShot(true);
                m_fullScreenSettle->setInterval(kFullScreenSettleMs);
                connect(m_fullScreenSettle, &QTimer::timeout, this, [this] { finishFullScreenChange(); });
            }
            m_fullScreenSettle->start();
            break;
        }
        case QEvent::Resize:
            adjustMarginsForCurrentEditor();
            if (m_pendingFullScreenChange != FullScreenChange::None && m_fullScreenSettle)
                m_fullScreenSettle->start();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

// --- Zoom ---

void TVXDocumentWindowController::zoomIn()
{
    EditorFontSize::store(EditorFontSize::zoomed(EditorFontSize::stored(), 1.0));
}

void TVXDocumentWindowController::zoomOut()
{
    EditorFontSize::store(EditorFontSize::zoomed(EditorFontSize::stored(), -1.0));
}

void TVXDocumentWindowController::zoomImageToActualSize()
{
    EditorFontSize::store(EditorFontSize::ActualSize);
}

} // namespace penwick
