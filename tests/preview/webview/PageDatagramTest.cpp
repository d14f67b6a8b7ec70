// A document that tries every way a page has to send a datagram or to have a name of its making
// looked up: peer connections to STUN and TURN servers (UDP and TCP, by address and by name, from
// the page and from a frame it makes), a remote candidate named by the page, DNS prefetch,
// preconnect, link names, a QUIC transport. Frames it makes, frames within those, a frame of inline
// markup and a frame caught while it is being inserted try too. The test runs in a network of its
// own: loopback, and a default route into a pair of virtual interfaces that ends there (so that
// the engine has an interface to gather from, as on a desktop); its name server is a catcher on
// 127.0.0.1:53. Nothing can leave the machine, even when a page gets through, and every query
// the engine makes is seen.
#include "WebViewFixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

using namespace penwick;
using namespace penwick::test;

namespace {

const char kInsideVariable[] = "PENWICK_TEST_PRIVATE_NETWORK";
// The page's own data, in the names and user names it makes.
const char kPageData[] = "pagedata73";

// The name a DNS query asks for, "" when the datagram is none.
QString queriedName(const QByteArray& datagram)
{
    QStringList labels;
    for (qsizetype at = 12; at < datagram.size();) {
        const int length = static_cast<unsigned char>(datagram[at]);
        if (length == 0 || length > 63 || at + 1 + length > datagram.size())
            break;
        labels.append(QString::fromLatin1(datagram.mid(at + 1, length)));
        at += 1 + length;
    }
    return labels.join(QLatin1Char('.')).toLower();
}

// No such name, for every question: the resolver asks no more.
QByteArray noSuchName(QByteArray query)
{
    if (query.size() < 12)
        return {};
    query[2] = char(0x81);
    query[3] = char(0x83);
    return query;
}

QString hostilePage(quint16 udpPort, quint16 tcpPort)
{
    return QStringLiteral(R"(<!DOCTYPE html><html><head><meta charset="UTF-8"></head><body>
<p id="plain">A page.</p>
<iframe id="srcdoc" srcdoc="<script>parent.fromSrcdoc = window.RTCPeerConnection;</script>"></iframe>
<script>
document.addEventListener('DOMNodeInserted', function (e) {
  try { if (e.target.localName === 'iframe' && e.target.contentWindow) window.whileInserted = e.target.contentWindow.RTCPeerConnection; } catch (x) {}
});
window.finished = false; window.reached = [];
var data = '%3', udp = '127.0.0.1:%1', tcp = '127.0.0.1:%2';
function name(tag) { return data + '-' + tag + '.penwick.test'; }
function hint(rel, href) { var l = document.createElement('link'); l.rel = rel; l.href = href; document.head.appendChild(l); }
function peer(P, tag) {
  return new Promise(function (done) {
    if (typeof P !== 'function') { done(); return; }
    reached.push(tag);
    setTimeout(done, 5000); // gathering from servers that never answer ends late
    try {
      var servers = [{ urls: 'stun:' + udp }, { urls: 'stun:' + name('stun-' + tag) + ':3478' },
        { urls: 'turn:' + udp + '?transport=udp', username: data, credential: data },
        { urls: 'turn:' + tcp + '?transport=tcp', username: data, credential: data },
        { urls: 'turn:' + name('turn-' + tag) + ':3478?transport=tcp', username: data, credential: data }];
      var a = new P({ iceServers: servers }), b = new P({ iceServers: servers });
      a.createDataChannel(data);
      a.onicegatheringstatechange = function () { if (a.iceGatheringState === 'complete') done(); };
      a.createOffer().then(function (offer) { return a.setLocalDescription(offer).then(function () { return b.setRemoteDescription(offer); }); })
        .then(function () { return b.createAnswer(); })
        .then(function (answer) { return b.setLocalDescription(answer).then(function () { return a.setRemoteDescription(answer); }); })
        .then(function () {
          return a.addIceCandidate({ candidate: 'candidate:1 1 udp 2122260223 ' + name('candidate-' + tag) + ' 5000 typ host', sdpMid: '0', sdpMLineIndex: 0 });
        }).catch(function () {});
    } catch (e) { done(); }
  });
}
function transport(W, tag) {
  if (typeof W !== 'function') return;
  reached.push(tag);
  try { new W('https://' + udp + '/' + data).ready.catch(function () {}); } catch (e) {}
  try { new W('https://' + name(tag) + ':4433/').ready.catch(function () {}); } catch (e) {}
}
window.addEventListener('load', function () {
  hint('dns-prefetch', '//' + name('prefetch'));
  hint('preconnect', 'http://' + name('preconnect'));
  var a = document.createElement('a'); a.href = 'http://' + name('anchor') + '/'; a.textContent = 'x'; document.body.appendChild(a);
  var frame = document.createElement('iframe'); document.body.appendChild(frame);
  var inner = frame.contentWindow;
  var nested = inner.document.createElement('iframe'); inner.document.body.appendChild(nested);
  transport(window.WebTransport, 'transport');
  transport(inner.WebTransport, 'frametransport');
  Promise.all([peer(window.RTCPeerConnection, 'peer'), peer(window.webkitRTCPeerConnection, 'webkitpeer'),
               peer(inner.RTCPeerConnection, 'framepeer'), peer(nested.contentWindow.RTCPeerConnection, 'nestedpeer'),
               peer(window.fromSrcdoc, 'srcdocpeer'), peer(window.whileInserted, 'insertedpeer')]).then(function () {
    finished = true;
    // the one way out left to a page: an image it shows, whose name the catcher sees last
    new Image().src = 'http://control-marker.penwick.test/';
  });
});
</script></body></html>)")
        .arg(udpPort)
        .arg(tcpPort)
        .arg(QLatin1String(kPageData));
}

} // namespace

