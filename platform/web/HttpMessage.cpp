/*
 * Parses a request head into its method, target and headers, and builds a response head; the two
 * functions share no state.
 */
#include "platform/web/HttpMessage.h"

namespace penwick::platform {

namespace {

// Codes not listed get the generic phrase "Status", so the status line stays well formed.
QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

} // namespace

HttpRequestHead parseHttpRequestHead(const QByteArray& head)
{
    HttpRequestHead request;
    // Lines are split on '\n' alone, and trimming drops a trailing '\r', so CRLF and bare LF heads
    // read alike.
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // A line with no colon, or one starting with it, is skipped; a repeated name keeps its
        // last value, since insert replaces.
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    return request;
}

QByteArray httpResponseHead(int status, const QByteArray& contentType, qint64 length, const QList<QPair<QByteArray, QByteArray>>& headers)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
    // An empty type leaves the header out.
    if (!contentType.isEmpty())
        out += "Content-Type: " + contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(length) + "\r\n";
    out += "Cache-Control: no-store\r\n";
    for (const auto& header : headers)
        out += header.first + ": " + header.second + "\r\n";
    out += "\r\n";
    return out;
}

} // namespace penwick::platform
