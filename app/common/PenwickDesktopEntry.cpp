/*
 * Builds and maintains Penwick's desktop entry in the user's applications folder. ensure looks up
 * the entry the desktop resolves for desktopId() and keeps one whose program runs. The exception
 * is the user-path entry that Penwick marked as its own and that points at another program.
 * Otherwise text() renders the entry for the running or given program, and it is written after its
 * folder is made. The marker line that text() writes is what isWrittenByPenwick looks for, so the
 * two must stay in step.
 */
#include "common/PenwickDesktopEntry.h"

#include "CoreMagicStrings.h"
#include "platform/AtomicFileWriter.h"
#include "platform/DesktopEntries.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace penwick {

namespace {

bool runs(const QString& program)
{
    if (program.isEmpty())
        return false;
    if (QFileInfo(program).isAbsolute())
        return QFileInfo(program).isFile() && QFileInfo(program).isExecutable();
    // A bare name such as "penwick" counts when it is found on the search path.
    return !QStandardPaths::findExecutable(program).isEmpty();
}

bool isWrittenByPenwick(const QString& path)
{
    QFile file(path);
    // The marker is matched with a newline on each side, so only a whole line counts; a file that
    // cannot be read counts as not Penwick's.
    return file.open(QIODevice::ReadOnly) && file.readAll().contains("\nX-Penwick-Written=true\n");
}

} // namespace

QString PenwickDesktopEntry::desktopId()
{
    return CoreMagicStrings::FULL_APP_PATH;
}

QString PenwickDesktopEntry::fileName()
{
    return desktopId() + QStringLiteral(".desktop");
}

QString PenwickDesktopEntry::userPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation) + QLatin1Char('/') + fileName();
}

QString PenwickDesktopEntry::text(const QString& program)
{
    // A path with no reserved character goes in as it is (the desktop's own tools read the
    // first word of the line and do not take quotes off); any other is quoted, with \ " ` $
    // escaped and each backslash escaped once more for the string value.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString quoted = program;
    // For example, "/opt/50%/penwick" becomes "/opt/50%%/penwick", which the desktop reads as a
    // literal percent sign.
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%")); // not a field code
    if (std::any_of(program.cbegin(), program.cend(), [](QChar c) { return reserved.contains(c); })) {
        // Done before the other escapes, so the backslashes put before " ` $ are not doubled
        // again. Each backslash becomes four: two for the Exec quoting, doubled once more by the
        // string-value escaping. For example, /a b\c is written as "/a b\\\\c", quotes included.
        quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\\\\\"));
        for (const char* c : { "\"", "`", "$" })
            quoted.replace(QLatin1String(c), QStringLiteral("\\\\") + QLatin1String(c));
        quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
    }
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Penwick\n"
                          "GenericName=Markdown Editor\n"
                          "Comment=Write Markdown with a live preview\n"
                          "Exec=%1 %F\n"
                          "Icon=%2\n"
                          "Terminal=false\n"
                          "Categories=Office;TextEditor;\n"
                          "MimeType=text/markdown;text/x-markdown;\n"
                          "StartupNotify=true\n"
                          "StartupWMClass=Penwick\n"
                          "X-Penwick-Written=true\n")
        .arg(quoted, desktopId());
}

PenwickDesktopEntry::Outcome PenwickDesktopEntry::ensure(QString* error, const QString& program)
{
    // Without a program argument the running executable is used; without a QCoreApplication there
    // is none, and ensure fails below.
    const QString path = program.isEmpty() && QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : program;
    if (const auto entry = platform::DesktopEntries::entryForId(desktopId()); entry && runs(entry->program())) {
        // One that Penwick wrote earlier follows the program to where it runs now; any other
        // (installed, or the user's own) is left alone.
        if (!(entry->path == userPath() && isWrittenByPenwick(entry->path) && !path.isEmpty()
                && entry->program() != QFileInfo(path).absoluteFilePath()))
            return Outcome::Present;
    }
    // Stores the message only when the caller passed a place for it, and yields Failed.
    auto fail = [&](const QString& message) {
        if (error)
            *error = message;
        return Outcome::Failed;
    };
    if (path.isEmpty())
        return fail(QStringLiteral("Penwick cannot tell where its program lies"));
    const QString file = userPath();
    const QString folder = QFileInfo(file).absolutePath();
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("Cannot create the folder \"%1\"").arg(folder));
    // A returned failure carries a reason, which goes into the message; no value means the file
    // was written.
    if (const auto failure = platform::writeFileAtomically(file, text(QFileInfo(path).absoluteFilePath()).toUtf8()))
        return fail(QStringLiteral("Cannot write \"%1\": %2").arg(file, failure->reason));
    return Outcome::Written;
}

void PenwickDesktopEntry::remove()
{
    // Only the user's file is removed; an installed entry elsewhere stays, and a missing file is
    // not reported.
    QFile::remove(userPath());
}

} // namespace penwick
