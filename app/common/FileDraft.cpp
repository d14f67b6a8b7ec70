/*
 * Turns a FileDraft into a session URL and back, and reads a file's version from its metadata.
 * toSessionURL keeps the file's URL and replaces its query with "draft=…&version=…", each value
 * percent-encoded. fromSessionURL splits that query at "&", decodes each value and fills the
 * fields whose key it knows, so the two undo each other for a local file with a draft.
 */
#include "common/FileDraft.h"

#include "platform/FileNames.h"
#include "platform/document/FileStamp.h"

namespace penwick {

namespace {

const QByteArray kDraftKey("draft");
const QByteArray kVersionKey("version");

} // namespace

QUrl FileDraft::toSessionURL() const
{
    // Percent-encoded byte by byte, so that any file name (and "&" or "=" in it) comes back.
    QUrl url = file;
    url.setQuery(QString::fromLatin1(kDraftKey + '=' + platform::encodeFileName(draftPath).toPercentEncoding() + '&' + kVersionKey
                     + '=' + fileVersion.toUtf8().toPercentEncoding()),
        QUrl::StrictMode);
    return url;
}

std::optional<FileDraft> FileDraft::fromSessionURL(const QUrl& url)
{
    if (!url.isLocalFile() || !url.hasQuery())
        return std::nullopt;
    FileDraft draft;
    draft.file = url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
    for (const QByteArray& item : url.query(QUrl::FullyEncoded).toLatin1().split('&')) {
        const qsizetype equals = item.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArray key = item.left(equals);
        // Decoded only after the split, so an encoded "&" or "=" inside a value stays part of it.
        const QByteArray value = QByteArray::fromPercentEncoding(item.mid(equals + 1));
        if (key == kDraftKey)
            draft.draftPath = platform::decodeFileName(value);
        else if (key == kVersionKey)
            draft.fileVersion = QString::fromUtf8(value);
    }
    // A URL with no draft path or no local path is no draft; a missing version is allowed and
    // stays empty.
    if (draft.draftPath.isEmpty() || draft.file.toLocalFile().isEmpty())
        return std::nullopt;
    return draft;
}

QString FileDraft::versionOfFile(const QString& path)
{
    const platform::FileStamp stamp = platform::FileStamp::of(path);
    if (!stamp.exists)
        return QString();
    // For example, device 2049, inode 131, size 512 and modifiedNs 1700 give "2049-131-512-1700".
    return QStringLiteral("%1-%2-%3-%4").arg(stamp.device).arg(stamp.inode).arg(stamp.size).arg(stamp.modifiedNs);
}

} // namespace penwick
