/*
 * Builds benchmark text from every .md and .md.gz file under /usr/share/doc, joined with blank
 * lines, repeated to the requested size and cut back to a line end.
 */
#pragma once

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStringList>

namespace penwick::bench {

// Real Markdown of about `bytes` bytes, ending at a line's end: the Markdown documents this
// machine's packages ship, repeated.
inline QByteArray realMarkdown(qsizetype bytes)
{
    QStringList paths;
    QDirIterator it(QStringLiteral("/usr/share/doc"), { QStringLiteral("*.md"), QStringLiteral("*.md.gz") }, QDir::Files,
        QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    // Sorted paths keep the text the same from run to run on one machine.
    paths.sort();
    QByteArray source;
    for (const QString& path : paths) {
        if (path.endsWith(QLatin1String(".gz"))) {
            QProcess gzip;
            gzip.start(QStringLiteral("gzip"), { QStringLiteral("-dc"), path });
            gzip.waitForFinished(60000);
            source += gzip.readAllStandardOutput();
        } else {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                source += file.readAll();
        }
        source += "\n\n";
    }
    QByteArray text;
    while (text.size() < bytes)
        text += source;
    text.truncate(bytes);
    // With no newline inside the limit, lastIndexOf gives -1, so the text comes out empty.
    text.truncate(text.lastIndexOf('\n') + 1);
    return text;
}

} // namespace penwick::bench
