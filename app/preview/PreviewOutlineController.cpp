/*
 * Builds a popover outline of a Markdown document's headings and turns a click on one back into a
 * selection for the delegate. showOutlines extracts the outline ranges, renders their titles
 * through the Markdown formatter, rewrites each rendered heading into a numbered link and loads
 * that page into the popover's web view. The number in each link is the entry's index in
 * m_withoutCodeBlocks, which linkClicked parses back. The list lives from showOutlines until the
 * popover closes, and the outline button's checked state follows the popover's shown and closed
 * signals.
 */
#include "preview/PreviewOutlineController.h"

#include "Extensions/StringAdditions.h"
#include "HTML/CSSLinks.h"
#include "HTML/HTMLFormatter.h"
#include "Services/MarkdownFormatter.h"
#include "Vendors/RegExp.h"
#include "platform/web/PageScheme.h"
#include "platform/web/WebView.h"
#include "preferences/PreviewPreferencesSynchronizer.h"
#include "preview/UserStyleSheetLink.h"
#include "preview/InertInlineHtml.h"
#include "preview/PreviewOutlinePopover.h"

#include <QAbstractButton>

namespace penwick {

const QString PreviewOutlineController::OUTLINE_CSS = QStringLiteral(
    "html, body, code, blockquote {margin:2px;padding:2px;font-size: small; display:inline-block} h1, h2, h3, h4, h5, "
    "h6 {font-size: 13px; } a {text-decoration:none; } code{opacity:0.7; font-size: small}");

PreviewOutlineController::PreviewOutlineController(QObject* parent)
    : QObject(parent)
{
}

void PreviewOutlineController::setPreviewOutlinePopover(PreviewOutlinePopover* popover)
{
    // Detaching the old popover first keeps its signals and link handler from reaching this
    // controller once it is replaced.
    if (m_popover) {
        m_popover->disconnect(this);
        m_popover->outlineWebView()->setInPageLinkHandler({});
    }
    m_popover = popover;
    if (!popover)
        return;
    connect(popover, &platform::Popover::shown, this, &PreviewOutlineController::popoverDidShow);
    connect(popover, &platform::Popover::closed, this, &PreviewOutlineController::popoverDidClose);
    platform::WebView* view = popover->outlineWebView();
    // The outline page stays where it is: its links only report their target.
    view->setNavigationPolicy([](const platform::NavigationRequest&) { return false; });
    view->setUrlOpener([](const QUrl&) {});
    // The handler holds a guarded pointer, so a click arriving after this controller is destroyed
    // is dropped.
    QPointer<PreviewOutlineController> self(this);
    view->setInPageLinkHandler([self](const QString& target) {
        if (self)
            self->linkClicked(target);
    });
}

platform::WebView* PreviewOutlineController::outlineWebView() const
{
    return m_popover ? m_popover->outlineWebView() : nullptr;
}

std::optional<QString> PreviewOutlineController::outlineBody(const QString& renderedHeadings)
{
    static const RegExp headingPattern(QStringLiteral("<(h([1-6]))\\s*id=\"(.+)\">(.+)<"));
    const QStringList found = headingPattern.allMatches(renderedHeadings);
    // Each heading fills five entries in a row: whole match, tag, level digit, id and text. Fewer
    // than five means no heading was found.
    if (found.size() <= 4)
        return std::nullopt;
    QString body;
    // n numbers the headings in order. For example, a first heading h2 with id intro becomes two
    // non-breaking spaces, "##" and a link to "#intro?id=0", wrapped in a new h2 with the same id.
    for (qsizetype match = 0, n = 0; match + 4 < found.size(); match += 5, ++n) {
        const QString& tag = found.at(match + 1);
        const int level = found.at(match + 2).toInt();
        // The headings' HTML is the document's: the outline page, in the program's own origin,
        // takes its formatting and none of its elements or attributes that could run or load.
        const QString anchor = quotedAttributeText(found.at(match + 3));
        QString shown = found.at(match + 4);
        // A title longer than MAX_TITLE_CHARACTERS keeps only its first MAX_TITLE_CHARACTERS + 1
        // characters, followed by "...".
        if (characterCount(shown) > MAX_TITLE_CHARACTERS)
            shown = inertInlineHtml(subscript(shown, CharacterRange { 0, MAX_TITLE_CHARACTERS + 1 })) + QStringLiteral("...");
        else
            shown = inertInlineHtml(shown);
        const QString entry = QStringLiteral("&nbsp;").repeated(level) + QString(level, u'#') + QStringLiteral("&nbsp;<a href=\"#")
            + anchor + QStringLiteral("?id=") + QString::number(n) + QStringLiteral("\">") + shown + QStringLiteral("</a>");
        body += QStringLiteral("\n<") + tag + QStringLiteral(" id=\"") + anchor + QStringLiteral("\">") + entry + QStringLiteral("</")
            + tag + QStringLiteral(">");
    }
    return body;
}

QString PreviewOutlineController::outlinePage(const QString& body)
{
    QString styleLink;
    // The preferred style sheet is linked by its encoded file URL and added to the page scheme's
    // shared files. Without a preference, the page carries only OUTLINE_CSS and the user style
    // sheet link.
    if (const std::optional<QString> path = PreviewPreferencesSynchronizer::sharedInstance().getPreferredStylePath()) {
        styleLink = CSSLinks::styleSheetLinkForURL(QUrl::fromLocalFile(*path).toString(QUrl::FullyEncoded));
        platform::PageScheme::instance()->addSharedFile(*path);
    }
    return HTMLFormatter::formatContent(body, styleLink, OUTLINE_CSS, QString(), userStyleSheetLink());
}

std::optional<std::pair<QString, qsizetype>> PreviewOutlineController::parseLinkTarget(const QString& target)
{
    // The greedy first group takes everything before the last "?" that is followed by "=digits".
    // For "intro?id=3", group 1 is "intro" and group 2 is "3". A number too large for toLongLong
    // is rejected.
    static const RegExp linkPattern(QStringLiteral("(.*)\\?.*={1}(\\d+)"));
    const QStringList found = linkPattern.allMatches(target);
    if (found.size() <= 2)
        return std::nullopt;
    bool ok = false;
    const qsizetype number = found.at(2).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return std::make_pair(found.at(1), number);
}

void PreviewOutlineController::showOutlines(QWidget* sender, const QString& text)
{
    // Empty text shows no popover and leaves the outline button unchecked.
    if (text.isEmpty()) {
        if (m_showOutlineBtn)
            m_showOutlineBtn->setChecked(false);
        return;
    }
    if (m_popover)
        m_popover->showRelativeTo(sender, platform::Popover::Edge::Top);
    // Only the first part of the extraction's result is kept, and linkClicked indexes it by the
    // number in the link.
    m_withoutCodeBlocks = extractOutlineRanges(text).first;
    QStringList titles;
    for (const OutlineRange& entry : std::as_const(m_withoutCodeBlocks))
        titles.append(entry.title());
    const QString rendered = MarkdownFormatter::formatRawContent(std::optional<QString>(titles.join(u'\n')));
    const std::optional<QString> body = outlineBody(rendered);
    if (!body)
        return; // the view keeps what it showed
    if (platform::WebView* view = outlineWebView()) {
        view->loadHtml(outlinePage(*body));
        ++m_pagesLoaded;
    }
}

void PreviewOutlineController::linkClicked(const QString& target)
{
    const auto parsed = parseLinkTarget(target);
    // A rendered page can hold more headings than the scan found (inline HTML in a title):
    // a number past the list selects nothing.
    if (!parsed || parsed->second < 0 || parsed->second >= m_withoutCodeBlocks.size())
        return;
    const OutlineRange chosen = m_withoutCodeBlocks.at(parsed->second);
    if (m_delegate)
        m_delegate->didSelectPreviewOutline(parsed->first, chosen);
}

void PreviewOutlineController::popoverDidShow()
{
    if (m_showOutlineBtn)
        m_showOutlineBtn->setChecked(true);
}

void PreviewOutlineController::popoverDidClose()
{
    if (m_showOutlineBtn)
        m_showOutlineBtn->setChecked(false);
    // Once the list is cleared, any later click falls outside it, so linkClicked selects nothing.
    m_withoutCodeBlocks.clear();
}

} // namespace penwick
