/*
 * Turns Markdown text into HTML for the preview and for export, reading the rendering options from
 * the user defaults at each call. formatRawContent is the core: it can strip a leading
 * front-matter block, keeping it as a map and an HTML table, and then renders the rest with either
 * the GFM renderer or the MultiMarkdown one. The wrappers taking an optional text return empty
 * results when the text is missing. The preview entry points place the rendered HTML inside the
 * frame that HTMLFormatter builds.
 */
#include "Services/MarkdownFormatter.h"

#include "CorePrefs.h"
#include "Extensions/MarkdownStringAdditions.h"
#include "Extensions/MathSpans.h"
#include "HTML/CSSLinks.h"
#include "HTML/HTMLFormatter.h"
#include "Services/TVXMarkdownFormatter.h"
#include "Vendors/HTMLTabularize.h"
#include "platform/UserDefaults.h"

namespace penwick {

using platform::UserDefaults;

RenderingResult MarkdownFormatter::formatRawContent(const QString& text, bool parseJekyll)
{
    RenderingResult result;
    QString body = text;
    // length is the size of the front-matter block in UTF-16 units, so mid(length) leaves only the
    // body; when no block is found, the whole text is rendered.
    if (parseJekyll) {
        qsizetype length = 0;
        const std::optional<YamlValue> matter = frontMatter(text, &length);
        if (matter) {
            body = text.mid(length);
            // Only a mapping becomes the raw key-value map, but any front matter, a list or a
            // scalar included, still gets its HTML table.
            if (matter->isMapping())
                result.rawfrontMatter = matter->toTypedVariant().toMap();
            result.frontMatterTable = HTMLTabularize::HTMLTable(*matter);
        }
    }
    const UserDefaults& defaults = UserDefaults::standard();
    const bool outline = defaults.boolForKey(CorePrefs::PREVIEW_ENABLE_OUTLINE);
    // The hard-wrap and MathJax settings matter only for the GFM renderer; the MultiMarkdown
    // branch takes the outline flag alone.
    if (defaults.boolForKey(CorePrefs::PREVIEW_ENABLE_GFM)) {
        const bool hardWrap = defaults.boolForKey(CorePrefs::PREVIEW_RENDER_NEWLINE);
        // The page typesets formulas with MathJax: their text must reach it as typed.
        if (defaults.boolForKey(CorePrefs::PREVIEW_ENABLE_MATHJAX))
            body = protectMathSpans(body);
        result.markdown = renderAsMarkdownByAddingHeaderIds(body, outline, hardWrap);
    } else {
        result.markdown = TVXMarkdownFormatter::renderMultiMarkdown(body, outline);
    }
    return result;
}

std::optional<QByteArray> MarkdownFormatter::formatRawContentUtf8(const QByteArray& utf8, bool parseJekyll)
{
    // Returning nothing sends the caller back to formatRawContent, because text that may open with
    // front matter, the MultiMarkdown renderer and math spans that need protecting all require the
    // QString path. Otherwise the bytes are rendered with the same outline and newline settings as
    // its GFM branch.
    const UserDefaults& defaults = UserDefaults::standard();
    // A front-matter block can only open the text (see frontMatter()).
    if ((parseJekyll && utf8.startsWith("---")) || !defaults.boolForKey(CorePrefs::PREVIEW_ENABLE_GFM)
        || defaults.boolForKey(CorePrefs::PREVIEW_ENABLE_MATHJAX))
        return std::nullopt;
    return renderAsMarkdownByAddingHeaderIdsUtf8(utf8, defaults.boolForKey(CorePrefs::PREVIEW_ENABLE_OUTLINE),
        defaults.boolForKey(CorePrefs::PREVIEW_RENDER_NEWLINE));
}

JekyllTableResult MarkdownFormatter::formatRawContentWithJekyllTable(const std::optional<QString>& text)
{
    // A missing text gives empty HTML and an empty table.
    if (!text)
        return { QString(QLatin1String("")), QString(QLatin1String("")) };
    const bool parseJekyll = UserDefaults::standard().boolForKey(CorePrefs::PREVIEW_PARSE_JEKYLL);
    RenderingResult rendering = formatRawContent(*text, parseJekyll);
    // The table falls back to empty when parsing was off or no block was found.
    return { rendering.markdown, rendering.frontMatterTable.value_or(QString(QLatin1String(""))) };
}

// The front-matter table is dropped and only the rendered HTML is returned.
QString MarkdownFormatter::formatRawContent(const std::optional<QString>& text)
{
    return formatRawContentWithJekyllTable(text).markdown;
}

RenderingResult MarkdownFormatter::formatForRealPreview(const std::optional<QString>& text)
{
    if (!text)
        return { QString(QLatin1String("")), std::nullopt, std::nullopt };
    // Front matter is always parsed here, whatever PREVIEW_PARSE_JEKYLL says, unlike
    // formatForPreview.
    return formatRawContent(*text, true);
}

RenderingResult MarkdownFormatter::formatForPreview(const std::optional<QString>& text,
    const std::optional<QUrl>& cssURL, const std::optional<QString>& title)
{
    if (!text)
        return { QString(QLatin1String("")), std::nullopt, std::nullopt };
    const bool parseJekyll = UserDefaults::standard().boolForKey(CorePrefs::PREVIEW_PARSE_JEKYLL);
    // Front matter follows the preference, and the HTML is then wrapped in a full preview page.
    return formatPreviewPage(formatRawContent(*text, parseJekyll), cssURL, title);
}

RenderingResult MarkdownFormatter::formatPreviewPage(RenderingResult rendering, const std::optional<QUrl>& cssURL,
    const std::optional<QString>& title, const std::optional<QString>& customCSSLink)
{
    // Only the HTML is replaced; the front-matter map and table pass through untouched.
    rendering.markdown = previewPageFrame(cssURL, title, customCSSLink).around(rendering.markdown);
    return rendering;
}

HTMLFormatter::PageFrame MarkdownFormatter::previewPageFrame(const std::optional<QUrl>& cssURL, const std::optional<QString>& title,
    const std::optional<QString>& customCSSLink)
{
    // A missing or invalid URL gives an empty string, which is passed on to styleSheetLinkForURL
    // as it is. The inline rule hides the bullets of task-list items, and a missing title becomes
    // an empty one.
    const QString absolute = (cssURL && cssURL->isValid()) ? cssURL->toString(QUrl::FullyEncoded) : QString();
    return HTMLFormatter::previewFrame(CSSLinks::styleSheetLinkForURL(absolute), QStringLiteral("li.task-list-item{list-style:none}"),
        title.value_or(QString()), customCSSLink);
}

} // namespace penwick
