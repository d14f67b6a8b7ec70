#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>

namespace penwick::platform {

// The parts of an HTTP/1.1 request head that a small loopback server reads.
struct HttpRequestHead {
    QByteArray method;
    QByteArray target; // path and query as sent
    QMap<QByteArray, QByteArray> headers; // names in lower case
};

// `head`: the request line and header lines, without the empty line that ends them.
HttpRequestHead parseHttpRequestHead(const QByteArray& head);

// A response's status line and headers, with the empty line that ends them.
QByteArray httpResponseHead(int status, const QByteArray& contentType, qint64 length,
    const QList<QPair<QByteArray, QByteArray>>& headers = {});

} // namespace penwick::platform
