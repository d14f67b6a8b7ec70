#include "platform/Dialogs.h"
#include "platform/FileIcons.h"
#include "platform/FileNames.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>
#include <QWindow>
#include <QSpacerItem>

#include <algorithm>
#include <memory>

#include <climits>
#include <unistd.h>

namespace penwick::platform {

namespace {

Dialogs* g_current = nullptr;

QMessageBox::Icon iconFor(AlertStyle style)
{
    switch (style) {
    case AlertStyle::Critical:
        return QMessageBox::Critical;
    case AlertStyle::Informational:
        return QMessageBox::Information;
    case AlertStyle::Warning:
        break;
    }
    return QMessageBox::Warning;
}

// A word longer than a line (a long file or folder name, a path) cannot wrap, and would run off
// the box or widen it past the screen: it may break after every few characters, as a zero-width
// space allows, unseen.
QString breakableText(const QString& text)
{
    constexpr int Longest = 30;
    if (Qt::mightBeRichText(text))
        return text;
    QString out;
    out.reserve(text.size());
    int run = 0;
    for (const QChar c : text) {
        if (run >= Longest && !c.isLowSurrogate() && !c.isMark()) {
            out += QChar(0x200B);
            run = 0;
        }
        out += c;
        run = c.isSpace() ? 0 : run + 1;
    }
    return out;
}

const char* const kButtonIndex = "penwickAlertButtonIndex";

// The index in the alert of the button pressed to close the box.
int pressedIndex(const QMessageBox& box, const AlertSpec& alert)
{
    const QAbstractButton* pressed = box.clickedButton();
    const QVariant index = pressed ? pressed->property(kButtonIndex) : QVariant();
    return index.isValid() ? index.toInt() : alert.cancelButton.value_or(0);
}

// The later button joins the box when its title comes, while the box shows.
void addLaterButton(QMessageBox* box, const AlertSpec& alert, int index)
{
    if (!alert.laterButton.isValid())
        return;
    const auto add = [box, alert, index] {
        const std::optional<QString> title = laterButtonTitle(alert);
        if (!title)
            return;
        QPushButton* button = box->addButton(*title, QMessageBox::AcceptRole);
        button->setProperty(kButtonIndex, index);
        button->setAutoDefault(false);
    };
    if (alert.laterButton.isFinished()) {
        add();
        return;
    }
    auto* watcher = new QFutureWatcher<QString>(box);
    QObject::connect(watcher, &QFutureWatcher<QString>::finished, box, add);
    watcher->setFuture(alert.laterButton);
}

// A message box whose buttons stand in the alert's order; the pressed one is found by its
// index, never by QMessageBox's result codes (which depend on roles).
QMessageBox* makeMessageBox(QWidget* parent, const AlertSpec& alert, QList<QAbstractButton*>& buttons)
{
    auto* box = new QMessageBox(parent);
    box->setIcon(iconFor(alert.style));
    box->setText(breakableText(alert.messageText));
    box->setInformativeText(breakableText(alert.informativeText));
    const QStringList titles = alert.buttons.isEmpty() ? QStringList { QStringLiteral("OK") } : alert.buttons;
    for (int i = 0; i < titles.size(); ++i) {
        const bool isCancel = alert.cancelButton && *alert.cancelButton == i;
        auto* button = box->addButton(titles[i], isCancel ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
        button->setProperty(kButtonIndex, i);
        buttons.append(button);
    }
    widenToInformativeText(*box);
    const int defaultIndex = alert.defaultButton.value_or(0);
    auto* defaultButton = qobject_cast<QPushButton*>(buttons.value(defaultIndex >= 0 && defaultIndex < buttons.size() ? defaultIndex : 0));
    box->setDefaultButton(defaultButton);
    if (alert.defaultButton) {
        // A focused push button becomes the default for as long as it has the focus: only the
        // named one may answer Return, wherever the focus starts.
        for (QAbstractButton* button : buttons) {
            if (auto* push = qobject_cast<QPushButton*>(button); push && push != defaultButton)
                push->setAutoDefault(false);
        }
    }
    if (alert.cancelButton && *alert.cancelButton >= 0 && *alert.cancelButton < buttons.size())
        box->setEscapeButton(buttons[*alert.cancelButton]);
    addLaterButton(box, alert, int(titles.size()));
    return box;
}

// Holds every input to one window while an alert of that window is open, and sends the
// person to the alert when they reach for the window. Qt's own window modality would hold the
// windows the window belongs to as well (a document's external window holds its document's).
class WindowHold : public QObject {
public:
    WindowHold(QWidget* window, QWidget* alert)
        : QObject(alert)
        , m_window(window)
        , m_alert(alert)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_window || !m_alert || !held(watched))
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::NonClientAreaMouseButtonPress:
            bringAlertForward();
            return true;
        case QEvent::Close:
            // The person closing it from the window manager; the program may still close it.
            if (!watched->isWindowType() || !event->spontaneous())
                return false;
            event->ignore();
            bringAlertForward();
            return true;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::InputMethod:
            return true;
        default:
            return false;
        }
    }

private:
    // Whether `object` is the window or one of its widgets, and not the alert or one of its own.
    bool held(QObject* object) const
    {
        if (object->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(object);
            return widget->window() == m_window;
        }
        return object->isWindowType() && object == static_cast<QObject*>(m_window->windowHandle());
    }
    void bringAlertForward() const
    {
        m_alert->raise();
        m_alert->activateWindow();
    }

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_alert;
};

} // namespace

