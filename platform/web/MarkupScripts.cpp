/*
 * Answers with one case-insensitive pattern search over the markup as written, without parsing it.
 */
#include "platform/web/MarkupScripts.h"

#include <QRegularExpression>

namespace penwick::platform {

bool markupMayRunScripts(const QString& html)
{
    // Compiled once, at the first call; each element name must end at a space, '/' or '>', so
    // "<scripts" does not match.
    static const QRegularExpression scripted(
        QStringLiteral("<(?:script|i?frame|object|embed)[\\s/>]|<[a-z][^>]*[\\s/\"']on[a-z]+\\s*=|javascript:"),
        QRegularExpression::CaseInsensitiveOption);
    return scripted.match(html).hasMatch();
}

} // namespace penwick::platform
