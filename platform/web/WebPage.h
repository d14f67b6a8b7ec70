#pragma once

#include "platform/web/NavigationRequest.h"

#include <QWebEnginePage>

#include <optional>

namespace penwick::platform {

// The page of a WebView: seals every document in it (InterfaceSeal.h), lets the view's own
// loads pass, keeps in-page anchors in the page and refuses every other navigation of the page
// itself (links, forms, refreshes, scripts, history):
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

    // No page shows a dialog of the engine's: alert, confirm, prompt and the question before
    // leaving would each hold the window and take the keyboard, again and again for a page
    // that asks in a loop. A page's question is answered "no" at once; the program's own
    // loads leave a page without asking. No file chooser opens either: a page reads no file
    // it was not given.
    void javaScriptAlert(const QUrl& securityOrigin, const QString& message) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& message) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& message, const QString& defaultValue, QString* result) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles, const QStringList& acceptedMimeTypes) override;

private:
    bool isInPageAnchor(const QUrl& url) const;
    // Turns down, without asking anyone, what else a page may ask the engine for: permissions
    // (location, camera, notifications, pointer lock...), full screen, sign-in, files and folders,
    // protocol handlers, client certificates.
    void refuseRequests();

    NavigationPolicy m_policy;
    QUrl m_baseUrl;
    bool m_lastRefused = false;
};

} // namespace penwick::platform
