#pragma once

#include "platform/web/NavigationRequest.h"

#include <QWebEnginePage>

#include <optional>

namespace penwick::platform {

// The page of a WebView: lets the view's own loads pass, keeps in-page anchors in the page and
// refuses every other navigation of the page itself (links, forms, refreshes, scripts, history):
// only the person's activation of a link or form, reported by the view's own script, reaches
// the policy, with that link's or form's address. No window is ever opened. Addresses of the
// program's own page scheme reach the policy as the file: URLs they stand for.
class WebPage : public QWebEnginePage {
    Q_OBJECT
public:
    explicit WebPage(QWebEngineProfile* profile, QObject* parent = nullptr);

    void setNavigationPolicy(NavigationPolicy policy) { m_policy = std::move(policy); }
    // The folder relative addresses resolve against, as the view loaded the page.
    void setPageBaseUrl(const QUrl& base) { m_baseUrl = base; }
    QUrl pageBaseUrl() const { return m_baseUrl; }

    // Decides a request the way a click would be decided; true when the page may go there.
    bool decide(const NavigationRequest& request);
    // Whether the last main-frame navigation was refused (the engine still reports it as a
    // load that starts and fails).
    bool lastNavigationRefused() const { return m_lastRefused; }
    // The person activated a link ("link") or a form's submit ("form") leading to `url`: the
    // policy is asked, and the page goes there when it allows (then true).
    bool activated(const QString& kind, const QUrl& url);

signals:
    // An in-page anchor that the page must scroll to (the id as decoded from the address).
    void inPageAnchorRequested(const QString& id);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    bool isInPageAnchor(const QUrl& url) const;

    NavigationPolicy m_policy;
    QUrl m_baseUrl;
    bool m_lastRefused = false;
};

} // namespace penwick::platform
