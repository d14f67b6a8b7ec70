#include "platform/web/StyleSheetServer.h"

#include "platform/web/PageScheme.h"

#include <QFile>
#include <QTcpSocket>

namespace penwick::platform {

namespace {

const QByteArray kHostSuffix = QByteArrayLiteral(".localhost");
// A request head larger than this is no request of the engine's.
constexpr qsizetype kMaxHead = 64 * 1024;

QByteArray response(int status, const QByteArray& reason, const QByteArray& type, qint64 length, bool font = false)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    if (!type.isEmpty())
        head += "Content-Type: " + type + "\r\n";
    // The engine asks for fonts across origins as data a page may read, which it gives pages no
    // means to: the font's bytes reach only the engine.
    if (font)
        head += "Access-Control-Allow-Origin: *\r\n";
    // Read anew on every load, as PageScheme's files are: a sheet being written shows its changes.
    head += "Content-Length: " + QByteArray::number(length) + "\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n"
            "Connection: close\r\n\r\n";
    return head;
}

} // namespace

StyleSheetServer* StyleSheetServer::instance()
{
    static StyleSheetServer* server = new StyleSheetServer(nullptr);
    return server;
}

StyleSheetServer::StyleSheetServer(QObject* parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &StyleSheetServer::onConnection);
    m_server.listen(QHostAddress::LocalHost, 0);
}

QUrl StyleSheetServer::addressOf(const QUrl& pageUrl)
{
    if (!m_server.isListening())
        return {};
    QUrl url = pageUrl;
    url.setScheme(QStringLiteral("http"));
    url.setHost(pageUrl.host() + QString::fromLatin1(kHostSuffix));
    url.setPort(m_server.serverPort());
    return url;
}

void StyleSheetServer::onConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void StyleSheetServer::onReadable(QTcpSocket* socket)
{
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        if (buffer.size() > kMaxHead)
            socket->abort();
        return;
    }
    const QByteArray head = buffer.left(end);
    m_buffers.remove(socket);
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    answer(socket, head);
    socket->disconnectFromHost();
}

void StyleSheetServer::answer(QTcpSocket* socket, const QByteArray& head)
{
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
    QByteArray host, destination;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        const QByteArray name = line.left(colon).trimmed().toLower();
        if (name == "host")
            host = line.mid(colon + 1).trimmed().toLower();
        else if (name == "sec-fetch-dest")
            destination = line.mid(colon + 1).trimmed().toLower();
    }
    const bool get = request.value(0) == "GET";
    const QByteArray target = request.value(1);
    // The host names the origin: "<host>.localhost:<port>".
    const qsizetype colon = host.lastIndexOf(':');
    if (colon >= 0)
        host.truncate(colon);
    QString file;
    if ((get || request.value(0) == "HEAD") && host.endsWith(kHostSuffix) && target.startsWith('/')) {
        const QString origin = QString::fromLatin1(host.chopped(kHostSuffix.size()));
        const qsizetype query = target.indexOf('?');
        const QString path = QUrl::fromPercentEncoding(query < 0 ? target : target.left(query));
        PageScheme* scheme = PageScheme::instance();
        file = scheme->servedFile(origin, path);
        if (file.isEmpty() && destination == "image")
            file = scheme->servedImage(path);
        // Only what a sheet is or names: a script, a frame or a reader of any other kind gets nothing.
        const QByteArray type = PageScheme::contentTypeOf(file);
        const bool fits = (destination == "style" && type == "text/css") || (destination == "image" && type.startsWith("image/"))
            || destination == "font";
        if (!fits)
            file.clear();
    }
    QFile content(file);
    if (file.isEmpty() || !content.open(QIODevice::ReadOnly)) {
        socket->write(response(404, "Not Found", {}, 0));
        return;
    }
    const QByteArray body = content.readAll();
    socket->write(response(200, "OK", PageScheme::contentTypeOf(file), body.size(), destination == "font"));
    if (get)
        socket->write(body);
}

} // namespace penwick::platform
