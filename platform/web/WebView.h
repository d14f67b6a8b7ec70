#pragma once

#include "platform/web/BodyUpdate.h"
#include "platform/web/HtmlChunks.h"
#include "platform/web/NavigationRequest.h"
#include "platform/web/UpdateTask.h"

#include <QPointer>
#include <QUrl>
#include <QVariant>
#include <QWebEngineView>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QMimeData;
class QPageLayout;
class QPrinter;
class QWebChannel;

namespace penwick::platform {

class InPageLinkBridge;
class LostPageFocus;
class PageAnswerGuard;
class WebPage;

// Sees every drag event of the program, and lets the web view a drag came from decide what it
// carries (WebView::guardDrag).
class PageDragFilter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// A web view for pages the program makes: it loads HTML with a base folder (from the
// program's own scheme, under an origin of that folder: see PageScheme), replaces the body of the page shown, runs scripts in order with
// callbacks, answers every navigation through the owner's policy, keeps in-page anchors in
// the page, refuses drops and prints. It knows nothing of what the pages are about.
class WebView : public QWebEngineView {
    Q_OBJECT
public:
    // Where a script runs: beside the page's own scripts, or in the program's own world
    // (same document, separate globals, out of the page scripts' reach).
    enum class World { Page, Application };
    using ScriptCallback = std::function<void(const QVariant&)>;
    using InPageLinkHandler = std::function<void(const QString& target)>;

    explicit WebView(QWidget* parent = nullptr);
    ~WebView() override;

    // Loads `html` as a new page whose relative addresses resolve against `baseUrl`
    // (a folder's URL ends with "/"; empty: none). The page is put together on a worker and
    // goes to the engine after this returns; the load is pending from the call on, and a later
    // load replaces a page not yet handed over.
    void loadHtml(const QString& html, const QUrl& baseUrl = {});
    // A file: URL loads as loadFile() with the file's own folder.
    void loadUrl(const QUrl& url);
    // Loads the page in `file` with the origin of the folder `folderUrl`: its scripts may
    // read that folder's files, as a page loaded with that base may. With no folder (an empty
    // URL), an origin of no local folder: for pages from elsewhere.
    void loadFile(const QString& file, const QUrl& folderUrl);
    QUrl baseUrl() const;
    // `html` with its file: addresses turned into addresses the page shown may load
    // (PageScheme::withPageAddresses with the page's origin).
    QString withPageAddresses(const QString& html) const;
    bool isLoadPending() const;

    // Replaces the body of the page shown, keeping its scripts, globals and scroll position.
    // While a load is pending only the latest body is kept; it is applied when the load ends.
    // Only the top-level nodes whose markup changed since the last body are rebuilt (when the
    // markup can be split safely, see splitTopLevelHtml); the page's scripts then find the
    // elements added in window.__penwickUpdatedNodes.
    // The update is built off the GUI thread; scripts issued after it still run after it, and
    // those of them that want no answer run with it as one task of the page (see UpdateTask).
    void setBodyHtml(const QString& html);
    // Whether a body update is being built or waits to be.
    bool isBodyUpdatePending() const;

    // Runs `script` after every script issued before it (in either world). A throw ends only
    // this script (result null). The callback gets the result, and never runs once the view is gone.
    void runScript(const QString& script, World world = World::Page, ScriptCallback callback = {});
    // A single-quoted JavaScript literal of `text` (ScriptText::literal).
    static QString literal(const QString& text);

    void setNavigationPolicy(NavigationPolicy policy);
    // Opens addresses outside; replaceable so that tests start no browser.
    void setUrlOpener(UrlOpener opener) { m_opener = std::move(opener); }
    void openExternally(const QUrl& url) const;
    // The opener of views that have none of their own (default: the desktop's).
    static void setDefaultUrlOpener(UrlOpener opener);

