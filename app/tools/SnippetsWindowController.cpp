/*
 * A standalone window for creating a snippet: a shortcut, description, group and body. The body is
 * edited in a Markdown-highlighted editor. The constructor builds the widgets and wiring, then
 * windowDidLoad() loads existing shortcuts, groups and the editor theme. Every edit runs
 * validate(), which enables Save only for a non-empty body and a non-empty shortcut not already
 * used. save() builds the group (found by title or new) and the snippet and queues one write for
 * both. A refusal, immediate or later, brings the window back with an error message.
 */
#include "tools/SnippetsWindowController.h"

#include "Extensions/Realm.h"
#include "Extensions/StringAdditions.h"
#include "Models/Snippet.h"
#include "Models/SnippetGroup.h"
#include "TextEditor/TextEditorView.h"
#include "highlighter/EditorThemes.h"
#include "highlighter/MarkdownHighlighter.h"
#include "platform/StandardLocations.h"
#include "common/AppLogger.h"
#include "common/MagicStrings.h"

#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QGuiApplication>
#include <QKeySequence>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

namespace penwick {

SnippetsWindowController::SnippetsWindowController(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("SnippetsWindow"));
    setWindowTitle(tr("New Snippet"));
    // With delete-on-close off, close() from Cancel, Escape or a successful save only hides the
    // window; the controller and its fields survive.
    setAttribute(Qt::WA_DeleteOnClose, false);

    m_shortcutField = new QLineEdit(this);
    m_shortcutField->setObjectName(QStringLiteral("shortcutField"));
    m_shortcutErrorLbl = new QLabel(this);
    m_shortcutErrorLbl->setObjectName(QStringLiteral("shortcutErrorLbl"));
    QPalette errorPalette = m_shortcutErrorLbl->palette();
    errorPalette.setColor(QPalette::WindowText, QColor(200, 30, 30));
    m_shortcutErrorLbl->setPalette(errorPalette);
    m_descriptionField = new QLineEdit(this);
    m_descriptionField->setObjectName(QStringLiteral("descriptionField"));
    m_groupComboBox = new QComboBox(this);
    m_groupComboBox->setObjectName(QStringLiteral("groupComboBox"));
    m_groupComboBox->setEditable(true);
    // Typed group titles are not added to the list; save() reads the edit text and creates the
    // group there if no group has that title.
    m_groupComboBox->setInsertPolicy(QComboBox::NoInsert);
    m_snippetTextView = new TextEditorView(this);
    m_snippetTextView->setObjectName(QStringLiteral("snippetTextView"));
    m_snippetTextView->setMinimumSize(420, 220);
    m_errorLbl = new QLabel(this);
    m_errorLbl->setObjectName(QStringLiteral("errorLbl"));
    m_errorLbl->setPalette(errorPalette);
    m_cancelBtn = new QPushButton(tr("Cancel"), this);
    m_cancelBtn->setObjectName(QStringLiteral("cancelBtn"));
    m_saveBtn = new QPushButton(tr("Save"), this);
    m_saveBtn->setObjectName(QStringLiteral("saveBtn"));
    m_saveBtn->setDefault(true);
    // Stays off until validate() sees a shortcut and a body.
    m_saveBtn->setEnabled(false);

    auto* form = new QFormLayout;
    auto* shortcutColumn = new QVBoxLayout;
    shortcutColumn->setSpacing(2);
    shortcutColumn->addWidget(m_shortcutField);
    shortcutColumn->addWidget(m_shortcutErrorLbl);
    form->addRow(tr("Shortcut:"), shortcutColumn);
    form->addRow(tr("Description:"), m_descriptionField);
    form->addRow(tr("Group:"), m_groupComboBox);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_errorLbl, 1);
    buttons->addWidget(m_cancelBtn);
    buttons->addWidget(m_saveBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_snippetTextView, 1);
    layout->addLayout(buttons);

    // Escape cancels, as in a dialog; the snippet's editor passes it on unless it has a use for it.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &SnippetsWindowController::cancel);
    connect(m_cancelBtn, &QPushButton::clicked, this, &SnippetsWindowController::cancel);
    connect(m_saveBtn, &QPushButton::clicked, this, &SnippetsWindowController::save);
    connect(m_shortcutField, &QLineEdit::textEdited, this, &SnippetsWindowController::controlTextDidChange);
    connect(m_descriptionField, &QLineEdit::textEdited, this, &SnippetsWindowController::controlTextDidChange);
    connect(m_groupComboBox->lineEdit(), &QLineEdit::textEdited, this, &SnippetsWindowController::controlTextDidChange);
    connect(m_snippetTextView, &platform::TextView::textDidChange, this, &SnippetsWindowController::textDidChange);

    // Runs last, after the editor and its signals exist, because it creates the highlighter on
    // m_snippetTextView.
    windowDidLoad();
}