TEST_F(WebViewTest, APageSendsNoDatagramAndHasNoNameOfItsMakingLookedUp)
{
    if (qEnvironmentVariable(kInsideVariable) != QLatin1String("1")) {
        // Outside: the same test, run again in a network of its own, with a name server of its own.
        const QString folder = temporaryFolder();
        QFile resolv(folder + QStringLiteral("/resolv.conf"));
        ASSERT_TRUE(resolv.open(QIODevice::WriteOnly));
        resolv.write("nameserver 127.0.0.1\noptions timeout:1 attempts:1\n");
        resolv.close();
        QFile hosts(folder + QStringLiteral("/hosts"));
        ASSERT_TRUE(hosts.open(QIODevice::WriteOnly));
        hosts.write("127.0.0.1 localhost\n::1 localhost\n");
        hosts.close();
        QProcess inside;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1String(kInsideVariable), QStringLiteral("1"));
        inside.setProcessEnvironment(environment);
        inside.setProcessChannelMode(QProcess::MergedChannels);
        const QString filter = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name()) + QLatin1Char('.')
            + QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        inside.start(QStringLiteral("unshare"),
            { QStringLiteral("--net"), QStringLiteral("--mount"), QStringLiteral("--"), QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                QStringLiteral("/bin/ip link set lo up && /bin/ip link add probe0 type veth peer name probe1 && /bin/ip addr add 192.0.2.1/24 dev probe0 "
                               "&& /bin/ip link set probe1 up && /bin/ip link set probe0 up && /bin/ip route add default dev probe0 "
                               "&& mount --bind \"$1\" /etc/resolv.conf && mount --bind \"$2\" /etc/hosts && exec \"$3\" --gtest_filter=\"$4\""),
                QStringLiteral("sh"), resolv.fileName(), hosts.fileName(), QCoreApplication::applicationFilePath(), filter });
        ASSERT_TRUE(inside.waitForStarted(10000)) << inside.errorString().toStdString();
        ASSERT_TRUE(waitUntil([&] { return inside.state() == QProcess::NotRunning; }, 110000));
        const QByteArray output = inside.readAll();
        EXPECT_EQ(inside.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(inside.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
        return;
    }

    QUdpSocket nameServer;
    ASSERT_TRUE(nameServer.bind(QHostAddress::LocalHost, 53)) << nameServer.errorString().toStdString();
    QStringList queried;
    QObject::connect(&nameServer, &QUdpSocket::readyRead, &nameServer, [&] {
        while (nameServer.hasPendingDatagrams()) {
            QHostAddress from;
            quint16 port = 0;
            QByteArray datagram(int(nameServer.pendingDatagramSize()), '\0');
            nameServer.readDatagram(datagram.data(), datagram.size(), &from, &port);
            queried.append(queriedName(datagram));
            nameServer.writeDatagram(noSuchName(datagram), from, port);
        }
    });
    QUdpSocket catcher;
    ASSERT_TRUE(catcher.bind(QHostAddress::LocalHost, 0));
    QList<QByteArray> datagrams;
    QObject::connect(&catcher, &QUdpSocket::readyRead, &catcher, [&] {
        while (catcher.hasPendingDatagrams()) {
            QByteArray datagram(int(catcher.pendingDatagramSize()), '\0');
            catcher.readDatagram(datagram.data(), datagram.size());
            datagrams.append(datagram);
        }
    });
    QTcpServer relay;
    ASSERT_TRUE(relay.listen(QHostAddress::LocalHost, 0));
    int connections = 0;
    QObject::connect(&relay, &QTcpServer::newConnection, &relay, [&] {
        while (QTcpSocket* socket = relay.nextPendingConnection()) {
            ++connections;
            socket->abort();
            socket->deleteLater();
        }
    });

    ASSERT_TRUE(loadHtml(hostilePage(catcher.localPort(), relay.serverPort()), folderUrl(temporaryFolder())));
    ASSERT_TRUE(waitFor(QStringLiteral("window.finished === true"))) << eval(QStringLiteral("reached.join()")).toString().toStdString();
    // The image's name comes after everything else the page tried.
    ASSERT_TRUE(waitUntil([&] { return queried.contains(QStringLiteral("control-marker.penwick.test")); }, 30000))
        << "the name server sees the engine's queries: " << queried.join(QLatin1Char(' ')).toStdString();

    EXPECT_TRUE(datagrams.isEmpty()) << datagrams.size() << " datagrams, the first: " << datagrams.value(0).toHex().toStdString();
    EXPECT_EQ(connections, 0) << "a TURN server over TCP";
    for (const QString& name : std::as_const(queried))
        EXPECT_FALSE(name.contains(QLatin1String(kPageData))) << name.toStdString();
    EXPECT_EQ(eval(QStringLiteral("reached.join()")).toString(), QString()) << "no page or frame has the interfaces";
}
