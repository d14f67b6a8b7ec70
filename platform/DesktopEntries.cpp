/*
 * Looks up installed application desktop files by id, window class or executable, and parses the
 * [Desktop Entry] group of one file. Each lookup walks the applications folders through
 * forEachDesktopFile. That helper derives an id from each file's relative path, skips later files
 * of an id already seen, and stops at the first entry its callback accepts. read fills a
 * DesktopEntry, and program() reduces that entry's Exec line to the program it starts.
 */
#include "platform/DesktopEntries.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

namespace penwick::platform {

namespace {

// Calls `visit(path, id)` for every desktop file, the first of each id only, until it returns true.
template <typename Visit>
void forEachDesktopFile(Visit visit)
{
    QSet<QString> seen;
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        QDirIterator it(folder, { QStringLiteral("*.desktop") }, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // A file at "org/app.desktop" under a folder becomes the id "org-app".
            QString id = QDir(folder).relativeFilePath(path);
            id.chop(int(qstrlen(".desktop")));
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            // standardLocations lists the user's folder first, so the user's file shadows a system
            // file with the same id.
            if (seen.contains(id))
                continue;
            seen.insert(id);
            if (visit(path, id))
                return;
        }
    }
}

} // namespace

std::optional<DesktopEntry> DesktopEntries::read(const QString& path, const QString& id)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    DesktopEntry entry;
    entry.id = id;
    entry.path = path;
    bool inGroup = false;
    bool found = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // Any header switches the group, and only an exact [Desktop Entry] header turns reading
        // on. found records whether that group appeared at all.
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == QLatin1String("[Desktop Entry]");
            found = found || inGroup;
            continue;
        }
        if (!inGroup)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Skips lines without '=' and lines whose key would be empty.
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("Name"))
            entry.name = value;
        else if (key == QLatin1String("StartupWMClass"))
            entry.startupWMClass = value;
        else if (key == QLatin1String("Icon"))
            entry.icon = value;
        else if (key == QLatin1String("Exec"))
            entry.exec = value;
        else if (key == QLatin1String("TryExec") && entry.exec.isEmpty())
            entry.exec = value;
    }
    // A readable file without the group yields nothing.
    if (!found)
        return std::nullopt;
    return entry;
}

std::optional<DesktopEntry> DesktopEntries::entryForId(const QString& id)
{
    if (id.isEmpty())
        return std::nullopt;
    std::optional<DesktopEntry> result;
    forEachDesktopFile([&](const QString& path, const QString& fileId) {
        if (fileId != id)
            return false;
        // The search stops at the first file of the id even when read fails, leaving the result
        // empty.
        result = read(path, fileId);
        return true;
    });
    return result;
}

std::optional<DesktopEntry> DesktopEntries::entryForWMClass(const QString& wmClass)
{
    if (wmClass.isEmpty())
        return std::nullopt;
    std::optional<DesktopEntry> result;
    forEachDesktopFile([&](const QString& path, const QString& id) {
        auto entry = read(path, id);
        // Every visited file is parsed in full. An entry without StartupWMClass never matches,
        // since wmClass is non-empty.
        if (!entry || entry->startupWMClass.compare(wmClass, Qt::CaseInsensitive) != 0)
            return false;
        result = std::move(entry);
        return true;
    });
    return result;
}

QString DesktopEntry::program() const
{
    const QString line = exec.trimmed();
    // Unquoted, the program is the first space-separated word: "gedit %U" gives "gedit".
    if (!line.startsWith(QLatin1Char('"')))
        return line.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    QString program;
    for (qsizetype i = 1; i < line.size(); ++i) {
        const QChar c = line[i];
        // A backslash takes the next character literally. A quote with no closing quote takes the
        // rest of the line.
        if (c == QLatin1Char('\\') && i + 1 < line.size()) {
            program += line[++i];
        } else if (c == QLatin1Char('"')) {
            break;
        } else {
            program += c;
        }
    }
    return program;
}

std::optional<DesktopEntry> DesktopEntries::entryForExecutable(const QString& executable)
{
    if (executable.isEmpty())
        return std::nullopt;
    const QString name = QFileInfo(executable).fileName();
    std::optional<DesktopEntry> result;
    forEachDesktopFile([&](const QString& path, const QString& id) {
        auto entry = read(path, id);
        if (!entry)
            return false;
        const QString program = entry->program();
        // Matches the same path exactly, or the same file name: "/usr/bin/gedit" matches an Exec
        // of "gedit".
        if (program.isEmpty() || (program != executable && QFileInfo(program).fileName() != name))
            return false;
        result = std::move(entry);
        return true;
    });
    return result;
}

} // namespace penwick::platform