SnippetsWindowController::~SnippetsWindowController()
{
    // The highlighter is this widget's child, so it still exists here; it is detached from the
    // text view before the view goes away.
    m_highlighter->deactivate();
    m_highlighter->setTargetTextView(nullptr);
    appLog().debug(QStringLiteral("Deinit Snippet Window Controller"));
}

void SnippetsWindowController::windowDidLoad()
{
    m_shortcutErrorLbl->clear();
    m_errorLbl->clear();
    // Loaded once per windowDidLoad(); validate() compares against this list, not the store.
    m_existingShortcuts.clear();
    for (const Snippet& snippet : Snippet::fetchAllItems())
        m_existingShortcuts.append(snippet.shortcut());
    m_highlighter = new MarkdownHighlighter(m_snippetTextView, 0.0, this);
    m_highlighter->setParseAndHighlightAutomatically(true);
    m_highlighter->setResetTypingAttributes(true);
    setupEditor();
    applyStyle(themeName());
    // Read after the theme is applied, so the highlighter takes its plain-text styles from the
    // styled view.
    m_highlighter->readClearTextStylesFromTextView();
    for (const SnippetGroup& group : SnippetGroup::fetchAllItems())
        m_groupComboBox->addItem(group.title());
    // Leaves no group chosen; an empty group title is saved as "None".
    m_groupComboBox->setCurrentIndex(-1);
    m_groupComboBox->clearEditText();
}

void SnippetsWindowController::setupEditor()
{
    m_snippetTextView->setMarginSize(QSizeF(10, 10));
    QPalette palette = m_snippetTextView->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    m_snippetTextView->setPalette(palette);
    m_snippetTextView->viewport()->setAutoFillBackground(false);
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(15);
    m_snippetTextView->setFont(font);
    m_snippetTextView->setAutomaticLinkDetectionEnabled(true);
}

void SnippetsWindowController::applyStyle(const QString& themeName)
{
    const QString path = platform::resourcesDirectory() + QLatin1Char('/') + EditorStrings::THEMES_FOLDER + QLatin1Char('/')
        + themeName + QLatin1Char('.') + EditorStrings::THEME_EXT;
    if (!QFileInfo(path).isFile()) {
        appLog().warning(QStringLiteral("Couldn't read snippet theme. It doesn't exist"));
        return;
    }
    const auto sheet = readEditorTheme(path);
    if (!sheet) {
        appLog().error(QStringLiteral("Exception loading theme style for snippet editor"));
        return;
    }
    m_highlighter->deactivate();
    m_highlighter->applyStylesFromStylesheet(*sheet);
    m_highlighter->activate();
}

QString SnippetsWindowController::content() const
{
    return m_snippetTextView->string();
}

void SnippetsWindowController::validate()
{
    const QString shortcut = trim(m_shortcutField->text());
    // The match is exact against the trimmed text, so " foo " and "foo" count as the same
    // shortcut.
    const bool taken = m_existingShortcuts.contains(shortcut);
    m_saveBtn->setEnabled(!shortcut.isEmpty() && !content().isEmpty() && !taken);
    // The message is only set here; it is cleared by controlTextDidChange() and save(), but not by
    // body edits.
    if (taken)
        m_shortcutErrorLbl->setText(QStringLiteral("@") + shortcut + QStringLiteral(" already exists"));
}

