#include "platform/web/LocalFileGuard.h"

#include "platform/web/PageScheme.h"
#include "platform/web/StyleSheetServer.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace penwick::platform {

LocalFileGuard::LocalFileGuard(QStringList allowedFolders, QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent)
{
    for (const QString& folder : allowedFolders) {
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (!canonical.isEmpty())
            m_allowed.append(canonical.endsWith(QLatin1Char('/')) ? canonical : canonical + QLatin1Char('/'));
    }
}

bool LocalFileGuard::isShownOnly(const QUrl& url, QWebEngineUrlRequestInfo::ResourceType type)
{
    PageScheme* scheme = PageScheme::instance();
    const QString file = scheme->servedFile(url.host(), url.path(QUrl::FullyDecoded), type == QWebEngineUrlRequestInfo::ResourceTypeImage);
    if (file.isEmpty())
        return false; // nothing is served there anyway
    const QByteArray kind = PageScheme::contentTypeOf(file);
    const QString suffix = QFileInfo(file).suffix().toLower();
    const bool shownOnly = type == QWebEngineUrlRequestInfo::ResourceTypeMedia || type == QWebEngineUrlRequestInfo::ResourceTypeStylesheet
        || kind.startsWith("video/") || kind.startsWith("audio/") || kind == "text/css" || suffix == QLatin1String("vtt")
        || suffix == QLatin1String("srt");
    return shownOnly && !scheme->isShownTo(url.host(), file);
}

bool LocalFileGuard::refuses(const QUrl& url, QWebEngineUrlRequestInfo::ResourceType type) const
{
    // An address that serves images from anywhere serves nothing else: named by a page as a
    // style sheet, script, frame or font, it would hand the file's bytes to the page.
    if (PageScheme::isImageAddress(url) && type != QWebEngineUrlRequestInfo::ResourceTypeImage)
        return true;
    if (PageScheme::isMediaAddress(url) && type != QWebEngineUrlRequestInfo::ResourceTypeMedia)
        return true;
    // Video, audio, their text tracks and style sheets of the page's folder load only when the
    // markup of the page shows or links them: a script could otherwise play, record or read a
    // file the person never sees.
    if (PageScheme::isPageUrl(url) && !PageScheme::isImageAddress(url) && !PageScheme::isMediaAddress(url) && isShownOnly(url, type))
        return true;
    switch (type) {
    case QWebEngineUrlRequestInfo::ResourceTypeXhr:
    case QWebEngineUrlRequestInfo::ResourceTypePing:
    case QWebEngineUrlRequestInfo::ResourceTypePrefetch:
    case QWebEngineUrlRequestInfo::ResourceTypeObject:
    case QWebEngineUrlRequestInfo::ResourceTypePluginResource:
    case QWebEngineUrlRequestInfo::ResourceTypeCspReport:
    case QWebEngineUrlRequestInfo::ResourceTypeWorker:
    case QWebEngineUrlRequestInfo::ResourceTypeSharedWorker:
    case QWebEngineUrlRequestInfo::ResourceTypeServiceWorker:
    case QWebEngineUrlRequestInfo::ResourceTypeWebSocket:
        return true; // a page's scripts get no channel in or out
    case QWebEngineUrlRequestInfo::ResourceTypeSubFrame:
    case QWebEngineUrlRequestInfo::ResourceTypeScript:
        break;
    default:
        return false;
    }
    const bool local = url.isLocalFile() || url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) == 0;
    if (type == QWebEngineUrlRequestInfo::ResourceTypeScript) {
        // A local script runs only when it is one: a text or data file imported as a module
        // (JSON) or named by a script element would hand its content or its first words (in
        // the error) to the page.
        if (!local && url.scheme() != QLatin1String("pwpage"))
            return false;
        const QString suffix = QFileInfo(local ? url.toLocalFile() : url.path(QUrl::FullyDecoded)).suffix().toLower();
        return suffix != QLatin1String("js") && suffix != QLatin1String("mjs");
    }
    if (!local && url.scheme() != QLatin1String("pwpage"))
        return false; // a remote frame reads no local file
    // A local frame shows an HTML page, never a file's bytes to the page around it.
    const QString path = local ? url.toLocalFile() : url.path(QUrl::FullyDecoded);
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QLatin1String("html") && suffix != QLatin1String("htm"))
        return true;
    if (!local)
        return false; // the scheme serves an origin its own folder only
    // Links and "..": compare where the file really is; a missing file is refused too.
    const QString canonical = QFileInfo(url.toLocalFile()).canonicalFilePath();
    if (canonical.isEmpty())
        return true;
    for (const QString& folder : m_allowed) {
        if (canonical.startsWith(folder))
            return false;
    }
    return true;
}

void LocalFileGuard::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    const QUrl url = info.requestUrl();
    if (refuses(url, info.resourceType())) {
        info.block(true);
        return;
    }
    StyleSheetServer* sheets = StyleSheetServer::instance();
    // The sheet server answers the engine only, which this key of the run tells from any other
    // process of the machine; the key goes only where the server listens at that moment.
    if (sheets->isOwnAddress(url)) {
        if (!sheets->holdsLoopback() || !sheets->isOwnAddress(url)) {
            info.block(true);
            return;
        }
        info.setHttpHeader(StyleSheetServer::keyHeader(), sheets->key());
    }
    // A frame of the page's own origin gets an origin of its own (the address it then has is
    // of another origin than the page asking, and stays).
    if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeSubFrame && PageScheme::isPageUrl(url)
        && PageScheme::isPageUrl(info.initiator()) && info.initiator().host() == url.host()) {
        const QUrl frame = PageScheme::instance()->frameAddress(url);
        if (frame != url) // an origin the scheme does not know serves only the shared folders
            info.redirect(frame);
        return;
    }
    // A style sheet comes over loopback HTTP, from another origin: it applies, and the page's
    // scripts cannot read its rules, which the engine lets a page read of anything the
    // program's own scheme serves it.
    if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeStylesheet && PageScheme::isPageUrl(url)
        && !PageScheme::instance()->servedFileTo(info.initiator(), url).isEmpty()) {
        if (const QUrl served = sheets->holdsLoopback() ? sheets->addressOf(url) : QUrl(); served.isValid()) {
            info.setHttpHeader(StyleSheetServer::keyHeader(), sheets->key());
            info.redirect(served);
        } else {
            info.block(true); // rather no sheet than a readable one
        }
        return;
    }
    // A video or sound comes from an origin of its own: the engine then hands no script of any
    // frame its samples or frames (no capture to a stream, no recording, silence in the audio graph).
    if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMedia && PageScheme::isPageUrl(url) && !PageScheme::isImageAddress(url)
        && !PageScheme::isMediaAddress(url)) {
        const QString file = PageScheme::instance()->servedFile(url.host(), url.path(QUrl::FullyDecoded));
        if (!file.isEmpty() && PageScheme::isMediaFile(file))
            info.redirect(PageScheme::mediaAddress(url));
        return;
    }
    // Only here is a request known to be for an image, which may come from beyond the page's
    // folder: from there, it comes from an origin of its own.
    if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeImage && PageScheme::isPageUrl(url) && !PageScheme::isImageAddress(url)
        && PageScheme::instance()->servedFile(url.host(), url.path(QUrl::FullyDecoded), true).isEmpty())
        info.redirect(PageScheme::imageAddress(url));
}

} // namespace penwick::platform
