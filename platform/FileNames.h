#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>

namespace penwick::platform {

// File names as bytes and as text, without loss. Valid UTF-8 reads as its characters; each
// byte that is not part of valid UTF-8 reads as the lone surrogate U+DC80..U+DCFF of its
// value, and writes back as that byte. So a name such as "bad\xffname.md" shows as text yet
// still names its own file (Qt's own decoding turns the byte into U+FFFD, which names none).
QString decodeFileName(const QByteArray& bytes);
QByteArray encodeFileName(const QString& name);
// Whether the text holds a byte that is not UTF-8 (Qt's file classes cannot reach such a file).
bool hasUndecodableBytes(const QString& name);

// A URL as text that parses back to the same file. A file URL whose path holds bytes that are
// not UTF-8 carries those bytes percent-encoded as they are (Qt would encode their stand-ins,
// which name no file); every other URL is Qt's fully encoded form.
QString urlToString(const QUrl& url);
// The URL such a text names (invalid when it is none): a file URL's bytes are read back as a
// file name; every other text is parsed strictly, as Qt does.
QUrl urlFromString(const QString& text);

// `name` as it stands when its file-system form fits in `bytes`, else cut at a character's end
// with "…" so that it does.
QString nameWithinBytes(const QString& name, qsizetype bytes);

// The one rule by which a title becomes (part of) a file name that a folder takes and shows as
// it stands: "/" (which would lead into a folder) becomes "-"; control characters and line
// breaks become spaces; the blanks at either end and the dots at the start (which would hide the
// file) go; nothing left reads "Untitled"; and a name past `bytes` is cut at a character's end
// with "…".
QString nameForTitle(const QString& title, qsizetype bytes);
// `nameForTitle` within the file systems' 255 bytes, with `extension` after it.
QString fileNameForTitle(const QString& title, const QString& extension);

// What Qt's file classes would say of a path, for every name (links followed).
bool pathExists(const QString& path);
QDateTime lastModified(const QString& path);

} // namespace penwick::platform
