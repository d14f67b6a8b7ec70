#include "platform/web/StyleSheetServer.h"

#include "platform/web/HttpMessage.h"
#include "platform/web/PageScheme.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTcpSocket>

namespace penwick::platform {

namespace {

const QByteArray kHostSuffix = QByteArrayLiteral(".localhost");
// A request head larger than this is no request of the engine's.
constexpr qint64 kMaxHead = 64 * 1024;
constexpr qint64 kSlice = 256 * 1024;
// A sheet's imports stand before its rules.
constexpr qint64 kImportsWithin = 64 * 1024;

bool isFont(const QString& file)
{
    static const QStringList fonts { QStringLiteral("woff"), QStringLiteral("woff2"), QStringLiteral("ttf"), QStringLiteral("otf"),
        QStringLiteral("eot"), QStringLiteral("ttc") };
    return fonts.contains(QFileInfo(file).suffix().toLower());
}

// Whether the two texts are equal, in a time that does not tell how much of them is.
bool sameKey(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size() || a.isEmpty())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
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
    quint64 words[4];
    QRandomGenerator::system()->fillRange(words);
    m_key = QByteArray(reinterpret_cast<const char*>(words), sizeof(words)).toHex();
    connect(&m_server, &QTcpServer::newConnection, this, [this] { onConnection(&m_server); });
    connect(&m_server6, &QTcpServer::newConnection, this, [this] { onConnection(&m_server6); });
    listenOnLoopback();
}

bool StyleSheetServer::listenOnLoopback()
{
    // A port another process holds on either address is no port of ours: the engine could hand
    // that process the key. A few tries find one free on both.
    for (int attempt = 0; attempt < 32; ++attempt) {
        if (!m_server.listen(QHostAddress::LocalHost, 0))
            return false;
        if (holdsIPv6Port())
            return true;
        m_server.close();
    }
    return false;
}

bool StyleSheetServer::holdsIPv6Port()
{
    if (m_server6.isListening() || m_server6.listen(QHostAddress::LocalHostIPv6, m_server.serverPort()))
        return true;
    // No IPv6 loopback now: the engine reaches none there, nor can anyone listen; should it come
    // up, holdsLoopback() takes it before the key goes out again.
    return m_server6.serverError() == QAbstractSocket::SocketAddressNotAvailableError
        || m_server6.serverError() == QAbstractSocket::UnsupportedSocketOperationError;
}

bool StyleSheetServer::holdsLoopback()
{
    if (!m_server.isListening())
        return false;
    // Taken now if it came up since: the engine finds the server there first.
    if (holdsIPv6Port())
        return true;
    m_server.close();
    return listenOnLoopback();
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

QByteArray StyleSheetServer::keyHeader()
{
    return QByteArrayLiteral("X-Penwick-Page-Key");
}

bool StyleSheetServer::isOwnAddress(const QUrl& url) const
{
    return m_server.isListening() && url.scheme() == QLatin1String("http") && url.port() == m_server.serverPort()
        && url.host().endsWith(QString::fromLatin1(kHostSuffix));
}

void StyleSheetServer::onConnection(QTcpServer* server)
{
    while (QTcpSocket* socket = server->nextPendingConnection()) {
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
    // The engine asks first whether a font may be fetched with the key's header: it may. The
    // question carries no key and gets no content.
    if (request.method == "OPTIONS" && request.headers.value("access-control-request-method") == "GET") {
        socket->write(httpResponseHead(204, {}, 0,
            { { "Access-Control-Allow-Origin", "*" }, { "Access-Control-Allow-Methods", "GET" },
                { "Access-Control-Allow-Headers", keyHeader() }, { "Connection", "close" } }));
        socket->disconnectFromHost();
        return;
    }
    const QByteArray destination = request.headers.value("sec-fetch-dest").toLower();
    // The host names the origin: "<host>.localhost:<port>".
    QByteArray host = request.headers.value("host").toLower();
    const qsizetype colon = host.lastIndexOf(':');
    if (colon >= 0)
        host.truncate(colon);
    QString file;
    QByteArray type;
    QString origin;
    // Only the engine's requests carry this run's key: another process gets nothing.
    const bool engine = sameKey(request.headers.value(keyHeader().toLower()), m_key);
    if (engine && (get || request.method == "HEAD") && host.endsWith(kHostSuffix) && request.target.startsWith('/')) {
        origin = QString::fromLatin1(host.chopped(kHostSuffix.size()));
        const qsizetype query = request.target.indexOf('?');
        const QString path = QUrl::fromPercentEncoding(query < 0 ? request.target : request.target.left(query));
        PageScheme* scheme = PageScheme::instance();
        file = scheme->servedFile(origin, path);
        if (file.isEmpty() && destination == "image")
            file = scheme->servedImage(origin, path);
        // Only what a sheet is or names: a sheet the page's markup links (or one such a sheet
        // imports), an image, a font. A script, a frame, media or a reader of any other kind gets nothing.
        type = PageScheme::contentTypeOf(file);
        const bool fits = (destination == "style" && type == "text/css" && scheme->isShownTo(origin, file))
            || (destination == "image" && type.startsWith("image/")) || (destination == "font" && isFont(file));
        if (!fits)
            file.clear();
    }
    auto* content = new QFile(file, socket);
    if (file.isEmpty() || !content->open(QIODevice::ReadOnly)) {
        socket->write(httpResponseHead(404, {}, 0, { { "Connection", "close" } }));
        socket->disconnectFromHost();
        return;
    }
    if (destination == "style" && get)
        PageScheme::instance()->addImportsOf(origin, file, content->peek(kImportsWithin));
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
