/*
 * Builds the popover's content: a bar with a Scratch/Shadow switch, a back-to-note button, a pin
 * and a menu, above a stack holding the scratch editor, the shadow editor and a Markdown preview.
 * The active mode selects the stack page, which editor `activeEditor` returns, and whether the
 * switch or the back button shows. The preview remembers the mode it was opened from, renders that
 * editor's text, and returns to that mode on close. Menu actions reach the application through the
 * delegate, which closes the popover, quits, or learns that Penwick was opened.
 */
#include "ContentViewController.h"

#include "MiniLog.h"
#include "PenwickMiniPreferencesWindowController.h"
#include "QuickPreviewController.h"
#include "ScratchViewController.h"
#include "ShadowViewController.h"
#include "Support/DarkModeTracker.h"
#include "TextEditor/TextEditorView.h"

#include <QAction>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QMenu>
#include <QProcess>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace penwick {

ContentViewController::ContentViewController(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ContentView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 6, 8, 2);
    m_switch = new QWidget(this);
    m_switch->setObjectName(QStringLiteral("switchModeSegmentedBtn"));
    auto* segments = new QHBoxLayout(m_switch);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    m_segments = new QButtonGroup(this);
    m_segments->setExclusive(true);
    // Button ids 0 and 1 become ContentMode values in switchMode and, through showMode, stack
    // indices, so this order must match the order of the pages added below.
    const QString titles[] = { tr("Scratch"), tr("Shadow") };
    for (int i = 0; i < 2; ++i) {
        auto* button = new QToolButton(m_switch);
        button->setText(titles[i]);
        button->setCheckable(true);
        button->setAutoRaise(true);
        segments->addWidget(button);
        m_segments->addButton(button, i);
    }
    m_segments->button(0)->setChecked(true);
    connect(m_segments, &QButtonGroup::idClicked, this, &ContentViewController::switchMode);
    bar->addWidget(m_switch);
    m_closePreview = new QToolButton(this);
    m_closePreview->setObjectName(QStringLiteral("closePreviewButton"));
    m_closePreview->setText(tr("Edit"));
    m_closePreview->setToolTip(tr("Back to the note"));
    m_closePreview->setAutoRaise(true);
    m_closePreview->hide();
    connect(m_closePreview, &QToolButton::clicked, this, [this] { togglePreview(false); });
    bar->addWidget(m_closePreview);
    bar->addStretch(1);
    m_pin = new QToolButton(this);
    m_pin->setObjectName(QStringLiteral("pinButton"));
    m_pin->setText(tr("Pin"));
    m_pin->setToolTip(tr("Keep the popover open"));
    m_pin->setCheckable(true);
    m_pin->setAutoRaise(true);
    connect(m_pin, &QToolButton::toggled, this, &ContentViewController::togglePin);
    bar->addWidget(m_pin);
    m_menuButton = new QToolButton(this);
    m_menuButton->setObjectName(QStringLiteral("menuButton"));
    m_menuButton->setText(QStringLiteral("☰"));
    m_menuButton->setAutoRaise(true);
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menu = new QMenu(m_menuButton);
    m_save = m_menu->addAction(tr("Save Note"), this, [this] { saveNote(); });
    // Added to this widget as well as to the menu, so the Save shortcut works in the popover
    // window while the menu is closed.
    m_save->setShortcut(QKeySequence::Save);
    m_save->setShortcutContext(Qt::WindowShortcut);
    addAction(m_save);
    m_menu->addSeparator();
    m_preferencesAction = m_menu->addAction(tr("Preferences…"), this, &ContentViewController::showPreferences);
    m_menu->addAction(tr("Open Penwick"), this, &ContentViewController::openPenwick);
    m_menu->addSeparator();
    m_menu->addAction(tr("Quit Penwick Mini"), this, &ContentViewController::quitPenwickMini);
    m_menuButton->setMenu(m_menu);
    // Save's enabled state is checked again each time the menu opens, as well as on every text
    // change and mode change.
    connect(m_menu, &QMenu::aboutToShow, this, &ContentViewController::validateMenuItems);
    bar->addWidget(m_menuButton);
    layout->addLayout(bar);

    m_tabs = new QStackedWidget(this);
    m_scratch = new ScratchViewController(m_tabs);
    m_shadow = new ShadowViewController(m_tabs);
    m_preview = new QuickPreviewController(m_tabs);
    // Page order Scratch 0, Shadow 1, Preview 2 is what `setCurrentIndex(int(mode))` relies on.
    m_tabs->addWidget(m_scratch);
    m_tabs->addWidget(m_shadow);
    m_tabs->addWidget(m_preview);
    layout->addWidget(m_tabs, 1);

    // Cast to the common base so both editors fit one initializer list. A preview button's clicked
    // signal hands its checked state straight to togglePreview as `on`.
    for (EditViewController* editor : { static_cast<EditViewController*>(m_scratch), static_cast<EditViewController*>(m_shadow) }) {
        connect(editor->togglePreviewBtn(), &QToolButton::clicked, this, &ContentViewController::togglePreview);
        connect(editor->textEditor(), &platform::TextView::textDidChange, this, &ContentViewController::validateMenuItems);
    }
    // Starts the executable detached with no arguments; its bool result decides whether
    // openPenwick succeeds.
    m_launcher = [](const QString& program) { return QProcess::startDetached(program, {}); };

    // An open preview follows the appearance.
    DarkModeTracker::welcomeObject(this, [this] { renderPreviewFrom(m_previousMode); }, false);
    DarkModeTracker::outcastObject(this, [this] { renderPreviewFrom(m_previousMode); }, false);
    // Sets the initial Save state for the Scratch mode that starts out active.
    validateMenuItems();
}

