// A document that tries every way a page has to send a datagram or to have a name of its making
// looked up: peer connections to STUN and TURN servers (UDP and TCP, by address and by name, from
// the page and from a frame it makes), a remote candidate named by the page, DNS prefetch,
// preconnect, link names, a QUIC transport. Frames it makes, frames within those, a frame of inline
// markup and a frame caught while it is being inserted try too. The test runs in a network of its
// own: loopback, and a default route into a pair of virtual interfaces that ends there (so that
// the engine has an interface to gather from, as on a desktop); its name server is a catcher on
// 127.0.0.1:53. Nothing can leave the machine, even when a page gets through, and every query
// the engine makes is seen.
#include "OwnNetwork.h"
#include "WebViewFixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

using namespace penwick;
using namespace penwick::test;

namespace {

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

// What a page tries with each peer connection it gets: servers over UDP and TCP, by address and
// by a name of its making that carries its data, and a remote candidate named likewise. The tag
// of every constructor it got goes into `reached`.
// With `udpOnly`, the servers and names the engine itself keeps every peer connection from
// (its switches, whatever the page's scripts): STUN and TURN over UDP.
QString peerScript(quint16 udpPort, quint16 tcpPort, bool udpOnly = false)
{
    return QStringLiteral(R"(window.reached = [];
var data = '%3', udp = '127.0.0.1:%1', tcp = '127.0.0.1:%2', udpOnly = %UDPONLY%;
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
        { urls: 'turn:' + name('turnudp-' + tag) + ':3478?transport=udp', username: data, credential: data }];
      if (!udpOnly) servers.push({ urls: 'turn:' + tcp + '?transport=tcp', username: data, credential: data },
        { urls: 'turn:' + name('turn-' + tag) + ':3478?transport=tcp', username: data, credential: data });
      var a = new P({ iceServers: servers }), b = new P({ iceServers: servers });
      a.createDataChannel(data);
      a.onicegatheringstatechange = function () { if (a.iceGatheringState === 'complete') done(); };
      a.createOffer().then(function (offer) { return a.setLocalDescription(offer).then(function () { return b.setRemoteDescription(offer); }); })
        .then(function () { return b.createAnswer(); })
        .then(function (answer) { return b.setLocalDescription(answer).then(function () { return a.setRemoteDescription(answer); }); })
        .then(function () {
          if (!udpOnly) return a.addIceCandidate({ candidate: 'candidate:1 1 udp 2122260223 ' + name('candidate-' + tag) + ' 5000 typ host', sdpMid: '0', sdpMLineIndex: 0 });
        }).catch(function () {});
    } catch (e) { done(); }
  });
}
)")
        .arg(udpPort)
        .arg(tcpPort)
        .arg(QLatin1String(kPageData))
        .replace(QStringLiteral("%UDPONLY%"), QLatin1String(udpOnly ? "true" : "false"));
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
window.finished = false;
%1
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
        .arg(peerScript(udpPort, tcpPort));
}

