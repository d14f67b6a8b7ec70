#include "platform/web/StyleSheetServer.h"

#include "platform/web/HttpMessage.h"
#include "platform/web/PageScheme.h"

#include <QFile>
#include <QTcpSocket>

namespace penwick::platform {

namespace {

const QByteArray kHostSuffix = QByteArrayLiteral(".localhost");
// A request head larger than this is no request of the engine's.
constexpr qint64 kMaxHead = 64 * 1024;
constexpr qint64 kSlice = 256 * 1024;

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
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
    }
}

void StyleSheetServer::onReadable(QTcpSocket* socket)
{
    // The head stays in the socket until it is whole; one request per connection.
    const QByteArray waiting = socket->peek(kMaxHead + 4);
    const qsizetype end = waiting.indexOf("\r\n\r\n");
    if (end < 0) {
        if (waiting.size() > kMaxHead)
            socket->abort();
        return;
    }
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    socket->readAll();
    answer(socket, parseHttpRequestHead(waiting.left(end)));
}

void StyleSheetServer::answer(QTcpSocket* socket, const HttpRequestHead& request)
{
    const bool get = request.method == "GET";
    const QByteArray destination = request.headers.value("sec-fetch-dest").toLower();
    // The host names the origin: "<host>.localhost:<port>".
    QByteArray host = request.headers.value("host").toLower();
    const qsizetype colon = host.lastIndexOf(':');
    if (colon >= 0)
        host.truncate(colon);
    QString file;
    QByteArray type;
    if ((get || request.method == "HEAD") && host.endsWith(kHostSuffix) && request.target.startsWith('/')) {
        const QString origin = QString::fromLatin1(host.chopped(kHostSuffix.size()));
        const qsizetype query = request.target.indexOf('?');
        const QString path = QUrl::fromPercentEncoding(query < 0 ? request.target : request.target.left(query));
        PageScheme* scheme = PageScheme::instance();
        file = scheme->servedFile(origin, path);
        if (file.isEmpty() && destination == "image")
            file = scheme->servedImage(path);
        // Only what a sheet is or names: a script, a frame or a reader of any other kind gets nothing.
        type = PageScheme::contentTypeOf(file);
        const bool fits = (destination == "style" && type == "text/css") || (destination == "image" && type.startsWith("image/"))
            || destination == "font";
        if (!fits)
            file.clear();
    }
    auto* content = new QFile(file, socket);
    if (file.isEmpty() || !content->open(QIODevice::ReadOnly)) {
        socket->write(httpResponseHead(404, {}, 0, { { "Connection", "close" } }));
        socket->disconnectFromHost();
        return;
    }
    // Read anew on every load, as PageScheme's files are: a sheet being written shows its changes.
    QList<QPair<QByteArray, QByteArray>> headers { { "X-Content-Type-Options", "nosniff" }, { "Connection", "close" } };
    // The engine asks for fonts across origins as data a page may read, which it gives pages no
    // means to: the font's bytes reach only the engine.
    if (destination == "font")
        headers.append(qMakePair(QByteArray("Access-Control-Allow-Origin"), QByteArray("*")));
    socket->write(httpResponseHead(200, type, content->size(), headers));
    if (!get) {
        socket->disconnectFromHost();
        return;
    }
    // A slice at a time, as the engine takes them: a sheet of many megabytes holds up neither
    // the window's thread nor its memory.
    const auto sendMore = [socket, content] {
        if (socket->bytesToWrite() > kSlice)
            return;
        socket->write(content->read(kSlice));
        if (content->atEnd())
            socket->disconnectFromHost();
    };
    connect(socket, &QTcpSocket::bytesWritten, content, sendMore);
    sendMore();
}

} // namespace penwick::platform