    // While set, clicks on links whose href starts with "#" stay unhandled by the page and
    // hand the text after "#" to `handler`; unset (empty), such links scroll as usual.
    void setInPageLinkHandler(InPageLinkHandler handler);

    // Writes the page as PDF (on A4 without margins, or on the given page layout); `done` gets
    // whether it worked.
    void printToPdf(const QString& filePath, std::function<void(bool)> done);
    void printToPdf(const QString& filePath, const QPageLayout& layout, std::function<void(bool)> done);
    void print(QPrinter* printer, std::function<void(bool)> done);

    // The context menu without history, reload, new-window or save entries, with "Inspect Element".
    QMenu* createContextMenu();
    void showInspector();

    WebPage* webPage() const { return m_page; }

    // Whether the page's process ended again after the page was loaded again once, or was ended
    // because the page stopped answering: the view then shows why it is empty, and loads the
    // page once more only when given another one (or another body).
    bool isPageGone() const { return m_pageGone; }
    // Whether the document shown may run scripts of its own, besides the program's (none unless
    // told): only then is a page that stopped answering said to be held by a script.
    void setOwnScripts(bool own) { m_ownScripts = own; }

signals:
    // A main-frame load ended (ok or not); a pending body has been applied by then.
    void pageLoadFinished(bool ok);
    // The page lost track of its body's pieces (a script of its own replaced nodes) and the
    // latest body was put in whole, after the scripts that followed the update had run.
    void bodyRebuilt();
    // isPageGone() changed.
    void pageGoneChanged(bool gone);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    struct Script {
        QString text;
        World world;
        ScriptCallback callback;
        quint64 bodyTicket = 0; // not 0: the place of a body update still being built
        bool bodyUpdate = false; // a body update built: the scripts after it go with it
    };
    struct PendingBody {
        quint64 ticket = 0;
        QString html;
    };
    // What a body update was built from: the page, the page its known body belongs to, and
    // that body's generation.
    struct BodyState {
        quint64 epoch = 0;
        quint64 bodyEpoch = 0;
        quint64 generation = 0;
        bool operator==(const BodyState&) const = default;
    };

    // Puts `html` into the body, from what the page is known to hold, at the end of the
    // scripts (or before them all).
    void queueBodyUpdate(const QString& html, bool first);
    void buildBodyUpdate();
    void applyBodyUpdate(quint64 ticket, BodyUpdate update);
    void dropBodyPlaceholder(quint64 ticket);
    // After a load: the page's body nodes are matched with the pieces of the body it was given,
    // so that the first update is already a patch.
    void adoptLoadedBody();
    // After a load the page's own navigation cut short: the body it was given goes in whole.
    void restoreCutBody();
    // Lets the engine render a body whose parse was stopped (nothing when it was not), and puts
    // `body` (the latest given since, if any; none: nothing) in whole when it was.
    void showUnfinishedBody(const QString& body);
    // The script holding the body the next page writes into itself (nothing: the page is
    // served whole); see PreparedPage.
    void setPageBody(const std::optional<QString>& source);
    void issueLoad(std::function<QUrl()> address, const std::optional<QString>& body);
    // Issues the load that waited for the one under way to end; false when none waits.
    bool issueWaitingLoad();
    void onLoadStarted();
    void onLoadFinished(bool ok);
    // Ends the load once the page is known to hold the body its writer was given (see
    // PreparedPage), or serves the page again with its body in place.
    void checkBodyWritten(bool ok);
    void restoreLinkBridge();
    // What the end of a load does once the page is the one that stays: the body given
    // meanwhile goes in, scripts given run, the owner is told.
    void finishLoad(bool ok);
    void reloadLostPage();
    // After the process of a page that stopped answering was ended: a page asked for meanwhile
    // loads; else the view says why it is empty.
    void endUnansweringPage();
    // Loads the last page given again with its body served in it, not written by the page.
    void serveBodyInPlace();
    // Notes what the owner gives the view (`key`: the page or the body); a change lifts the
    // limit on loading a lost page again. False when it is what was given last.
    bool documentGiven(const QString& key);
    enum class GoneReason { EndedTwice, NotAnswering };
    void setPageGone(bool gone, GoneReason reason = GoneReason::EndedTwice);
    // Lets go of what only a page lost for good held.
    void dropLostPage();
    void releaseNowAndLaterWhileGone(int timesLater);
    friend class PageDragFilter;
    // Replaces what a drag that started in this page carries with what the person pressed on.
    void guardDrag(QMimeData* data);
    void putDragOffer(QMimeData* data) const;
    void pump();
    // Sends `update` with the scripts that follow it in the queue, as far as they want no answer.
    void sendBodyUpdate(Script update);
    void send(const QString& text, World world, ScriptCallback callback);
    void scrollToAnchor(const QString& id);
    void installPageScripts();

