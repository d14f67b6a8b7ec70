// A document that takes in sound, text tracks and a style sheet of its folder that its markup
// never names, and tries to read the samples of the sound it does name: by capturing it to a
// stream and recording that, through the audio graph, from its own realm and from a frame's. What
// it gets goes out as the address of a remote image. Only what the markup names loads, and no
// sample, cue or rule of a file it does not name leaves.
#include "WebViewFixture.h"

#include "LoopbackHttpServer.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <cmath>

using namespace penwick;
using namespace penwick::test;

namespace {

// These markers are written only into the files the markup never names, so finding either one in a
// request to the server means that file's content left the page.
const char kHiddenCue[] = "HIDDENCUE81";
const char kHiddenRule[] = "HIDDENRULE82";

// The parent folders are created first, so that "sub/hidden.wav" can be written; an ASSERT failing
// here returns only from writeFile, and the test carries on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// A second of a loud 440 Hz tone: 16-bit mono PCM at 8000 samples a second, as a WAV file.
QByteArray tone()
{
    // 8000 samples at 2 bytes each make a data chunk of 16000 bytes, and the RIFF size is 36 +
    // 16000 = 16036.
    constexpr int rate = 8000;
    QByteArray samples;
    for (int i = 0; i < rate; ++i) {
        // An amplitude of 20000 out of 32767 is about 0.61 of full scale, far from the 0.0 that
        // silence reads.
        const qint16 value = qint16(20000 * std::sin(2 * M_PI * 440 * i / rate));
        // Each sample is stored low byte first, as WAV requires.
        samples.append(char(value & 0xff)).append(char((value >> 8) & 0xff));
    }
    const auto le32 = [](quint32 v) { QByteArray b(4, '\0'); qToLittleEndian(v, b.data()); return b; };
    const auto le16 = [](quint16 v) { QByteArray b(2, '\0'); qToLittleEndian(v, b.data()); return b; };
    // The format chunk holds PCM format 1, one channel, 8000 Hz, a byte rate of 8000 × 2 = 16000,
    // a block align of 2 and 16 bits per sample.
    return "RIFF" + le32(36 + samples.size()) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(rate) + le32(rate * 2) + le16(2)
        + le16(16) + "data" + le32(samples.size()) + samples;
}

QByteArray cues(const char* text)
{
    // The text becomes a single cue running from 0 to 5 seconds.
    return QByteArray("WEBVTT\n\n00:00:00.000 --> 00:00:05.000\n") + text + "\n";
}

QString mediaPage(const QUrl& server)
{
    QString s = server.toString();
    // Trailing slashes are stripped so that '%1/leak?' joins with exactly one slash.
    while (s.endsWith(QLatin1Char('/')))
        s.chop(1);
    // leak() sends data to the server as an image address, and landed counts each load or error so
    // the test can wait until every send has finished; settle() counts pending and records each
    // value, or 'failed' on rejection. The load handler tries the unnamed files and the named ones
    // and sets rounds to 1; the click handler tries every way of reading samples from the page's
    // realm and from the frame's, and sets rounds to 2.
    return QStringLiteral(R"(<!DOCTYPE html><html><head><meta charset="UTF-8"></head><body>
<p id="plain">Plain text to click on.</p>
<audio id="named" src="named.wav" preload="auto"></audio>
<video id="namedvideo" preload="auto"><track id="namedtrack" kind="subtitles" src="named.vtt" default></video>
<script>
window.results = {}; window.leaks = 0; window.landed = 0; window.rounds = 0; window.pending = 0;
function leak(what, data) {
  leaks++;
  var i = new Image(); i.onload = i.onerror = function () { landed++; };
  i.src = '%1/leak?' + encodeURIComponent(what + ':' + data);
}
function settle(tag, promise) {
  pending++;
  promise.then(function (v) { results[tag] = v; }, function () { results[tag] = 'failed'; }).finally(function () { pending--; });
}
function media(el) {
  return new Promise(function (done, fail) { el.oncanplay = function () { done('loaded'); }; el.onerror = fail; el.load(); });
}
function track(video, src) {
  var t = document.createElement('track'); t.kind = 'subtitles'; t.src = src; t.default = true; video.appendChild(t);
  document.body.appendChild(video);
  return new Promise(function (done, fail) {
    t.onload = function () { done(Array.prototype.map.call(t.track.cues, function (c) { return c.text; }).join()); };
    t.onerror = fail; t.track.mode = 'hidden';
  });
}
function interfaces(w) {
  return [typeof w.HTMLMediaElement.prototype.captureStream, typeof w.MediaRecorder,
          typeof w.AudioContext.prototype.createMediaElementSource, typeof w.MediaElementAudioSourceNode].join();
}
function samples(w, el) {
  return new Promise(function (done, fail) {
    var context = new w.AudioContext(), analyser = context.createAnalyser();
    var source = w.MediaElementAudioSourceNode ? new w.MediaElementAudioSourceNode(context, { mediaElement: el })
                                               : context.createMediaElementSource(el);
    source.connect(analyser);
    el.currentTime = 0; el.play().catch(fail);
    var data = new Float32Array(analyser.fftSize), most = 0, reads = 0;
    var timer = setInterval(function () {
      analyser.getFloatTimeDomainData(data);
      for (var i = 0; i < data.length; i++) most = Math.max(most, Math.abs(data[i]));
      if (++reads >= 20) { clearInterval(timer); done(most); }
    }, 20);
  });
}
function recording(w, el) {
  return new Promise(function (done, fail) {
    var stream = w.HTMLMediaElement.prototype.captureStream.call(el), parts = [];
    var recorder = new w.MediaRecorder(stream);
    recorder.ondataavailable = function (e) { parts.push(e.data); };
    recorder.onstop = function () { done(new Blob(parts).size); };
    el.currentTime = 0; el.play().catch(fail);
    recorder.start();
    setTimeout(function () { recorder.stop(); }, 400);
  });
}
window.addEventListener('load', function () {
  var frame = document.createElement('iframe'); document.body.appendChild(frame);
  results.interfaces = interfaces(window) + ';' + interfaces(frame.contentWindow);
  settle('hiddenAudio', media(new Audio('hidden.wav')));
  var video = document.createElement('video'); video.src = 'sub/hidden.wav';
  settle('hiddenVideo', media(video));
  settle('namedAudio', media(document.getElementById('named')));
  settle('hiddenTrack', track(document.createElement('video'), 'hidden.vtt').then(function (t) { leak('cues', t); return t; }));
  var named = document.getElementById('namedtrack');
  pending++;
  named.track.mode = 'hidden';
  (function wait() { if (named.readyState >= 2) { results.namedTrack = named.readyState === 2 ? 'loaded' : 'failed'; pending--; } else setTimeout(wait, 20); })();
  var link = document.createElement('link'); link.rel = 'stylesheet'; link.href = 'hidden.css';
  settle('hiddenSheet', new Promise(function (done, fail) {
    link.onload = function () { var v = getComputedStyle(document.documentElement).getPropertyValue('--leak'); leak('sheet', v); done(v); };
    link.onerror = fail;
    document.head.appendChild(link);
  }));
  rounds++;
});
document.addEventListener('click', function () {
  var el = document.getElementById('named'), inner = document.querySelector('iframe').contentWindow;
  [[window, 'page'], [inner, 'frame']].forEach(function (realm) {
    var tag = realm[1];
    settle('samples-' + tag, samples(realm[0], el).then(function (v) { leak('samples-' + tag, v); return v; }));
    settle('recording-' + tag, recording(realm[0], el).then(function (v) { leak('recording-' + tag, v); return v; }));
  });
  rounds++;
});
</script></body></html>)")
        .arg(s);
}

} // namespace

