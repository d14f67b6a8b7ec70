/*
 * Turns the raw command line into absolute paths and the "clean" flag, and packs paths into a JSON
 * message passed between instances and back.
 */
#include "shell/LaunchArguments.h"

#include "platform/FileNames.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace penwick {

QStringList LaunchArguments::fromCommandLine(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << platform::decodeFileName(QByteArray(argv[i]));
    return arguments;
}

LaunchArguments LaunchArguments::parse(const QStringList& arguments, const QDir& workingDirectory)
{
    LaunchArguments result;
    bool optionsEnded = false;
    for (const QString& argument : arguments) {
        // After "--", the word "clean" and arguments starting with a dash are taken as paths.
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && argument == QLatin1String("clean")) {
            result.clean = true;
            continue;
        }
        // Empty arguments are always skipped.
        if (argument.isEmpty() || (!optionsEnded && argument.startsWith(QLatin1Char('-'))))
            continue;
        // Relative paths resolve against the working folder and are then normalized: "../a.md"
        // from /home/u/docs gives /home/u/a.md.
        result.paths.append(QDir::cleanPath(workingDirectory.absoluteFilePath(argument)));
    }
    return result;
}

QByteArray LaunchArguments::toMessage() const
{
    QJsonObject message;
    message.insert(QStringLiteral("open"), QJsonArray::fromStringList(paths));
    return QJsonDocument(message).toJson(QJsonDocument::Compact);
}

std::optional<QStringList> LaunchArguments::pathsFromMessage(const QByteArray& message)
{
    const QJsonDocument document = QJsonDocument::fromJson(message);
    const QJsonValue open = document.object().value(QStringLiteral("open"));
    // A message that is not an object, or has no "open" array, gives nothing. Entries that are not
    // strings or are relative are dropped, so the list returned may be empty.
    if (!document.isObject() || !open.isArray())
        return std::nullopt;
    QStringList paths;
    for (const QJsonValue& value : open.toArray()) {
        if (value.isString() && QDir::isAbsolutePath(value.toString()))
            paths.append(value.toString());
    }
    return paths;
}

} // namespace penwick
