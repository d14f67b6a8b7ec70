/*
 * Drives the external preview's web view between ordinary HTML renderings and Real Preview output.
 * loadRealPreview either loads the site's cached page file (or a notice when it is absent) or,
 * when that page is already showing, only rewrites its content. After a load ends,
 * webViewDidFinishLoad applies zoom and calls injectRealPreviewContent, which writes the rendered
 * document into the post element and the front-matter title into the header element by scripts.
 * The flags m_firstRealPreviewRequest, m_showsMissingPage and m_notifyWhenLoaded carry state from
 * the load request to the finished load and decide when the delegate is told.
 */
#include "preview/ExternalPreviewController.h"

#include "platform/web/PageScheme.h"
#include "platform/web/ScriptText.h"
#include "platform/web/WebView.h"

#include <QFileInfo>

namespace penwick {

ExternalPreviewControllerDelegate* ExternalPreviewController::externalPreviewControllerDelegate() const
{
    // The raw pointer is handed out only while its QObject side is alive, because the QPointer
    // clears itself when that object is destroyed.
    return m_delegateObject ? m_delegate : nullptr;
}

void ExternalPreviewController::setExternalPreviewControllerDelegate(ExternalPreviewControllerDelegate* delegate)
{
    m_delegate = delegate;
    // A delegate that is not also a QObject casts to null here, so the getter then returns null.
    m_delegateObject = dynamic_cast<QObject*>(delegate);
}

void ExternalPreviewController::loadRealPreview(std::shared_ptr<RealPreviewOutput> output)
{
    if (!output)
        return;
    // A site whose page is not on disk yet shows why, until a later rendering finds the page.
    const bool onDisk = QFileInfo(output->cachedFilePath()).isFile();
    // Reuse the shown page when it is the same cached file, unless it was replaced by the notice
    // and the file has now appeared. Example: notice shown, file still absent, so only the content
    // is rewritten; notice shown, file now present, so the page is loaded in full.
    if (m_output && m_output->cachedFilePath() == output->cachedFilePath() && (!m_showsMissingPage || !onDisk)) {
        m_firstRealPreviewRequest = false;
        m_output = std::move(output);
        injectRealPreviewContent();
        return;
    }
    // A new page load: the next injection also repairs remote resources. Any wait left by loadHTML
    // is cancelled because this load is not one.
    m_firstRealPreviewRequest = true;
    m_notifyWhenLoaded = false;
    if (!onDisk) {
        showMissingPage(output->realPreviewItem());
    } else if (platform::WebView* view = previewView()) {
        m_showsMissingPage = false;
        // A page fetched from a site: its scripts get no origin of a local folder. The document's
        // images it shows come as images from anywhere do.
        view->setOwnScripts(true);
        view->loadFile(output->cachedFilePath(), QUrl());
    }
    // Kept even when the notice is shown, so that the next call with the same path can compare
    // against it.
    m_output = std::move(output);
}

QString ExternalPreviewController::missingPageHTML(const RealPreviewItem& site)
{
    // The site's URL stands in for an empty name. The name is HTML-escaped so it cannot add markup
    // to the notice.
    const QString name = site.name().isEmpty() ? site.url() : site.name();
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"color-scheme\" content=\"light dark\">"
                          "<title>Real Preview</title></head>"
                          "<body style=\"font: 14px sans-serif; margin: 3em 2em; text-align: center; opacity: 0.8\">"
                          "<p style=\"font-size: 1.2em; font-weight: bold\">The page of the Real Preview site “%1” has not been fetched yet, or could not be fetched.</p>"
                          "<p>Fetch it with Reload in the Real Preview preferences; the next change to the document then shows it in the site’s page.</p>"
                          "</body></html>")
        .arg(name.toHtmlEscaped());
}

void ExternalPreviewController::showMissingPage(const RealPreviewItem& site)
{
    m_showsMissingPage = true;
    if (platform::WebView* view = previewView()) {
        view->setOwnScripts(false);
        view->loadHtml(missingPageHTML(site), QUrl());
    }
}

void ExternalPreviewController::loadHTML(const QString& html, const QUrl& newDocumentURL, const QUrl& base)
{
    BasePreviewController::loadHTML(html, newDocumentURL, base);
    // An ordinary rendering ends any Real Preview. With no output, a finished load injects
    // nothing, and the next loadRealPreview takes the full-load path.
    m_output.reset();
    m_showsMissingPage = false;
    // After a full load the page to count is there only once the load has ended.
    platform::WebView* view = previewView();
    // When the view is still loading, the delegate is told from webViewDidFinishLoad. Otherwise it
    // is told here at once.
    if (view && view->isLoadPending()) {
        m_notifyWhenLoaded = true;
        return;
    }
    if (auto* delegate = externalPreviewControllerDelegate())
        delegate->externalPreviewFinishedLoadingFrame();
}

