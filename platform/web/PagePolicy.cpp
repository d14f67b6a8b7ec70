#include "platform/web/PagePolicy.h"

#include <QByteArrayView>

namespace penwick::platform {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool startsWithNoCase(QByteArrayView text, QByteArrayView prefix)
{
    return text.size() >= prefix.size() && text.first(prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0;
}

// Whether a tag named `name` opens at `at` (a '<').
bool isStartTag(QByteArrayView html, qsizetype at, QByteArrayView name)
{
    const QByteArrayView rest = html.sliced(at + 1);
    if (!startsWithNoCase(rest, name))
        return false;
    if (rest.size() == name.size())
        return true;
    const char next = rest.at(name.size());
    return next == '>' || next == '/' || isSpace(next);
}

// Where the tag opening at `at` ends (past its '>'), its attributes' quotes read as the parser
// reads them; the size of `html` when it never does.
qsizetype pastTag(QByteArrayView html, qsizetype at)
{
    char quote = 0;
    bool afterEquals = false;
    for (qsizetype i = at + 1; i < html.size(); ++i) {
        const char c = html.at(i);
        if (quote) {
            if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '>')
            return i + 1;
        if (afterEquals && (c == '"' || c == '\''))
            quote = c;
        if (c == '=')
            afterEquals = true;
        else if (!isSpace(c))
            afterEquals = false;
    }
    return html.size();
}

// Where the comment opening at `at` ("<!--") ends, as the parser ends it.
qsizetype pastComment(QByteArrayView html, qsizetype at)
{
    const qsizetype body = at + 4;
    if (html.sliced(body).startsWith(">"))
        return body + 1;
    if (html.sliced(body).startsWith("->"))
        return body + 2;
    for (qsizetype i = body; i < html.size(); ++i) {
        if (html.at(i) != '-')
            continue;
        if (html.sliced(i).startsWith("-->"))
            return i + 3;
        if (html.sliced(i).startsWith("--!>"))
            return i + 4;
    }
    return html.size();
}

} // namespace

QByteArray pagePolicyElement()
{
    return QByteArrayLiteral("<meta http-equiv=\"Content-Security-Policy\" content=\"connect-src 'none'; object-src 'none'; "
                             "worker-src 'none'; manifest-src 'none'; form-action 'none'\">");
}

QByteArray withHeadStart(const QByteArray& html, const QByteArray& first)
{
    // Walked as the parser starts a document: what may stand before the head (a byte order mark,
    // spaces, comments, the doctype, the html tag) is passed over, and `first` goes after the head's
    // own tag, or where the first other thing begins, which the parser then puts in the head after
    // it. A tag's name in a comment or an attribute is none.
    const QByteArrayView page(html);
    qsizetype at = startsWithNoCase(page, "\xEF\xBB\xBF") ? 3 : 0;
    while (at < page.size()) {
        if (isSpace(page.at(at))) {
            ++at;
            continue;
        }
        if (page.at(at) != '<')
            break;
        const QByteArrayView rest = page.sliced(at);
        if (rest.startsWith("<!--")) {
            at = pastComment(page, at);
        } else if (rest.startsWith("<!") || rest.startsWith("<?")) {
            // the doctype, or a bogus comment: up to the first '>'
            const qsizetype close = page.indexOf('>', at);
            at = close < 0 ? page.size() : close + 1;
        } else if (isStartTag(page, at, "html")) {
            at = pastTag(page, at);
        } else if (isStartTag(page, at, "head")) {
            at = pastTag(page, at);
            break;
        } else {
            break;
        }
    }
    QByteArray out;
    out.reserve(html.size() + first.size());
    out += page.first(at);
    out += first;
    out += page.sliced(at);
    return out;
}

} // namespace penwick::platform
