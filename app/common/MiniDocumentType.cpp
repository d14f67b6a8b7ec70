/*
 * Maps raw values and URL texts to the kind of note they name. miniDocumentType has QUrl check the
 * text strictly, then reads the scheme itself from the raw text so that its case is kept and
 * compared exactly. miniDocumentTypeOfURL feeds a QUrl's encoded text through the same path.
 */
#include "common/MiniDocumentType.h"

#include <QUrl>

namespace penwick {

std::optional<MiniDocumentType> miniDocumentTypeFromRawValue(int rawValue)
{
    switch (rawValue) {
    case 0:
        return MiniDocumentType::Scratch;
    case 1:
        return MiniDocumentType::Shadow;
    default:
        return std::nullopt;
    }
}

namespace {

// The scheme exactly as written: a letter, then letters, digits, "+", "-" or "."; up to ":".
std::optional<QString> literalScheme(const QString& text)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    // No colon, or a colon in first place, means no scheme: ":x" gives none.
    if (colon <= 0)
        return std::nullopt;
    for (qsizetype i = 0; i < colon; ++i) {
        const QChar c = text[i];
        const bool letter = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
        const bool other = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('.');
        // A digit, "+", "-" or "." is allowed only after the first character. For example, "1ab:"
        // and "a_b:" give none, and "a1+b:" gives "a1+b".
        if (!letter && (i == 0 || !other))
            return std::nullopt;
    }
    return text.left(colon);
}

} // namespace

std::optional<MiniDocumentType> miniDocumentType(const std::optional<QString>& urlString)
{
    if (!urlString)
        return std::nullopt;
    // Invalid URLs are turned away before the scheme is read, so a text that only starts like a
    // scheme gives none.
    if (!QUrl(*urlString, QUrl::StrictMode).isValid())
        return std::nullopt;
    const auto scheme = literalScheme(*urlString);
    if (!scheme)
        return std::nullopt;
    if (*scheme == QStringLiteral("pwshadow"))
        return MiniDocumentType::Shadow;
    if (*scheme == QStringLiteral("pwscratch"))
        return MiniDocumentType::Scratch;
    return std::nullopt;
}

std::optional<MiniDocumentType> miniDocumentTypeOfURL(const QUrl& url)
{
    if (url.isEmpty())
        return std::nullopt;
    return miniDocumentType(std::optional<QString>(url.toString(QUrl::FullyEncoded)));
}

} // namespace penwick
