#pragma once

#include <QObject>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

namespace penwick::platform {

struct HttpRequestHead;

// Serves the style sheets of PageScheme's pages over loopback HTTP, so that they reach a page
// from another origin: they apply, and the page's scripts cannot read their rules. The engine
// treats whatever the program's own scheme serves as the page's own, whichever origin it names;
// only what comes over the network is kept from a page of another origin.
// "http://<origin host>.localhost:<port>/<absolute path>" stands for the file PageScheme serves
// that origin at that path, so that addresses inside the sheet (images, fonts, imported sheets)
// resolve as they did. It answers only the engine's requests, which the request filter marks with
// a key made anew for each run (another process on the machine gets nothing), and only for what a
// page may have: style sheets its markup links (or that those import), images it may show, fonts.
// The engine finds "localhost" names on the IPv6 loopback first and on the IPv4 one after: the
// server holds its port on both, so that the key reaches no other process, whichever it tries.
class StyleSheetServer : public QObject {
    Q_OBJECT
public:
    static StyleSheetServer* instance();

    // Where the style sheet at `pageUrl` (an address of PageScheme) is served; empty when the
    // server could not listen.
    QUrl addressOf(const QUrl& pageUrl);
    bool isListening() const { return m_server.isListening(); }
    // The port the server holds on every loopback address (0 when it could not listen).
    quint16 port() const { return m_server.isListening() ? m_server.serverPort() : 0; }
    // Whether `url` is an address of this server.
    bool isOwnAddress(const QUrl& url) const;
    // Whether the server holds its port, now, on every loopback address the engine may reach it
    // by: the IPv6 one may come up after it started listening, and another process may have
    // taken the port there. When one has, the server moves to a port free on both (the
    // addresses it gave before are then no longer its own). False when it cannot.
    bool holdsLoopback();
    // The header that marks a request as the engine's, and its value for this run.
    static QByteArray keyHeader();
    QByteArray key() const { return m_key; }

private:
    explicit StyleSheetServer(QObject* parent);
    // Takes one port on both loopback addresses; false when none could be had.
    bool listenOnLoopback();
    // Whether the server holds its port on the IPv6 loopback now (taking it if it can), or there
    // is none; false when another process holds it.
    bool holdsIPv6Port();
    void onConnection(QTcpServer* server);
    void onReadable(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const HttpRequestHead& request);

    QTcpServer m_server; // 127.0.0.1
    QTcpServer m_server6; // ::1, on the same port, when the machine has that address
    QByteArray m_key;
};

} // namespace penwick::platform
