/*
 * A modal dialog asks for the name of a new file or folder inside a base folder, checks the name
 * as it is typed and creates the item on Create. Each edit runs controlTextDidChange, which
 * disables Create for an empty name, a component too long for the file system, a path leading
 * outside the base folder or an item that already exists. Create repeats the length and
 * containment checks against the disk as it is then, creates the item, and only on success ends
 * the dialog with the stored path. runForType returns that path only for a dialog that ended with
 * CreateTag.
 */
#include "sidebar/NewFileSystemDialogController.h"

#include "Extensions/FileManagerAdditions.h"
#include "Extensions/StringAdditions.h"
#include "platform/FileNames.h"
#include "platform/HeldFiles.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <climits>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace penwick {

namespace {

// The real path of an existing item (links followed); empty when it has none (a dangling link).
QByteArray realPathOf(const QByteArray& path)
{
    // With a null buffer realpath allocates the result, so it is copied and then released with
    // free.
    char* real = ::realpath(path.constData(), nullptr);
    if (!real)
        return {};
    QByteArray result(real);
    std::free(real);
    return result;
}

bool isWithin(const QByteArray& path, const QByteArray& folder)
{
    // The slash makes the comparison by whole components: "/a/bc" is not within "/a/b". A folder
    // of "/" holds every path, since "/" plus a slash would be "//".
    return path == folder || folder == "/" || path.startsWith(folder + '/');
}

} // namespace

NewFileSystemDialogController::NewFileSystemDialogController(const QString& type, const QString& baseFolder, QWidget* parent)
    : QDialog(parent)
    , m_type(type.toLower())
    , m_baseFolder(baseFolder)
    , m_titleLbl(new QLabel(this))
    , m_nameTextField(new QLineEdit(this))
    , m_messageLbl(new QLabel(this))
    , m_cancelBtn(new QPushButton(tr("Cancel"), this))
    , m_createBtn(new QPushButton(tr("Create"), this))
{
    setModal(true);
    setWindowTitle(QStringLiteral("New ") + capitalizeFirst(m_type));
    m_titleLbl->setText(QStringLiteral("Name of new ") + m_type);
    m_messageLbl->clear();
    m_messageLbl->setVisible(false);
    m_messageLbl->setStyleSheet(QStringLiteral("color: palette(highlight)"));
    m_createBtn->setDefault(true);
    m_createBtn->setAutoDefault(true);
    m_cancelBtn->setAutoDefault(false);
    // Create stays off until an edit produces a name that passes the checks.
    m_createBtn->setEnabled(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancelBtn);
    buttons->addWidget(m_createBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_titleLbl);
    layout->addWidget(m_nameTextField);
    layout->addWidget(m_messageLbl);
    layout->addLayout(buttons);
    // As large as its contents, and not resizable: a window manager draws no resize handle
    // then, a strip that would hang under the buttons.
    m_nameTextField->setMinimumWidth(300);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_nameTextField, &QLineEdit::textChanged, this, &NewFileSystemDialogController::controlTextDidChange);
    connect(m_createBtn, &QPushButton::clicked, this, [this] { createOrCancel(CreateTag); });
    connect(m_cancelBtn, &QPushButton::clicked, this, [this] { createOrCancel(CancelTag); });
}

std::optional<QString> NewFileSystemDialogController::runForType(const QString& type, const QString& baseFolder)
{
    NewFileSystemDialogController dialog(type, baseFolder);
    // A dialog closed any other way (Cancel, Escape) or without a created path yields nothing.
    if (dialog.exec() != CreateTag || !dialog.m_newItemPath)
        return std::nullopt;
    return dialog.m_newItemPath;
}

QString NewFileSystemDialogController::trimmedName() const
{
    return trim(m_nameTextField->text());
}

void NewFileSystemDialogController::controlTextDidChange()
{
    const QString name = trimmedName();
    m_messageLbl->clear();
    if (name.isEmpty()) {
        m_createBtn->setEnabled(false);
        m_messageLbl->setVisible(false);
        return;
    }
    // The checks run in order (empty, too long, outside the folder, existing), and the first that
    // fails decides the message.
    if (const std::optional<QString> tooLong = nameTooLong(name)) {
        m_createBtn->setEnabled(false);
        m_messageLbl->setText(*tooLong);
        m_messageLbl->setVisible(true);
        return;
    }
    const std::optional<QString> inside = pathInsideBaseFolder(name);
    if (!inside) {
        m_createBtn->setEnabled(false);
        m_messageLbl->setText(QStringLiteral("'%1' is not inside the folder").arg(name));
        m_messageLbl->setVisible(true);
        return;
    }
    const QString candidate = *inside;
    // A folder name is checked against existing directories, any other type against existing
    // files.
    const bool exists = m_type == QLatin1String("folder") ? checkIfDirectoryExists(candidate) : checkIfFileExists(candidate);
    m_createBtn->setEnabled(!exists);
    if (exists)
        m_messageLbl->setText(QStringLiteral("'%1' already exists").arg(name));
    m_messageLbl->setVisible(exists);
}

