#include "platform/DefaultApplications.h"

#include "platform/AtomicFileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace penwick::platform {

namespace {

const QString kGroup = QStringLiteral("[Default Applications]");

// Runs the program with the arguments (no shell); its standard output, or nothing when it
// cannot start, times out or exits with a failure.
std::optional<QString> run(const QString& program, const QStringList& arguments, int* exitStatus = nullptr)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(DefaultApplications::kTimeoutMs) || !process.waitForFinished(DefaultApplications::kTimeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        if (exitStatus)
            *exitStatus = -1;
        return std::nullopt;
    }
    const int status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    if (exitStatus)
        *exitStatus = status;
    if (status != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(process.readAllStandardOutput());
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

    int status = 0;
    if (m_xdgMime.isEmpty())
        status = setInMimeAppsList(desktopId, mimeType);
    else
        run(m_xdgMime, { QStringLiteral("default"), desktopId, mimeType }, &status);
    if (status != 0) {
        restore();
        return fail(status, m_xdgMime.isEmpty() ? QStringLiteral("Cannot write \"%1\"").arg(mimeAppsListPath())
                                                : QStringLiteral("xdg-mime failed (status %1)").arg(status));
    }
    // xdg-mime may exit 0 without having written, and its query falls back to any desktop
    // file that lists the type: the user's own list must name the id as well.
    if (queryMimeAppsList(mimeType) != desktopId) {
        restore();
        return fail(1, QStringLiteral("\"%1\" does not name %2 for %3").arg(mimeAppsListPath(), desktopId, mimeType));
    }
    if (queryDefault(mimeType) != desktopId) {
        restore();
        return fail(1, QStringLiteral("The desktop finds no entry %1 in its applications folders").arg(desktopId));
    }
    return 0;
}

std::optional<QString> DefaultApplications::queryDefault(const QString& mimeType) const
{
    if (m_xdgMime.isEmpty())
        return queryMimeAppsList(mimeType);
    const std::optional<QString> out = run(m_xdgMime, { QStringLiteral("query"), QStringLiteral("default"), mimeType });
    if (!out || out->trimmed().isEmpty())
        return std::nullopt;
    return out->trimmed();
}

void DefaultApplications::queryDefaultLater(const QString& mimeType, QObject* context,
    std::function<void(const std::optional<QString>&)> answered) const
{
    if (!context || !answered)
        return;
    if (m_xdgMime.isEmpty()) {
        QMetaObject::invokeMethod(context, [answered, answer = queryMimeAppsList(mimeType)] { answered(answer); }, Qt::QueuedConnection);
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
