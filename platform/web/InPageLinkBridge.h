#pragma once

#include <QObject>
#include <QUrl>

namespace penwick::platform {

// The object the application-world script of a page talks to over the web channel: while
// enabled, clicks on "#…" links are cancelled in the page and reported here; the person's
// activations of links and forms are reported always.
class InPageLinkBridge : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ isEnabled NOTIFY enabledChanged)
public:
    using QObject::QObject;

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled)
    {
        if (enabled != m_enabled) {
            m_enabled = enabled;
            emit enabledChanged();
        }
    }

    // Called by the page with the href attribute's text after "#".
    Q_INVOKABLE void linkClicked(const QString& target) { emit clicked(target); }
    // Called by the page when the person activated a link ("link") or a form's submit ("form"),
    // with the address it leads to.
    Q_INVOKABLE void linkActivated(const QString& kind, const QString& url) { emit activated(kind, QUrl(url)); }

    // Called by the page when the person starts dragging: the address of the link pressed on
    // ("" when none), else the text selected.
    Q_INVOKABLE void dragStarted(const QString& url, const QString& text) { emit dragOffered(QUrl(url), text); }

signals:
    void enabledChanged();
    void dragOffered(const QUrl& url, const QString& text);
    void clicked(const QString& target);
    void activated(const QString& kind, const QUrl& url);

private:
    bool m_enabled = false;
};

} // namespace penwick::platform
