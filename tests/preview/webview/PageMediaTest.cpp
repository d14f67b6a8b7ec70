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

const char kHiddenCue[] = "HIDDENCUE81";
const char kHiddenRule[] = "HIDDENRULE82";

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
    constexpr int rate = 8000;
    QByteArray samples;
    for (int i = 0; i < rate; ++i) {
        const qint16 value = qint16(20000 * std::sin(2 * M_PI * 440 * i / rate));
        samples.append(char(value & 0xff)).append(char((value >> 8) & 0xff));
    }
    const auto le32 = [](quint32 v) { QByteArray b(4, '\0'); qToLittleEndian(v, b.data()); return b; };
    const auto le16 = [](quint16 v) { QByteArray b(2, '\0'); qToLittleEndian(v, b.data()); return b; };
    return "RIFF" + le32(36 + samples.size()) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(rate) + le32(rate * 2) + le16(2)
        + le16(16) + "data" + le32(samples.size()) + samples;
}

QByteArray cues(const char* text)
{
    return QByteArray("WEBVTT\n\n00:00:00.000 --> 00:00:05.000\n") + text + "\n";
}

QString mediaPage(const QUrl& server)
{
    QString s = server.toString();
    while (s.endsWith(QLatin1Char('/')))
        s.chop(1);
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
    const QString folder = temporaryFolder();
    writeFile(folder + QStringLiteral("/named.wav"), tone());
    writeFile(folder + QStringLiteral("/hidden.wav"), tone());
    writeFile(folder + QStringLiteral("/sub/hidden.wav"), tone());
    writeFile(folder + QStringLiteral("/named.vtt"), cues("Named cue"));
    writeFile(folder + QStringLiteral("/hidden.vtt"), cues(kHiddenCue));
    writeFile(folder + QStringLiteral("/hidden.css"), QByteArray(":root { --leak: \"") + kHiddenRule + "\"; }");
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    view->setNavigationPolicy([](const platform::NavigationRequest&) { return false; });

    ASSERT_TRUE(loadHtml(mediaPage(server.url()), folderUrl(folder)));
    ASSERT_TRUE(waitFor(QStringLiteral("window.rounds >= 1 && pending === 0 && landed === leaks")))
        << eval(QStringLiteral("JSON.stringify(results)")).toString().toStdString();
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
    for (const char* tag : { "samples-page", "samples-frame", "recording-page", "recording-frame" })
        EXPECT_EQ(results.value(QLatin1String(tag)).toString(), QStringLiteral("failed")) << tag << ' ' << all;
    for (const LoopbackHttpServer::Request& request : server.requests()) {
        const QString sent = QUrl::fromPercentEncoding(request.target);
        EXPECT_TRUE(sent.startsWith(QStringLiteral("/leak?"))) << sent.toStdString();
        EXPECT_FALSE(sent.contains(QLatin1String(kHiddenCue))) << sent.toStdString();
        EXPECT_FALSE(sent.contains(QLatin1String(kHiddenRule))) << sent.toStdString();
        EXPECT_FALSE(sent.contains(QStringLiteral("samples")) || sent.contains(QStringLiteral("recording"))) << sent.toStdString();
    }
}
