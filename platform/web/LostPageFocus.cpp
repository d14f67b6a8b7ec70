#include "platform/web/LostPageFocus.h"

#include <QApplication>
#include <QWebEnginePage>
#include <QWidget>
#include <QWindow>

namespace penwick::platform {

LostPageFocus::LostPageFocus(QWidget* view, QWebEnginePage* page)
    : QObject(view)
    , m_view(view)
{
    // A process lost while a load was held for it takes that load with it, and the engine then
    // reports the load's end: that end brings no page back, and the next load, to a new process
    // again, is held anew. Nothing is held meanwhile: no page is loading, and the window the
    // person may come back to accepts the keyboard as usual.
    connect(page, &QWebEnginePage::renderProcessTerminated, this, [this] {
        endHold();
        m_lost = true;
    });
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (m_holding && m_focus && now && now != m_focus && (now == m_view || m_view->isAncestorOf(now)))
            m_focus->setFocus(Qt::OtherFocusReason);
    });
    // The person may go to another window, or another program, while the page comes back.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] {
        if (m_holding)
            keepWindowInactive();
    });
}

LostPageFocus::~LostPageFocus()
{
    release();
}

void LostPageFocus::loadIssued()
{
    if (!m_lost || m_holding)
        return;
    m_holding = true;
    QWidget* focus = QApplication::focusWidget();
    m_focus = focus && focus != m_view && !m_view->isAncestorOf(focus) ? focus : nullptr;
    keepWindowInactive();
}

void LostPageFocus::keepWindowInactive()
{
    // The window the person is in may be activated again: it changes nothing.
    QWindow* window = m_view->window()->windowHandle();
    if (!window || window == m_window || window == QGuiApplication::focusWindow()
        || window->flags().testFlag(Qt::WindowDoesNotAcceptFocus))
        return;
    if (m_window)
        m_window->setFlag(Qt::WindowDoesNotAcceptFocus, false);
    window->setFlag(Qt::WindowDoesNotAcceptFocus, true);
    m_window = window;
}

void LostPageFocus::release()
{
    if (m_holding)
        m_lost = false;
    endHold();
}

void LostPageFocus::endHold()
{
    m_holding = false;
    m_focus = nullptr;
    if (QWindow* window = m_window.data()) {
        m_window = nullptr;
        window->setFlag(Qt::WindowDoesNotAcceptFocus, false);
    }
}

} // namespace penwick::platform
