#pragma once

#include <QString>
#include <QStringList>

namespace penwick::test {

// A logging `xdg-open` first on PATH for the whole test program: the desktop's programs are
// never started, and every address handed to them (by the program or by the web engine, both
// through the platform's services) is written down. Made once, at the first call, before the
// platform looks for its launcher (it keeps the first one it finds).
class FakeDesktopOpener {
public:
    static FakeDesktopOpener& instance();

    // The addresses handed on so far, one for each start of `xdg-open`, in the order they ran.
    QStringList opened() const;
    // Forgets what was handed on so far.
    void clear();
    bool isReady() const { return m_ready; }

    // Markup whose script, on a press and on a click on the element "spot" (no link), points
    // frames at addresses of other programs (mail with the page's text, file shares, chat,
    // telephone, news, torrents, a scheme of its own), then counts the click in window.handedOn;
    // and a link "marker" to `marker`, which only the person's click should hand on.
    static QString pageHandingOnAddresses(const QString& marker);

private:
    FakeDesktopOpener();
    QString m_log;
    bool m_ready = false;
};

} // namespace penwick::test
