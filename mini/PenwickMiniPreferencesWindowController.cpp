#include "PenwickMiniPreferencesWindowController.h"

#include "CoreMagicStrings.h"
#include "platform/GlobalShortcutBinder.h"
#include "platform/UserDefaults.h"

#include <QCursor>
#include <QEvent>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QShortcut>

namespace penwick {

namespace {

QKeySequence storedShortcut()
{
    return QKeySequence::fromString(
        platform::UserDefaults::standard().stringForKey(CoreMagicStrings::PENWICK_MINI_SHORTCUT), QKeySequence::PortableText);
}

} // namespace

PenwickMiniPreferencesWindowController::PenwickMiniPreferencesWindowController(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setWindowTitle(tr("Penwick Mini Preferences"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* form = new QFormLayout(this);
    // The window grows with a wrapped error text instead of cutting it (fitToContents).
    form->setSizeConstraint(QLayout::SetNoConstraint);
    form->setRowWrapPolicy(QFormLayout::DontWrapRows);
    auto* row = new QHBoxLayout;
    m_recorder = new QKeySequenceEdit(this);
    m_recorder->setObjectName(QStringLiteral("penwickShortcutView"));
    m_recorder->setKeySequence(storedShortcut());
    m_recorder->installEventFilter(this);
    auto* clear = new QPushButton(tr("Clear"), this);
    row->addWidget(m_recorder, 1);
    row->addWidget(clear);
    form->addRow(tr("Show Penwick Mini:"), row);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("shortcutErrorLabel"));
    m_error->setWordWrap(true);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_error->setStyleSheet(QStringLiteral("color: #c62828"));
    form->addRow(m_error);
    // Hidden as a row: a hidden label alone would leave the row's spacing at the bottom.
    form->setRowVisible(m_error, false);
    connect(m_recorder, &QKeySequenceEdit::editingFinished, this, &PenwickMiniPreferencesWindowController::record);
    connect(clear, &QPushButton::clicked, this, &PenwickMiniPreferencesWindowController::clearShortcut);
    // A window of its own closes as the others do. While the recorder records it takes every key
    // first (Escape there cancels the recording, Ctrl+W is a combination to record).
    auto* closeKeys = new QShortcut(this);
    closeKeys->setKeys(QKeySequence::keyBindings(QKeySequence::Close) << QKeySequence(Qt::Key_Escape));
    connect(closeKeys, &QShortcut::activated, this, &QWidget::close);
    // The window holds the keyboard at first, not the recorder: the shortcut keeps working
    // until the user clicks (or tabs) into the recorder.
    setFocusPolicy(Qt::StrongFocus);
    setFocus();
}

bool PenwickMiniPreferencesWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_recorder) {
        if (event->type() == QEvent::KeyPress && m_recording && takeKey(*static_cast<QKeyEvent*>(event)))
            return true;
        if (event->type() == QEvent::FocusIn) {
            setRecording(true);
        } else if (event->type() == QEvent::FocusOut || event->type() == QEvent::Hide) {
            // Leaving the recorder ends a refused try: its reason goes (before the binding takes
            // over again and tells of a fault of its own).
            if (m_refusalShown)
                showShortcutError(QString());
            setRecording(false);
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool PenwickMiniPreferencesWindowController::takeKey(const QKeyEvent& event)
{
    const auto key = Qt::Key(event.key());
    switch (key) {
    case Qt::Key_unknown:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        // Modifiers on their way to a combination.
        return false;
    default:
        break;
    }
    const Qt::KeyboardModifiers modifiers
        = event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (modifiers == Qt::NoModifier && key == Qt::Key_Escape) {
        // Cancelled: the shortcut stays as it was.
        m_recorder->setKeySequence(storedShortcut());
        setFocus();
        return true;
    }
    if (modifiers == Qt::NoModifier && (key == Qt::Key_Backspace || key == Qt::Key_Delete)) {
        clearShortcut();
        setFocus();
        return true;
    }
    const QKeyCombination combination(modifiers, key);
    if (const QString reason = platform::GlobalShortcutBinder::refusal(combination); !reason.isEmpty()) {
        // Refused; the recorder goes on listening for a combination, showing the shortcut still in
        // force (the modifiers pressed on the way had cleared it).
        m_recorder->setKeySequence(storedShortcut());
        showShortcutError(tr("\"%1\" was not taken: %2.").arg(QKeySequence(combination).toString(QKeySequence::NativeText), reason));
        m_refusalShown = true;
        return true;
    }
    return false;
}

void PenwickMiniPreferencesWindowController::clearShortcut()
{
    m_recorder->clear();
    platform::UserDefaults::standard().setValue(CoreMagicStrings::PENWICK_MINI_SHORTCUT, QString());
    showShortcutError(QString());
}

void PenwickMiniPreferencesWindowController::setRecording(bool recording)
{
    if (m_recording == recording)
        return;
    m_recording = recording;
    emit recordingChanged(recording);
}

void PenwickMiniPreferencesWindowController::record()
{
    // Leaving the recorder below ends its editing once more.
    if (m_storing)
        return;
    const QScopedValueRollback storing(m_storing, true);
    // One combination only: the recorder keeps collecting keys otherwise.
    QKeySequence sequence = m_recorder->keySequence();
    if (sequence.count() > 1)
        sequence = QKeySequence(sequence[0]);
    if (sequence.isEmpty()) {
        // Modifiers pressed and let go: no combination, so the stored one stays.
        m_recorder->setKeySequence(storedShortcut());
    } else {
        m_recorder->setKeySequence(sequence);
        showShortcutError(QString());
        platform::UserDefaults::standard().setValue(CoreMagicStrings::PENWICK_MINI_SHORTCUT,
                                                    sequence.toString(QKeySequence::PortableText));
    }
    // One combination per recording: the binding takes over again (and tells of a refusal).
    if (m_recorder->hasFocus())
        setFocus();
}

void PenwickMiniPreferencesWindowController::showShortcutError(const QString& message)
{
    m_refusalShown = false;
    m_error->setText(message);
    if (auto* form = qobject_cast<QFormLayout*>(layout()))
        form->setRowVisible(m_error, !message.isEmpty());
    fitToContents();
}

void PenwickMiniPreferencesWindowController::placeOnScreen()
{
    // Centred on the screen the pointer is on (where the tray icon was clicked), whole on it:
    // left to itself the window could open at an edge of the screen.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    setScreen(screen);
    fitToContents();
    const QRect area = screen->availableGeometry();
    QRect placed(QPoint(), size().boundedTo(area.size()));
    placed.moveCenter(area.center());
    move(placed.topLeft());
}

void PenwickMiniPreferencesWindowController::fitToContents()
{
    // A wrapped label needs the height for the window's width; a top-level layout asks only the
    // label's width-free hint, so the height is set here.
    if (QLayout* form = layout()) {
        form->activate();
        // The width it was given first stays, so that the recorder does not move under the pointer.
        const int width = qMax(testAttribute(Qt::WA_Resized) ? this->width() : form->sizeHint().width(), form->minimumSize().width());
        const int height = form->hasHeightForWidth() ? form->totalHeightForWidth(width) : form->totalMinimumSize().height();
        // Grown for an error and shrunk again once it goes, and not resizable (a window manager
        // would draw a resize handle, a strip under the rows).
        setFixedSize(width, height);
    }
}

} // namespace penwick
