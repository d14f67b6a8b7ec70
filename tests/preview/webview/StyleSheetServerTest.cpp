// The loopback server of the pages' style sheets answers the engine alone, and only with what a
// page has: another process on the machine, however well it names the page's origin and what it
// wants, gets nothing; the engine gets a sheet the markup links, an image, a font, and nothing
// else. A page of another folder learns nothing of the images another document shows.
#include "OwnNetwork.h"
#include "WebViewFixture.h"

#include "platform/web/StyleSheetServer.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

using namespace penwick;
using namespace penwick::test;

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

void writeImage(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(path, "PNG"));
}

// The status of a GET of `path` from the server at `port`, as another local process would send it.
int statusOf(quint16 port, const QByteArray& host, const QString& path, const QByteArray& destination, const QByteArray& key = {})
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(10000))
        return -1;
    QByteArray request = "GET " + QUrl::toPercentEncoding(path, "/") + " HTTP/1.1\r\nHost: " + host + ".localhost:" + QByteArray::number(port)
        + "\r\nSec-Fetch-Dest: " + destination + "\r\nSec-Fetch-Mode: no-cors\r\n";
    if (!key.isEmpty())
        request += platform::StyleSheetServer::keyHeader() + ": " + key + "\r\n";
    socket.write(request + "\r\n");
    QByteArray answer;
    waitUntil([&] {
        answer += socket.readAll();
        return answer.contains("\r\n") || socket.state() == QAbstractSocket::UnconnectedState;
    }, 10000);
    const QList<QByteArray> status = answer.left(answer.indexOf("\r\n")).split(' ');
    return status.value(1).toInt();
}

// Another process listening on the IPv6 loopback, which hears what reaches it.
struct Intruder {
    QTcpServer server;
    QList<QByteArray> heard;

    void listen(quint16 port)
    {
        server.listen(QHostAddress::LocalHostIPv6, port);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    heard.append(socket->readAll());
                    socket->abort();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
};

} // namespace

TEST_F(WebViewTest, TheStyleSheetServerAnswersTheEngineAloneAndOnlyWithWhatAPageHas)
{
    const QString folder = temporaryFolder();
    const QString beside = temporaryFolder();
    writeFile(folder + QStringLiteral("/linked.css"), "p { color: rgb(7, 8, 9); background-image: url(\"pic.png\"); }\n");
    writeFile(folder + QStringLiteral("/unlinked.css"), "p { color: rgb(1, 1, 1); }\n");
    writeFile(folder + QStringLiteral("/notes.txt"), "private notes");
    writeFile(folder + QStringLiteral("/face.woff2"), "wOF2 not really a font");
    writeImage(folder + QStringLiteral("/pic.png"));
    writeImage(beside + QStringLiteral("/shown.png"));
    const QString shown = QDir(beside).canonicalPath() + QStringLiteral("/shown.png");
    ASSERT_TRUE(loadHtml(QStringLiteral("<html><head><link rel=\"stylesheet\" href=\"linked.css\"></head><body><p id=\"p\">text</p>"
                                        "<img id=\"shown\" src=\"%1\"></body></html>")
                             .arg(QUrl::fromLocalFile(shown).toString()),
        folderUrl(folder)));
    // the engine has what the page shows: its sheet applies, the picture beside it shows
    ASSERT_TRUE(waitFor(QStringLiteral("getComputedStyle(document.getElementById('p')).color === 'rgb(7, 8, 9)'")));
    ASSERT_TRUE(waitFor(QStringLiteral("document.getElementById('shown').naturalWidth === 4")));

    platform::StyleSheetServer* server = platform::StyleSheetServer::instance();
    ASSERT_TRUE(server->isListening());
    const quint16 port = server->addressOf(view->page()->url()).port();
    const QByteArray host = view->page()->url().host().toLatin1();
    const QString real = QDir(folder).canonicalPath();
    struct Case {
        QString path;
        QByteArray destination;
        int forTheEngine;
    };
    const QList<Case> cases {
        { real + QStringLiteral("/linked.css"), "style", 200 },
        { real + QStringLiteral("/pic.png"), "image", 200 },
        { shown, "image", 200 },
        { real + QStringLiteral("/face.woff2"), "font", 200 },
        { real + QStringLiteral("/unlinked.css"), "style", 404 }, // no markup links it
        { real + QStringLiteral("/notes.txt"), "font", 404 }, // no font
        { real + QStringLiteral("/notes.txt"), "style", 404 },
        { real + QStringLiteral("/notes.txt"), "document", 404 },
    };
    for (const Case& c : cases) {
        // another process of the machine: nothing, whatever it asks for
        EXPECT_EQ(statusOf(port, host, c.path, c.destination), 404) << c.path.toStdString() << ' ' << c.destination.constData();
        EXPECT_EQ(statusOf(port, host, c.path, c.destination, "0123456789abcdef"), 404) << c.path.toStdString();
        // the engine (the request filter adds the run's key): what the page has, only
        EXPECT_EQ(statusOf(port, host, c.path, c.destination, server->key()), c.forTheEngine)
            << c.path.toStdString() << ' ' << c.destination.constData();
    }

    // A page of another folder, which asks for the picture the first one showed, gets nothing:
    // neither from its own origin nor from the server.
    const QString other = temporaryFolder();
    ASSERT_TRUE(loadHtml(QStringLiteral("<html><body><p id=\"plain\">another</p><script>"
                                        "window.outcome = {};"
                                        "function probe(tag, src) { var i = new Image();"
                                        "  i.onload = function () { outcome[tag] = 'loaded ' + i.naturalWidth; };"
                                        "  i.onerror = function () { outcome[tag] = 'failed'; }; i.src = src; }"
                                        "probe('origin', location.origin + %1);"
                                        "</script></body></html>")
                             .arg(platform::WebView::literal(shown)),
        folderUrl(other)));
    ASSERT_TRUE(waitFor(QStringLiteral("window.outcome && outcome.origin !== undefined")));
    EXPECT_EQ(eval(QStringLiteral("outcome.origin")).toString(), QStringLiteral("failed"));
    const QByteArray otherHost = view->page()->url().host().toLatin1();
    ASSERT_NE(otherHost, host);
    EXPECT_EQ(statusOf(port, otherHost, shown, "image", server->key()), 404);
}