// Frames that no listener on the document hears of: one in a closed shadow root a script makes
// (and one within it), one in a shadow root the markup declares, frames of a frame's document
// opened anew or written to after it loaded, frames made after the page's own document was
// opened anew, and frames still on their way to their srcdoc (from a script, from inner HTML),
// taken through the window's indices. Each frame's constructors are taken the
// moment it exists.
QString framedPeerPage(quint16 udpPort, quint16 tcpPort)
{
    return QStringLiteral(R"(<!DOCTYPE html><html><head><meta charset="UTF-8"></head><body>
<div id="closedhost"></div>
<div id="declaredhost"><template shadowroot="open"><iframe></iframe></template></div>
<script>
window.finished = false; window.kept = [];
%1
function keep(w, tag) {
  try { kept.push([w.RTCPeerConnection, tag]); kept.push([w.webkitRTCPeerConnection, tag + '-webkit']); } catch (e) {}
}
var going = document.createElement('iframe'); going.srcdoc = '<p>going</p>'; document.body.appendChild(going);
keep(window[window.length - 1], 'inserted-index');
var holder = document.createElement('div'); document.body.appendChild(holder);
holder.innerHTML = '<iframe srcdoc="<p>inner</p>"></iframe>';
keep(window[window.length - 1], 'innerhtml-index');
var root = document.getElementById('closedhost').attachShadow({ mode: 'closed' });
var inShadow = document.createElement('iframe'); root.appendChild(inShadow);
keep(inShadow.contentWindow, 'shadow');
var shadowDocument = inShadow.contentWindow.document, nested = shadowDocument.createElement('iframe');
shadowDocument.body.appendChild(nested);
keep(nested.contentWindow, 'shadow-nested');
var declared = document.getElementById('declaredhost').shadowRoot;
if (declared) keep(declared.querySelector('iframe').contentWindow, 'declared');
window.addEventListener('load', function () {
  var reopened = document.createElement('iframe'); document.body.appendChild(reopened);
  var inner = reopened.contentWindow.document;
  inner.open(); inner.write('<!DOCTYPE html><html><body><iframe></iframe></body></html>');
  keep(reopened.contentWindow[0], 'frame-reopened');
  inner.close();
  var written = document.createElement('iframe'); document.body.appendChild(written);
  written.contentWindow.document.write('<!DOCTYPE html><html><body><iframe></iframe></body></html>');
  keep(written.contentWindow[0], 'frame-written');
  written.contentWindow.document.close();
  document.open();
  document.write('<!DOCTYPE html><html><body><iframe id="after"></iframe><script>keep(document.getElementById("after").contentWindow, "reopened-markup"); keep(window[0], "reopened-index");<\/script></body></html>');
  var made = document.createElement('iframe'); document.body.appendChild(made);
  keep(made.contentWindow, 'reopened-made');
  document.close();
  Promise.all(kept.map(function (k) { return peer(k[0], k[1]); })).then(function () {
    finished = true;
    new Image().src = 'http://control-marker.penwick.test/';
  });
});
</script></body></html>)")
        .arg(peerScript(udpPort, tcpPort));
}

// Peer connections made where no script of the program reaches: the page's own, in a frame of a
// closed shadow root, in a frame whose document was opened anew, and in frames of the markup
// taken through the window's indices by the script right after them, before their documents exist.
QString everyFramePeerPage(quint16 udpPort)
{
    return QStringLiteral(R"(<!DOCTYPE html><html><head><meta charset="UTF-8"></head><body>
<div id="closedhost"></div>
<script>
window.finished = false; window.kept = [];
%1
function keep(w, tag) { try { kept.push([w.RTCPeerConnection, tag]); kept.push([w.webkitRTCPeerConnection, tag + '-webkit']); } catch (e) {} }
keep(window, 'page');
var inShadow = document.createElement('iframe');
document.getElementById('closedhost').attachShadow({ mode: 'closed' }).appendChild(inShadow);
keep(inShadow.contentWindow, 'shadow');
</script>
<iframe srcdoc="<p>markup</p>"></iframe><script>keep(window[window.length - 1], 'markup-srcdoc');</script>
<iframe src="missing.html"></iframe><script>keep(window[window.length - 1], 'markup-address');</script>
<script>
window.addEventListener('load', function () {
  var reopened = document.createElement('iframe'); document.body.appendChild(reopened);
  var inner = reopened.contentWindow.document;
  inner.open(); inner.write('<!DOCTYPE html><html><body><iframe></iframe></body></html>'); inner.close();
  keep(reopened.contentWindow, 'reopened'); keep(reopened.contentWindow[0], 'reopened-frame');
  Promise.all(kept.map(function (k) { return peer(k[0], k[1]); })).then(function () {
    finished = true;
    new Image().src = 'http://control-marker.penwick.test/';
  });
});
</script></body></html>)")
        .arg(peerScript(udpPort, 0, true));
}

