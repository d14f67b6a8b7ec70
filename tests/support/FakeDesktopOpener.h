#pragma once

#include <QString>
#include <QStringList>

class QMessageBox;

namespace penwick::platform {
class WebView;
}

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

    // Makes the desktop name a program called `name` for addresses of `scheme`: its desktop file
    // and the user's choice of it, in the program's own XDG folders. False when they could not
    // be written.
    static bool setProgramFor(const QString& scheme, const QString& name);

    // Markup with a link to a file share that the person never sees, over the top of the page,
    // and a web link below it.
    static QString shareAndWebLinks();
    static inline const QString kShareAddress = QStringLiteral("sftp://files.penwick.invalid/share");
    static inline const QString kWebAddress = QStringLiteral("http://127.0.0.1:9/web");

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

// In `view`, showing shareAndWebLinks(), with the desktop's opener: a click on the share asks a
// question naming it and its program; turned down, nothing starts (the web link clicked next,
// which opens unasked, is the first thing handed on); agreed to, the share goes to its program.
void expectShareGoesOutOnlyOnceAgreedTo(platform::WebView* view);

// The question the program asks before it hands an address to another program (a message box
// of its own window, or of none); null while none is shown.
QMessageBox* shownQuestion();
// Its text, message and informative text, as the person reads it.
QString questionText(const QMessageBox* box);
// Presses the button of `box` that reads `text`, as the person would; false when it has none.
bool answerQuestion(QMessageBox* box, const QString& text);

} // namespace penwick::test
