#include "platform/DefaultApplications.h"

#include "platform/AtomicFileWriter.h"

#include <QDir>
#include <QDirIterator>
#include <QHash>
#include <QSet>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace penwick::platform {

namespace {

const QString kGroup = QStringLiteral("[Default Applications]");

// The groups of one mimeapps.list (or a desktop file): group name to key to the ids listed.
using Groups = QHash<QString, QHash<QString, QStringList>>;

Groups readGroups(const QString& path)
{
    Groups groups;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return groups;
    QString group;
    for (const QString& raw : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            group = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0 || group.isEmpty())
            continue;
        const QString key = line.left(eq).trimmed();
        QStringList& ids = groups[group][key];
        // A key given twice in a group: its first line holds.
        if (!ids.isEmpty())
            continue;
        for (const QString& id : line.mid(eq + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            if (!id.trimmed().isEmpty())
                ids.append(id.trimmed());
        }
    }
    return groups;
}

// The lists in the order the MIME-apps rules weigh them: for each folder (the user's
// configuration, the system's, then the deprecated applications folders of the data folders),
// the current desktops' own lists before the common one.
QStringList mimeAppsLists()
{
    QStringList desktops;
    for (const QString& name : QString::fromLocal8Bit(qgetenv("XDG_CURRENT_DESKTOP")).split(QLatin1Char(':'), Qt::SkipEmptyParts))
        desktops.append(name.trimmed().toLower());
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    folders += QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    QStringList lists;
    for (const QString& folder : std::as_const(folders)) {
        for (const QString& desktop : std::as_const(desktops))
            lists.append(folder + QLatin1Char('/') + desktop + QStringLiteral("-mimeapps.list"));
        lists.append(folder + QStringLiteral("/mimeapps.list"));
    }
    lists.removeDuplicates();
    return lists;
}

// The desktop file of `id` ("org.example.App.desktop") in the applications folders, the first
// of the id; a null string when none is installed. A "-" in an id may stand for a subfolder.
QString installedEntry(const QString& id)
{
    if (!id.endsWith(QLatin1String(".desktop")) || id.contains(QLatin1Char('/')) || id.startsWith(QLatin1Char('.')))
        return {};
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        QString relative = id;
        for (;;) {
            const QString path = folder + QLatin1Char('/') + relative;
            if (QFileInfo(path).isFile())
                return path;
            const qsizetype dash = relative.indexOf(QLatin1Char('-'));
            if (dash < 0)
                break;
            relative[dash] = QLatin1Char('/');
        }
    }
    return {};
}

// Whether a desktop entry, read, may be shown at all (a hidden entry stands for a removed one).
bool entryIsShown(const Groups& groups)
{
    const auto entry = groups.constFind(QStringLiteral("Desktop Entry"));
    return entry != groups.cend() && entry->value(QStringLiteral("Hidden")).value(0).compare(QLatin1String("true"), Qt::CaseInsensitive) != 0;
}

bool isGroupHeader(const QString& line)
{
    const QString trimmed = line.trimmed();
    return trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'));
}

QString keyOf(const QString& line)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : line.left(eq).trimmed();
}

} // namespace

DefaultApplications::DefaultApplications(QString xdgMime)
    : m_xdgMime(xdgMime.isNull() ? QStandardPaths::findExecutable(QStringLiteral("xdg-mime")) : std::move(xdgMime))
{
    if (!m_xdgMime.isEmpty() && !QFileInfo(m_xdgMime).isExecutable())
        m_xdgMime.clear();
}

QString DefaultApplications::mimeAppsListPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/mimeapps.list");
}

QStringList DefaultApplications::userListPaths()
{
    return { mimeAppsListPath(),
        QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation) + QStringLiteral("/mimeapps.list") };
}

int DefaultApplications::setDefault(const QString& desktopId, const QString& mimeType, QString* error) const
{
    auto fail = [&](int status, const QString& message) {
        if (error)
            *error = message;
        return status;
    };
    if (desktopId.isEmpty() || mimeType.isEmpty())
        return fail(-1, QStringLiteral("No program or type was named"));
    // What the lists held, to put back when the change does not take.
    struct Kept {
        QString path;
        std::optional<QByteArray> bytes;
    };
    QList<Kept> kept;
    for (const QString& path : userListPaths()) {
        QFile file(path);
        kept.append({ path, file.open(QIODevice::ReadOnly) ? std::optional<QByteArray>(file.readAll()) : std::nullopt });
    }
    const auto restore = [&] {
        for (const Kept& k : kept) {
            QFile now(k.path);
            const std::optional<QByteArray> current = now.open(QIODevice::ReadOnly) ? std::optional<QByteArray>(now.readAll()) : std::nullopt;
            now.close();
            if (current == k.bytes)
                continue;
            if (k.bytes)
                writeFileAtomically(k.path, *k.bytes);
            else
                QFile::remove(k.path);
        }
    };

    const int status = setInMimeAppsList(desktopId, mimeType);
    if (status != 0) {
        restore();
        return fail(status, QStringLiteral("Cannot write \"%1\"").arg(mimeAppsListPath()));
    }
    // The desktop's query falls back to any desktop file that lists the type: the user's own
    // list must name the id as well.
    if (queryMimeAppsList(mimeType) != desktopId) {
        restore();
        return fail(1, QStringLiteral("\"%1\" does not name %2 for %3").arg(mimeAppsListPath(), desktopId, mimeType));
    }
    // On a desktop (one with its tool), the choice must also be what the desktop reads: its
    // entry installed, and no list of the desktop's own naming another.
    if (!m_xdgMime.isEmpty() && queryDefault(mimeType) != desktopId) {
        restore();
        return fail(1, QStringLiteral("The desktop finds no entry %1 in its applications folders").arg(desktopId));
    }
    return 0;
}

