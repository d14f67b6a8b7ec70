#pragma once

#include <QStringList>
#include <QWebEngineUrlRequestInterceptor>

namespace penwick::platform {

// Keeps page scripts from reading or sending anything: no fetch, XMLHttpRequest, event source,
// beacon, ping, prefetch or plugin object goes out, to any address. Local files reach a page
// only as what it shows or runs (images, style sheets, scripts, fonts, media, and frames of
// HTML pages of the allowed folders or the program's own scheme); style sheets come through
// StyleSheetServer, so that their rules cannot be read either, and a frame of a page of the
// program's scheme gets an origin of its own, so that the page around it cannot read it.
class LocalFileGuard : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    explicit LocalFileGuard(QStringList allowedFolders, QObject* parent = nullptr);

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

    // Whether a request of this kind for this URL is refused.
    bool refuses(const QUrl& url, QWebEngineUrlRequestInfo::ResourceType type) const;

private:
    // Whether `url`, of the program's page scheme, is a file that loads only when the markup of
    // its page shows it, and that markup does not.
    static bool isShownOnly(const QUrl& url, QWebEngineUrlRequestInfo::ResourceType type);

    QStringList m_allowed; // canonical folders, each ending with "/"
};

} // namespace penwick::platform
