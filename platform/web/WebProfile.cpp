#include "platform/web/WebProfile.h"

#include "platform/StandardLocations.h"
#include "platform/web/LocalFileGuard.h"
#include "platform/web/PageScheme.h"

#include <QCoreApplication>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

namespace penwick::platform {

namespace {

// Taken from the scripts of every frame before any of them runs: the interfaces that open a
// channel past the request filter (peer connections, which reach any address over UDP and TCP
// and ask name servers for names a page makes; transports over QUIC), and those that hand a
// script the samples or frames of a video or sound (capture to a stream, recording, the audio
// graph's reading of a media element).
// A frame that loads nothing (no address, about:blank) has no document of its own for the
// scripts to be put in, and shares the page's origin: it is closed when its element reports it
// loaded (at once, before the call that made it returns), and so is every frame of the window.
// Every built-in it calls later is taken before the page's scripts run, so that a page that
// replaces one changes nothing.
const char kClosedInterfaces[] = R"JS((function () {
  var apply = Reflect.apply, names = Object.getOwnPropertyNames, define = Object.defineProperty,
      describe = Object.getOwnPropertyDescriptor, slice = String.prototype.slice;
  var gone = ['MediaRecorder', 'MediaElementAudioSourceNode', 'MediaStreamTrackProcessor', 'ImageCapture'];
  var methods = [['HTMLMediaElement', 'captureStream'], ['HTMLCanvasElement', 'captureStream'],
                 ['AudioContext', 'createMediaElementSource'], ['AudioContext', 'createMediaStreamSource']];
  function opensChannel(name) {
    return apply(slice, name, [0, 3]) === 'RTC' || apply(slice, name, [0, 9]) === 'webkitRTC'
        || apply(slice, name, [0, 12]) === 'WebTransport';
  }
  function close(w) {
    try {
      if (!w || describe(w, '__penwickClosed')) return;
      define(w, '__penwickClosed', { value: true });
      var own = names(w), i;
      for (i = 0; i < own.length; i++) { if (opensChannel(own[i])) { try { delete w[own[i]]; } catch (e) {} } }
      for (i = 0; i < gone.length; i++) { try { delete w[gone[i]]; } catch (e) {} }
      for (i = 0; i < methods.length; i++) { try { delete w[methods[i][0]].prototype[methods[i][1]]; } catch (e) {} }
      var count = describe(w, 'length').get;
      w.document.addEventListener('load', function () {
        for (var f = 0, n = apply(count, w, []); f < n; f++) close(w[f]);
      }, true);
    } catch (e) {}
  }
  close(window);
})();)JS";

} // namespace

QWebEngineProfile* sharedWebProfile()
{
    static QWebEngineProfile* profile = [] {
        auto* p = new QWebEngineProfile(QCoreApplication::instance());
        QWebEngineSettings* s = p->settings();
        s->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
        // Pages come from PageScheme, under an origin per folder; file: pages would all be one
        // origin that reads every local file.
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        // Only windows the user asked for (a click, a key) get as far as the page's policy.
        s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        // No name of a link, nor one a page makes, is looked up before anything loads.
        s->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
        QWebEngineScript closed;
        closed.setName(QStringLiteral("closedInterfaces"));
        closed.setSourceCode(QString::fromLatin1(kClosedInterfaces));
        closed.setInjectionPoint(QWebEngineScript::DocumentCreation);
        closed.setWorldId(QWebEngineScript::MainWorld);
        closed.setRunsOnSubFrames(true);
        p->scripts()->insert(closed);
        p->setUrlRequestInterceptor(new LocalFileGuard({ resourcesDirectory() }, p));
        p->installUrlSchemeHandler(PageScheme::name, PageScheme::instance());
        return p;
    }();
    return profile;
}

} // namespace penwick::platform
