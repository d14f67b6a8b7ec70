#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace penwick::platform {

class WebView;

// Where an address the person followed out of a page goes. A web address (http, https) opens at
// once, and so does a local file its page's owner lets out; an address of any other scheme (a
// file share, mail, a program's own) reaches another program only once the person agreed to a
// question that names the address and the program the desktop would start for it, as a browser
// asks before it hands an address to another program. A page can put such a link where the
// person clicks without seeing it.
class LinkHandoff {
public:
    // Whether `url` goes out without a question.
    static bool goesOutUnasked(const QUrl& url);
    // The name of the program the desktop opens addresses of `scheme` with; none when it names
    // none. Reads the desktop's settings and may start a program: not on the window's thread.
    static std::optional<QString> programFor(const QString& scheme);
    // How the question shows `url`: encoded, whole unless very long (then its middle is left out).
    static QString shownAddress(const QUrl& url);

    // Hands `url` to `view`'s opener (WebView::openExternally), after the question where one is
    // due: an alert on the view's window whose default answer opens nothing. While a question
    // is open for a view, other addresses followed there are dropped.
    static void handOff(WebView* view, const QUrl& url);
};

} // namespace penwick::platform