ContentViewController::~ContentViewController()
{
    // The preferences window is held only through a guarded pointer; if it is already gone the
    // pointer is null and the delete does nothing.
    delete m_preferences.data();
}

EditViewController* ContentViewController::activeEditor() const
{
    switch (m_activeMode) {
    case ContentMode::Scratch:
        return m_scratch;
    case ContentMode::Shadow:
        return m_shadow;
    case ContentMode::Preview:
        // No editor in preview, so Save is disabled, saveNote reports success, and focus goes to
        // this widget.
        return nullptr;
    }
    return nullptr;
}

void ContentViewController::showMode(ContentMode mode)
{
    m_switch->setVisible(mode != ContentMode::Preview);
    m_closePreview->setVisible(mode == ContentMode::Preview);
    m_tabs->setCurrentIndex(int(mode));
    if (mode != ContentMode::Preview) {
        m_segments->button(int(mode))->setChecked(true);
        auto* editor = activeEditor();
        // Resets the editor's preview button to unchecked, so its next click passes true and opens
        // the preview again.
        editor->togglePreviewBtn()->setChecked(false);
    }
    validateMenuItems();
}

void ContentViewController::switchMode(int segment)
{
    // Ids outside 0..2 are ignored.
    if (segment < 0 || segment > 2)
        return;
    m_activeMode = ContentMode(segment);
    showMode(m_activeMode);
}

void ContentViewController::togglePreview(bool on)
{
    if (on) {
        // Remembered so that closing the preview returns to this mode and appearance changes can
        // render from it again.
        m_previousMode = m_activeMode;
        m_activeMode = ContentMode::Preview;
        showMode(m_activeMode);
        // Runs after the mode became Preview, since renderPreviewFrom does nothing otherwise.
        renderPreviewFrom(m_previousMode);
    } else {
        m_activeMode = m_previousMode;
        showMode(m_activeMode);
    }
}

void ContentViewController::renderPreviewFrom(ContentMode mode)
{
    // Appearance changes call this at any time; it renders only while the preview is the shown
    // page.
    if (m_activeMode != ContentMode::Preview || !m_preview)
        return;
    QString text;
    if (mode == ContentMode::Shadow)
        text = m_shadow->editorText();
    else if (mode == ContentMode::Scratch)
        text = m_scratch->editorText();
    m_preview->loadText(text);
}

void ContentViewController::togglePin(bool on)
{
    m_isPinned = on;
}

bool ContentViewController::saveNote()
{
    EditViewController* editor = activeEditor();
    if (!editor)
        return true;
    // Success is reported for an active editor only when saveDocument returns no error.
    if (const auto error = editor->saveDocument()) {
        // Error level: the only one that writes.
        miniLog().error(QStringLiteral("Error saving note: ") + error->message);
        return false;
    }
    return true;
}

void ContentViewController::validateMenuItems()
{
    EditViewController* editor = activeEditor();
    m_save->setEnabled(editor && editor->canSaveNote());
}

void ContentViewController::showPreferences()
{
    // The popover is asked to close first; AppDelegate answers with closePopover, which also stops
    // its monitors.
    if (m_delegate)
        m_delegate->requestPopoverClose(this);
    // Only one preferences window exists at a time: a new request replaces the old window rather
    // than raising it.
    delete m_preferences.data();
    m_preferences = new PenwickMiniPreferencesWindowController;
    // Told before it shows: what the window says then (a shortcut's error) sizes it as it maps,
    // where a window manager may keep the size of the first map over a resize right after.
    emit preferencesShown(m_preferences);
    m_preferences->placeOnScreen();
    m_preferences->show();
    m_preferences->raise();
    m_preferences->activateWindow();
}

QString ContentViewController::penwickExecutable()
{
    // Penwick is expected beside this program's own executable, in the same directory.
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Penwick"));
}

bool ContentViewController::openPenwick()
{
    // An empty launcher counts as a failed start.
    if (!m_launcher || !m_launcher(penwickExecutable())) {
        miniLog().warning(QStringLiteral("Error starting Penwick"));
        miniLog().error(QStringLiteral("Error starting Penwick: ") + penwickExecutable());
        return false;
    }
    miniLog().info(QStringLiteral("Successfully started Penwick"));
    // Only a successful start closes the popover through the delegate.
    if (m_delegate)
        m_delegate->didOpenPenwick(this);
    return true;
}

void ContentViewController::quitPenwickMini()
{
    if (m_delegate)
        m_delegate->quitPenwickMini(this);
}

void ContentViewController::focusActivePage()
{
    // With an editor active, its text view takes the focus so typing goes into the note.
    if (EditViewController* editor = activeEditor())
        editor->textEditor()->setFocus();
    else
        setFocus();
}

} // namespace penwick