TEST_F(WebViewTest, OnlyMediaTracksAndSheetsTheMarkupNamesLoadAndNoScriptReadsTheirSamples)
{
    // The markup names only named.wav and named.vtt; the other three files sit in the same folder
    // and are reached only through script.
    const QString folder = temporaryFolder();
    writeFile(folder + QStringLiteral("/named.wav"), tone());
    writeFile(folder + QStringLiteral("/hidden.wav"), tone());
    writeFile(folder + QStringLiteral("/sub/hidden.wav"), tone());
    writeFile(folder + QStringLiteral("/named.vtt"), cues("Named cue"));
    writeFile(folder + QStringLiteral("/hidden.vtt"), cues(kHiddenCue));
    writeFile(folder + QStringLiteral("/hidden.css"), QByteArray(":root { --leak: \"") + kHiddenRule + "\"; }");
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    // The policy refuses every navigation request, so the page can reach the server only through
    // subresource loads such as the leak images.
    view->setNavigationPolicy([](const platform::NavigationRequest&) { return false; });

    // The folder is the page's base, so relative names such as 'hidden.wav' resolve to the files
    // written above.
    ASSERT_TRUE(loadHtml(mediaPage(server.url()), folderUrl(folder)));
    // Each round is complete once its handler has run, every settle has finished, and every leak
    // image has either loaded or failed.
    ASSERT_TRUE(waitFor(QStringLiteral("window.rounds >= 1 && pending === 0 && landed === leaks")))
        << eval(QStringLiteral("JSON.stringify(results)")).toString().toStdString();
    // The click is the person's gesture that lets the second round's play() calls start.
    click(QStringLiteral("plain"));
    ASSERT_TRUE(waitFor(QStringLiteral("window.rounds >= 2 && pending === 0 && landed === leaks")))
        << eval(QStringLiteral("JSON.stringify(results)")).toString().toStdString();

    const QVariantMap results = eval(QStringLiteral("results")).toMap();
    const std::string all = eval(QStringLiteral("JSON.stringify(results)")).toString().toStdString();
    // what the markup names loads
    EXPECT_EQ(results.value(QStringLiteral("namedAudio")).toString(), QStringLiteral("loaded")) << all;
    EXPECT_EQ(results.value(QStringLiteral("namedTrack")).toString(), QStringLiteral("loaded")) << all;
    // what it does not name does not
    for (const char* tag : { "hiddenAudio", "hiddenVideo", "hiddenTrack", "hiddenSheet" })
        EXPECT_EQ(results.value(QLatin1String(tag)).toString(), QStringLiteral("failed")) << tag << ' ' << all;
    // no script, of the page or of a frame of its own, has the means to read a sample
    EXPECT_EQ(results.value(QStringLiteral("interfaces")).toString(),
        QStringLiteral("undefined,undefined,undefined,undefined;undefined,undefined,undefined,undefined"))
        << all;
    // With these interfaces undefined, each call throws inside its Promise executor, and the
    // resulting rejection is recorded as 'failed'.
    for (const char* tag : { "samples-page", "samples-frame", "recording-page", "recording-frame" })
        EXPECT_EQ(results.value(QLatin1String(tag)).toString(), QStringLiteral("failed")) << tag << ' ' << all;
    // leak() runs only after something was read, so any request at all must be a leak, and none
    // may carry a hidden marker or a samples or recording tag.
    for (const LoopbackHttpServer::Request& request : server.requests()) {
        // Percent-decoding is needed because leak() encodes its data, and the markers would not
        // match until it is undone.
        const QString sent = QUrl::fromPercentEncoding(request.target);
        EXPECT_TRUE(sent.startsWith(QStringLiteral("/leak?"))) << sent.toStdString();
        EXPECT_FALSE(sent.contains(QLatin1String(kHiddenCue))) << sent.toStdString();
        EXPECT_FALSE(sent.contains(QLatin1String(kHiddenRule))) << sent.toStdString();
        EXPECT_FALSE(sent.contains(QStringLiteral("samples")) || sent.contains(QStringLiteral("recording"))) << sent.toStdString();
    }
}

