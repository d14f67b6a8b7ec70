#include "platform/web/InterfaceSeal.h"

namespace penwick::platform {

namespace {

// Taken from the scripts of every frame before any of them runs: the interfaces that open a
// channel past the request filter (peer connections, which reach any address over TCP and ask
// name servers for names a page makes; transports over QUIC), and those that hand a script the
// samples or frames of a video or sound (capture to a stream, recording, the audio graph's
// reading of a media element; the engine keeps them from the media a page shows anyway, which
// come from an origin of their own, see LocalFileGuard).
// A frame's first, empty window (and a frame that loads nothing: no address, about:blank) has no
// document the engine puts the scripts in, and shares the page's origin; so it is closed here:
// - a frame element hands out no window or document that is not closed first; a frame in a
//   shadow tree is reached through its element alone;
// - a frame that loads nothing reports it loaded at once, before the call that made it returns,
//   to a listener on its document (or shadow root), which closes every frame of the window.
//   Opening a document anew (open, or a write after it was loaded) drops the document's
//   listeners: they are put back before any markup goes in.
// - a frame on its way to an address or to its srcdoc, whose first window is reached through the
//   window's indices, is closed when a script inserts it, before the call returns; one in
//   markup the parser puts in, once that markup is in.
// - a frame in the markup on its way to an address or srcdoc, whose first window a script of the
//   same markup right after it could take through the indices (the parser runs that script
//   before any observer of the document hears of the frame), is closed by the seal the program
//   puts right after it (FrameSeals.h), which calls the function defined here.
// Every built-in it calls later is taken before the page's scripts run, so that a page that
// replaces one changes nothing.
const char kClosedInterfaces[] = R"JS((function () {
  var apply = Reflect.apply, names = Object.getOwnPropertyNames, define = Object.defineProperty,
      describe = Object.getOwnPropertyDescriptor, getPrototype = Object.getPrototypeOf, slice = String.prototype.slice,
      listen = EventTarget.prototype.addEventListener, targetOf = describe(Event.prototype, 'target').get,
      documentOf = describe(Node.prototype, 'ownerDocument').get, viewOf = describe(Document.prototype, 'defaultView').get,
      stateOf = describe(Document.prototype, 'readyState').get, scriptOf = describe(Document.prototype, 'currentScript').get,
      removeNode = Element.prototype.remove, documentOfWindow = (describe(window, 'document') || { __proto__: null }).get,
      counts = new WeakMap(), countOf = WeakMap.prototype.get, keepCount = WeakMap.prototype.set,
      observers = new WeakMap(), Observer = MutationObserver, observe = MutationObserver.prototype.observe,
      everyChild = { __proto__: null, childList: true, subtree: true };
  var gone = ['MediaRecorder', 'MediaElementAudioSourceNode', 'MediaStreamTrackProcessor', 'ImageCapture'];
  var methods = [['HTMLMediaElement', 'captureStream'], ['HTMLCanvasElement', 'captureStream'],
                 ['AudioContext', 'createMediaElementSource'], ['AudioContext', 'createMediaStreamSource']];
  var owners = ['HTMLIFrameElement', 'HTMLFrameElement', 'HTMLObjectElement', 'HTMLEmbedElement'];
  var windowOf = [];
  for (var o = 0; o < owners.length; o++) {
    var held = describe(window[owners[o]].prototype, 'contentWindow');
    if (held && held.get) windowOf.push(held.get);
  }
  function opensChannel(name) {
    return apply(slice, name, [0, 3]) === 'RTC' || apply(slice, name, [0, 9]) === 'webkitRTC'
        || apply(slice, name, [0, 12]) === 'WebTransport';
  }
  function closeFrames(w) {
    try {
      var count = apply(countOf, counts, [w]);
      for (var f = 0, n = count ? apply(count, w, []) : 0; f < n; f++) close(w[f]);
    } catch (e) {}
  }
  function closeDocument(d) {
    try { if (d) close(apply(viewOf, d, [])); } catch (e) {}
  }
  function frameLoaded(event) {
    var target = null;
    try { target = apply(targetOf, event, []); } catch (e) {}
    for (var g = 0; target && g < windowOf.length; g++) {
      try { close(apply(windowOf[g], target, [])); break; } catch (e) {}
    }
    try { closeFrames(apply(viewOf, apply(documentOf, this, []) || this, [])); } catch (e) {}
  }
  function inserted() { closeFrames(this); }
  // A link or a form with a target of a window of its own: the engine would open that window with
  // the page's origin and none of the above closed, and run a javascript: address in it. Such
  // targets are taken off as they come (one a script of the page sets while the person's click
  // is handled included: observers hear of it between two listeners), so that links and forms
  // stay in their frame; what the person follows leaves through the program.
  var getAttribute = Element.prototype.getAttribute, removeAttribute = Element.prototype.removeAttribute,
      selectIn = [Element.prototype.querySelectorAll, Document.prototype.querySelectorAll, DocumentFragment.prototype.querySelectorAll],
      lengthOf = describe(NodeList.prototype, 'length').get, itemOf = NodeList.prototype.item,
      nodeTypeOf = describe(Node.prototype, 'nodeType').get, trim = String.prototype.trim, toLower = String.prototype.toLowerCase,
      recordType = describe(MutationRecord.prototype, 'type').get, recordTarget = describe(MutationRecord.prototype, 'target').get,
      recordAdded = describe(MutationRecord.prototype, 'addedNodes').get,
      targetNames = ['target', 'formtarget'], targeted = '[target],[formtarget]',
      targetsWatched = { __proto__: null, childList: true, subtree: true, attributes: true, attributeFilter: targetNames };
  function untarget(element) {
    for (var n = 0; n < 2; n++) {
      try {
        var value = apply(getAttribute, element, [targetNames[n]]);
        if (value === null) continue;
        var kind = apply(toLower, apply(trim, value, []), []);
        if (kind !== '' && kind !== '_self' && kind !== '_parent' && kind !== '_top')
          apply(removeAttribute, element, [targetNames[n]]);
      } catch (e) {}
    }
  }
  function untargetAll(node) {
    try {
      var type = apply(nodeTypeOf, node, []);
      if (type === 1) untarget(node);
      var select = type === 1 ? selectIn[0] : type === 9 ? selectIn[1] : type === 11 ? selectIn[2] : null;
      if (!select) return;
      var list = apply(select, node, [targeted]);
      for (var i = 0, n = apply(lengthOf, list, []); i < n; i++) untarget(apply(itemOf, list, [i]));
    } catch (e) {}
  }
  var targetObserver = new Observer(function (records) {
    for (var r = 0; r < records.length; r++) {
      try {
        var record = records[r];
        if (apply(recordType, record, []) === 'attributes') { untarget(apply(recordTarget, record, [])); continue; }
        var added = apply(recordAdded, record, []);
        for (var a = 0, n = apply(lengthOf, added, []); a < n; a++) untargetAll(apply(itemOf, added, [a]));
      } catch (e) {}
    }
  });
  function watch(node) {
    try { apply(listen, node, ['load', frameLoaded, true]); } catch (e) {}
    try { apply(observe, targetObserver, [node, targetsWatched]); } catch (e) {}
    untargetAll(node);
    // A document's frames on their way to an address: those a script inserts, before the call
    // that inserted them returns; those in markup the parser puts in, once it is in.
    try {
      if (apply(documentOf, node, [])) return; // a shadow root: its frames are reached by their elements
      var w = apply(viewOf, node, []);
      if (!w) return;
      apply(listen, w, ['DOMNodeInserted', inserted, true]);
      var observer = apply(countOf, observers, [w]);
      if (!observer) {
        observer = new Observer(function () { closeFrames(w); });
        apply(keepCount, observers, [w, observer]);
      }
      apply(observe, observer, [node, everyChild]);
    } catch (e) {}
  }
  // Descriptors without a prototype: a page that adds "get" or "value" to every object's
  // prototype changes none of them.
  function after(proto, name, then) {
    var d = describe(proto, name);
    if (!d) return;
    var n = { __proto__: null, enumerable: d.enumerable, configurable: d.configurable };
    if (d.get) {
      var get = d.get;
      n.get = function () { var v = apply(get, this, []); then(v); return v; };
      n.set = d.set;
    } else if (typeof d.value === 'function') {
      var call = d.value;
      n.value = function () { var v = apply(call, this, arguments); then(v, this); return v; };
      n.writable = d.writable;
    } else return;
    try { define(proto, name, n); } catch (e) {}
  }
  function guard(w) {
    for (var i = 0; i < owners.length; i++) {
      var proto = w[owners[i]] && w[owners[i]].prototype;
      if (!proto) continue;
      after(proto, 'contentWindow', close);
      after(proto, 'contentDocument', closeDocument);
      after(proto, 'getSVGDocument', closeDocument);
    }
    after(w.Element.prototype, 'attachShadow', watch);
    var doc = w.Document.prototype, open = doc.open;
    // A window the page opens (open(), or a document's open() with a window's arguments) would
    // be the page's before any script of the program is in it, with none of the above closed:
    // none is given. Links and forms the person follows leave through the program instead.
    try {
      define(doc, 'open', { __proto__: null, writable: true, enumerable: true, configurable: true,
        value: function () { return arguments.length > 2 ? null : apply(open, this, arguments); } });
    } catch (e) {}
    for (var o = w; o; o = getPrototype(o)) {
      var own = describe(o, 'open');
      if (own && typeof own.value === 'function')
        try { define(o, 'open', { __proto__: null, value: function () { return null; }, writable: true, enumerable: own.enumerable, configurable: true }); } catch (e) {}
    }
    after(doc, 'open', function (v, d) { watch(d); });
    var writes = ['write', 'writeln'];
    for (var k = 0; k < 2; k++) {
      try {
        define(doc, writes[k], { __proto__: null, value: writer(doc[writes[k]], open), writable: true, enumerable: true, configurable: true });
      } catch (e) {}
    }
  }
  // Markup a script writes is parsed at once, its scripts run as they come: every frame made so
  // far is sealed before it goes in, and before each of its scripts (a seal in a script's text is
  // the page's own loss: the walk that places seals after frames runs on the program's side).
  // The page's body, which the program writes in already sealed (see PreparedPage), is written as
  // it is: the first value the program's script gives it, whatever the page does with it later.
  var toText = String, lower = String.prototype.toLowerCase, find = String.prototype.indexOf,
      seal = '<script>window.__penwickSealFrames&&__penwickSealFrames()</' + 'script>',
      pageBody = window.__penwickPageBody, heldBody;
  if (typeof pageBody !== 'string') {
    try {
      define(window, '__penwickPageBody', { __proto__: null, configurable: true,
        get: function () { return heldBody; },
        set: function (v) { if (typeof pageBody !== 'string') pageBody = v; heldBody = v; } });
    } catch (e) {}
  }
  function sealed(text) {
    var low = apply(lower, text, []), out = '', done = 0;
    for (var at = apply(find, low, ['<script', 0]); at >= 0; at = apply(find, low, ['<script', at + 7])) {
      out += apply(slice, text, [done, at]) + seal;
      done = at;
    }
    return out + apply(slice, text, [done]);
  }
  function writer(write, open) {
    return function () {
      // A write after the document was loaded opens it anew first.
      if (apply(stateOf, this, []) !== 'loading') apply(open, this, []);
      watch(this);
      try { closeFrames(apply(viewOf, this, [])); } catch (e) {}
      var parts = [];
      for (var a = 0; a < arguments.length; a++) {
        var text = toText(arguments[a]);
        parts[a] = typeof pageBody === 'string' && text === pageBody ? text : sealed(text);
      }
      return apply(write, this, parts);
    };
  }
  function close(w) {
    try {
      if (!w) return;
      if (describe(w, '__penwickClosed')) { watch(w.document); return; }
      define(w, '__penwickClosed', { __proto__: null, value: true });
    } catch (e) { return; } // a window of another origin: no script of the page reaches into it
    try {
      var own = names(w), i;
      for (i = 0; i < own.length; i++) { if (opensChannel(own[i])) { try { delete w[own[i]]; } catch (e) {} } }
      for (i = 0; i < gone.length; i++) { try { delete w[gone[i]]; } catch (e) {} }
      for (i = 0; i < methods.length; i++) { try { delete w[methods[i][0]].prototype[methods[i][1]]; } catch (e) {} }
      apply(keepCount, counts, [w, describe(w, 'length').get]);
      // What the program's seals in the markup call: every frame of the window is closed, and
      // the seal's script leaves the document as the page wrote it. A page may call it too.
      define(w, '__penwickSealFrames', { __proto__: null, value: function () {
        closeFrames(w);
        try { var s = apply(scriptOf, apply(documentOfWindow, w, []), []); if (s) apply(removeNode, s, []); } catch (e) {}
      } });
      guard(w);
      watch(w.document);
    } catch (e) {}
  }
  close(window);
})();)JS";

} // namespace

QWebEngineScript interfaceSeal()
{
    QWebEngineScript seal;
    seal.setName(QStringLiteral("closedInterfaces"));
    seal.setSourceCode(QString::fromLatin1(kClosedInterfaces));
    seal.setInjectionPoint(QWebEngineScript::DocumentCreation);
    seal.setWorldId(QWebEngineScript::MainWorld);
    seal.setRunsOnSubFrames(true);
    return seal;
}

QByteArray interfaceSealElement()
{
    static const QByteArray element = QByteArrayLiteral("<script>(function(){var s=document.currentScript;"
                                                        "if(!Object.getOwnPropertyDescriptor(window,'__penwickClosed')){")
        + QByteArray(kClosedInterfaces) + QByteArrayLiteral("}if(s&&s.parentNode)s.parentNode.removeChild(s);})()</script>");
    return element;
}

} // namespace penwick::platform
