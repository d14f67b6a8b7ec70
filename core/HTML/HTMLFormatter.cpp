/*
 * Builds whole HTML pages around a rendered fragment. Each public formatter gathers its head and
 * body pieces (script asset tags from ScriptAssetsManager, the user's style sheet from
 * CustomCSSManager, links and scripts from CSSLinks and JSScripts) and hands them to pageFrame,
 * which fixes their order. PageFrame::around then splices the content between the frame's two
 * halves. previewFrame is kept apart from formatContent so that a frame can be built once and
 * filled later. The clipboard path writes a bare page instead and lets QTextDocument parse it into
 * a fragment.
 */
#include "HTML/HTMLFormatter.h"

#include "Vendors/RegExp.h"

#include "HTML/CSSLinks.h"
#include "HTML/JSScripts.h"
#include "Services/CustomCSSManager.h"
#include "Services/ScriptAssetsManager.h"

#include <QRegularExpression>
#include <QTextDocument>

namespace penwick {

namespace {

// These are the skeleton pieces that pageFrame concatenates in the order declared here;
// kPageClosing carries its own leading newline.
const QLatin1String kPageOpening("<!DOCTYPE html><html>");
const QLatin1String kHeadOpening("<head><meta charset=\"UTF-8\">");
const QLatin1String kHeadClosing("</head>");
const QLatin1String kSeparator("\n");
const QLatin1String kBodyOpening("<body>");
const QLatin1String kBodyClosing("</body>");
const QLatin1String kPageClosing("\n</html>");

QString titleElement(const QString& title)
{
    return QStringLiteral("<title>") + title + QStringLiteral("</title>");
}

QString inlineStyles(const QString& styles)
{
    return QStringLiteral("<style>") + styles + QStringLiteral("</style>");
}

struct AssetTags {
    QString before;
    QString after;
};

// Both halves stay empty when the manager holds no tags, and either one is empty when its tags are
// absent. The first goes into each page's head, the second among the scripts at the end of the
// body.
AssetTags assetTags()
{
    AssetTags tags;
    if (const std::shared_ptr<const ScriptAssetTags> held = ScriptAssetsManager::sharedInstance().getScriptAssetTags()) {
        tags.before = held->beforeBodyTags().value_or(QString());
        tags.after = held->afterBodyTags().value_or(QString());
    }
    return tags;
}

// The frame every page shares: `head` pieces after the title, `body` pieces after the
// content, `afterBody` between the body and the end of the page.
HTMLFormatter::PageFrame pageFrame(const QString& title, std::initializer_list<QString> head, std::initializer_list<QString> body,
    const QString& afterBody = QString())
{
    // before ends with the opening body tag and after starts with the body pieces, so the content
    // comes first in the body and every body piece follows it.
    HTMLFormatter::PageFrame frame;
    frame.before += kPageOpening;
    frame.before += kHeadOpening;
    frame.before += titleElement(title);
    for (const QString& piece : head)
        frame.before += piece;
    frame.before += kHeadClosing;
    frame.before += kSeparator;
    frame.before += kBodyOpening;
    for (const QString& piece : body)
        frame.after += piece;
    frame.after += kBodyClosing;
    frame.after += afterBody;
    frame.after += kPageClosing;
    return frame;
}

QString assemblePage(const QString& title, std::initializer_list<QString> head, const QString& content,
    std::initializer_list<QString> body, const QString& afterBody = QString())
{
    return pageFrame(title, head, body, afterBody).around(content);
}

} // namespace

// There are three outcomes: no sheet gives nothing, an empty sheet gives an empty string so
// callers add nothing, and any other text is wrapped in a style element with newlines on both
// sides.
std::optional<QString> HTMLFormatter::getCustomCSSTag()
{
    const std::optional<QString> css = CustomCSSManager::sharedInstance().readCustomCSS();
    if (!css)
        return std::nullopt;
    if (css->isEmpty())
        return QString(QLatin1String(""));
    return QStringLiteral("\n<style type=\"text/css\">") + *css + QStringLiteral("</style>\n");
}

QString HTMLFormatter::PageFrame::around(const QString& content) const
{
    QString page;
    // Reserving the final size first means the three appends never reallocate, even for a long
    // preview fragment.
    page.reserve(before.size() + content.size() + after.size());
    page += before;
    page += content;
    page += after;
    return page;
}

HTMLFormatter::PageFrame HTMLFormatter::previewFrame(const QString& cssTags, const QString& cssStyles, const QString& title,
    const std::optional<QString>& customCSSLink)
{
    const AssetTags assets = assetTags();
    // A given link takes the place of the sheet's text, even when the link is empty. Without one,
    // the sheet is read here, and a missing sheet adds nothing.
    const QString customCSS = customCSSLink ? *customCSSLink : getCustomCSSTag().value_or(QString());
    // The head order is asset tags, the caller's CSS tags, the Prism sheet, the inline styles, and
    // the user's sheet last. The update callback is the last body piece, or nothing when there is
    // none.
    return pageFrame(title,
        { assets.before, cssTags, CSSLinks::prismStyleSheet(), inlineStyles(cssStyles), customCSS },
        { JSScripts::prismScript(), JSScripts::mathJaxScript(), JSScripts::jekyllScript(), JSScripts::repairLocalImageScript(),
          JSScripts::repairMMDCodeScript(), assets.after, JSScripts::onUpdateCallbackScript().value_or(QString()) });
}

QString HTMLFormatter::formatContent(const QString& content, const QString& cssTags, const QString& cssStyles, const QString& title,
    const std::optional<QString>& customCSSLink)
{
    return previewFrame(cssTags, cssStyles, title, customCSSLink).around(content);
}

QString HTMLFormatter::formatForExport(const QString& content, const QString& cssStyles, const QString& title)
{
    const AssetTags assets = assetTags();
    // Export keeps MathJax but drops Prism and the preview repair scripts; the export variant of
    // the update callback closes the body pieces.
    return assemblePage(title, { assets.before, inlineStyles(cssStyles), getCustomCSSTag().value_or(QString()) }, content,
        { JSScripts::mathJaxScript(), assets.after, JSScripts::onUpdateCallbackScriptForExport().value_or(QString()) });
}

QString HTMLFormatter::formatForExportWithoutCSS(const QString& content, const QString& title)
{
    // Unlike formatForExport, no inline styles and no user sheet go into the head.
    const AssetTags assets = assetTags();
    // This page carries the update callback after the body closing.
    return assemblePage(title, { assets.before }, content, { JSScripts::mathJaxScript(), assets.after },
        JSScripts::onUpdateCallbackScriptForExport().value_or(QString()));
}

QString HTMLFormatter::rewriteLocalImageSources(const QString& content)
{
    // Through RegExp, so that a stray surrogate in the content does not stop the rewrite.
    static const RegExp pattern(QStringLiteral("\\<img\\s+src=\"(?!http)"), RegExp::CaseInsensitive);
    // The lookahead skips sources beginning with http, so http and https images stay as they are.
    // The whole match is replaced, so `<IMG  src="a.png">` becomes `<img src="file:a.png">`, with
    // the tag's case and spacing normalized.
    return pattern.replacingMatches(content, QStringLiteral("<img src=\"file:"));
}

QString HTMLFormatter::copyPasteHTML(const QString& content, const QString& cssStyles)
{
    // The clipboard page has no title, scripts or asset tags. Its head holds only the caller's
    // styles followed by the user's sheet.
    return QStringLiteral("<html><head><meta charset=\"UTF-8\">") + inlineStyles(cssStyles)
        + getCustomCSSTag().value_or(QString()) + QStringLiteral("</head><body>") + rewriteLocalImageSources(content)
        + QStringLiteral("</body></html>");
}

QTextDocumentFragment HTMLFormatter::formatForCopyPaste(const QString& content, const QString& cssStyles)
{
    QTextDocument document;
    // QTextDocument parses the HTML into rich text, and the fragment is taken from the whole
    // document.
    document.setHtml(copyPasteHTML(content, cssStyles));
    return QTextDocumentFragment(&document);
}

} // namespace penwick