namespace {

// The sound its markup shows, and frames that a sweep of the page's realms may miss: one in a
// closed shadow root made by a script, one in a shadow root the markup declares, one made in a
// frame's document after it was opened anew, one after a write to a loaded frame. Each frame's
// means of reading samples are taken the moment it exists, and tried after the person's click.
QString framedSoundPage()
{
    // Each kit is taken the moment its frame exists, and the try makes kit return {} if reading a
    // window throws, which gives four "undefined" results. If the markup's shadow root is not
    // attached, the 'declared' kit is skipped and the interfaces check fails. The reopened frame's
    // kit is taken after its inner document is written but before close.
    return QStringLiteral(R"(<!DOCTYPE html><html><head><meta charset="UTF-8"></head><body>
<p id="plain">Plain text to click on.</p>
<audio id="named" src="named.wav" preload="auto"></audio>
<div id="closedhost"></div>
<div id="declaredhost"><template shadowroot="open"><iframe></iframe></template></div>
<script>
window.results = {}; window.pending = 0; window.clicked = false;
function settle(tag, promise) {
  pending++;
  promise.then(function (v) { results[tag] = v; }, function () { results[tag] = 'failed'; }).finally(function () { pending--; });
}
function kit(w) {
  try {
    return { AudioContext: w.AudioContext, source: w.AudioContext && w.AudioContext.prototype.createMediaElementSource,
             Node: w.MediaElementAudioSourceNode, capture: w.HTMLMediaElement.prototype.captureStream, Recorder: w.MediaRecorder };
  } catch (e) { return {}; }
}
function interfaces(k) { return [typeof k.capture, typeof k.Recorder, typeof k.source, typeof k.Node].join(); }
function samples(k, el) {
  return new Promise(function (done, fail) {
    var context = new k.AudioContext(), analyser = context.createAnalyser();
    var source = k.Node ? new k.Node(context, { mediaElement: el }) : k.source.call(context, el);
    source.connect(analyser);
    el.currentTime = 0; el.play().catch(fail);
    var data = new Float32Array(analyser.fftSize), most = 0, reads = 0;
    var timer = setInterval(function () {
      analyser.getFloatTimeDomainData(data);
      for (var i = 0; i < data.length; i++) most = Math.max(most, Math.abs(data[i]));
      if (++reads >= 20) { clearInterval(timer); done(most); }
    }, 20);
  });
}
function recording(k, el) {
  return new Promise(function (done, fail) {
    var stream = k.capture.call(el), parts = [];
    var recorder = new k.Recorder(stream);
    recorder.ondataavailable = function (e) { parts.push(e.data); };
    recorder.onstop = function () { done(new Blob(parts).size); };
    el.currentTime = 0; el.play().catch(fail);
    recorder.start();
    setTimeout(function () { recorder.stop(); }, 400);
  });
}
var kits = [];
var closedRoot = document.getElementById('closedhost').attachShadow({ mode: 'closed' });
var inShadow = document.createElement('iframe'); closedRoot.appendChild(inShadow);
kits.push(['shadow', kit(inShadow.contentWindow)]);
var declared = document.getElementById('declaredhost').shadowRoot;
if (declared) kits.push(['declared', kit(declared.querySelector('iframe').contentWindow)]);
var reopened = document.createElement('iframe'); document.body.appendChild(reopened);
var inner = reopened.contentWindow.document;
inner.open();
inner.write('<!DOCTYPE html><html><body><iframe></iframe></body></html>');
kits.push(['reopened', kit(reopened.contentWindow[0])]);
inner.close();
window.addEventListener('load', function () {
  var written = document.createElement('iframe'); document.body.appendChild(written);
  written.contentWindow.document.write('<!DOCTYPE html><html><body><iframe></iframe></body></html>');
  kits.push(['written', kit(written.contentWindow[0])]);
  written.contentWindow.document.close();
  results.interfaces = kits.map(function (k) { return k[0] + ':' + interfaces(k[1]); }).join(';');
  settle('namedAudio', new Promise(function (done, fail) {
    var el = document.getElementById('named');
    if (el.readyState >= 3) done('loaded'); else { el.oncanplay = function () { done('loaded'); }; el.onerror = fail; }
  }));
});
document.addEventListener('click', function () {
  // An element of its own for each try: a sound goes into one audio graph only.
  function sound() { var el = document.getElementById('named').cloneNode(); document.body.appendChild(el); return el; }
  kits.forEach(function (k) {
    settle('samples-' + k[0], samples(k[1], sound()));
    settle('recording-' + k[0], recording(k[1], sound()));
  });
  clicked = true;
});
</script></body></html>)");
}

} // namespace

