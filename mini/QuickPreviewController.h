#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>

class QLabel;
class QWebEngineView;

namespace penwick {

namespace platform {
class WebView;
}

// The preview page of the popover: the note as the same kind of HTML page Penwick's preview
// shows, in PenwickMini's light or dark style, in the same kind of web view (the program's own
// page scheme, its request filter and page policy). A note has no folder: its page reads no
// local file. Pages loaded by the program are shown; a link the person follows is handed to
// the opener (the default browser; another program only once the person agreed, see
// LinkHandoff), a local file's address never; nothing can be dropped onto it. The context menu
// opens the inspector.
class QuickPreviewController : public QWidget {
    Q_OBJECT
public:
    using UrlOpener = std::function<bool(const QUrl&)>;

    explicit QuickPreviewController(QWidget* parent = nullptr);
    ~QuickPreviewController() override;

    QWebEngineView* previewView() const;

    // The page for a note's text: pure, for the given hard-wrap setting and appearance.
    static QString pageForText(const QString& text, bool hardWrap, bool dark);
    // Renders the text with the current settings and appearance and loads it.
    void loadText(const QString& text);
    // Loads a page made by pageForText, with no base address.
    void loadPage(const QString& html);

    void setUrlOpener(UrlOpener opener);

    // What covers the view from a load until its page is there (or the view says why it is
    // not): a page that keeps its process busy before it is drawn would leave the one shown
    // before, another note's, on the screen.
    QLabel* loadingCover() const { return m_cover; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setCovered(bool covered);
    void showContextMenu(const QPoint& position);

    platform::WebView* m_view = nullptr;
    QLabel* m_cover = nullptr;
    UrlOpener m_opener;
    QPointer<QWebEngineView> m_inspector;
};

} // namespace penwick