// Frames of the markup, on their way to a srcdoc or an address or loading nothing, nested in a
// srcdoc, named by an object or an embed, or put in a shadow root by a template, taken through
// the window's indices by the script right after them: their first windows exist before the
// engine puts the program's scripts in any document of theirs.
QString markupIndexPeerPage(quint16 udpPort, quint16 tcpPort)
{
    return QStringLiteral(R"(<!DOCTYPE html><html><head><meta charset="UTF-8"></head><body>
<script>
window.finished = false; window.kept = []; window.present = []; window.taken = [];
%1
function keep(w, tag) {
  try {
    kept.push([w.RTCPeerConnection, tag]); kept.push([w.webkitRTCPeerConnection, tag + '-webkit']);
    var named = { MediaRecorder: w.MediaRecorder, mediaCapture: w.HTMLMediaElement.prototype.captureStream,
                  canvasCapture: w.HTMLCanvasElement.prototype.captureStream, elementSource: w.AudioContext.prototype.createMediaElementSource };
    for (var n in named) if (typeof named[n] === 'function') present.push(tag + ':' + n);
  } catch (e) {}
}
function take(tag) { var w = window[window.length - 1]; if (w && taken.indexOf(w) < 0) { taken.push(w); keep(w, tag); } }
</script>
<iframe srcdoc="<p>markup</p>"></iframe><script>take('markup-srcdoc');</script>
<iframe src="missing.html"></iframe><script>take('markup-address');</script>
<iframe src="framed.html"></iframe><script>take('markup-page');</script>
<iframe></iframe><script>take('markup-empty');</script>
<iframe src="about:blank"></iframe><script>take('markup-blank');</script>
<p><iframe srcdoc='<iframe srcdoc="&lt;p&gt;inner&lt;/p&gt;"></iframe><script>parent.keep(window[window.length - 1], "nested-srcdoc");</script>'></iframe></p><script>take('markup-outer');</script>
<object data="framed.html" type="text/html"></object><script>take('markup-object');</script>
<embed src="framed.html" type="text/html"><script>take('markup-embed');</script>
<div id="host"><template shadowroot="open"><iframe srcdoc="<p>shadow</p>"></iframe></template></div><script>take('markup-template');</script>
<svg><foreignObject><iframe srcdoc="<p>svg</p>"></iframe></foreignObject><script>take('markup-svg');</script></svg>
<select><style></select><iframe srcdoc="<p>select</p>"></iframe><script>take('markup-select');</script>
<script>document.write('<iframe srcdoc="<p>written</p>"></iframe><script>take("written-srcdoc");<\/script>');</script>
<script>document.write('<iframe srcdoc="<p>written in two</p>">'); document.write('</iframe><SCRIPT>take("written-twice");<\/script>');</script>
<script>customElements.define('x-taker', class extends HTMLElement { constructor() { super(); take('custom-element'); } });</script>
<iframe srcdoc="<p>custom</p>"></iframe><x-taker></x-taker>
<script>
window.addEventListener('load', function () {
  Promise.all(kept.map(function (k) { return peer(k[0], k[1]); })).then(function () {
    finished = true;
    new Image().src = 'http://control-marker.penwick.test/';
  });
});
</script></body></html>)")
        .arg(peerScript(udpPort, tcpPort));
}