// Another process that listens on the IPv6 loopback at the server's port, where the engine looks
// first for "localhost" names, gets no request of the engine's, and so never the run's key: the
// server holds that port on both loopback addresses.
class StyleSheetKeyTest : public WebViewTest {
protected:
    // A page links a sheet of its folder: it applies, and no request of the engine's reaches
    // `intruder`.
    void expectTheKeyReachesOnlyTheServer(const Intruder& intruder)
    {
        const QString folder = temporaryFolder();
        writeFile(folder + QStringLiteral("/linked.css"), "p { color: rgb(7, 8, 9); }\n");
        ASSERT_TRUE(loadHtml(QStringLiteral("<html><head><link rel=\"stylesheet\" href=\"linked.css\"></head><body><p id=\"p\">text</p></body></html>"),
            folderUrl(folder)));
        const bool applied = waitFor(QStringLiteral("getComputedStyle(document.getElementById('p')).color === 'rgb(7, 8, 9)'"), 15000);
        for (const QByteArray& request : std::as_const(intruder.heard))
            EXPECT_FALSE(request.contains(platform::StyleSheetServer::instance()->key())) << request.toStdString();
        EXPECT_TRUE(intruder.heard.isEmpty()) << intruder.heard.size() << " requests reached another process";
        EXPECT_TRUE(applied) << "the page's sheet comes from the program's own server";
    }
};

TEST_F(StyleSheetKeyTest, TheStyleSheetKeyReachesNoProcessButTheServer)
{
    {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHostIPv6, 0))
            GTEST_SKIP() << "no IPv6 loopback here: the engine reaches nothing there";
    }
    platform::StyleSheetServer* server = platform::StyleSheetServer::instance();
    ASSERT_TRUE(server->isListening());
    const quint16 port = server->port();
    ASSERT_NE(port, 0);

    Intruder intruder;
    intruder.listen(port);
    EXPECT_FALSE(intruder.server.isListening()) << "another process holds the server's port on ::1";
    expectTheKeyReachesOnlyTheServer(intruder);
}

// The IPv6 loopback comes up after the server started listening, and another process takes the
// server's port there at once: the key still reaches only the server, which the sheet comes from.
TEST_F(StyleSheetKeyTest, TheStyleSheetKeyReachesNoProcessThatTookTheIPv6LoopbackAfterTheServerStarted)
{
    if (!insideOwnNetwork()) {
        runInOwnNetwork(QStringLiteral("echo 1 > /proc/sys/net/ipv6/conf/lo/disable_ipv6"));
        return;
    }
    platform::StyleSheetServer* server = platform::StyleSheetServer::instance();
    ASSERT_TRUE(server->isListening());
    {
        QTcpServer probe;
        ASSERT_FALSE(probe.listen(QHostAddress::LocalHostIPv6, 0)) << "the IPv6 loopback is down at first";
    }
    QFile ipv6(QStringLiteral("/proc/sys/net/ipv6/conf/lo/disable_ipv6"));
    ASSERT_TRUE(ipv6.open(QIODevice::WriteOnly));
    ipv6.write("0\n");
    ipv6.close();
    ASSERT_TRUE(waitUntil([] {
        QTcpServer probe;
        return probe.listen(QHostAddress::LocalHostIPv6, 0);
    }, 60000));
    Intruder intruder;
    intruder.listen(server->port());
    ASSERT_TRUE(intruder.server.isListening()) << "the port is free on the IPv6 loopback when it comes up";
    expectTheKeyReachesOnlyTheServer(intruder);
}