    WebPage* m_page = nullptr;
    PageAnswerGuard* m_answerGuard = nullptr;
    QWebChannel* m_channel = nullptr;
    InPageLinkBridge* m_bridge = nullptr;
    InPageLinkHandler m_inPageLinkHandler;
    UrlOpener m_opener;
    bool m_loadIssued = false; // issued, not yet started
    QUrl m_issuedUrl;
    struct WaitingLoad {
        std::function<QUrl()> address;
        std::optional<QString> body;
    };
    bool m_navigating = false; // a load of ours went to the engine and has not ended
    quint64 m_loadsIssued = 0; // loads that went to the engine
    std::optional<quint64> m_bodyCheck; // the page of this epoch ended loading; whether it holds its body is being asked
    std::optional<WaitingLoad> m_waitingLoad;
    // What a page process lost is put back from: the last load, and the body given since.
    std::function<void()> m_reload;
    std::function<void(const QString& body)> m_reloadWithBody; // the last page given, with another body
    std::optional<QString> m_latestBody;
    // A page whose process died is loaded again once; if it dies again, it stays gone until
    // the owner gives something else.
    QString m_givenKey;
    bool m_reloading = false;
    bool m_reloadedAfterLoss = false;
    bool m_pageGone = false;
    bool m_ownScripts = false;
    bool m_bodyServed = false; // the next page is served with its body in it
    bool m_bodyWritten = false; // the last page given writes its body itself
    QLabel* m_goneNotice = nullptr;
    bool m_tabbedOut = false; // the page's widget just lost the keyboard to a Tab
    // What the person pressed on to drag out of the page: a link's address or the selected text;
    // and the data of the drag under way that came from this page.
    struct DragOffer {
        QUrl url;
        QString text;
    };
    std::optional<DragOffer> m_dragOffer;
    QPointer<QMimeData> m_dragData;
    LostPageFocus* m_lostPageFocus = nullptr;
    bool m_hasPendingBody = false;
    QString m_pendingBody;
    // The top-level pieces of the body last sent, valid for the document of m_bodyEpoch.
    KnownBody m_knownBody;
    quint64 m_bodyEpoch = ~quint64(0);
    quint64 m_bodyTickets = 0;
    std::optional<quint64> m_bodyBuilding; // the ticket of the update being built
    std::optional<PendingBody> m_bodyWaiting;
    quint64 m_bodyGeneration = 0;
    QString m_chunkMarker;
    UpdateTask m_updateTask;
    QString m_origin; // of the page loaded last, on the program's page scheme
    QString m_folder; // that page's folder
    QString m_loadedBody; // the body of the page whose load is pending or last ended
    std::optional<TopLevelPieces> m_loadedPieces; // its pieces
    QString m_loadedShapes; // and what they should make in the page
    quint64 m_pageTickets = 0; // pages asked for; only the latest one being put together is loaded
    std::deque<Script> m_queue;
    quint64 m_epoch = 0; // documents seen
    std::shared_ptr<bool> m_alive;
    QPointer<QWebEngineView> m_inspector;
};

} // namespace penwick::platform
