/*
 * Builds the credits window in the constructor: a parentless top-level widget holding a read-only
 * text browser filled from the bundled credits HTML, with Ctrl+W and Escape bound to closing it.
 * showWindow places the window on the active window's screen only on its first showing, then
 * shows, raises and activates it. The controller owns the window and deletes it in its destructor.
 */
#include "shell/TVXCreditsWindowController.h"

#include "platform/StandardLocations.h"
#include "common/WindowPlacement.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeySequence>
#include <QScreen>
#include <QShortcut>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QWidget>

namespace penwick {

TVXCreditsWindowController::TVXCreditsWindowController(QObject* parent)
    : QObject(parent)
{
    // No parent, so Qt never deletes it with the controller; the destructor does.
    m_window = new QWidget(nullptr, Qt::Window);
    m_window->setObjectName(QStringLiteral("CreditsWindow"));
    m_window->setWindowTitle(QStringLiteral("Credits"));
    m_window->resize(520, 560);
    auto* layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    m_creditsTextView = new QTextBrowser(m_window);
    m_creditsTextView->setReadOnly(true);
    // Links open in the desktop's browser instead of replacing the credits page.
    m_creditsTextView->setOpenExternalLinks(true);
    layout->addWidget(m_creditsTextView);
    // Ctrl+W, and Escape as in any window that only shows something.
    for (const QKeySequence& keys : { QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::Key_Escape) }) {
        auto* close = new QShortcut(keys, m_window);
        // Fires only while the credits window is active, not from document windows.
        close->setContext(Qt::WindowShortcut);
        connect(close, &QShortcut::activated, this, &TVXCreditsWindowController::performTabClose);
    }
    windowDidLoad();
}

TVXCreditsWindowController::~TVXCreditsWindowController()
{
    // A QPointer reads null if the window was already destroyed, and deleting null does nothing.
    delete m_window.data();
}

QString TVXCreditsWindowController::creditsPath()
{
    return QDir(platform::resourcesDirectory()).absoluteFilePath(QStringLiteral("Components Credits.html"));
}

void TVXCreditsWindowController::windowDidLoad()
{
    QFile file(creditsPath());
    if (file.open(QIODevice::ReadOnly))
        m_creditsTextView->setHtml(QString::fromUtf8(file.readAll()));
    else
        m_creditsTextView->setPlainText(QStringLiteral("The credits could not be read from \"%1\".").arg(creditsPath()));
}

void TVXCreditsWindowController::showWindow()
{
    // Placed once only, so later showings keep wherever the window was left.
    if (!m_placed) {
        placeOnScreenOfActiveWindow(m_window, true);
        m_placed = true;
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void TVXCreditsWindowController::performTabClose()
{
    m_window->close();
}

} // namespace penwick