void widenToInformativeText(QMessageBox& box)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    const int at = grid && label ? grid->indexOf(label) : -1;
    if (at < 0 || label->text().isEmpty())
        return;
    // The narrowest width at which the label is no taller than at any width, up to the limit.
    const QFontMetrics metrics = label->fontMetrics();
    const int limit = 80 * metrics.averageCharWidth();
    const int unwrapped = label->heightForWidth(QWIDGETSIZE_MAX / 2);
    int width = 0;
    for (const QString& line : label->text().split(QLatin1Char('\n')))
        width = std::max(width, metrics.horizontalAdvance(line));
    width = std::min(width, limit);
    while (width < limit && label->heightForWidth(width) > unwrapped)
        width += metrics.averageCharWidth();
    // A spacer of that width in the informative text's cell (no row of its own, so no spacing
    // more): the box's own sizing takes the width of its layout.
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(at, &row, &column, &rowSpan, &columnSpan);
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), row, column, 1, columnSpan);
}

namespace {

// Qt's file modes choose files or folders, never both: in the file modes, Open on a
// selected folder goes into it. Here it chooses the folder (a double click still goes in),
// and a file is chosen by Open or a double click as usual.
class FileOrFolderDialog : public QFileDialog {
public:
    FileOrFolderDialog(QWidget* parent, const QString& title, const QString& directory, bool foldersToo)
        : QFileDialog(parent, title, directory)
        , m_foldersToo(foldersToo)
    {
    }

