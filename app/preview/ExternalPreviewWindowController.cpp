/*
 * Builds the external preview window: a margin-free web view with its own
 * ExternalPreviewController, plus keyboard shortcuts for zoom and closing. The zoom functions are
 * static and only read and write the stored external zoom preference; they never touch the view
 * directly. showWindow places the window, and closeEvent runs the caller's close handler once a
 * close has been accepted.
 */
#include "preview/ExternalPreviewWindowController.h"

#include "platform/UserDefaults.h"
#include "platform/web/WebView.h"
#include "preview/ExternalPreviewController.h"
#include "common/Prefs.h"
#include "common/WindowPlacement.h"

#include <QCloseEvent>
#include <QShortcut>
#include <QVBoxLayout>

namespace penwick {

namespace {

float zoomLevel()
{
    // The preference is stored as a double and worked on as a float.
    return static_cast<float>(platform::UserDefaults::standard().doubleForKey(Prefs::PREVIEW_EXTERNAL_ZOOM_LEVEL));
}

void setZoomLevel(float level)
{
    platform::UserDefaults::standard().setValue(Prefs::PREVIEW_EXTERNAL_ZOOM_LEVEL, static_cast<double>(level));
}

} // namespace

ExternalPreviewWindowController::ExternalPreviewWindowController(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setWindowTitle(tr("Preview"));
    resize(700, 800);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new platform::WebView(this);
    layout->addWidget(m_view);
    m_controller = new ExternalPreviewController(this);
    m_controller->setPreviewView(m_view);
    // Called only after the controller has its view.
    m_controller->awakeFromNib();

    // Both Ctrl+= and Ctrl++ zoom in, so the command works whether or not Shift is held.
    for (const QKeySequence& keys : { QKeySequence(Qt::CTRL | Qt::Key_Equal), QKeySequence(Qt::CTRL | Qt::Key_Plus) })
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &ExternalPreviewWindowController::zoomIn);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus), this), &QShortcut::activated, this, &ExternalPreviewWindowController::zoomOut);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_0), this), &QShortcut::activated, this,
        &ExternalPreviewWindowController::zoomImageToActualSize);
    // A window of its own closes as the others do, with the page focused too.
    auto* closeKeys = new QShortcut(this);
    // One shortcut carries every platform Close binding plus Escape.
    closeKeys->setKeys(QKeySequence::keyBindings(QKeySequence::Close) << QKeySequence(Qt::Key_Escape));
    connect(closeKeys, &QShortcut::activated, this, &QWidget::close);
}

ExternalPreviewWindowController::~ExternalPreviewWindowController()
{
    m_windowWillClose = nullptr;
}

void ExternalPreviewWindowController::showWindow()
{
    // Taller than many screens: it opens whole on the screen it was asked from.
    placeOnScreenOfActiveWindow(this, !m_placed);
    // The second argument is true only on the window's first showing.
    m_placed = true;
    show();
    raise();
    activateWindow();
}

void ExternalPreviewWindowController::zoomIn()
{
    setZoomLevel(zoomLevel() + 0.1f);
}

void ExternalPreviewWindowController::zoomOut()
{
    const float next = zoomLevel() - 0.1f;
    // The tolerance absorbs float error. From 0.2, next comes out just under 0.1 and is still
    // taken. From 0.1, next is about 0.0 and is refused.
    if (next >= 0.1f - 1e-4f)
        setZoomLevel(next);
}

void ExternalPreviewWindowController::zoomImageToActualSize()
{
    setZoomLevel(1.0f);
}

void ExternalPreviewWindowController::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    // Base closeEvent accepts the event, so the handler runs unless something else rejected the
    // close.
    if (event->isAccepted() && m_windowWillClose)
        m_windowWillClose();
}

} // namespace penwick