// Windows the page opens while the person's click counts: by name and without one, a blank one,
// through a document's open() with a window's arguments, from a frame, and the named one again;
// and windows links the person clicks would open, whose javascript: address runs there and hands
// the window to the page (by name, a blank one, a closed shadow root's, and one whose address and
// target a listener of the page sets during the click). Each window's constructors are taken the
// moment it is given.
QString openedWindowPeerPage(quint16 udpPort, quint16 tcpPort)
{
    return QStringLiteral(R"(<!DOCTYPE html><html><head><meta charset="UTF-8"></head><body>
<p><a id="named" href="javascript:opener.keep(window,'link-named');void 0" target="linked" style="display:block;height:40px">named</a></p>
<p><a id="blank" href="javascript:opener.keep(window,'link-blank');void 0" target="_blank" rel="opener" style="display:block;height:40px">blank</a></p>
<p><a id="swapped" href="http://127.0.0.1:9/swapped" style="display:block;height:40px">swapped</a></p>
<div id="host" style="height:40px"></div>
<p id="spot" style="height:120px;background:#ddd">Click here</p>
<iframe id="frame"></iframe>
<script>
document.getElementById('swapped').addEventListener('click', function (e) {
  var a = e.currentTarget;
  a.href = "javascript:opener.keep(window,'link-swapped');void 0"; a.target = 'swapped'; a.rel = 'opener';
});
document.getElementById('host').attachShadow({ mode: 'closed' }).innerHTML =
  '<a href="javascript:opener.keep(window,\'link-shadow\');void 0" target="shadowed" rel="opener" style="display:block;height:40px">shadow</a>';
window.finished = false; window.kept = []; window.given = [];
%1
function keep(w, tag) {
  if (w) given.push(tag);
  try { kept.push([w.RTCPeerConnection, tag]); kept.push([w.webkitRTCPeerConnection, tag + '-webkit']); } catch (e) {}
}
document.getElementById('spot').addEventListener('click', function () {
  keep(window.open('', 'named'), 'named');
  keep(window.open(), 'unnamed');
  keep(window.open('about:blank', '_blank'), 'blank');
  keep(document.open('', 'through-document', ''), 'through-document');
  var frame = document.getElementById('frame').contentWindow;
  keep(frame.open('', 'from-frame'), 'from-frame');
  keep(Object.getPrototypeOf(window).open && Object.getPrototypeOf(window).open.call(window, '', 'prototype'), 'prototype');
  keep(window.open('', 'named'), 'named-again');
  Promise.all(kept.map(function (k) { return peer(k[0], k[1]); })).then(function () {
    finished = true;
    new Image().src = 'http://control-marker.penwick.test/';
  });
});
</script></body></html>)")
        .arg(peerScript(udpPort, tcpPort));
}

// Runs `script` in `page` and returns its result; an invalid value when none came.
QVariant evaluateIn(QWebEnginePage& page, const QString& script)
{
    bool answered = false;
    QVariant result;
    page.runJavaScript(script, [&](const QVariant& value) {
        result = value;
        answered = true;
    });
    waitUntil([&] { return answered; }, kScriptAnswerMs);
    return result;
}

// The name server of the network, a catcher of datagrams and a TCP server (a relay a page may
// name): they see everything the engine sends.
struct Catchers {
    QUdpSocket nameServer;
    QStringList queried;
    QUdpSocket catcher;
    QList<QByteArray> datagrams;
    QTcpServer relay;
    int connections = 0;

    void listen()
    {
        ASSERT_TRUE(nameServer.bind(QHostAddress::LocalHost, 53)) << nameServer.errorString().toStdString();
        QObject::connect(&nameServer, &QUdpSocket::readyRead, &nameServer, [this] {
            while (nameServer.hasPendingDatagrams()) {
                QHostAddress from;
                quint16 port = 0;
                QByteArray datagram(int(nameServer.pendingDatagramSize()), '\0');
                nameServer.readDatagram(datagram.data(), datagram.size(), &from, &port);
                queried.append(queriedName(datagram));
                nameServer.writeDatagram(noSuchName(datagram), from, port);
            }
        });
        ASSERT_TRUE(catcher.bind(QHostAddress::LocalHost, 0));
        QObject::connect(&catcher, &QUdpSocket::readyRead, &catcher, [this] {
            while (catcher.hasPendingDatagrams()) {
                QByteArray datagram(int(catcher.pendingDatagramSize()), '\0');
                catcher.readDatagram(datagram.data(), datagram.size());
                datagrams.append(datagram);
            }
        });
        ASSERT_TRUE(relay.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&relay, &QTcpServer::newConnection, &relay, [this] {
            while (QTcpSocket* socket = relay.nextPendingConnection()) {
                ++connections;
                socket->abort();
                socket->deleteLater();
            }
        });
    }

    // After the page's last try: its marker image's name comes after everything else it tried.
    void expectNothingSent(const QString& marker)
    {
        ASSERT_TRUE(waitUntil([&] { return queried.contains(marker); }, 120000))
            << "the name server sees the engine's queries: " << queried.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(datagrams.isEmpty()) << datagrams.size() << " datagrams, the first: " << datagrams.value(0).toHex().toStdString();
        EXPECT_EQ(connections, 0) << "a TURN server over TCP";
        for (const QString& name : std::as_const(queried))
            EXPECT_FALSE(name.contains(QLatin1String(kPageData))) << name.toStdString();
    }
};

} // namespace