    void accept() override
    {
        if ((m_foldersToo && choosesFolder()) || choosesLinkToNowhere()) {
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }

private:
    // A link that leads to no file (a loop of links, say) is there all the same: Qt would call it
    // not found. Chosen, the opening says what it is.
    bool choosesLinkToNowhere() const
    {
        const QStringList files = selectedFiles();
        bool link = false;
        for (const QString& file : files) {
            const QFileInfo info(file);
            if (info.exists())
                continue;
            if (!info.isSymLink())
                return false;
            link = true;
        }
        return link;
    }

    bool choosesFolder() const
    {
        auto* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // ".." and a typed path that ends in "/" are ways to go somewhere, not choices.
        const QString typed = field ? field->text().trimmed() : QString();
        if (typed == QLatin1String("..") || typed.endsWith(QLatin1Char('/')))
            return false;
        const QStringList files = selectedFiles();
        if (files.isEmpty())
            return false;
        bool folder = false;
        for (const QString& file : files) {
            const QFileInfo info(file);
            if (!info.exists())
                return false; // Qt's own message for a missing name
            folder = folder || info.isDir();
        }
        return folder;
    }

    bool m_foldersToo;
};

// Qt's own save dialog only greys out Save for a name longer than the folder allows (counting
// characters, where the limit is in bytes): a line under the name says so. The native dialog has
// ways of its own.
void attachNameLengthNote(QFileDialog& dialog)
{
    auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    if (!field || !grid)
        return;
    auto* note = new QLabel(&dialog);
    note->setObjectName(QStringLiteral("nameLengthNote"));
    note->setWordWrap(true);
    note->setVisible(false);
    grid->addWidget(note, grid->rowCount(), 0, 1, grid->columnCount());
    auto update = [&dialog, field, note] {
        const QString typed = field->text();
        const QString name = typed.mid(typed.lastIndexOf(QLatin1Char('/')) + 1);
        const qsizetype bytes = encodeFileName(name).size();
        const long limit = ::pathconf(encodeFileName(dialog.directory().absolutePath()).constData(), _PC_NAME_MAX);
        const qsizetype most = limit > 0 ? qsizetype(limit) : qsizetype(NAME_MAX);
        note->setText(QStringLiteral("The name is too long: %1 bytes, at most %2").arg(bytes).arg(most));
        note->setVisible(bytes > most);
    };
    QObject::connect(field, &QLineEdit::textChanged, note, update);
    QObject::connect(&dialog, &QFileDialog::directoryEntered, note, update);
    update();
}

} // namespace

std::optional<QString> laterButtonTitle(const AlertSpec& alert)
{
    const QFuture<QString>& later = alert.laterButton;
    if (!later.isValid() || !later.isFinished() || later.isCanceled() || later.resultCount() == 0 || later.result().isEmpty())
        return std::nullopt;
    return later.result();
}

Dialogs& Dialogs::current()
{
    static QtDialogs qtDialogs;
    return g_current ? *g_current : qtDialogs;
}

void Dialogs::setCurrent(Dialogs* dialogs)
{
    g_current = dialogs;
}

std::optional<QString> QtDialogs::runSavePanel(QWidget* parent, SavePanelOptions& options)
{
    QFileDialog dialog(parent, options.title, options.directory);
    dialog.setIconProvider(fileDialogIconProvider());
    if (parent)
        dialog.setWindowModality(Qt::WindowModal);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (!options.prompt.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, options.prompt);
    QCheckBox* checkBox = nullptr;
    if (!options.accessoryCheckBoxTitle.isEmpty()) {
        // Only Qt's own dialog takes extra widgets.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        checkBox = new QCheckBox(options.accessoryCheckBoxTitle, &dialog);
        checkBox->setChecked(options.accessoryCheckBoxState);
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
            grid->addWidget(checkBox, grid->rowCount(), 0, 1, grid->columnCount());
    }
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!options.nameFilters.isEmpty())
        dialog.setNameFilters(options.nameFilters);
    if (!options.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(options.defaultSuffix);
    if (!options.nameFieldStringValue.isEmpty())
        dialog.selectFile(options.nameFieldStringValue);
    // Qt's own dialog makes its widgets when it is first shown.
    QTimer::singleShot(0, &dialog, [&dialog] { attachNameLengthNote(dialog); });
    const bool accepted = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    if (checkBox)
        options.accessoryCheckBoxState = checkBox->isChecked();
    if (!accepted)
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

QStringList QtDialogs::runOpenPanel(QWidget* parent, OpenPanelOptions& options)
{
    const bool both = options.canChooseFiles && options.canChooseDirectories;
    FileOrFolderDialog dialog(parent, options.title, options.directory, both);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setIconProvider(fileDialogIconProvider());
    // Qt's own dialog can pick files and folders alike; the native one cannot.
    if (both || !options.accessoryCheckBoxTitle.isEmpty())
        dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (!options.canChooseFiles && options.canChooseDirectories)
        dialog.setFileMode(QFileDialog::Directory);
    else
        dialog.setFileMode(options.allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (!options.nameFilters.isEmpty())
        dialog.setNameFilters(options.nameFilters);
    QCheckBox* checkBox = nullptr;
    if (!options.accessoryCheckBoxTitle.isEmpty()) {
        checkBox = new QCheckBox(options.accessoryCheckBoxTitle, &dialog);
        checkBox->setChecked(options.accessoryCheckBoxState);
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
            grid->addWidget(checkBox, grid->rowCount(), 0, 1, grid->columnCount());
    }
    QStringList chosen;
    if (dialog.exec() == QDialog::Accepted)
        chosen = dialog.selectedFiles();
    if (checkBox)
        options.accessoryCheckBoxState = checkBox->isChecked();
    return chosen;
}

int QtDialogs::runModalAlert(QWidget* parent, const AlertSpec& alert)
{
    QList<QAbstractButton*> buttons;
    std::unique_ptr<QMessageBox> box(makeMessageBox(parent, alert, buttons));
    box->exec();
    return pressedIndex(*box, alert);
}

QWidget* QtDialogs::beginSheetAlert(QWidget* window, const AlertSpec& alert, AlertHandler onEnd)
{
    QList<QAbstractButton*> buttons;
    QMessageBox* box = makeMessageBox(window, alert, buttons);
    // A window that belongs to another one (its parent) is held by itself: window modality
    // would hold the parent too, and the keys typed there would go nowhere.
    const bool holdsItself = window && window->isWindow() && window->parentWidget();
    box->setWindowModality(holdsItself ? Qt::NonModal : window ? Qt::WindowModal : Qt::ApplicationModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (holdsItself)
        new WindowHold(window, box);
    // The handler belongs to this box alone: a second alert never takes it over.
    QObject::connect(box, &QMessageBox::finished, box, [box, alert, onEnd = std::move(onEnd)] {
        if (onEnd)
            onEnd(pressedIndex(*box, alert));
    });
    if (holdsItself)
        box->show(); // open() would make it window-modal
    else
        box->open();
    return box;
}

bool QtDialogs::runPrintPanel(QWidget* parent, QPrinter* printer)
{
    QPrintDialog dialog(printer, parent);
    if (parent)
        dialog.setWindowModality(Qt::WindowModal);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace penwick::platform
