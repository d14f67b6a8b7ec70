/*
 * Drives a preview web view. loadHTML either loads a whole page or swaps the body in place, and
 * each path ends in a fixed run of page scripts: webViewDidFinishLoad after a load,
 * didSetInnerHTML after a swap or a rebuilt body. Observed preview settings re-run single steps of
 * that run as they change. decidePolicyForNavigation answers every navigation the user starts.
 * Text counts queue the page's answers and count them one at a time on a worker, and the callback
 * is called on this thread.
 */
#include "preview/BasePreviewController.h"

#include "common/EditorFontSize.h"

#include "platform/FreeMemory.h"
#include "platform/OffThread.h"
#include "platform/StandardLocations.h"
#include "platform/UserDefaults.h"
#include "platform/web/LinkHandoff.h"
#include "platform/web/WebView.h"
#include "common/Prefs.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeDatabase>
#include <QThreadPool>

#include <algorithm>

#include <charconv>

namespace penwick {

namespace {

// This is the font size at which the preview scale is 1.0. applyScale divides the editor's size by
// it, so an 18-point editor gives 18 / 14, about 1.29.
const float kScaleFontSize = 14.0f;

QString pathOf(const QUrl& url)
{
    // Non-local URLs give their decoded path, so paths of both kinds compare the same way.
    return url.isLocalFile() ? url.toLocalFile() : url.path(QUrl::FullyDecoded);
}

QString withoutTrailingSlash(QString path)
{
    // A lone "/" is kept, so "/a/b//" becomes "/a/b" but "/" stays "/".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// Whether `path` lies in the local folder `folder` (links resolved where they exist).
bool isInsideFolder(const QString& path, const QUrl& folder)
{
    if (folder.isEmpty() || !folder.isLocalFile())
        return false;
    // The canonical path resolves links but is empty for a path that does not exist; in that case
    // the cleaned path is compared instead.
    const auto real = [](const QString& p) {
        const QString cleaned = QDir::cleanPath(p);
        const QString canonical = QFileInfo(cleaned).canonicalFilePath();
        return canonical.isEmpty() ? cleaned : canonical;
    };
    const QString root = withoutTrailingSlash(real(folder.toLocalFile()));
    const QString target = real(path);
    // The added separator stops a sibling such as "/docs2/x.md" from matching the folder "/docs".
    // The root already ends in one, so it is used as it stands.
    return target == root || target.startsWith(root == QLatin1String("/") ? root : root + QLatin1Char('/'));
}

// This is a function-local static shared by every controller; setDocumentOpener replaces it.
BasePreviewController::DocumentOpener& documentOpener()
{
    static BasePreviewController::DocumentOpener opener;
    return opener;
}

platform::UserDefaults& defaults()
{
    return platform::UserDefaults::standard();
}

} // namespace

BasePreviewController::BasePreviewController(QObject* parent)
    : QObject(parent)
{
}

BasePreviewController::~BasePreviewController() = default;

void BasePreviewController::setPreviewView(platform::WebView* view)
{
    m_previewView = view;
}

QUrl BasePreviewController::bundleURL()
{
    return QUrl::fromLocalFile(QDir(platform::resourcesDirectory()).absolutePath() + QLatin1Char('/'));
}

void BasePreviewController::awakeFromNib()
{
    if (platform::WebView* view = previewView()) {
        // Earlier connections are dropped first, so calling awakeFromNib again does not deliver
        // each load event twice.
        QObject::disconnect(m_loadConnection);
        QObject::disconnect(m_rebuiltConnection);
        m_loadConnection = connect(view, &platform::WebView::pageLoadFinished, this, [this](bool ok) {
            // The flag is set on every load, successful or not. countNextAnswer clears it once the
            // queue of counts next runs empty.
            m_releaseAfterCount = true;
            if (!m_stopped)
                webViewDidFinishLoad(ok);
        });
        // A body put in whole behind the update's back needs the update's finishing scripts again.
        m_rebuiltConnection = connect(view, &platform::WebView::bodyRebuilt, this, [this] {
            if (!m_stopped)
                didSetInnerHTML();
        });
        QPointer<BasePreviewController> self(this);
        // The policy holds only a QPointer, so a request that arrives after the controller is gone
        // is refused instead of calling into it.
        view->setNavigationPolicy([self](const platform::NavigationRequest& request) {
            return self && !self->m_stopped ? self->decidePolicyForNavigation(request) : false;
        });
    }
    // The list is rebuilt on each call, replacing the observations an earlier call made.
    m_observations.clear();
    for (const QString& key : { Prefs::PREVIEW_EXTERNAL_ZOOM_LEVEL, Prefs::PREVIEW_HIDE_JEKYLL_TABLES, Prefs::PREVIEW_ENABLE_MATHJAX,
             Prefs::PREVIEW_ENABLE_PRISM, Prefs::PREVIEW_ENABLE_GFM }) {
        m_observations.push_back(defaults().observe(key, this, [this](const QString& changed) { observeValueForKeyPath(changed); }));
    }
}

void BasePreviewController::observeValueForKeyPath(const QString& keyPath)
{
    if (keyPath == Prefs::PREVIEW_EXTERNAL_ZOOM_LEVEL)
        applyZoom();
    else if (keyPath == Prefs::PREVIEW_HIDE_JEKYLL_TABLES)
        setJekyllTableVisibility();
    else if (keyPath == Prefs::PREVIEW_ENABLE_MATHJAX)
        reloadMathJax();
    else if (keyPath == Prefs::PREVIEW_ENABLE_PRISM)
        reloadPrism();
    else if (keyPath == Prefs::PREVIEW_ENABLE_GFM) {
        // repairMMDCode acts only when GFM is now off, and Prism runs after it so the highlighting
        // sees the repaired code.
        repairMMDCode();
        reloadPrism();
    }
}

void BasePreviewController::evaluate(const QString& script)
{
    if (platform::WebView* view = previewView())
        view->runScript(script);
}

void BasePreviewController::setJekyllTableVisibility()
{
    // The page receives the setting as the string 'true' or 'false', not as a boolean.
    evaluate(QLatin1String("hideJekyllTable('") + QLatin1String(defaults().boolForKey(Prefs::PREVIEW_HIDE_JEKYLL_TABLES) ? "true" : "false")
        + QLatin1String("')"));
}

void BasePreviewController::reloadMathJax()
{
    if (defaults().boolForKey(Prefs::PREVIEW_ENABLE_MATHJAX))
        evaluate(QStringLiteral("reloadMathJax()"));
}

void BasePreviewController::reloadPrism()
{
    if (defaults().boolForKey(Prefs::PREVIEW_ENABLE_PRISM))
        evaluate(QStringLiteral("reloadPrism()"));
}

void BasePreviewController::reloadMathJaxInUpdate()
{
    // The script typesets only the nodes listed in window.__penwickUpdatedNodes. If that list or
    // MathJax is missing, it reloads MathJax for the whole page, and an empty list typesets
    // nothing.
    if (defaults().boolForKey(Prefs::PREVIEW_ENABLE_MATHJAX))
        evaluate(QStringLiteral("(function(){var u=window.__penwickUpdatedNodes;"
                                "if(!u||typeof MathJax==='undefined'){reloadMathJax();return;}"
                                "if(u.length)MathJax.Hub.Queue(['Typeset',MathJax.Hub,u]);})()"));
}

void BasePreviewController::reloadPrismInUpdate()
{
    // This highlights under each updated node. If the list, Prism or highlightAllUnder is missing,
    // it falls back to reloadPrism for the whole page.
    if (defaults().boolForKey(Prefs::PREVIEW_ENABLE_PRISM))
        evaluate(QStringLiteral("(function(){var u=window.__penwickUpdatedNodes;"
                                "if(!u||typeof Prism==='undefined'||!Prism.highlightAllUnder){reloadPrism();return;}"
                                "for(var i=0;i<u.length;i++)Prism.highlightAllUnder(u[i]);})()"));
}

void BasePreviewController::repairMMDCode()
{
    // The repair script runs only when GFM is off.
    if (!defaults().boolForKey(Prefs::PREVIEW_ENABLE_GFM))
        evaluate(QStringLiteral("repairMMDCode()"));
}

void BasePreviewController::onUpdateJSCallback()
{
    evaluate(QStringLiteral("penwickPreviewUpdateCallback()"));
}

QString BasePreviewController::zoomScript(float level)
{
    char text[32];
    // std::to_chars with no format writes the shortest text that reads back to the same float and
    // ignores the locale, so 1.25f gives "1.25" even where the decimal separator is a comma.
    const auto result = std::to_chars(text, text + sizeof text, level); // shortest, never localised
    return QLatin1String("document.documentElement.style.zoom = \"") + QLatin1String(text, result.ptr - text) + QLatin1Char('"');
}

void BasePreviewController::applyZoom()
{
    evaluate(zoomScript(static_cast<float>(defaults().doubleForKey(Prefs::PREVIEW_EXTERNAL_ZOOM_LEVEL))));
}

void BasePreviewController::forceClean()
{
    // Loading an empty page with no base clears the view.
    if (platform::WebView* view = previewView())
        view->loadHtml(QString(), QUrl());
}

void BasePreviewController::repairLocalImagesUsingBasePath()
{
    const QUrl base = baseURL();
    if (base.isEmpty() || pathOf(base).isEmpty())
        return;
    const QUrl document = documentURL();
    if (!document.isEmpty() && !pathOf(document).isEmpty()) {
        QString folder = pathOf(document);
        // The file name is stripped, so "/a/b/doc.md" gives "/a/b". A document at the root gives
        // "", which is compared as "/".
        folder = folder.left(std::max<qsizetype>(folder.lastIndexOf(QLatin1Char('/')), 0));
        // When the base is the document's own folder, no repair script runs.
        if (withoutTrailingSlash(folder.isEmpty() ? QStringLiteral("/") : folder) == withoutTrailingSlash(pathOf(base)))
            return;
    }
    forceRepairLocalImagesUsingBasePath(base);
}

void BasePreviewController::forceRepairLocalImagesUsingBasePath(const QUrl&)
{
    // The path always comes from our own base; it goes in as a literal, so any folder name is safe.
    const QUrl base = baseURL();
    if (base.isEmpty() || pathOf(base).isEmpty())
        return;
    // Trailing slashes are removed, so the page always receives the folder as "/a/b" and never as
    // "/a/b/".
    evaluate(QLatin1String("repairLocalImageSources(") + platform::WebView::literal(withoutTrailingSlash(pathOf(base)))
        + QLatin1Char(')'));
}

std::optional<float> BasePreviewController::applyScale()
{
    const float fontSize = static_cast<float>(EditorFontSize::effective(defaults().doubleForKey(Prefs::EDITOR_FONTSIZE)));
    // No scale is applied when the preference is off or the size is zero, negative or NaN; the
    // negated comparison is also true for NaN.
    if (!defaults().boolForKey(Prefs::PREVIEW_SCALE) || !(fontSize > 0))
        return std::nullopt;
    const float scale = fontSize / kScaleFontSize;
    setScale(scale);
    return scale;
}

void BasePreviewController::setScale(float scale)
{
    if (platform::WebView* view = previewView())
        view->setZoomFactor(scale);
}

void BasePreviewController::navigateToAnchor(const QString& anchor)
{
    evaluate(QLatin1String("(function(){var e=document.getElementById(") + platform::WebView::literal(anchor)
        + QLatin1String(");if(e)e.scrollIntoView(true);})()"));
}

void BasePreviewController::stop()
{
    // The load, rebuild and policy callbacks all check m_stopped, so any that still arrive do
    // nothing.
    m_stopped = true;
    QObject::disconnect(m_loadConnection);
    QObject::disconnect(m_rebuiltConnection);
    // The page stays as it is, and nothing the user clicks in it goes anywhere any more.
    if (platform::WebView* view = previewView())
        view->setNavigationPolicy([](const platform::NavigationRequest&) { return false; });
}

void BasePreviewController::loadHTML(const QString& html, const QUrl& newDocumentURL, const QUrl& base)
{
    platform::WebView* view = previewView();
    if (!view)
        return;
    const QUrl current = documentURL();
    // Two empty URLs count as the same document; otherwise both must be set and have equal paths.
    const bool same = (newDocumentURL.isEmpty() && current.isEmpty())
        || (!newDocumentURL.isEmpty() && !current.isEmpty() && pathOf(newDocumentURL) == pathOf(current));
    // A full load happens for a first document, a different one, an empty new URL, or when forced;
    // a missing base falls back to the resources folder. Only a repeat of the current document
    // swaps its body in place.
    if (current.isEmpty() || !same || newDocumentURL.isEmpty() || forceLoadInsteadOfInject()) {
        view->loadHtml(html, base.isEmpty() ? bundleURL() : base);
        setDocumentURL(newDocumentURL);
        return;
    }
    view->setBodyHtml(html);
    didSetInnerHTML();
    // In both branches the document URL is stored last, so the comparison above still saw the
    // previous document.
    setDocumentURL(newDocumentURL);
}

void BasePreviewController::didSetInnerHTML()
{
    // Unlike after a full load, the scale is not reapplied here, and MathJax and Prism handle only
    // the updated nodes.
    repairLocalImagesUsingBasePath();
    setJekyllTableVisibility();
    reloadMathJaxInUpdate();
    repairMMDCode();
    reloadPrismInUpdate();
    onUpdateJSCallback();
}

void BasePreviewController::webViewDidFinishLoad(bool)
{
    // The full-load sequence is the only one that applies the scale, and it reruns MathJax and
    // Prism over the whole page.
    repairLocalImagesUsingBasePath();
    setJekyllTableVisibility();
    applyScale();
    reloadMathJax();
    repairMMDCode();
    reloadPrism();
    onUpdateJSCallback();
}

bool BasePreviewController::decidePolicyForNavigation(const platform::NavigationRequest& request)
{
    // Empty or invalid requests are refused outright.
    if (request.url.isEmpty() || !request.url.isValid())
        return false;
    const QUrl base = baseURL();
    if (request.url.isLocalFile() && !base.isEmpty() && base.isLocalFile()) {
        const QString target = withoutTrailingSlash(QDir::cleanPath(request.url.toLocalFile()));
        // A navigation to the base folder itself, with no query or fragment, is the only one the
        // view may perform.
        if (target == withoutTrailingSlash(QDir::cleanPath(base.toLocalFile())) && !request.url.hasQuery() && !request.url.hasFragment())
            return true;
    }
    // A page hands no other program a local file outside the document's folder.
    if (request.url.isLocalFile() && !isInsideFolder(request.url.toLocalFile(), base))
        return false;
    // A Markdown file inside the folder goes to the document opener when one is set; the view
    // stays put either way.
    if (request.url.isLocalFile() && isOwnDocument(request.url.toLocalFile())) {
        if (documentOpener())
            documentOpener()(QUrl::fromLocalFile(QDir::cleanPath(request.url.toLocalFile())));
        return false;
    }
    // Everything else, meaning non-local links and other files inside the folder, is refused here
    // and handed to LinkHandoff.
    if (platform::WebView* view = previewView())
        platform::LinkHandoff::handOff(view, request.url);
    return false;
}

void BasePreviewController::setDocumentOpener(DocumentOpener opener)
{
    documentOpener() = std::move(opener);
}

bool BasePreviewController::isOwnDocument(const QString& path)
{
    // By its name alone: reading the file to tell its type (for a name no pattern knows) would
    // hold the window at a click on a slow or stalled disk, and no content rule of the MIME
    // database names Markdown anyway.
    const QFileInfo info(path);
    // Only the file name is matched against the MIME patterns. A type counts when it is
    // text/markdown or inherits it.
    const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(info.fileName());
    const bool markdown = std::any_of(types.cbegin(), types.cend(),
        [](const QMimeType& type) { return type.inherits(QStringLiteral("text/markdown")); });
    // A folder whose name looks like a Markdown file does not count.
    return markdown && !info.isDir();
}

void BasePreviewController::textCount(CountCallback callback)
{
    countText(std::move(callback), false);
}

void BasePreviewController::countText(CountCallback callback, bool again)
{
    platform::WebView* view = previewView();
    // Without a view or a callback nothing runs, and the callback is never called.
    if (!view || !callback)
        return;
    QPointer<BasePreviewController> self(this);
    view->runScript(PageTextCount::script(), platform::WebView::World::Application,
        [self, again, callback = std::move(callback)](const QVariant& result) mutable {
            if (!self)
                return;
            // Answers queue in arrival order, and countNextAnswer starts a worker only when none
            // is running.
            self->m_countAnswers.push_back({ result.toString(), std::move(callback), again });
            self->countNextAnswer();
        });
}

void BasePreviewController::countNextAnswer()
{
    // m_counting allows a single worker at a time, since the shared PageTextCount carries state
    // from one answer to the next.
    if (m_counting || m_countAnswers.empty())
        return;
    CountAnswer next = std::move(m_countAnswers.front());
    m_countAnswers.pop_front();
    m_counting = true;
    // The worker captures a copy of the shared_ptr, so the counter stays alive while it runs even
    // if the controller goes.
    platform::runOffThread(this, [counter = m_pageCount, answer = std::move(next.answer)] { return counter->count(answer); },
        [this, again = next.again, callback = std::move(next.callback)](const std::optional<DOMNodeTextCount>& count) mutable {
            m_counting = false;
            // No count on a first try makes the page reset its counter and ask once more with
            // again set. No count on that retry drops the request without calling the callback.
            if (count) {
                callback(*count);
            } else if (!again) {
                // The page sent what another counter has: it starts again from nothing.
                if (platform::WebView* view = previewView()) {
                    view->runScript(PageTextCount::resetScript(), platform::WebView::World::Application);
                    countText(std::move(callback), true);
                }
            }
            // Putting a page together and counting it passed its text and markup through the
            // heap several times over (tens of megabytes for a long document), which the
            // allocator keeps: it goes back once, not at each key, whose updates are small.
            if (m_releaseAfterCount && m_countAnswers.empty()) {
                m_releaseAfterCount = false;
                // Freeing memory runs on the thread pool, so the window does not wait for it.
                QThreadPool::globalInstance()->start([] { platform::releaseFreeMemory(); });
                // The page's first layout and scripts leave garbage of the same order in its
                // process, collected at once rather than when the engine next idles.
                if (platform::WebView* view = previewView())
                    view->runScript(QStringLiteral("typeof gc==='function'&&gc();0"), platform::WebView::World::Application);
            }
            // The next queued answer starts only after this one has finished, callback included.
            countNextAnswer();
        });
}

} // namespace penwick
