/*
 * Turns text into a single visible line by replacing control characters, line and paragraph
 * separators and bidirectional controls with backslash escapes, and optionally maps each UTF-16
 * position of the input to where it begins in the output.
 */
#include "platform/VisibleText.h"

namespace penwick::platform {

namespace {

bool isBidiControl(char16_t u)
{
    return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) || u == 0x200E || u == 0x200F || u == 0x061C;
}

bool isControl(char16_t u)
{
    // C0 controls, DEL and the C1 range, plus the Unicode line and paragraph separators. The test
    // is per UTF-16 unit, so surrogate pairs pass through unchanged.
    return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029;
}

} // namespace

QString visibleText(const QString& text, QList<qsizetype>* positions)
{
    if (positions) {
        positions->clear();
        // One entry per input unit, plus one for the end.
        positions->reserve(text.size() + 1);
    }
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        if (positions)
            positions->append(shown.size());
        const char16_t u = c.unicode();
        if (u == u'\n')
            shown += QLatin1String("\\n");
        else if (u == u'\r')
            shown += QLatin1String("\\r");
        else if (u == u'\t')
            shown += QLatin1String("\\t");
        else if (isControl(u) || isBidiControl(u))
            shown += QLatin1String("\\u") + QString::number(int(u), 16).toUpper().rightJustified(4, QLatin1Char('0'));
        else
            shown += c;
    }
    if (positions)
        positions->append(shown.size());
    return shown;
}

} // namespace penwick::platform