void SnippetsWindowController::controlTextDidChange()
{
    m_shortcutErrorLbl->clear();
    m_errorLbl->clear();
    validate();
}

void SnippetsWindowController::textDidChange()
{
    validate();
}

void SnippetsWindowController::save()
{
    m_shortcutErrorLbl->clear();
    m_errorLbl->clear();
    const QString shortcut = trim(m_shortcutField->text());
    const QString description = trim(m_descriptionField->text());
    const QString text = content();
    QString groupTitle = trim(m_groupComboBox->currentText());
    if (groupTitle.isEmpty())
        groupTitle = QStringLiteral("None");

    SnippetGroup group;
    // An existing group keeps its id; a new group gets a fresh id and both dates set to now in
    // UTC.
    if (auto found = SnippetGroup::findGroupByTitle(groupTitle)) {
        group = *found;
    } else {
        group.setId(makeRecordId());
        group.setTitle(groupTitle);
        group.setCreatedDate(QDateTime::currentDateTimeUtc());
        group.setUpdatedDate(QDateTime::currentDateTimeUtc());
    }
    Snippet snippet;
    snippet.setId(makeRecordId());
    snippet.setShortcut(shortcut);
    snippet.setDesc(description);
    snippet.setContent(text);
    snippet.setGroupId(group.id());
    snippet.setCreatedDate(QDateTime::currentDateTimeUtc());
    snippet.setUpdatedDate(QDateTime::currentDateTimeUtc());

    // Usable at once, and written beside the window (kept for the next start should the other
    // program hold the file until the end). Should the write be refused, the window, which
    // kept what the user typed, comes back.
    const auto refused = [self = QPointer<SnippetsWindowController>(this)](const std::optional<StoreError>& error) {
        if (!error)
            return;
        appLog().error(QStringLiteral("Error saving snippet"));
        // The callback may run after the window is gone; the QPointer turns that case into a log
        // line only.
        if (!self)
            return;
        self->m_errorLbl->setText(QStringLiteral("Error saving snippet. Please try again."));
        self->show();
        self->raise();
        self->activateWindow();
    };
    // A non-empty result means the write was refused at once; the window stays open and nothing is
    // closed.
    if (const auto error = Realm::queueWrite(RealmChanges().add(group).add(snippet), refused)) {
        // Nothing is stored and the window keeps what the user typed.
        refused(error);
        return;
    }
    appLog().info(QStringLiteral("Saved snippet with shortcut: @") + shortcut);
    // Hides the window, since delete-on-close is off.
    close();
}

void SnippetsWindowController::showWindow(QWidget* over)
{
    // Centred over the window it was asked from (else on the screen), and wholly on screen.
    // Its size before it shows: the layout's minimum (the snippet's editor) included.
    ensurePolished();
    if (layout())
        layout()->activate();
    adjustSize();
    // adjustSize() alone can leave it smaller than the layout's minimum, which includes the
    // editor's 420 by 220.
    resize(size().expandedTo(minimumSizeHint()));
    QScreen* screen = over ? over->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    // Its frame is not known before it shows: the window it opens over has the same one.
    QMargins margins;
    // Without a window to open over, the margins stay zero and the client size stands for the
    // frame.
    if (over) {
        const QRect outer = over->frameGeometry();
        const QRect inner = over->geometry();
        margins = QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom());
    }
    // move() places the frame's top-left for a window, so the frame size, not the client size, is
    // what gets centred and clamped.
    QRect frame(QPoint(0, 0), size().grownBy(margins));
    frame.moveCenter(over ? over->frameGeometry().center() : area.center());
    if (area.isValid()) {
        // The max() keeps the clamp's upper bound at or above the lower one; a frame 2000 wide on
        // an area from 0 to 1919 gets 0 as both bounds and is pinned to the left edge.
        frame.moveLeft(std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() - frame.width())));
        frame.moveTop(std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() - frame.height())));
    }
    move(frame.topLeft());
    show();
    raise();
    activateWindow();
}

void SnippetsWindowController::cancel()
{
    close();
}

} // namespace penwick
