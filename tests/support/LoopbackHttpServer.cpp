/*
 * Serves canned HTTP responses on a loopback port and records every request it gets. Each
 * connection's bytes collect in a buffer of their own; each complete request (head plus
 * Content-Length bytes of body) is taken off the front, recorded, and answered with the response
 * set for its path, or a 404 when none is set.
 */
#include "LoopbackHttpServer.h"

#include "platform/web/HttpMessage.h"

#include <QTcpSocket>

namespace penwick::test {

namespace {

QString pathOf(const QByteArray& target)
{
    const qsizetype q = target.indexOf('?');
    // The query is dropped and the rest percent-decoded, so "/a%20b?x=1" becomes "/a b".
    return QUrl::fromPercentEncoding(q < 0 ? target : target.left(q));
}

} // namespace

LoopbackHttpServer::LoopbackHttpServer(QObject* parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackHttpServer::onConnection);
    // Port 0 lets the system choose a free port, which `url` reads back.
    m_server.listen(QHostAddress::LocalHost, 0);
}

QUrl LoopbackHttpServer::url(const QString& path) const
{
    // `path` is appended as it is, so it needs its leading slash.
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

void LoopbackHttpServer::setResponse(const QString& path, const Response& response)
{
    // Setting a path again replaces its earlier response.
    m_responses.insert(path, response);
}

void LoopbackHttpServer::setResponse(const QString& path, const QByteArray& body, const QByteArray& contentType)
{
    Response response;
    response.body = body;
    response.contentType = contentType;
    setResponse(path, response);
}

int LoopbackHttpServer::requestCount(const QString& path) const
{
    int count = 0;
    for (const Request& request : m_requests)
        count += pathOf(request.target) == path ? 1 : 0;
    return count;
}

void LoopbackHttpServer::onConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        // Parented to the server, so sockets still open are deleted with it.
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void LoopbackHttpServer::onReadable(QTcpSocket* socket)
{
    // One read may hold several pipelined requests, so the loop below serves as many as are
    // complete.
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    for (;;) {
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const platform::HttpRequestHead head = platform::parseHttpRequestHead(buffer.left(headerEnd));
        Request request;
        request.method = head.method;
        request.target = head.target;
        request.headers = head.headers;
        // Without a Content-Length header the body is taken to be empty.
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.mid(headerEnd + 4, length);
        // The request is taken off the buffer before answering, so the next pass starts at the
        // following request.
        buffer.remove(0, headerEnd + 4 + length);
        m_requests.append(request);

        Response response;
        const auto found = m_responses.constFind(pathOf(request.target));
        if (found != m_responses.constEnd())
            response = *found;
        else {
            response.status = 404;
            response.contentType = "text/plain";
            response.body = "not found";
        }
        if (response.dropConnection) {
            emit requestServed(request.target);
            // Aborts with no response, and any requests still buffered for this socket are left
            // unserved.
            socket->abort();
            return;
        }
        QByteArray out = platform::httpResponseHead(response.status, response.contentType, response.body.size(), response.headers);
        // A HEAD answer keeps the body's length in its head but sends no body.
        if (request.method != "HEAD")
            out += response.body;
        socket->write(out);
        emit requestServed(request.target);
    }
}

} // namespace penwick::test
