#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace penwick {

// A file's unsaved text kept in a draft because the file could not take it (a full disk as
// Penwick was ended), as the session lists it: the file's URL with, in its query, the draft's
// path and the version of the file that the text was typed over. So the file comes back in its
// tab with that text, and Save writes it.
struct FileDraft {
    QUrl file;
    QString draftPath;
    QString fileVersion;

    QUrl toSessionURL() const;
    // The draft that such a URL names; none for any other URL.
    static std::optional<FileDraft> fromSessionURL(const QUrl& url);
    // The version of the file at `path` as its metadata tells (device, inode, size, time of the
    // last change); empty when there is no file.
    static QString versionOfFile(const QString& path);
};

} // namespace penwick