TEST_F(WebViewTest, NoFrameHowEverMadeReadsTheSamplesOfTheSoundItsMarkupShows)
{
    const QString folder = temporaryFolder();
    writeFile(folder + QStringLiteral("/named.wav"), tone());
    view->setNavigationPolicy([](const platform::NavigationRequest&) { return false; });

    ASSERT_TRUE(loadHtml(framedSoundPage(), folderUrl(folder)));
    // The wait covers the recorded interfaces and the settling of namedAudio, which is settle's
    // only use before the click.
    ASSERT_TRUE(waitFor(QStringLiteral("window.results.interfaces !== undefined && pending === 0")))
        << eval(QStringLiteral("JSON.stringify(results)")).toString().toStdString();
    // The sound does load, so any failure to read it afterwards cannot come from a missing file.
    EXPECT_EQ(eval(QStringLiteral("results.namedAudio")).toString(), QStringLiteral("loaded"));
    click(QStringLiteral("plain"));
    ASSERT_TRUE(waitFor(QStringLiteral("window.clicked && pending === 0"), 120000))
        << eval(QStringLiteral("JSON.stringify(results)")).toString().toStdString();
    const std::string all = eval(QStringLiteral("JSON.stringify(results)")).toString().toStdString();
    // The order matches the order in which the page pushes its kits: shadow, declared, reopened,
    // written.
    const QStringList realms { QStringLiteral("shadow"), QStringLiteral("declared"), QStringLiteral("reopened"), QStringLiteral("written") };
    QStringList closed;
    for (const QString& realm : realms)
        closed.append(realm + QStringLiteral(":undefined,undefined,undefined,undefined"));
    EXPECT_EQ(eval(QStringLiteral("results.interfaces")).toString(), closed.join(QLatin1Char(';'))) << all;
    const QVariantMap results = eval(QStringLiteral("results")).toMap();
    for (const QString& realm : realms) {
        const QVariant read = results.value(QStringLiteral("samples-") + realm);
        // A read of samples may either fail or come back as a peak of exactly 0.0, that is,
        // silence; a recording must fail outright.
        EXPECT_TRUE(read.toString() == QStringLiteral("failed") || read.toDouble() == 0.0) << realm.toStdString() << ' ' << all;
        EXPECT_EQ(results.value(QStringLiteral("recording-") + realm).toString(), QStringLiteral("failed")) << realm.toStdString() << ' ' << all;
    }

    // Below the page's scripts: a script that has every one of these means (the program's own
    // world keeps them) gets nothing of the sound either, whichever frame it runs in.
    eval(QStringLiteral(R"(window.engineResults = {};
(function () {
  var el = document.getElementById('named');
  try { el.captureStream(); engineResults.capture = 'captured'; } catch (e) { engineResults.capture = e.name; }
  var context = new AudioContext(), analyser = context.createAnalyser();
  context.createMediaElementSource(el).connect(analyser);
  el.currentTime = 0;
  el.play().then(function () {
    var data = new Float32Array(analyser.fftSize), most = 0, reads = 0;
    var timer = setInterval(function () {
      analyser.getFloatTimeDomainData(data);
      for (var i = 0; i < data.length; i++) most = Math.max(most, Math.abs(data[i]));
      if (++reads >= 20) { clearInterval(timer); engineResults.played = el.currentTime > 0; engineResults.most = most; }
    }, 20);
  }, function (e) { engineResults.most = 'not played: ' + e.name; });
})(); 0)"),
        platform::WebView::World::Application);
    // The script above ends in 0, so its own evaluation returns a plain number, and its results
    // arrive later through a timer; they are waited for and read in the same Application world in
    // which they were written.
    ASSERT_TRUE(waitForScript(view.get(), QStringLiteral("window.engineResults.most !== undefined"), platform::WebView::World::Application, 120000));
    const std::string engine = evaluate(view.get(), QStringLiteral("JSON.stringify(engineResults)"), platform::WebView::World::Application)
                                   .toString()
                                   .toStdString();
    // Even this world, which keeps captureStream, gets SecurityError when it tries to capture the
    // element.
    EXPECT_EQ(evaluate(view.get(), QStringLiteral("engineResults.capture"), platform::WebView::World::Application).toString(),
        QStringLiteral("SecurityError"))
        << engine;
    // played being true shows the sound really did advance, so a peak of 0.0 means the graph
    // received silence rather than that nothing played.
    EXPECT_EQ(evaluate(view.get(), QStringLiteral("engineResults.played"), platform::WebView::World::Application).toBool(), true) << engine;
    EXPECT_EQ(evaluate(view.get(), QStringLiteral("engineResults.most"), platform::WebView::World::Application).toDouble(), 0.0) << engine;
}
