#pragma once

#include <QString>

namespace penwick::platform {

// A failed document operation: a domain, a code within it and a readable message.
struct DocumentError {
    // Codes of the file layer's own domain, for reads and writes that the system refused.
    static inline const QString fileDomain = QStringLiteral("FileErrorDomain");
    enum FileCode {
        FileReadUnknown = 256,
        FileReadNoPermission = 257,
        FileReadNoSuchFile = 260,
        FileReadNotRegularFile = 262, // a pipe, a device or a socket: reading it would never end
        FileReadTooLarge = 263,       // larger than a document may be
        FileReadLinkLoop = 266,       // symbolic links that lead round to each other, never to a file
        FileWriteUnknown = 512,
        FileWriteNoPermission = 513,
        FileWriteOutOfSpace = 640,
        FileWriteChangedElsewhere = 641, // another program wrote the file while it was being saved
        UserCancelled = 3072,
    };

    QString domain;
    int code = 0;
    QString message;
    // FileWriteChangedElsewhere: where a version another program wrote was kept beside the file
    // (it wrote again while its text was put back); empty when nothing was.
    QString keptCopy {};

    QString localizedDescription() const { return message; }

    // What a message adds about a kept copy: nothing, or a sentence that names it.
    static QString keptCopySentence(const QString& keptCopy)
    {
        if (keptCopy.isEmpty())
            return {};
        return QStringLiteral(" Another version of it, written meanwhile, is kept beside it in “%1”.").arg(keptCopy.mid(keptCopy.lastIndexOf(QLatin1Char('/')) + 1));
    }
};

} // namespace penwick::platform
