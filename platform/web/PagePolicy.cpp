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

} // namespace

QByteArray pagePolicyElement()
{
    return QByteArrayLiteral("<meta http-equiv=\"Content-Security-Policy\" content=\"connect-src 'none'; object-src 'none'; "
                             "worker-src 'none'; manifest-src 'none'; form-action 'none'\">");
}

QByteArray withHeadStart(const QByteArray& html, const QByteArray& first)
{
    const QByteArrayView head = QByteArrayView(html).first(std::min<qsizetype>(html.size(), 8192));
    qsizetype at = 0;
    qsizetype headTag = -1;
    for (qsizetype i = head.indexOf('<'); i >= 0; i = head.indexOf('<', i + 1)) {
        if (startsWithNoCase(head.sliced(i), "<head")) {
            headTag = i;
            break;
        }
    }
    if (headTag >= 0 && headTag + 5 < head.size() && (head.at(headTag + 5) == '>' || isSpace(head.at(headTag + 5)))) {
        const qsizetype close = head.indexOf('>', headTag);
        if (close >= 0)
            at = close + 1;
    } else {
        qsizetype lead = 0;
        if (startsWithNoCase(head, "\xEF\xBB\xBF"))
            lead = 3;
        while (lead < head.size() && isSpace(head.at(lead)))
            ++lead;
        if (startsWithNoCase(head.sliced(lead), "<!doctype")) {
            const qsizetype close = head.indexOf('>', lead);
            if (close >= 0)
                at = close + 1;
        }
    }
    QByteArray out;
    out.reserve(html.size() + first.size());
    out += QByteArrayView(html).first(at);
    out += first;
    out += QByteArrayView(html).sliced(at);
    return out;
}

} // namespace penwick::platform