void DefaultApplications::queryDefaultLater(const QString& mimeType, QObject* context,
    std::function<void(const std::optional<QString>&)> answered) const
{
    if (!context || !answered)
        return;
    if (m_xdgMime.isEmpty()) {
        QMetaObject::invokeMethod(context, [answered, answer = queryDefault(mimeType)] { answered(answer); }, Qt::QueuedConnection);
        return;
    }
    // A child of the context: should the context go first, the process goes with it, killed.
    auto* process = new QProcess(context);
    process->setProgram(m_xdgMime);
    process->setArguments({ QStringLiteral("query"), QStringLiteral("default"), mimeType });
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, context, [process, answered](int code, QProcess::ExitStatus status) {
        const QString out = QString::fromLocal8Bit(process->readAllStandardOutput()).trimmed();
        process->deleteLater();
        answered(status == QProcess::NormalExit && code == 0 && !out.isEmpty() ? std::optional<QString>(out) : std::nullopt);
    });
    QObject::connect(process, &QProcess::errorOccurred, context, [process, answered](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return; // a crash or a failed read ends in `finished` as well
        process->deleteLater();
        answered(std::nullopt);
    });
    process->start();
}

int DefaultApplications::setInMimeAppsList(const QString& desktopId, const QString& mimeType) const
{
    const QString path = mimeAppsListPath();
    QStringList lines;
    QFile existing(path);
    if (existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly))
            return 2;
        lines = QString::fromUtf8(existing.readAll()).split(QLatin1Char('\n'));
        existing.close();
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
    }
    const QString entry = mimeType + QLatin1Char('=') + desktopId + QLatin1Char(';');
    // Replace the type's line in the group, or add one at the group's top; every other line stays.
    qsizetype group = -1;
    bool done = false;
    for (qsizetype i = 0; i < lines.size() && !done; ++i) {
        if (isGroupHeader(lines[i])) {
            group = lines[i].trimmed() == kGroup ? i : -1;
            continue;
        }
        if (group >= 0 && keyOf(lines[i]) == mimeType) {
            lines[i] = entry;
            done = true;
        }
    }
    if (!done) {
        const qsizetype header = lines.indexOf(kGroup);
        if (header >= 0) {
            lines.insert(header + 1, entry);
        } else {
            if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
                lines.append(QString());
            lines << kGroup << entry;
        }
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return 3;
    return writeFileAtomically(path, (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()) ? 3 : 0;
}

std::optional<QString> DefaultApplications::queryDefault(const QString& mimeType) const
{
    if (mimeType.isEmpty())
        return std::nullopt;
    const QStringList lists = mimeAppsLists();
    const auto usable = [](const QString& id) {
        const QString path = installedEntry(id);
        return !path.isEmpty() && entryIsShown(readGroups(path));
    };
    QList<Groups> read;
    read.reserve(lists.size());
    for (const QString& path : lists)
        read.append(readGroups(path));
    // The first installed default of the weightiest list that names one.
    for (const Groups& groups : std::as_const(read)) {
        for (const QString& id : groups.value(QStringLiteral("Default Applications")).value(mimeType)) {
            if (usable(id))
                return id;
        }
    }
    // Else the programs associated with the type: those the lists add, then those whose
    // entries declare it, less those a weightier list removed.
    QSet<QString> removed;
    for (const Groups& groups : std::as_const(read)) {
        for (const QString& id : groups.value(QStringLiteral("Added Associations")).value(mimeType)) {
            if (!removed.contains(id) && usable(id))
                return id;
        }
        for (const QString& id : groups.value(QStringLiteral("Removed Associations")).value(mimeType))
            removed.insert(id);
    }
    QSet<QString> seen;
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        QStringList found;
        QDirIterator it(folder, { QStringLiteral("*.desktop") }, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString id = QDir(folder).relativeFilePath(path).replace(QLatin1Char('/'), QLatin1Char('-'));
            if (seen.contains(id))
                continue;
            seen.insert(id);
            if (removed.contains(id))
                continue;
            const Groups groups = readGroups(path);
            if (entryIsShown(groups) && groups.value(QStringLiteral("Desktop Entry")).value(QStringLiteral("MimeType")).contains(mimeType))
                found.append(id);
        }
        // The folder's order is the file system's: the same answer each time by name.
        found.sort();
        if (!found.isEmpty())
            return found.constFirst();
    }
    return std::nullopt;
}

std::optional<QString> DefaultApplications::queryMimeAppsList(const QString& mimeType) const
{
    QFile file(mimeAppsListPath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool inGroup = false;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (isGroupHeader(line)) {
            inGroup = line.trimmed() == kGroup;
        } else if (inGroup && keyOf(line) == mimeType) {
            const QString value = line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed();
            const QString first = value.split(QLatin1Char(';'), Qt::SkipEmptyParts).value(0).trimmed();
            if (!first.isEmpty())
                return first;
        }
    }
    return std::nullopt;
}

} // namespace penwick::platform
