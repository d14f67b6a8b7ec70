#include "preview/RealPreviewOutput.h"

#include "preview/InertInlineHtml.h"

#include "CoreMagicStrings.h"
#include "Extensions/FileManagerAdditions.h"
#include "Extensions/StringAdditions.h"
#include "HTML/JSScripts.h"

#include <QRegularExpression>
#include <QTextDocumentFragment>

#include <algorithm>
#include <cerrno>

namespace penwick {

std::optional<BlogType> blogTypeFromRawValue(qint64 rawValue)
{
    switch (rawValue) {
    case qint64(BlogType::Other):
    case qint64(BlogType::Medium):
    case qint64(BlogType::GitHub):
        return BlogType(rawValue);
    default:
        return std::nullopt;
    }
}

QString defaultPostClassName(BlogType type)
{
    switch (type) {
    case BlogType::Medium:
        return QStringLiteral("section-inner");
    case BlogType::GitHub:
        return QStringLiteral("markdown-body");
    case BlogType::Other:
        break;
    }
    return QStringLiteral("");
}

QString defaultHeaderClassName(BlogType type)
{
    return type == BlogType::Medium ? QStringLiteral("graf--h3") : QStringLiteral("");
}

QString getCachedFilePathForId(const QString& id)
{
    const QString folder = appendPathComponent(getApplicationDirectoryPath(CoreMagicStrings::APPNAME), QStringLiteral("RealPreview"));
    return appendPathComponent(folder, id) + QStringLiteral(".html");
}

std::optional<FileError> writeCachedPage(const QString& id, const QString& page)
{
    if (getApplicationDirectoryPath(CoreMagicStrings::APPNAME).isEmpty())
        return FileError { FileError::posixDomain, ENOENT, QStringLiteral("There is no data folder to cache the page in."), {} };
    return writeToFile(page, getCachedFilePathForId(id));
}

RealPreviewOutput::RealPreviewOutput(const RealPreviewItem& item)
    : m_item(item)
    , m_cachedFilePath(getCachedFilePathForId(item.id()))
    , m_htmlContent(QLatin1String(""))
{
}

namespace {

// A tag of the page's markup, found outside comments and the text of script-like elements.
struct Tag {
    qsizetype start = 0; // at "<"
    qsizetype end = 0; // just after ">"
    QString name; // lower case
    bool closing = false;
};

bool isTagNameCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == u'-';
}

// Element whose content is text up to its own closing tag: a "</body>" in it is no tag.
bool holdsRawText(const QString& name)
{
    static const QStringList names { QStringLiteral("script"), QStringLiteral("style"), QStringLiteral("textarea"),
        QStringLiteral("title"), QStringLiteral("xmp"), QStringLiteral("iframe"), QStringLiteral("noembed"),
        QStringLiteral("noframes"), QStringLiteral("noscript") };
    return names.contains(name);
}

QList<Tag> tagsOf(const QString& html)
{
    QList<Tag> tags;
    qsizetype i = 0;
    const qsizetype size = html.size();
    while (i < size) {
        const qsizetype open = html.indexOf(u'<', i);
        if (open < 0)
            break;
        if (QStringView(html).mid(open).startsWith(QLatin1String("<!--"))) {
            const qsizetype close = html.indexOf(QLatin1String("-->"), open + 4);
            i = close < 0 ? size : close + 3;
            continue;
        }
        Tag tag;
        tag.start = open;
        qsizetype at = open + 1;
        if (at < size && html[at] == u'/') {
            tag.closing = true;
            ++at;
        }
        const qsizetype nameStart = at;
        while (at < size && isTagNameCharacter(html[at]))
            ++at;
        if (at == nameStart || !html[nameStart].isLetter()) {
            // "<!DOCTYPE …>", "<?…>", or a lone "<" in text.
            i = open + 1;
            if (!tag.closing && nameStart < size && (html[nameStart] == u'!' || html[nameStart] == u'?')) {
                const qsizetype close = html.indexOf(u'>', nameStart);
                i = close < 0 ? size : close + 1;
            }
            continue;
        }
        tag.name = html.mid(nameStart, at - nameStart).toLower();
        const qsizetype close = htmlTagEnd(html, open);
        tag.end = close < 0 ? size : close + 1;
        tags.append(tag);
        i = tag.end;
        if (!tag.closing && holdsRawText(tag.name)) {
            // Up to the element's own closing tag, whatever its text holds.
            const QString closer = QLatin1String("</") + tag.name;
            qsizetype search = tag.end;
            qsizetype found = -1;
            while ((found = html.indexOf(closer, search, Qt::CaseInsensitive)) >= 0) {
                const qsizetype after = found + closer.size();
                if (after >= size || !isTagNameCharacter(html[after]))
                    break;
                search = after;
            }
            i = found < 0 ? size : found;
        }
    }
    return tags;
}

QString attributeValue(const QRegularExpressionMatch& match)
{
    // As the site's browser reads it: character references decoded.
    return QTextDocumentFragment::fromHtml(match.captured(3) + match.captured(4) + match.captured(5)).toPlainText();
}

// The page is shown from a file of this program: its own relative addresses (images, style
// sheets, scripts, links) are made whole on the site it came from, as its browser would. A
// base element is not used for this: it would also take the document's own images, written
// into the page later, away from the document's folder.
QString withSiteAddresses(const QString& page, const QList<Tag>& tags, const QUrl& pageUrl)
{
    if (!pageUrl.isValid() || pageUrl.isRelative())
        return page;
    static const QRegularExpression address(QStringLiteral("(\\s)(src|href|poster|action)\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>\"']+))"),
        QRegularExpression::CaseInsensitiveOption);
    QUrl base = pageUrl;
    for (const Tag& tag : tags) {
        if (tag.closing || tag.name != QLatin1String("base"))
            continue;
        const QRegularExpressionMatch match = address.match(page.mid(tag.start, tag.end - tag.start));
        if (match.hasMatch() && match.captured(2).compare(QLatin1String("href"), Qt::CaseInsensitive) == 0) {
            base = pageUrl.resolved(QUrl(attributeValue(match).trimmed()));
            break;
        }
    }
    QString result;
    result.reserve(page.size());
    qsizetype copied = 0;
    for (const Tag& tag : tags) {
        if (tag.closing)
            continue;
        const QString text = page.mid(tag.start, tag.end - tag.start);
        QRegularExpressionMatchIterator matches = address.globalMatch(text);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            const QString value = attributeValue(match).trimmed();
            const QUrl url(value);
            // Addresses with a scheme of their own, and links within the page, stay.
            if (value.isEmpty() || value.startsWith(QLatin1Char('#')) || !url.isValid() || !url.isRelative())
                continue;
            const QUrl& against = tag.name == QLatin1String("base") ? pageUrl : base;
            const qsizetype valueStart = tag.start + match.capturedStart(0) + match.captured(1).size();
            result += QStringView(page).mid(copied, valueStart - copied);
            result += match.captured(2) + QStringLiteral("=\"") + against.resolved(url).toString(QUrl::FullyEncoded).toHtmlEscaped()
                + QLatin1Char('"');
            copied = tag.start + match.capturedEnd(0);
        }
    }
    result += QStringView(page).mid(copied);
    return result;
}

} // namespace

