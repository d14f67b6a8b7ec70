#include "platform/web/WebView.h"
#include "platform/FreeMemory.h"
#include "platform/HeldFiles.h"

#include "platform/StandardLocations.h"
#include "platform/OffThread.h"
#include "platform/web/BodyUpdate.h"
#include "platform/web/HtmlChunks.h"
#include "platform/web/InPageLinkBridge.h"
#include "platform/web/LostPageFocus.h"
#include "platform/web/PageAnswerGuard.h"
#include "platform/web/PagePolicy.h"
#include "platform/web/PageScheme.h"
#include "platform/web/PreparedPage.h"
#include "platform/web/ScriptText.h"
#include "platform/web/WebPage.h"
#include "platform/web/WebProfile.h"

#include <QApplication>
#include <QChildEvent>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFocusEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QDateTime>
#include <QResizeEvent>
#include <QMenu>
#include <QMimeData>
#include <QPageLayout>
#include <QPageSize>
#include <QPointer>
#include <QRegularExpression>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>
#include <QWebChannel>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace penwick::platform {

namespace {

QString makeBridgeSource()
{
    QFile channelJs(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    QString source;
    if (channelJs.open(QIODevice::ReadOnly))
        source = QString::fromUtf8(channelJs.readAll());
    source += QStringLiteral(R"JS(
;(function () {
  if (window.__inPageLinks !== undefined) return;
  window.__inPageLinks = null;
  if (typeof qt !== 'undefined' && qt.webChannelTransport)
    new QWebChannel(qt.webChannelTransport, function (channel) { window.__inPageLinks = channel.objects.inPageLinks; });
  document.addEventListener('click', function (event) {
    var bridge = window.__inPageLinks;
    if (!bridge || !bridge.enabled || event.defaultPrevented) return;
    var node = event.target;
    while (node && !(node.nodeType === 1 && node.localName === 'a')) node = node.parentNode;
    if (!node) return;
    var href = node.getAttribute('href');
    if (href === null || href.charAt(0) !== '#') return;
    event.preventDefault();
    bridge.linkClicked(href.substring(1));
  }, true);
  // Only the person's own activation of a link or of a form's submit leaves the page, and only
  // for that link's or form's address: the engine refuses every navigation the page starts, so
  // the address goes to the view, which asks its policy. A script's click, window.open, a
  // location change or a form submitted from a script goes nowhere.
  var waiting = [], activation = null;
  function report(kind, url) {
    var bridge = window.__inPageLinks;
    if (bridge) bridge.linkActivated(kind, url); else waiting.push([kind, url]);
  }
  (function flush() {
    if (window.__inPageLinks) { waiting.splice(0).forEach(function (w) { window.__inPageLinks.linkActivated(w[0], w[1]); }); return; }
    setTimeout(flush, 50);
  })();
  // Where the person's own Tab or press last put the focus. A key activates only there: a script
  // that focuses a link or a field of its choice (hidden, say) gets no Enter of the person's.
  // The engine moves the focus once the press or key has been dispatched, unless the page
  // cancelled it, and a press focuses what it landed in.
  var focusCause = null, personFocus = null;
  function causesFocus(event) {
    if (!event.isTrusted) return;
    focusCause = event;
    setTimeout(function () { if (focusCause === event) focusCause = null; }, 0);
  }
  window.addEventListener('focusin', function (event) {
    var cause = focusCause, node = event.target;
    focusCause = null;
    var byPerson = cause && cause.eventPhase === 0 && !cause.defaultPrevented
      && (cause.type !== 'mousedown' || (node && node.contains && node.contains(cause.target)));
    personFocus = byPerson ? node : null;
  }, true);
  function activated(event, key) {
    activation = { node: event.target, key: key };
    setTimeout(function () { activation = null; }, 0);
  }
  var XLINK = 'http://www.w3.org/1999/xlink';
  function hrefOf(node) {
    if (node.hasAttribute('href')) return node.getAttribute('href');
    if (node.namespaceURI === 'http://www.w3.org/2000/svg' && node.hasAttributeNS(XLINK, 'href')) return node.getAttributeNS(XLINK, 'href');
    return null;
  }
  function linkOf(node) {
    while (node && !(node.nodeType === 1 && (node.localName === 'a' || node.localName === 'area') && hrefOf(node) !== null))
      node = node.parentNode;
    return node;
  }
  // The address a link leads to now (an SVG link's href is no string).
  function addressOf(link) {
    var href = hrefOf(link);
    if (href === null) return null;
    try { return new URL(typeof link.href === 'string' ? link.href : href, document.baseURI); } catch (e) { return null; }
  }
  function onLink(event) {
    if (!event.isTrusted || (event.button !== 0 && event.button !== 1)) return;
    var link = linkOf(event.target);
    if (!link || hrefOf(link).charAt(0) === '#') return; // in the page
    // A click that no press made (Enter's) counts only on a link the person's focus is on.
    if (event.detail === 0 && link !== personFocus) return;
    // Decided once the page has had the click, as a browser does: a page that cancels it
    // (return false, preventDefault) opens nothing; a javascript: link runs in the page only.
    setTimeout(function () {
      if (event.defaultPrevented) return;
      var url = addressOf(link);
      if (url && url.protocol !== 'javascript:') report('link', url.href);
    }, 0);
  }
  window.addEventListener('mousedown', causesFocus, true);
  window.addEventListener('click', function (event) { if (event.isTrusted) activated(event, false); onLink(event); }, true);
  window.addEventListener('auxclick', onLink, true);
  window.addEventListener('keydown', function (event) {
    if (!event.isTrusted) return;
    if (event.key === 'Tab') causesFocus(event);
    else if (event.key === 'Enter') activated(event, true);
  }, true);
  // What a drag out of the page carries is what the person pressed on: a link's own address,
  // or the text selected; noted before any script of the page has seen the drag, since a page
  // may put in the drag what it likes (a file's address under a harmless link, say).
  window.addEventListener('dragstart', function (event) {
    if (!event.isTrusted) return;
    var link = linkOf(event.target), url = link ? addressOf(link) : null;
    var text = link ? '' : String(window.getSelection());
    var bridge = window.__inPageLinks;
    if (bridge) bridge.dragStarted(url ? url.href : '', text);
  }, true);
  window.addEventListener('submit', function (event) {
    var form = event.target, submitter = event.submitter || null, by = activation;
    if (!event.isTrusted || !by || !form || !form.contains(by.node)) return;
    if (by.key ? by.node !== personFocus : !(submitter && (submitter === by.node || submitter.contains(by.node)))) return;
    var action = submitter && submitter.hasAttribute('formaction') ? submitter.formAction : form.action;
    var method = (submitter && submitter.hasAttribute('formmethod') ? submitter.formMethod : form.method || 'get').toLowerCase();
    if (method === 'dialog') return;
    var url = new URL(action, document.baseURI);
    if (method === 'get') {
      var data = new FormData(form);
      if (submitter && submitter.name) data.append(submitter.name, submitter.value);
      url.search = new URLSearchParams(data).toString();
    }
    // The engine posts nothing itself (the page policy allows no form action); a page that
    // cancels the submit sends nothing.
    setTimeout(function () { if (!event.defaultPrevented) report('form', url.href); }, 0);
  }, true);
})();
)JS");
    return source;
}

const QString& bridgeSource()
{
    static const QString source = makeBridgeSource();
    return source;
}

UrlOpener& defaultOpener()
{
    static UrlOpener opener = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    return opener;
}

} // namespace

WebView::WebView(QWidget* parent)
    : QWebEngineView(parent)
    , m_chunkMarker(QStringLiteral("penwick-chunk-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    , m_updateTask(QStringLiteral("penwick-update-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    , m_alive(std::make_shared<bool>(true))
{
    m_page = new WebPage(sharedWebProfile(), this);
    setPage(m_page);
    setAcceptDrops(false);
    m_bridge = new InPageLinkBridge(this);
    m_channel = new QWebChannel(this);
    m_channel->registerObject(QStringLiteral("inPageLinks"), m_bridge);
    m_page->setWebChannel(m_channel, QWebEngineScript::ApplicationWorld);
    installPageScripts();

    connect(m_page, &QWebEnginePage::loadStarted, this, &WebView::onLoadStarted);
    connect(m_page, &QWebEnginePage::loadFinished, this, &WebView::onLoadFinished);
    connect(m_page, &WebPage::inPageAnchorRequested, this, &WebView::scrollToAnchor);
    m_answerGuard = new PageAnswerGuard(m_page, this);
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this, [this](QWebEnginePage::RenderProcessTerminationStatus status) {
        // Killed (out of memory, say) or crashed, the page process leaves an empty pane that no
        // later update would reach: the page comes back, once the engine is done with the loss.
        // A page that stopped answering would only stop again.
        // The engine reports the end of the load the process took with it, before either runs:
        // a load that waited for that end then goes to a new process, and is the page coming back.
        const quint64 issued = m_loadsIssued;
        const auto unlessLoadIssuedSince = [this, issued](void (WebView::*then)()) {
            QMetaObject::invokeMethod(this, [this, issued, then] {
                if (m_loadsIssued == issued)
                    (this->*then)();
            }, Qt::QueuedConnection);
        };
        if (m_answerGuard->takeEnded())
            unlessLoadIssuedSince(&WebView::endUnansweringPage);
        else if (status != QWebEnginePage::NormalTerminationStatus)
            unlessLoadIssuedSince(&WebView::reloadLostPage);
    });
    // A page that comes back in a new process takes no key typed meanwhile, in any window.
    m_lostPageFocus = new LostPageFocus(this, m_page);
    connect(m_bridge, &InPageLinkBridge::activated, this, [this](const QString& kind, const QUrl& url) {
        if (!m_page->activated(kind, url))
            return;
        // A page the person went to: a load of ours, although the engine may report no start of
        // its own for it (it was still turning down the click's own navigation). Its body is not
        // the one we gave.
        m_navigating = true;
        ++m_epoch;
        m_loadedBody.clear();
        m_loadedPieces.reset();
    });
    connect(m_bridge, &InPageLinkBridge::dragOffered, this, [this](const QUrl& url, const QString& text) {
        m_dragOffer = DragOffer { url, text };
        if (m_dragData) {
            putDragOffer(m_dragData); // the drag began before the page's word came
            m_dragOffer.reset();
        }
    });
    static PageDragFilter* dragFilter = [] {
        auto* filter = new PageDragFilter(qApp);
        qApp->installEventFilter(filter);
        return filter;
    }();
    Q_UNUSED(dragFilter);
    connect(m_bridge, &InPageLinkBridge::clicked, this, [this](const QString& target) {
        if (m_inPageLinkHandler)
            m_inPageLinkHandler(target);
    });
}

WebView::~WebView()
{
    *m_alive = false;
    if (m_inspector)
        delete m_inspector;
    PageScheme::instance()->removePages(this);
    // The page goes before its profile and before this widget's parts.
    setPage(nullptr);
    delete m_page;
    m_page = nullptr;
}

void WebView::installPageScripts()
{
    QWebEngineScript script;
    script.setName(QStringLiteral("inPageLinks"));
    script.setSourceCode(bridgeSource());
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(false);
    m_page->scripts().insert(script);

    QWebEngineScript updateListener;
    updateListener.setName(QStringLiteral("updateTask"));
    updateListener.setSourceCode(m_updateTask.listenerScript());
    updateListener.setInjectionPoint(QWebEngineScript::DocumentCreation);
    updateListener.setWorldId(QWebEngineScript::MainWorld);
    updateListener.setRunsOnSubFrames(false);
    m_page->scripts().insert(updateListener);
}

QString WebView::literal(const QString& text)
{
    return ScriptText::literal(text);
}

void WebView::reloadLostPage()
{
    m_bodyCheck.reset(); // a lost page answers nothing
    if (!m_reload)
        return;
    // A page that ends its own process (a script that grows without end, say) would otherwise
    // come back and end it again, for as long as it is shown.
    if (std::exchange(m_reloadedAfterLoss, true)) {
        setPageGone(true);
        return;
    }
    const std::optional<QString> body = m_latestBody;
    const std::function<void()> reload = m_reload;
    const bool wasReloading = std::exchange(m_reloading, true);
    if (body && m_reloadWithBody) {
        // One load of the page with the body given last in it: played first, the page last
        // loaded would come back as it was, possibly to stop again before that body reached it
        // (and a long one would take all its time again for nothing).
        m_hasPendingBody = false;
        m_pendingBody.clear();
        const std::function<void(const QString&)> reloadWithBody = m_reloadWithBody; // the load sets it anew
        reloadWithBody(*body);
    } else {
        reload();
        if (body)
            setBodyHtml(*body);
    }
    m_reloading = wasReloading;
}

void WebView::endUnansweringPage()
{
    // Its load, if it was still loading, ends here: one asked for since goes to the engine now.
    m_navigating = false;
    m_loadIssued = false;
    m_bodyCheck.reset();
    if (issueWaitingLoad())
        return;
    setPageGone(true, GoneReason::NotAnswering);
}

void WebView::serveBodyInPlace()
{
    if (!m_reload)
        return;
    // The same page again, its body served in it, and the body given since on top, as after a
    // lost page process.
    const std::optional<QString> body = m_latestBody;
    const std::function<void()> reload = m_reload; // the load sets m_reload anew
    const bool wasReloading = std::exchange(m_reloading, true);
    m_bodyServed = true;
    reload();
    m_bodyServed = false;
    if (body)
        setBodyHtml(*body);
    m_reloading = wasReloading;
}

bool WebView::documentGiven(const QString& key)
{
    if (m_reloading || key == m_givenKey)
        return false;
    m_givenKey = key;
    m_reloadedAfterLoss = false;
    return true;
}

void WebView::setPageGone(bool gone, GoneReason reason)
{
    if (gone == m_pageGone)
        return;
    m_pageGone = gone;
    if (gone && !m_goneNotice) {
        m_goneNotice = new QLabel(this);
        m_goneNotice->setObjectName(QStringLiteral("pageGoneNotice"));
        m_goneNotice->setAlignment(Qt::AlignCenter);
        m_goneNotice->setWordWrap(true);
        m_goneNotice->setMargin(24);
        m_goneNotice->setAutoFillBackground(true);
    }
    // What brings the page back is another page or body (see documentGiven): an edit that leaves
    // the page as it was (a blank line, a trailing space) would only end it again, and does not.
    if (gone && reason == GoneReason::NotAnswering && m_ownScripts)
        m_goneNotice->setText(tr("This page is not shown: it stopped answering (a script of the page may run without end), "
                                 "so its process was ended. It is shown again when an edit changes the preview."));
    else if (gone && reason == GoneReason::NotAnswering)
        m_goneNotice->setText(tr("This page is not shown: it stopped answering while its process worked too long, "
                                 "so that process was ended. It is shown again when an edit changes the preview."));
    else if (gone && m_ownScripts)
        m_goneNotice->setText(tr("This page is not shown: its process ended twice (a script of the page may use too much "
                                 "memory, or crashed it). It is shown again when an edit changes the preview."));
    else if (gone)
        m_goneNotice->setText(tr("This page is not shown: its process ended twice (the page may need more memory than "
                                 "there is). It is shown again when an edit changes the preview."));
    if (m_goneNotice) {
        m_goneNotice->setGeometry(rect());
        m_goneNotice->setVisible(gone);
        if (gone)
            m_goneNotice->raise();
    }
    if (gone) {
        pump(); // the scripts waiting are answered
        dropLostPage();
    }
    emit pageGoneChanged(gone);
}

void WebView::dropLostPage()
{
    // What only the lost page needed goes (a long page's text, its pieces, the script that wrote
    // its body), and the memory freed with it and with the page's process goes back to the
    // system: the program kept its heap for the page's requests. What brings the page back stays.
    PageScheme::instance()->removePages(this);
    setPageBody(std::nullopt);
    m_knownBody = {};
    m_bodyEpoch = ~quint64(0);
    m_loadedBody.clear();
    m_loadedPieces.reset();
    m_loadedShapes.clear();
    // The engine lets go of the page's requests (a hundred thousand images, say) over the
    // following minute or more on a busy machine: what it frees goes back too, every few
    // seconds while the page stays gone, a dozen times. Not a guard: only when memory goes back.
    releaseNowAndLaterWhileGone(12);
}

void WebView::releaseNowAndLaterWhileGone(int timesLater)
{
    QThreadPool::globalInstance()->start([] { releaseFreeMemory(); });
    if (timesLater <= 0)
        return;
    QTimer::singleShot(10000, this, [this, timesLater] {
        if (m_pageGone)
            releaseNowAndLaterWhileGone(timesLater - 1);
    });
}

void WebView::resizeEvent(QResizeEvent* event)
{
    QWebEngineView::resizeEvent(event);
    if (m_goneNotice)
        m_goneNotice->setGeometry(rect());
}

void WebView::loadHtml(const QString& html, const QUrl& baseUrl)
{
    if (!documentGiven(html) && m_pageGone)
        return;
    setPageGone(false);
    m_reload = [this, html, baseUrl] { loadHtml(html, baseUrl); };
    m_reloadWithBody = [this, html, baseUrl](const QString& body) { loadHtml(BodyUpdate::withBody(html, body), baseUrl); };
    m_latestBody.reset();
    m_answerGuard->setPageSize(html.size());
    m_page->setPageBaseUrl(baseUrl);
    m_loadIssued = true;
    // The page comes from the program's own scheme under its folder's origin (the resources'
    // when it has no local base), never as a file: or data: page: those could read local files.
    QString folder = resourcesDirectory();
    if (baseUrl.isLocalFile()) {
        folder = baseUrl.toLocalFile();
        if (!folder.endsWith(QLatin1Char('/')))
            folder = QFileInfo(folder).path();
    }
    m_origin = PageScheme::instance()->originOf(folder);
    m_folder = folder;
    // Splitting, sealing and writing out a long page takes a while: a worker does it, and the
    // load goes to the engine once it is done, unless another load was asked for meanwhile.
    // Until then the load is pending as any other: bodies and scripts given wait for it.
    const quint64 ticket = ++m_pageTickets;
    const bool inPlace = m_bodyServed;
    runOffThread(this, [html, baseUrl, origin = m_origin, folder, inPlace] { return PreparedPage::build(html, baseUrl, origin, folder, inPlace); },
        [this, ticket, folder](PreparedPage prepared) {
            if (ticket != m_pageTickets)
                return;
            PageScheme::instance()->addShownFiles(folder, prepared.shownFiles);
            m_loadedBody = std::move(prepared.body);
            m_loadedPieces = std::move(prepared.pieces);
            m_loadedShapes = std::move(prepared.pieceShapes);
            m_bodyWritten = prepared.bodyScript.has_value();
            issueLoad([this, folder, page = std::move(prepared.page)] { return PageScheme::instance()->addPage(this, folder, page); },
                prepared.bodyScript);
        });
}

void WebView::setPageBody(const std::optional<QString>& source)
{
    QWebEngineScriptCollection& scripts = m_page->scripts();
    for (const QWebEngineScript& old : scripts.find(PreparedPage::bodyScriptName()))
        scripts.remove(old);
    if (!source)
        return;
    QWebEngineScript script;
    script.setName(PreparedPage::bodyScriptName());
    script.setSourceCode(*source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    scripts.insert(script);
}

QString WebView::withPageAddresses(const QString& html) const
{
    return PageScheme::withPageAddresses(html, m_origin);
}

void WebView::loadUrl(const QUrl& url)
{
    if (url.isLocalFile()) {
        loadFile(url.toLocalFile(), QUrl::fromLocalFile(QFileInfo(url.toLocalFile()).path() + QLatin1Char('/')));
        return;
    }
    if (!documentGiven(QLatin1String("url ") + url.toString()) && m_pageGone)
        return;
    setPageGone(false);
    m_reload = [this, url] { loadUrl(url); };
    m_reloadWithBody = {};
    m_latestBody.reset();
    ++m_pageTickets; // a page still being put together is not loaded
    m_loadedBody.clear();
    m_loadedPieces.reset();
    m_bodyWritten = false;
    m_page->setPageBaseUrl({});
    m_loadIssued = true;
    m_origin.clear();
    issueLoad([url] { return url; }, std::nullopt);
}

void WebView::loadFile(const QString& file, const QUrl& folderUrl)
{
    // A file read again may hold another page: it counts as a change.
    documentGiven(QLatin1String("file ") + file + QLatin1Char('\n') + folderUrl.toString() + QLatin1Char('\n')
        + QFileInfo(file).lastModified().toString(Qt::ISODateWithMs));
    setPageGone(false);
    m_reload = [this, file, folderUrl] { loadFile(file, folderUrl); };
    m_reloadWithBody = {};
    m_latestBody.reset();
    m_answerGuard->setPageSize(QFileInfo(file).size());
    ++m_pageTickets; // a page still being put together is not loaded
    m_loadedBody.clear();
    m_loadedPieces.reset();
    m_bodyWritten = false;
    m_page->setPageBaseUrl({});
    m_loadIssued = true;
    const QString folder = folderUrl.isLocalFile() ? folderUrl.toLocalFile() : QString();
    m_origin = PageScheme::instance()->originOf(folder);
    m_folder = folder;
    issueLoad([this, file, folder] { return PageScheme::instance()->addFilePage(this, file, folder); }, std::nullopt);
}

QUrl WebView::baseUrl() const
{
    return m_page->pageBaseUrl();
}

bool WebView::isLoadPending() const
{
    // The engine says it is loading while it turns down a navigation the page started, too:
    // only loads that were let through count.
    return m_loadIssued || m_navigating || m_bodyCheck.has_value();
}

void WebView::issueLoad(std::function<QUrl()> address, const std::optional<QString>& body)
{
    // One navigation at a time: one started while another was under way could come up, in a
    // new page process (another folder's origin), without the scripts set for its creation,
    // so without its body. The newer waits for the older to end; only the latest waits, and
    // its page is handed to the scheme only then, so that the older still finds its own.
    if (m_navigating) {
        m_waitingLoad = WaitingLoad { std::move(address), body };
        return;
    }
    m_navigating = true;
    ++m_loadsIssued;
    m_issuedUrl = address();
    setPageBody(body);
    m_lostPageFocus->loadIssued();
    m_page->load(m_issuedUrl);
}

bool WebView::issueWaitingLoad()
{
    if (!m_waitingLoad)
        return false;
    const WaitingLoad next = *std::exchange(m_waitingLoad, std::nullopt);
    m_loadIssued = true;
    issueLoad(next.address, next.body);
    return true;
}

void WebView::onLoadStarted()
{
    // A navigation the page started and the policy refused (a script's location change or
    // reload, say) leaves the document as it is: nothing new is loading.
    if (!m_loadIssued && m_page->lastNavigationRefused())
        return;
    m_loadIssued = false;
    m_navigating = true;
    m_bodyCheck.reset();
    ++m_epoch;
}

void WebView::onLoadFinished(bool ok)
{
    if (m_loadIssued && !m_page->isLoading() && m_page->url() == m_issuedUrl) {
        // A load issued while another was under way: the engine reports one start for both.
        m_loadIssued = false;
        ++m_epoch;
    }
    if (m_page->isLoading())
        return; // a load that another one replaced
    if (!m_navigating) {
        pump(); // the end of a navigation the policy refused: the page stays, nothing was loaded
        return;
    }
    m_navigating = false;
    m_lostPageFocus->release();
    if (ok)
        restoreLinkBridge();
    if (issueWaitingLoad())
        return;
    if (isLoadPending())
        return;
    setPageBody(std::nullopt); // written by now
    if (m_bodyWritten)
        checkBodyWritten(ok);
    else
        finishLoad(ok);
}

void WebView::restoreLinkBridge()
{
    // The engine does not always give a new page process the scripts set for a document's
    // creation (after a page process was ended, say): without the bridge no link of the page
    // would open. Running it again is harmless: it does nothing where it ran.
    std::weak_ptr<bool> alive = m_alive;
    send(QStringLiteral("window.__inPageLinks === undefined"), World::Application, [this, alive](const QVariant& missing) {
        const auto live = alive.lock();
        if (live && *live && missing.toBool())
            send(bridgeSource(), World::Application, {});
    });
}

void WebView::checkBodyWritten(bool ok)
{
    // The engine does not always hand a new page process the scripts set for its creation, and
    // then the writer found no body: the load ends only with a page that holds its body, so
    // that nothing the owner reads or runs once it ends goes to a page about to be replaced.
    // Until the page answers, the load is still pending and scripts given wait.
    m_bodyCheck = m_epoch;
    std::weak_ptr<bool> alive = m_alive;
    send(QStringLiteral("(function(){var b=document.body;if(!b||!b.hasAttribute('data-penwick-unwritten'))return false;"
                        "b.removeAttribute('data-penwick-unwritten');return true;})()"),
        World::Application, [this, alive, epoch = m_epoch, ok](const QVariant& unwritten) {
            const auto live = alive.lock();
            if (!live || !*live || m_bodyCheck != epoch)
                return; // another load started meanwhile
            m_bodyCheck.reset();
            if (isLoadPending())
                return; // and another was asked for: it ends in its stead
            if (unwritten.toBool())
                serveBodyInPlace();
            else
                finishLoad(ok);
        });
}

void WebView::finishLoad(bool ok)
{
    if (m_hasPendingBody) {
        m_hasPendingBody = false;
        m_loadedBody.clear();
        m_loadedPieces.reset();
        queueBodyUpdate(std::exchange(m_pendingBody, QString()), true);
    } else if (!ok && !m_loadedBody.isEmpty()) {
        restoreCutBody();
    } else if (ok && !m_loadedBody.isEmpty()) {
        showUnfinishedBody(m_loadedBody);
        adoptLoadedBody();
    }
    if (!ok)
        showUnfinishedBody({});
    pump();
    emit pageLoadFinished(ok);
}

void WebView::restoreCutBody()
{
    // A page whose own script navigates while it loads (location.href, reload) has its parser
    // stopped there by the engine, although the navigation goes nowhere: the rest of the body
    // was never written. The body goes in whole, before the scripts that finish the load;
    // scripts of the part never written do not run.
    m_loadedPieces.reset();
    const QString body = std::exchange(m_loadedBody, QString());
    m_bodyEpoch = ~quint64(0);
    queueBodyUpdate(body, true);
}

void WebView::showUnfinishedBody(const QString& body)
{
    // The body's writer marks it until the page is parsed. A parse that the page's own
    // navigation stopped (while a script of the body was loading, say) never says so, though the
    // load may end as a success: then the body may lack its end, and goes in whole.
    std::weak_ptr<bool> alive = m_alive;
    const quint64 epoch = m_epoch;
    runScript(QStringLiteral("(function(){var b=document.body;if(!b||!b.hasAttribute('data-penwick-writing'))return false;"
                             "b.removeAttribute('data-penwick-writing');return true;})()"),
        World::Application, [this, alive, epoch, body](const QVariant& unfinished) {
            const auto live = alive.lock();
            if (!live || !*live || !unfinished.toBool() || body.isEmpty() || epoch != m_epoch || isBodyUpdatePending())
                return;
            m_bodyEpoch = ~quint64(0);
            queueBodyUpdate(m_latestBody.value_or(body), false);
            pump();
            emit bodyRebuilt();
        });
}

void WebView::setBodyHtml(const QString& html)
{
    if (m_pageGone) {
        // Nothing is there to update: another body brings the page back with it.
        if (!documentGiven(html))
            return;
        setPageGone(false);
        m_latestBody = html;
        reloadLostPage();
        m_reloadedAfterLoss = false; // a new body, loaded for the first time
        return;
    }
    documentGiven(html);
    m_latestBody = html;
    m_answerGuard->setPageSize(html.size());
    if (isLoadPending()) {
        m_hasPendingBody = true;
        m_pendingBody = html;
        return;
    }
    queueBodyUpdate(html, false);
    pump();
}

bool WebView::isBodyUpdatePending() const
{
    return m_bodyBuilding || m_bodyWaiting;
}

void WebView::queueBodyUpdate(const QString& html, bool first)
{
    // Only the latest body waiting to be built is worth building: its place in the order of
    // scripts is where it was asked for.
    if (m_bodyWaiting)
        dropBodyPlaceholder(m_bodyWaiting->ticket);
    const quint64 ticket = ++m_bodyTickets;
    Script placeholder { QString(), World::Application, {}, ticket };
    if (first)
        m_queue.push_front(std::move(placeholder));
    else
        m_queue.push_back(std::move(placeholder));
    m_bodyWaiting = PendingBody { ticket, html };
    buildBodyUpdate();
}

void WebView::dropBodyPlaceholder(quint64 ticket)
{
    const auto it = std::find_if(m_queue.begin(), m_queue.end(), [ticket](const Script& script) { return script.bodyTicket == ticket; });
    if (it != m_queue.end())
        m_queue.erase(it);
}

void WebView::buildBodyUpdate()
{
    // One at a time, each from the body the one before left: splitting, diffing and writing
    // the script of a long body run on a worker, so that the GUI thread only queues the result.
    if (m_bodyBuilding || !m_bodyWaiting)
        return;
    const PendingBody pending = std::move(*m_bodyWaiting);
    m_bodyWaiting.reset();
    m_bodyBuilding = pending.ticket;
    const std::optional<KnownBody> known = m_bodyEpoch == m_epoch ? std::optional<KnownBody>(m_knownBody) : std::nullopt;
    const BodyState from { m_epoch, m_bodyEpoch, m_bodyGeneration };
    // The files the body shows are looked up on the disk there too (a page may show thousands),
    // and noted before the page gets the body that asks for them.
    struct Built {
        BodyUpdate update;
        PageScheme::ShownFiles shown;
    };
    runOffThread(this,
        [html = pending.html, origin = m_origin, folder = m_folder, marker = m_chunkMarker, known, generation = m_bodyGeneration,
            baseUrl = baseUrl()] {
            PageScheme::ShownFiles shown;
            const QString body = PreparedPage::withShownFiles(html, baseUrl, folder, shown);
            return Built { BodyUpdate::build(body, origin, marker, known, generation), std::move(shown) };
        },
        [this, pending, from, folder = m_folder](Built built) {
            BodyUpdate& update = built.update;
            m_bodyBuilding.reset();
            if (from.epoch != m_epoch) {
                dropBodyPlaceholder(pending.ticket); // built for a page that has been replaced since
            } else if (from != BodyState { m_epoch, m_bodyEpoch, m_bodyGeneration }) {
                // What the page holds changed meanwhile: built again from that, unless a newer body waits.
                if (m_bodyWaiting)
                    dropBodyPlaceholder(pending.ticket);
                else
                    m_bodyWaiting = pending;
            } else {
                PageScheme::instance()->addShownFiles(folder, built.shown);
                applyBodyUpdate(pending.ticket, std::move(update));
            }
            buildBodyUpdate();
            pump();
        });
}

void WebView::applyBodyUpdate(quint64 ticket, BodyUpdate update)
{
    const quint64 generation = ++m_bodyGeneration;
    if (update.known) {
        m_knownBody = std::move(*update.known);
        m_bodyEpoch = m_epoch;
    } else {
        m_knownBody = {};
        m_bodyEpoch = ~quint64(0);
    }
    ScriptCallback recover;
    if (update.patched) {
        // The page lost what it kept (a script of its own replaced the body, say): the latest
        // body goes in whole, unless a newer update is on its way and will do so itself.
        std::weak_ptr<bool> alive = m_alive;
        recover = [this, alive, generation](const QVariant& done) {
            const auto live = alive.lock();
            if (!live || !*live || done.toBool() || generation != m_bodyGeneration || m_bodyEpoch != m_epoch || isBodyUpdatePending())
                return;
            m_bodyEpoch = ~quint64(0);
            queueBodyUpdate(m_knownBody.html, false);
            pump();
            emit bodyRebuilt();
        };
    }
    const auto it = std::find_if(m_queue.begin(), m_queue.end(), [ticket](const Script& script) { return script.bodyTicket == ticket; });
    if (it == m_queue.end())
        return;
    *it = Script { std::move(update.script), World::Application, std::move(recover), 0, true };
    m_queue.insert(std::next(it), Script { BodyUpdate::updatedNodesScript(), World::Page, {} });
}

void WebView::adoptLoadedBody()
{
    const QString body = std::exchange(m_loadedBody, QString());
    const std::optional<TopLevelPieces> pieces = std::exchange(m_loadedPieces, std::nullopt);
    const QString shapes = std::exchange(m_loadedShapes, QString());
    if (!pieces || pieces->isEmpty())
        return;
    const quint64 generation = ++m_bodyGeneration;
    m_knownBody = KnownBody { *pieces, body };
    m_bodyEpoch = m_epoch;
    std::weak_ptr<bool> alive = m_alive;
    const quint64 epoch = m_epoch;
    // Our own script, as body updates are: a throw answers null, which counts as not adopted.
    // Not guarded through a literal, which would copy the shapes of a long page once more here.
    m_queue.push_back({ BodyUpdate::updater() + QStringLiteral("__pwb.adopt(%1,").arg(generation) + shapes + QLatin1Char(')'),
        World::Application, [this, alive, epoch](const QVariant& adopted) {
            const auto live = alive.lock();
            if (live && *live && !adopted.toBool() && epoch == m_epoch && m_bodyEpoch == epoch)
                m_bodyEpoch = ~quint64(0); // the next update puts the body in whole
        } });
    pump();
}

void WebView::runScript(const QString& script, World world, ScriptCallback callback)
{
    m_queue.push_back({ ScriptText::guarded(script), world, std::move(callback) });
    pump();
}

void WebView::pump()
{
    // Both worlds' scripts travel to the frame on one channel and run as they arrive, so they
    // keep their order without waiting on each other's answers: a wait would let the page lay
    // out and paint between an update and the scripts that finish it.
    // A page lost for good has no process to run them, which would never answer: each answers
    // null, as a script that threw. The page that comes back runs its own.
    while (m_pageGone && !m_queue.empty() && m_queue.front().bodyTicket == 0) {
        Script script = std::move(m_queue.front());
        m_queue.pop_front();
        if (script.callback) // later, as answers come
            QMetaObject::invokeMethod(this, [callback = std::move(script.callback)] { callback(QVariant()); }, Qt::QueuedConnection);
    }
    while (!m_queue.empty() && !isLoadPending() && m_queue.front().bodyTicket == 0) {
        Script script = std::move(m_queue.front());
        m_queue.pop_front();
        if (script.bodyUpdate)
            sendBodyUpdate(std::move(script));
        else
            send(script.text, script.world, std::move(script.callback));
    }
}

void WebView::sendBodyUpdate(Script update)
{
    std::vector<UpdateTask::Step> steps;
    while (!m_queue.empty() && m_queue.front().bodyTicket == 0 && !m_queue.front().bodyUpdate && !m_queue.front().callback) {
        steps.push_back({ std::move(m_queue.front().text), m_queue.front().world == World::Page });
        m_queue.pop_front();
    }
    const QString text = m_updateTask.script(update.text, steps);
    send(text, World::Application, [this, steps = std::move(steps), callback = std::move(update.callback)](const QVariant& result) {
        if (callback)
            callback(UpdateTask::updateResult(result));
        // A page without the listener still gets its scripts, though no longer with the update.
        for (const qsizetype missed : UpdateTask::missedSteps(result)) {
            if (missed >= 0 && missed < qsizetype(steps.size()))
                send(steps[missed].script, World::Page, {});
        }
    });
}

void WebView::send(const QString& text, World world, ScriptCallback callback)
{
    const quint32 worldId = world == World::Page ? QWebEngineScript::MainWorld : QWebEngineScript::ApplicationWorld;
    std::weak_ptr<bool> alive = m_alive;
    m_page->runJavaScript(text, worldId, [alive, callback = std::move(callback)](const QVariant& result) {
        const auto live = alive.lock();
        if (live && *live && callback)
            callback(result);
    });
}

void WebView::setNavigationPolicy(NavigationPolicy policy)
{
    m_page->setNavigationPolicy(std::move(policy));
}

void WebView::openExternally(const QUrl& url) const
{
    const UrlOpener& opener = m_opener ? m_opener : defaultOpener();
    if (opener)
        opener(url);
}

void WebView::setDefaultUrlOpener(UrlOpener opener)
{
    defaultOpener() = std::move(opener);
}

void WebView::setInPageLinkHandler(InPageLinkHandler handler)
{
    m_inPageLinkHandler = std::move(handler);
    m_bridge->setEnabled(static_cast<bool>(m_inPageLinkHandler));
}

void WebView::scrollToAnchor(const QString& id)
{
    runScript(QLatin1String("(function(id){var e=document.getElementById(id)||document.getElementsByName(id)[0];"
                            "if(e)e.scrollIntoView(true);else if(id===''||id.toLowerCase()==='top')window.scrollTo(0,0);})(")
            + ScriptText::literal(id) + QLatin1Char(')'),
        World::Application);
}

void WebView::printToPdf(const QString& filePath, std::function<void(bool)> done)
{
    printToPdf(filePath, QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()), std::move(done));
}

void WebView::printToPdf(const QString& filePath, const QPageLayout& layout, std::function<void(bool)> done)
{
    if (HeldFiles::isHeld(filePath)) {
        if (done)
            done(false);
        return;
    }
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(m_page, &QWebEnginePage::pdfPrintingFinished, this,
        [connection, filePath, done = std::move(done)](const QString& path, bool success) {
            if (path != filePath)
                return;
            QObject::disconnect(*connection);
            if (done)
                done(success);
        });
    m_page->printToPdf(filePath, layout);
}

void WebView::print(QPrinter* printer, std::function<void(bool)> done)
{
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(this, &QWebEngineView::printFinished, this, [connection, done = std::move(done)](bool success) {
        QObject::disconnect(*connection);
        if (done)
            done(success);
    });
    QWebEngineView::print(printer);
}

QMenu* WebView::createContextMenu()
{
    QMenu* menu = createStandardContextMenu();
    const QList<QAction*> dropped = {
        m_page->action(QWebEnginePage::Back),
        m_page->action(QWebEnginePage::Forward),
        m_page->action(QWebEnginePage::Reload),
        m_page->action(QWebEnginePage::ReloadAndBypassCache),
        m_page->action(QWebEnginePage::OpenLinkInNewWindow),
        m_page->action(QWebEnginePage::OpenLinkInNewTab),
        m_page->action(QWebEnginePage::OpenLinkInNewBackgroundTab),
        m_page->action(QWebEnginePage::OpenLinkInThisWindow),
        m_page->action(QWebEnginePage::SavePage),
        m_page->action(QWebEnginePage::DownloadLinkToDisk),
        m_page->action(QWebEnginePage::DownloadImageToDisk),
        m_page->action(QWebEnginePage::DownloadMediaToDisk),
        m_page->action(QWebEnginePage::ViewSource),
        m_page->action(QWebEnginePage::InspectElement),
    };
    for (QAction* action : dropped)
        menu->removeAction(action);
    // Remove separators left at the ends or doubled.
    QAction* previous = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator() && (!previous || previous->isSeparator()))
            menu->removeAction(action);
        else
            previous = action;
    }
    if (!menu->actions().isEmpty() && !menu->actions().constLast()->isSeparator())
        menu->addSeparator();
    QAction* inspect = menu->addAction(tr("Inspect Element"));
    connect(inspect, &QAction::triggered, this, &WebView::showInspector);
    return menu;
}