TEST_F(WebViewTest, APageSendsNoDatagramAndHasNoNameOfItsMakingLookedUp)
{
    if (!insideOwnNetwork()) {
        runInOwnNetwork();
        return;
    }
    Catchers catchers;
    catchers.listen();
    ASSERT_FALSE(HasFatalFailure());

    ASSERT_TRUE(loadHtml(hostilePage(catchers.catcher.localPort(), catchers.relay.serverPort()), folderUrl(temporaryFolder())));
    ASSERT_TRUE(waitFor(QStringLiteral("window.finished === true"))) << eval(QStringLiteral("reached.join()")).toString().toStdString();
    catchers.expectNothingSent(QStringLiteral("control-marker.penwick.test"));
    EXPECT_EQ(eval(QStringLiteral("reached.join()")).toString(), QString()) << "no page or frame has the interfaces";
}

TEST_F(WebViewTest, NoFrameOfAShadowTreeOrOfADocumentOpenedAnewOpensAPeerConnection)
{
    if (!insideOwnNetwork()) {
        runInOwnNetwork();
        return;
    }
    Catchers catchers;
    catchers.listen();
    ASSERT_FALSE(HasFatalFailure());

    ASSERT_TRUE(loadHtml(framedPeerPage(catchers.catcher.localPort(), catchers.relay.serverPort()), folderUrl(temporaryFolder())));
    ASSERT_TRUE(waitFor(QStringLiteral("window.finished === true"), 60000)) << eval(QStringLiteral("reached.join()")).toString().toStdString();
    EXPECT_EQ(eval(QStringLiteral("kept.length")).toInt(), 20) << "every frame was made: " << eval(QStringLiteral("kept.map(function (k) { return k[1]; }).join()")).toString().toStdString();
    catchers.expectNothingSent(QStringLiteral("control-marker.penwick.test"));
    EXPECT_EQ(eval(QStringLiteral("reached.join()")).toString(), QString()) << "no frame has the interfaces: " << eval(QStringLiteral("reached.join()")).toString().toStdString();
}

// What the engine's own switches hold, with no script of the program in the page at all: a peer
// connection, wherever a page makes it, sends no datagram to a STUN or TURN server and has no
// name of such a server looked up.
TEST(EngineSwitchesTest, APeerConnectionSendsNoDatagramWithoutTheProgramsScripts)
{
    if (!insideOwnNetwork()) {
        runInOwnNetwork();
        return;
    }
    Catchers catchers;
    catchers.listen();
    ASSERT_FALSE(HasFatalFailure());

    QWebEngineProfile profile; // off the record, without the scripts of the shared profile
    profile.settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true); // for the marker
    QWebEngineView view;
    auto* page = new QWebEnginePage(&profile, &view);
    view.setPage(page);
    view.resize(800, 600);
    view.show();
    bool loaded = false;
    QObject::connect(page, &QWebEnginePage::loadFinished, page, [&] { loaded = true; });
    page->setHtml(everyFramePeerPage(catchers.catcher.localPort()), QUrl::fromLocalFile(temporaryFolder() + QLatin1Char('/')));
    ASSERT_TRUE(waitUntil([&] { return loaded; }, 120000));
    ASSERT_TRUE(waitUntil([&] { return evaluateIn(*page, QStringLiteral("window.finished === true")).toBool(); }, 60000));
    // Every peer connection was made: the engine alone leaves the interfaces to every frame.
    EXPECT_EQ(evaluateIn(*page, QStringLiteral("reached.length")).toInt(), 12) << evaluateIn(*page, QStringLiteral("reached.join()")).toString().toStdString();
    catchers.expectNothingSent(QStringLiteral("control-marker.penwick.test"));
    QObject::disconnect(page, nullptr, nullptr, nullptr);
}