QString RealPreviewOutput::preparePageHTML(const QString& html, BlogType type, const QUrl& pageUrl)
{
    QString page = html;
    QString scripts = JSScripts::repairRemoteImageSourcesFunc() + JSScripts::repairLinkHrefsFunc() + JSScripts::repairLocalImageSourcesFunc();
    if (type == BlogType::Medium) {
        scripts += JSScripts::mediumClassInjectionFunc();
        page.replace(QStringLiteral("window[\"obvInit\"]"), QStringLiteral("window[\"\"]"));
    }
    // Once, at the end of the page's real body: a "</body>" in a script's text or a comment is
    // no end of it, and a page that never closes its body gets the block at its end.
    const QString block = QStringLiteral("<script>") + scripts + QStringLiteral("</script>");
    QList<Tag> tags = tagsOf(page);
    qsizetype bodyEnd = page.size();
    for (const Tag& tag : tags) {
        if (tag.closing && tag.name == QLatin1String("body"))
            bodyEnd = tag.start;
    }
    page.insert(bodyEnd, block);
    // The block is a whole element with no address in it: the tags after it only move along.
    for (Tag& tag : tags) {
        if (tag.start >= bodyEnd)
            tag.start += block.size();
        if (tag.end > bodyEnd)
            tag.end += block.size();
    }
    return withSiteAddresses(page, tags, pageUrl);
}

} // namespace penwick
