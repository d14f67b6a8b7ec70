#include "QuickPreviewController.h"

#include "CorePrefs.h"
#include "Extensions/MarkdownStringAdditions.h"
#include "HTML/CSSLinks.h"
#include "HTML/HTMLFormatter.h"
#include "MiniResources.h"
#include "Support/DarkModeTracker.h"
#include "platform/UserDefaults.h"
#include "platform/web/LinkHandoff.h"
#include "platform/web/MarkupScripts.h"
#include "platform/web/WebView.h"

#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace penwick {

QuickPreviewController::QuickPreviewController(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("QuickPreviewController"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    // The same view as Penwick's preview: pages of the program's own scheme, the request filter,
    // the page policy, drops refused, and only the person's own activation of a link leaves.
    m_view = new platform::WebView(this);
    m_view->setUrlOpener([this](const QUrl& url) {
        if (m_opener)
            m_opener(url);
    });
    m_view->setNavigationPolicy([this](const platform::NavigationRequest& request) {
        // A note has no folder: no local file is handed to another program either.
        if (request.url.isValid() && !request.url.isEmpty() && !request.url.isLocalFile()
            && request.url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0)
            platform::LinkHandoff::handOff(m_view, request.url);
        return false;
    });
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this, &QuickPreviewController::showContextMenu);
    layout->addWidget(m_view);
    m_cover = new QLabel(tr("The preview of this note is being made."), this);
    m_cover->setObjectName(QStringLiteral("loadingCover"));
    m_cover->setAlignment(Qt::AlignCenter);
    m_cover->setWordWrap(true);
    m_cover->setMargin(24);
    m_cover->setAutoFillBackground(true);
    m_cover->hide();
    // Off once the page is in, or once the view says why it is not (its own notice, under this).
    connect(m_view, &platform::WebView::pageLoadFinished, this, [this] { setCovered(false); });
    connect(m_view, &platform::WebView::pageGoneChanged, this, [this](bool gone) {
        if (gone)
            setCovered(false);
    });
}

void QuickPreviewController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_cover->setGeometry(m_view->geometry());
}

void QuickPreviewController::setCovered(bool covered)
{
    m_cover->setGeometry(m_view->geometry());
    m_cover->setVisible(covered);
    if (covered)
        m_cover->raise();
}

QuickPreviewController::~QuickPreviewController()
{
    delete m_inspector.data();
}

QWebEngineView* QuickPreviewController::previewView() const
{
    return m_view;
}

void QuickPreviewController::setUrlOpener(UrlOpener opener)
{
    m_opener = std::move(opener);
}

QString QuickPreviewController::pageForText(const QString& text, bool hardWrap, bool dark)
{
    // The renderers stop at a NUL: as in Penwick's preview, U+FFFD stands in its place.
    const QString body = renderAsMarkdownByAddingHeaderIds(
        text.contains(QChar(0)) ? QString(text).replace(QChar(0), QChar::ReplacementCharacter) : text, false, hardWrap);
    const QString style = miniResourcePath(dark ? QStringLiteral("DarkStyle") : QStringLiteral("LightStyle"),
                                           QStringLiteral("css"));
    const QString link = style.isEmpty() ? QString()
                                         : CSSLinks::styleSheetLinkForURL(QUrl::fromLocalFile(style).toString());
    return HTMLFormatter::formatContent(body, link, QStringLiteral("li.task-list-item{list-style:none}"), QString());
}

void QuickPreviewController::loadText(const QString& text)
{
    const bool hardWrap = platform::UserDefaults::standard().boolForKey(CorePrefs::PREVIEW_RENDER_NEWLINE);
    const bool dark = DarkModeTracker::applicationReadyForTheDarkSide() && DarkModeTracker::applicationIsOnTheDarkSide();
    // Markup in the note goes through as written: what may run scripts there does so in its page.
    m_view->setOwnScripts(platform::markupMayRunScripts(text));
    loadPage(pageForText(text, hardWrap, dark));
}

void QuickPreviewController::loadPage(const QString& html)
{
    // No base address: the page is of no folder, served the program's shared resources (its
    // style sheet among them) and no other local file.
    m_view->loadHtml(html);
    // Until the engine draws the new page, it shows the last one drawn: another note's, for as
    // long as a script of this note's page holds its process (until the view ends it). A page
    // that stays gone (the same one again) loads nothing and keeps its notice.
    setCovered(m_view->isLoadPending());
}

void QuickPreviewController::showContextMenu(const QPoint& position)
{
    // The standard entries need the page's own context-menu request; a menu asked for in
    // another way (before any request came) offers the inspector alone.
    QMenu* menu = m_view->lastContextMenuRequest() ? m_view->createStandardContextMenu() : new QMenu(m_view);
    if (!menu->isEmpty())
        menu->addSeparator();
    menu->addAction(tr("Inspect Element"), this, [this] {
        if (!m_inspector) {
            m_inspector = new QWebEngineView;
            m_inspector->setAttribute(Qt::WA_DeleteOnClose);
            m_inspector->setWindowTitle(tr("Inspector - Penwick Mini"));
            m_view->page()->setDevToolsPage(m_inspector->page());
            m_inspector->resize(800, 500);
        }
        m_view->page()->triggerAction(QWebEnginePage::InspectElement);
        m_inspector->show();
    });
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(m_view->mapToGlobal(position));
}

} // namespace penwick