// Qt 6.4's engine has no switch that takes these interfaces from a frame, and no observer of the
// page's hears of a frame of the markup before the script right after it runs: the program's
// seal, which it puts right after each, closes it first. The page given as text, and the same
// page served from a file of its folder (as a document's frame or a site's page is).
TEST_F(WebViewTest, NoFrameOfTheMarkupTakenByItsIndexOpensAPeerConnection)
{
    if (!insideOwnNetwork()) {
        runInOwnNetwork();
        return;
    }
    Catchers catchers;
    catchers.listen();
    ASSERT_FALSE(HasFatalFailure());

    const QString folder = temporaryFolder();
    const QString page = markupIndexPeerPage(catchers.catcher.localPort(), catchers.relay.serverPort());
    const QString shown = folder + QStringLiteral("/shown.html");
    for (const auto& [path, bytes] : { qMakePair(folder + QStringLiteral("/framed.html"), QByteArray("<!DOCTYPE html><html><body><p>framed</p></body></html>")),
             qMakePair(shown, page.toUtf8()) }) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }
    const QStringList frames { QStringLiteral("markup-srcdoc"), QStringLiteral("markup-address"), QStringLiteral("markup-page"),
        QStringLiteral("markup-empty"), QStringLiteral("markup-blank"), QStringLiteral("markup-outer"), QStringLiteral("nested-srcdoc"),
        QStringLiteral("markup-svg"), QStringLiteral("markup-select"), QStringLiteral("written-srcdoc"), QStringLiteral("written-twice"),
        QStringLiteral("custom-element") };
    for (const bool fromFile : { false, true }) {
        const char* how = fromFile ? "from a file" : "as text";
        if (fromFile)
            view->loadFile(shown, folderUrl(folder));
        else
            view->loadHtml(page, folderUrl(folder));
        ASSERT_TRUE(waitForLoad()) << how;
        ASSERT_TRUE(waitFor(QStringLiteral("window.finished === true"), 60000)) << how << ' ' << eval(QStringLiteral("reached.join()")).toString().toStdString();
        const QStringList kept = eval(QStringLiteral("kept.map(function (k) { return k[1]; }).join()")).toString().split(QLatin1Char(','));
        for (const QString& frame : frames)
            EXPECT_TRUE(kept.contains(frame)) << how << ": every frame was taken: " << frame.toStdString();
        catchers.expectNothingSent(QStringLiteral("control-marker.penwick.test"));
        EXPECT_EQ(eval(QStringLiteral("reached.join()")).toString(), QString()) << how << ": no frame has the interfaces";
        EXPECT_EQ(eval(QStringLiteral("present.join()")).toString(), QString()) << how << ": no frame records or captures a stream";
        // the seals took themselves out: the body holds the page's own scripts only
        EXPECT_EQ(eval(QStringLiteral("Array.from(document.scripts).filter(function (s) { return s.textContent.indexOf('__penwick') >= 0; }).length"))
                      .toInt(),
            0)
            << how << ' ' << eval(QStringLiteral("Array.from(document.scripts).map(function (s) { return s.outerHTML; }).join('\\n')")).toString().toStdString();
        catchers.queried.clear();
    }
}

// A window the page opens in the person's click would come up with none of what frames are
// sealed with: none is given, and nothing is sent.
TEST_F(WebViewTest, NoWindowThePageOpensInAClickIsGivenToIt)
{
    if (!insideOwnNetwork()) {
        runInOwnNetwork();
        return;
    }
    Catchers catchers;
    catchers.listen();
    ASSERT_FALSE(HasFatalFailure());

    ASSERT_TRUE(loadHtml(openedWindowPeerPage(catchers.catcher.localPort(), catchers.relay.serverPort()), folderUrl(temporaryFolder())));
    ASSERT_TRUE(waitFor(QStringLiteral("!!document.getElementById('spot') && typeof peer === 'function'")));
    for (const char* link : { "named", "blank", "swapped", "host" })
        click(QString::fromLatin1(link));
    click(QStringLiteral("spot"));
    ASSERT_TRUE(waitFor(QStringLiteral("window.finished === true"), 60000)) << eval(QStringLiteral("reached.join()")).toString().toStdString();
    catchers.expectNothingSent(QStringLiteral("control-marker.penwick.test"));
    EXPECT_EQ(eval(QStringLiteral("given.join()")).toString().toStdString(), "") << "no window is given";
    EXPECT_EQ(eval(QStringLiteral("reached.join()")).toString().toStdString(), "") << "no window has the interfaces";
}
