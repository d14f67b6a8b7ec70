#include "platform/web/WebPage.h"

#include "platform/web/InterfaceSeal.h"
#include "platform/web/PageScheme.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QWebEngineClientCertificateSelection>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineScriptCollection>

namespace penwick::platform {

WebPage::WebPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent)
{
    scripts().insert(interfaceSeal());
    refuseRequests();
}

void WebPage::refuseRequests()
{
    connect(this, &QWebEnginePage::featurePermissionRequested, this, [this](const QUrl& origin, Feature feature) {
        setFeaturePermission(origin, feature, PermissionDeniedByUser);
    });
    connect(this, &QWebEnginePage::fullScreenRequested, this, [](QWebEngineFullScreenRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::authenticationRequired, this, [](const QUrl&, QAuthenticator* authenticator) {
        *authenticator = QAuthenticator(); // a null one: the request goes on without
    });
    connect(this, &QWebEnginePage::proxyAuthenticationRequired, this, [](const QUrl&, QAuthenticator* authenticator, const QString&) {
        *authenticator = QAuthenticator();
    });
    connect(this, &QWebEnginePage::fileSystemAccessRequested, this, [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
        [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::selectClientCertificate, this,
        [](QWebEngineClientCertificateSelection selection) { selection.selectNone(); });
}

void WebPage::javaScriptAlert(const QUrl&, const QString&)
{
}

bool WebPage::javaScriptConfirm(const QUrl&, const QString& message)
{
    // The engine asks this too before one of our own loads replaces a page that wants to be
    // asked before it goes: the load goes on.
    static const QString leaving = QCoreApplication::translate("QWebEnginePage",
        "Are you sure you want to leave this page? Changes that you made may not be saved.");
    return message == leaving;
}

bool WebPage::javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*)
{
    return false;
}

QStringList WebPage::chooseFiles(FileSelectionMode, const QStringList&, const QStringList&)
{
    return {};
}

bool WebPage::isInPageAnchor(const QUrl& url) const
{
    if (!url.hasFragment())
        return false;
    const QUrl bare = url.adjusted(QUrl::RemoveFragment);
    const QUrl own = this->url().adjusted(QUrl::RemoveFragment);
    return (!own.isEmpty() && bare == own)
        || (!m_baseUrl.isEmpty() && PageScheme::toFileUrl(bare) == m_baseUrl.adjusted(QUrl::RemoveFragment));
}

bool WebPage::decide(const NavigationRequest& request)
{
    if (request.url.isEmpty() || !request.url.isValid())
        return false;
    if (request.mainFrame && request.kind == NavigationKind::LinkClicked && isInPageAnchor(request.url)) {
        emit inPageAnchorRequested(request.url.fragment(QUrl::FullyDecoded));
        return false;
    }
    if (!m_policy)
        return true;
    NavigationRequest asked = request;
    asked.url = PageScheme::toFileUrl(request.url);
    return m_policy(asked);
}

bool WebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    if (!isMainFrame) {
        // A frame shows what its address gives; a link or form in it goes nowhere. A document a
        // script made (blob:) would share the page's origin and come up with fresh globals; one
        // written in its address (data:) is a document the page's seal cannot reach, whose
        // scripts a replaced page process may start with every interface open.
        if (url.scheme() == QLatin1String("blob") || url.scheme() == QLatin1String("data"))
            return false;
        return type != NavigationTypeLinkClicked && type != NavigationTypeFormSubmitted;
    }
    if (type == NavigationTypeLinkClicked && isInPageAnchor(url)) {
        emit inPageAnchorRequested(url.fragment(QUrl::FullyDecoded));
        m_lastRefused = true;
        return false;
    }
    // The view's own loads only: what the person activates comes through activated().
    m_lastRefused = type != NavigationTypeTyped;
    return !m_lastRefused;
}

bool WebPage::activated(const QString& kind, const QUrl& url)
{
    const NavigationKind asked = kind == QLatin1String("form") ? NavigationKind::FormSubmitted : NavigationKind::LinkClicked;
    if (asked == NavigationKind::LinkClicked && isInPageAnchor(url)) {
        emit inPageAnchorRequested(url.fragment(QUrl::FullyDecoded));
        return false;
    }
    if (!decide({ url, asked, true }))
        return false;
    load(url);
    return true;
}

QWebEnginePage* WebPage::createWindow(WebWindowType)
{
    return nullptr; // a link the person opens in a new window came through activated()
}

} // namespace penwick::platform