std::optional<QString> NewFileSystemDialogController::pathInsideBaseFolder(const QString& name) const
{
    // "../x" or "a/../../x" would leave the folder the user chose: the cleaned path decides.
    const QString base = QDir::cleanPath(m_baseFolder);
    const QString path = QDir::cleanPath(appendPathComponent(m_baseFolder, name));
    // For example, base "/home/u/p" and name "../q" clean to "/home/u/q", which lacks the prefix
    // "/home/u/p/"; a name "." cleans to the base itself and fails the size test.
    const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    if (path.size() <= prefix.size() || !path.startsWith(prefix))
        return std::nullopt;
    // A link inside the folder ("root -> /", "up -> ..") would lead elsewhere: the part of the
    // path that exists already must really lie in the folder, links followed; the rest is made.
    const QByteArray baseBytes = platform::encodeFileName(base);
    QByteArray realBase = realPathOf(baseBytes);
    if (realBase.isEmpty())
        realBase = baseBytes; // not made yet: nothing in it can lead elsewhere
    QByteArray existing = baseBytes;
    // lstat does not follow links, so the walk stops at the first missing component: for "a/b/c"
    // where only "a" exists, `existing` ends as the base plus "a".
    for (const QByteArray& component : platform::encodeFileName(path.mid(prefix.size())).split('/')) {
        // A base of "/" already ends with a slash, so no second one is added.
        const QByteArray next = (existing.endsWith('/') ? existing : existing + '/') + component;
        struct stat info {};
        if (::lstat(next.constData(), &info) != 0)
            break;
        existing = next;
    }
    const QByteArray real = realPathOf(existing);
    // A dangling link has no real path and is refused along with anything resolving outside the
    // real base folder.
    if (real.isEmpty() || !isWithin(real, realBase))
        return std::nullopt;
    return path;
}

std::optional<QString> NewFileSystemDialogController::nameTooLong(const QString& name) const
{
    // pathconf gives the limit of the base folder's file system; -1 (no limit or an error) falls
    // back to NAME_MAX.
    const long limit = ::pathconf(platform::encodeFileName(m_baseFolder).constData(), _PC_NAME_MAX);
    const qsizetype most = limit > 0 ? qsizetype(limit) : qsizetype(NAME_MAX);
    for (const QString& component : name.split(QLatin1Char('/'))) {
        // Bytes, not characters, are counted: 200 two-byte characters make 400 bytes, over a limit
        // of 255.
        const qsizetype bytes = platform::encodeFileName(component).size();
        if (bytes > most)
            return QStringLiteral("The name is too long: %1 bytes, at most %2").arg(bytes).arg(most);
    }
    return std::nullopt;
}

bool NewFileSystemDialogController::create(const QString& path)
{
    if (m_type == QLatin1String("folder"))
        return !createDirectoryAtPath(path).has_value();
    // The parents first, then a file that must not exist yet: an item that appeared
    // since the name was checked is never replaced.
    const QString parent = parentPath(path);
    // createDirectoryAtPath yields a value on failure, which ends the attempt.
    if (!parent.isEmpty() && !checkIfDirectoryExists(parent) && createDirectoryAtPath(parent))
        return false;
    if (platform::HeldFiles::isHeld(path))
        return false;
    QFile file(path);
    // NewOnly makes the open fail when the file exists, so nothing is overwritten.
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
}

void NewFileSystemDialogController::createOrCancel(int tag)
{
    if (tag == CreateTag) {
        const QString name = trimmedName();
        if (name.isEmpty())
            return; // would name the base folder itself
        if (const std::optional<QString> tooLong = nameTooLong(name)) {
            m_newItemPath.reset();
            m_messageLbl->setText(*tooLong);
            m_messageLbl->setVisible(true);
            return;
        }
        // Checked again at Create, because the disk may have changed since the last edit.
        const std::optional<QString> inside = pathInsideBaseFolder(name);
        const QString path = inside.value_or(QString());
        if (inside && create(path)) {
            m_newItemPath = path;
        } else {
            m_newItemPath.reset();
            m_messageLbl->setText(QStringLiteral("Error creating ") + m_type);
            m_messageLbl->setVisible(true);
            return; // stays open: the user may change the name or cancel
        }
    }
    // done makes exec return the tag; Cancel comes here directly, Create only after a successful
    // create.
    done(tag);
}

} // namespace penwick
