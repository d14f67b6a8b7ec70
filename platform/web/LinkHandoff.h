#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace penwick::platform {

class WebView;

// Where an address the person followed out of a page goes. A web address (http, https) opens at
// once; an address of any other scheme (a local file, a file share, mail, a program's own)
// reaches another program only once the person agreed to a question that names the address and
// the program the desktop would start for it, as a browser asks before it hands an address to
// another program. A page can put such a link where the person clicks without seeing it. A
// local file that is a program (or a desktop entry or a script, which start one) is never handed
// on: the desktop might run it.
class LinkHandoff {
public:
    // Whether `url` goes out without a question.
    static bool goesOutUnasked(const QUrl& url);
    // Whether the file at `path` starts a program when the desktop opens it: an executable file,
    // a desktop entry, a script. Reads the file: not on the window's thread.
    static bool startsAProgram(const QString& path);
    // The name of the program the desktop opens addresses of `scheme` with; none when it names
    // none. Reads the desktop's settings: not on the window's thread.
    static std::optional<QString> programFor(const QString& scheme);
    // The name of the program the desktop opens the file at `path` with; none when it names none.
    static std::optional<QString> programForFile(const QString& path);
    // How the question shows `url`: encoded; the scheme and the host whole, as the address is
    // read, and what comes before and after the host without its middle when very long.
    static QString shownAddress(const QUrl& url);

    // Hands `url` to `view`'s opener (WebView::openExternally), after the question where one is
    // due: an alert on the view's window whose default answer opens nothing. While a question
    // is open for a view, other addresses followed there are dropped.
    static void handOff(WebView* view, const QUrl& url);
};

} // namespace penwick::platform
