/*
 * Converts file names between raw bytes and QString without losing bytes that are not valid UTF-8:
 * decodeFileName turns each such byte into a lone low surrogate, and encodeFileName turns it back,
 * so a name read from disk encodes to the same bytes. hasUndecodableBytes finds such names, and
 * the URL helpers percent-encode them so the bytes travel through a URL. The name builders cut a
 * title to fit a byte limit measured on the encoded form, and the stat helpers pass encoded paths
 * to the system.
 */
#include "platform/FileNames.h"

#include <sys/stat.h>


namespace penwick::platform {

namespace {

// A byte b becomes U+DC00+b; only bytes 0x80 to 0xFF are ever escaped, landing on 0xDC80 to
// 0xDCFF, because every byte below 0x80 is valid alone.
constexpr char16_t escapeBase = 0xDC00;

bool isEscapedByte(char16_t unit)
{
    return unit >= 0xDC80 && unit <= 0xDCFF;
}

// Length of the valid UTF-8 sequence at `at`, or 0 when it is not one.
int validSequenceLength(const unsigned char* text, qsizetype at, qsizetype size)
{
    const unsigned char lead = text[at];
    if (lead < 0x80)
        return 1;
    int length = 0;
    char32_t minimum = 0;
    char32_t code = 0;
    // C0 and C1 can only start overlong two-byte forms, and F5 and above would pass U+10FFFF, so
    // they fall to the final else.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        minimum = 0x80;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        minimum = 0x800;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        minimum = 0x10000;
        code = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut short by the end is invalid: trailing E2 82 becomes U+DCE2, then 82, which is
    // no lead byte, becomes U+DC82.
    if (at + length > size)
        return 0;
    for (int i = 1; i < length; ++i) {
        const unsigned char next = text[at + i];
        if ((next & 0xC0) != 0x80)
            return 0;
        // For E2 82 AC, code goes 0x2, then 0x82, then 0x20AC, which is at least 0x800, so the
        // length is 3.
        code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not valid UTF-8.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

QString decodeFileName(const QByteArray& bytes)
{
    const auto* text = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype at = 0;
    // The common case: valid throughout.
    while (at < size) {
        const int length = validSequenceLength(text, at, size);
        if (!length)
            break;
        at += length;
    }
    if (at == size)
        return QString::fromUtf8(bytes);
    // The valid prefix is converted in one call; from the first bad byte on, the name is built
    // sequence by sequence.
    QString result = QString::fromUtf8(bytes.constData(), at);
    while (at < size) {
        const int length = validSequenceLength(text, at, size);
        if (length) {
            result += QString::fromUtf8(bytes.constData() + at, length);
            at += length;
        } else {
            result += QChar(char16_t(escapeBase + text[at]));
            ++at;
        }
    }
    return result;
}

QByteArray encodeFileName(const QString& name)
{
    if (!hasUndecodableBytes(name))
        return name.toUtf8();
    QByteArray result;
    result.reserve(name.size() * 2);
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name.at(i).unicode();
        // A lone low surrogate (not after a high one) carries a raw byte.
        const bool lone = isEscapedByte(unit) && !(i > 0 && name.at(i - 1).isHighSurrogate());
        if (!lone)
            continue;
        // The text since the last escape is converted whole, then the raw byte is added: "a",
        // U+DCE9, "b" encodes as 61 E9 62.
        result += QStringView(name).mid(runStart, i - runStart).toUtf8();
        result += char(unit - escapeBase);
        runStart = i + 1;
    }
    result += QStringView(name).mid(runStart).toUtf8();
    return result;
}

bool hasUndecodableBytes(const QString& name)
{
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name.at(i).unicode();
        if (isEscapedByte(unit) && !(i > 0 && name.at(i - 1).isHighSurrogate()))
            return true;
    }
    return false;
}

QString urlToString(const QUrl& url)
{
    const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    // Non-local URLs have an empty path here and take Qt's form; the hand-built URL leaves the
    // path's separators and sub-delimiters literal and percent-encodes the raw bytes.
    if (!hasUndecodableBytes(path))
        return url.toString(QUrl::FullyEncoded);
    const QByteArray keep("/!$&'()*+,;=:@");
    return QStringLiteral("file://") + QString::fromLatin1(encodeFileName(path).toPercentEncoding(keep));
}

QUrl urlFromString(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile())
        return url;
    const QString path = decodeFileName(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
    // The URL is rebuilt from the decoded path only when raw bytes turn up; otherwise it is
    // returned as parsed.
    return hasUndecodableBytes(path) ? QUrl::fromLocalFile(path) : url;
}

QString nameWithinBytes(const QString& name, qsizetype bytes)
{
    if (encodeFileName(name).size() <= bytes)
        return name;
    const QString ellipsis = QStringLiteral("…");
    QString start = name;
    // Each pass chops one character and encodes again; a high surrogate left dangling is chopped
    // too, so no pair is split. With a limit under the ellipsis's three bytes, start empties and
    // the ellipsis alone is returned.
    while (!start.isEmpty() && encodeFileName(start + ellipsis).size() > bytes) {
        start.chop(1);
        if (!start.isEmpty() && start.back().isHighSurrogate())
            start.chop(1);
    }
    return start + ellipsis;
}

QString nameForTitle(const QString& title, qsizetype bytes)
{
    QString stem;
    stem.reserve(title.size());
    for (const QChar c : title) {
        const char16_t u = c.unicode();
        // "a/b\tc" becomes "a-b c": slashes become hyphens, while C0, DEL, C1 and the line and
        // paragraph separators become spaces.
        if (c == QLatin1Char('/'))
            stem.append(QLatin1Char('-'));
        else if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029)
            stem.append(QLatin1Char(' '));
        else
            stem.append(c);
    }
    qsizetype start = 0;
    // Leading dots are trimmed with the spaces, so the name does not start like a hidden one; at
    // the end, only spaces are trimmed.
    while (start < stem.size() && (stem.at(start).isSpace() || stem.at(start) == QLatin1Char('.')))
        ++start;
    qsizetype end = stem.size();
    while (end > start && stem.at(end - 1).isSpace())
        --end;
    stem = stem.mid(start, end - start);
    if (stem.isEmpty())
        stem = QStringLiteral("Untitled");
    return nameWithinBytes(stem, bytes);
}

QString fileNameForTitle(const QString& title, const QString& extension)
{
    constexpr qsizetype kNameBytes = 255;
    // The 255-byte limit covers the whole name: an extension of ".md" leaves 252 bytes for the
    // stem.
    return nameForTitle(title, kNameBytes - encodeFileName(extension).size()) + extension;
}

bool pathExists(const QString& path)
{
    struct stat info {};
    // An empty path counts as missing without calling stat, and stat follows links.
    return !path.isEmpty() && ::stat(encodeFileName(path).constData(), &info) == 0;
}

QDateTime lastModified(const QString& path)
{
    struct stat info {};
    if (path.isEmpty() || ::stat(encodeFileName(path).constData(), &info) != 0)
        return {};
    // Nanoseconds are cut down to whole milliseconds.
    return QDateTime::fromMSecsSinceEpoch(qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000);
}

} // namespace penwick::platform