void ExternalPreviewController::webViewDidFinishLoad(bool ok)
{
    // The site's page went from disk between the look and the load: the engine's own error page
    // would say nothing of the site.
    if (!ok && m_output && !m_showsMissingPage && !QFileInfo(m_output->cachedFilePath()).isFile()) {
        showMissingPage(m_output->realPreviewItem());
        return;
    }
    applyZoom();
    if (m_output)
        injectRealPreviewContent();
    BasePreviewController::webViewDidFinishLoad(ok);
    // std::exchange reads and clears the flag together, so each waiting loadHTML notifies once.
    if (std::exchange(m_notifyWhenLoaded, false)) {
        if (auto* delegate = externalPreviewControllerDelegate())
            delegate->externalPreviewFinishedLoadingFrame();
    }
}

void ExternalPreviewController::repairRemoteResources()
{
    if (!m_output)
        return;
    // The site URL goes in as a script string literal, so any quotes in it reach the page
    // functions as text.
    const QString url = platform::WebView::literal(m_output->realPreviewItem().url());
    evaluate(QLatin1String("repairRemoteImageSources(") + url + QLatin1Char(')'));
    evaluate(QLatin1String("repairLinkHrefs(") + url + QLatin1Char(')'));
}

QString ExternalPreviewController::elementWriteScript(const QString& name, const QString& html, bool addMediumClasses)
{
    // The script looks up a name starting with "#" by id, and any other name as the first element
    // with that class. The HTML goes in as JSON, so any characters arrive as one string argument.
    // The script answers false when no HTMLElement is found.
    return QLatin1String("(function(name,html){var e=null;"
                         "if(name.charAt(0)==='#')e=document.getElementById(name.substring(1));"
                         "else{var l=document.getElementsByClassName(name);e=l.length?l[0]:null;}"
                         "if(!(e instanceof HTMLElement))return false;e.innerHTML=html;")
        + QLatin1String(addMediumClasses ? "if(typeof addClasses==='function')addClasses();" : "")
        + QLatin1String("return true;})(") + platform::ScriptText::literal(name) + QLatin1Char(',')
        + platform::ScriptText::json(html) + QLatin1Char(')');
}

void ExternalPreviewController::injectRealPreviewContent()
{
    platform::WebView* view = previewView();
    // A local copy of the shared pointer keeps the output alive for these calls even if m_output
    // is replaced meanwhile.
    const std::shared_ptr<RealPreviewOutput> output = m_output;
    // With the notice showing or no post class name, nothing is written, but the delegate below is
    // still told.
    if (view && output && !m_showsMissingPage && !output->realPreviewItem().postClassName().isNull()) {
        if (m_firstRealPreviewRequest)
            repairRemoteResources();
        const bool medium = output->realPreviewItem().type() == static_cast<qint64>(BlogType::Medium);
        // A reused page was not just loaded, so its local images are repaired in the script's
        // callback instead.
        const bool reused = !m_firstRealPreviewRequest;
        // The callback can run after this controller is gone; the QPointer then reads null.
        QPointer<ExternalPreviewController> self(this);
        // Shown by the site's page, which is of no folder.
        if (output->baseURL().isLocalFile())
            platform::PageScheme::instance()->addShownFiles(output->htmlContent(), output->baseURL().toLocalFile(), view->url().host());
        view->runScript(elementWriteScript(output->realPreviewItem().postClassName(), view->withPageAddresses(output->htmlContent()), medium),
            platform::WebView::World::Page, [self, reused](const QVariant& found) {
                // The reused page runs no load sequence: the document's images are repaired here.
                if (self && reused && found.toBool())
                    self->forceRepairLocalImagesUsingBasePath(self->baseURL());
            });
        const QString header = output->realPreviewItem().headerClassName();
        if (!header.isEmpty()) {
            QString title;
            // The header gets the title only when front matter has a string "title". Otherwise it
            // is written empty, which clears what it held.
            if (const auto front = output->frontMatterDict()) {
                const QVariant value = front->value(QStringLiteral("title"));
                if (value.typeId() == QMetaType::QString)
                    title = value.toString();
            }
            view->runScript(elementWriteScript(header, title, false));
        }
    }
    if (view && externalPreviewControllerDelegate()) {
        // Told once what was issued has run, so that a count sees the written page.
        QPointer<ExternalPreviewController> self(this);
        view->runScript(QStringLiteral("true"), platform::WebView::World::Application, [self](const QVariant&) {
            if (self && self->externalPreviewControllerDelegate())
                self->externalPreviewControllerDelegate()->externalPreviewFinishedSettingInnerHTML();
        });
    } else if (auto* delegate = externalPreviewControllerDelegate()) {
        delegate->externalPreviewFinishedSettingInnerHTML();
    }
}

} // namespace penwick