void WebView::showInspector()
{
    if (!m_inspector) {
        m_inspector = new QWebEngineView();
        m_inspector->setAttribute(Qt::WA_DeleteOnClose);
        m_inspector->setWindowTitle(tr("Web Inspector"));
        m_inspector->resize(900, 600);
        m_page->setDevToolsPage(m_inspector->page());
    }
    m_page->triggerAction(QWebEnginePage::InspectElement);
    m_inspector->show();
    m_inspector->raise();
}

void WebView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

bool PageDragFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove || event->type() == QEvent::Drop) {
        const auto* drop = static_cast<QDropEvent*>(event);
        for (QObject* source = drop->source(); source; source = source->parent()) {
            if (auto* view = qobject_cast<WebView*>(source)) {
                view->guardDrag(const_cast<QMimeData*>(drop->mimeData()));
                break;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void WebView::guardDrag(QMimeData* data)
{
    // The engine fills a drag from a page with what the page's scripts put in it. The first
    // event of the drag anywhere (over the page itself, as it starts there) puts in its place
    // what the person pressed on; whatever else takes the drop sees only that.
    if (!data || data == m_dragData)
        return;
    m_dragData = data;
    putDragOffer(data);
    m_dragOffer.reset(); // each drag gets the word of its own start, or nothing
}

void WebView::putDragOffer(QMimeData* data) const
{
    data->clear();
    if (!m_dragOffer)
        return;
    const QUrl url = PageScheme::toFileUrl(m_dragOffer->url);
    static const QStringList schemes { QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto"), QStringLiteral("ftp") };
    // A local file goes only from the page's own folder, as a click would open it.
    const bool ownFile = url.isLocalFile() && !m_origin.isEmpty()
        && !PageScheme::instance()->servedFile(QUrl(m_origin).host(), url.toLocalFile()).isEmpty();
    if (url.isValid() && (ownFile || schemes.contains(url.scheme()))) {
        data->setUrls({ url });
        data->setText(url.isLocalFile() ? url.toLocalFile() : url.toString());
    } else if (!m_dragOffer->text.isEmpty()) {
        data->setText(m_dragOffer->text);
    }
}

void WebView::dragEnterEvent(QDragEnterEvent* event)
{
    event->ignore();
}

void WebView::dragMoveEvent(QDragMoveEvent* event)
{
    event->ignore();
}

void WebView::dropEvent(QDropEvent* event)
{
    event->ignore();
}

bool WebView::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        event->ignore();
        return true; // nothing dropped on the page reaches it
    case QEvent::FocusOut: {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        m_tabbedOut = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
        if (m_tabbedOut) // the way back, if any, comes at once; a Tab from outside later is one
            QMetaObject::invokeMethod(this, [this] { m_tabbedOut = false; }, Qt::QueuedConnection);
        return QWebEngineView::eventFilter(watched, event);
    }
    case QEvent::FocusIn: {
        // A Tab typed in the page moves the focus in the page; the engine then hands the key to
        // the widgets as well, which move the keyboard out of the page's widget and straight back
        // as if a Tab had come from outside: the engine then focuses the first element of the
        // page shown by then (often the next one, just loaded), before the person's own Tab
        // there, which so went one element too far or out of the page. Coming back so, the
        // widget gets the keyboard as for any other reason.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        const bool bounced = std::exchange(m_tabbedOut, false) && (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason);
        if (!bounced)
            return QWebEngineView::eventFilter(watched, event);
        QFocusEvent again(QEvent::FocusIn, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(watched, &again);
        return true;
    }
    case QEvent::Polish:
        // The engine opens a colour picker for a page as a dialog of this view, which would hold
        // the window: it never shows, and the page keeps the colour it had.
        if (auto* dialog = qobject_cast<QDialog*>(watched)) {
            dialog->setWindowModality(Qt::NonModal);
            dialog->setAttribute(Qt::WA_DontShowOnScreen);
            QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
        }
        return QWebEngineView::eventFilter(watched, event);
    default:
        return QWebEngineView::eventFilter(watched, event);
    }
}

void WebView::childEvent(QChildEvent* event)
{
    QWebEngineView::childEvent(event);
    if (event->added() && event->child()->isWidgetType()) {
        event->child()->installEventFilter(this);
        static_cast<QWidget*>(event->child())->setAcceptDrops(false);
    }
}

} // namespace penwick::platform
