/*
 * Reduces heading HTML to inert markup in one left-to-right pass. Text outside tags is copied as
 * it is. Each tag is found by htmlTagEnd, which steps over quoted attribute values, and is rebuilt
 * as a bare tag only when its lower-cased name is in the formatting set. quotedAttributeText
 * separately prepares text for a double-quoted attribute.
 */
#include "preview/InertInlineHtml.h"

#include <QSet>

namespace penwick {

namespace {

bool isFormattingTag(const QString& name)
{
    // Entries are lower case because names are lower-cased before the lookup.
    static const QSet<QString> kept { QStringLiteral("b"), QStringLiteral("i"), QStringLiteral("u"), QStringLiteral("s"),
        QStringLiteral("em"), QStringLiteral("strong"), QStringLiteral("code"), QStringLiteral("del"), QStringLiteral("ins"),
        QStringLiteral("mark"), QStringLiteral("sub"), QStringLiteral("sup"), QStringLiteral("kbd"), QStringLiteral("small"),
        QStringLiteral("span"), QStringLiteral("abbr"), QStringLiteral("q"), QStringLiteral("var"), QStringLiteral("samp") };
    return kept.contains(name);
}

} // namespace

qsizetype htmlTagEnd(const QString& html, qsizetype from)
{
    QChar quote;
    for (qsizetype at = from + 1; at < html.size(); ++at) {
        const QChar c = html.at(at);
        // Inside a quoted value only the same quote mark ends it, so `<a title="x>y">` ends at the
        // last ">".
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'>') {
            return at;
        }
    }
    return -1;
}

QString inertInlineHtml(const QString& html)
{
    QString out;
    out.reserve(html.size());
    qsizetype at = 0;
    while (at < html.size()) {
        const QChar c = html.at(at);
        if (c != u'<') {
            out += c;
            ++at;
            continue;
        }
        const qsizetype end = htmlTagEnd(html, at);
        // An unclosed tag ends the output, dropping it and all text after it.
        if (end < 0)
            break;
        const QStringView inside = QStringView(html).mid(at + 1, end - at - 1);
        const bool closing = inside.startsWith(u'/');
        qsizetype nameEnd = closing ? 1 : 0;
        // The name is the run of letters and digits after "<" or "</". For example, `<B
        // class="x">` gives "b" and is written as `<b>`, while `<br/>` gives "br" and is dropped.
        while (nameEnd < inside.size() && inside.at(nameEnd).isLetterOrNumber())
            ++nameEnd;
        const QString name = inside.mid(closing ? 1 : 0, nameEnd - (closing ? 1 : 0)).toString().toLower();
        // Comments and declarations such as `<!-- -->` have an empty name and are dropped.
        if (!name.isEmpty() && isFormattingTag(name))
            out += (closing ? QStringLiteral("</") : QStringLiteral("<")) + name + u'>';
        at = end + 1;
    }
    return out;
}

QString quotedAttributeText(const QString& text)
{
    QString out = text;
    out.replace(u'"', QStringLiteral("&quot;")).replace(u'<', QStringLiteral("&lt;")).replace(u'>', QStringLiteral("&gt;"));
    return out;
}

} // namespace penwick
