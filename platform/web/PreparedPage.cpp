#include "platform/web/PreparedPage.h"

#include "platform/web/BodyUpdate.h"
#include "platform/web/FrameSeals.h"
#include "platform/web/PagePolicy.h"
#include "platform/web/PageScheme.h"
#include "platform/web/ScriptText.h"

#include <QRegularExpression>

#include <algorithm>

namespace penwick::platform {

namespace {

QString htmlAttribute(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    out.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    out.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    out.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return out;
}

// Whether a page of `baseUrl` resolves its addresses elsewhere than in its folder (a base
// element names where).
bool hasOwnBase(const QUrl& baseUrl)
{
    return !baseUrl.isEmpty() && !baseUrl.isLocalFile();
}

// The page policy and, for a base that is no local folder, a base element.
QByteArray withPagePolicy(const QString& html, const QUrl& baseUrl)
{
    QByteArray first = pagePolicyElement();
    if (hasOwnBase(baseUrl))
        first += "<base href=\"" + htmlAttribute(QString::fromUtf8(baseUrl.toEncoded())).toUtf8() + "\">";
    return withHeadStart(html.toUtf8(), first);
}

// The engine reads pages of the program's own scheme slowly (64 KB at a time, some two seconds
// a megabyte, whatever the page), and lays out and paints what it has so far while it waits for
// the rest: a long page took many seconds to be whole (though it held less memory). So a page's body goes along as a script run when the
// page is created (one message), and the page served holds in its place a script that writes
// it where it stands: the parser builds the body and runs its scripts as if it had been served.
// Written in one go, the body is laid out once, when it is whole; it is not hidden meanwhile
// (content-visibility): coming out of that all at once, a long body kept some 70 MB more in the
// page process at 3.5 MB of Markdown. The body is marked until it is parsed. The writer takes
// itself out. The engine does not always hand a new page process the scripts set for its
// creation (after a page process was lost, say): a writer that finds no body marks the page,
// which is then served again with its body in place.
const char kBodyScriptName[] = "penwickPageBody";
const char kBodyWriter[] = "<script>(function(){var s=document.currentScript,b=window.__penwickPageBody,d=document.body;"
                           "delete window.__penwickPageBody;if(s&&s.parentNode)s.parentNode.removeChild(s);"
                           "if(typeof b!=='string'){d.setAttribute('data-penwick-unwritten','');return;}d.setAttribute('data-penwick-writing','');"
                           "document.addEventListener('DOMContentLoaded',function(){d.removeAttribute('data-penwick-writing');});"
                           "document.write(b);})()</script>";

// Each piece is some text (one text node when not empty), then one element or comment (or
// nothing, for the text at the end or an end tag dropped; "</p>" and "</br>" make an element);
// anything the parser makes differently fails the match.
QString shapesOf(const TopLevelPieces& pieces)
{
    static const QRegularExpression shape(QStringLiteral("^([^<]*)(?:<!--|<([A-Za-z][^\\s/>]*)|</(p|br)[\\s/>])?"),
        QRegularExpression::CaseInsensitiveOption);
    QString expect = QStringLiteral("[");
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QRegularExpressionMatch m = shape.match(pieces.at(i).html);
        const bool text = !m.captured(1).isEmpty();
        QString node;
        if (pieces.at(i).html.mid(m.capturedLength(1), 4) == QLatin1String("<!--"))
            node = QStringLiteral("#comment");
        else
            node = (m.hasCaptured(2) ? m.captured(2) : m.captured(3)).toLower();
        if (i > 0)
            expect += QLatin1Char(',');
        expect += QStringLiteral("[%1,%2]").arg(text ? 1 : 0).arg(ScriptText::json(node));
    }
    expect += QLatin1Char(']');
    return expect;
}

} // namespace

QString PreparedPage::withShownFiles(const QString& page, const QUrl& baseUrl, const QString& folder, PageScheme::ShownFiles& shown)
{
    shown = PageScheme::shownFilesIn(page, folder);
    return hasOwnBase(baseUrl) ? page : PageScheme::withMissingPictures(page, folder, shown);
}

QString PreparedPage::bodyScriptName()
{
    return QLatin1String(kBodyScriptName);
}

PreparedPage PreparedPage::build(const QString& page, const QUrl& baseUrl, const QString& origin, const QString& folder, bool bodyInPlace)
{
    PreparedPage prepared;
    const QString html = withShownFiles(page, baseUrl, folder, prepared.shownFiles);
    // What the body is known to hold is kept as updates give it.
    const std::optional<BodySpan> given = bodySpan(html);
    prepared.body = given ? html.mid(given->start, given->end - given->start) : html;
    // The body goes in sealed, as updates put its pieces in: a formatting element left open
    // stays in its block.
    prepared.pieces = splitTopLevelHtml(prepared.body);
    const bool sealed = prepared.pieces
        && std::any_of(prepared.pieces->cbegin(), prepared.pieces->cend(), [](const TopLevelPiece& piece) { return !piece.closer.isEmpty(); });
    if (prepared.pieces && !prepared.pieces->isEmpty())
        prepared.pieceShapes = shapesOf(*prepared.pieces);
    // File addresses become the origin's once each: the body as written, the rest of the page
    // around the writer that puts it in.
    const QString written = withFrameSeals(PageScheme::withPageAddresses(sealed ? sealedHtml(*prepared.pieces) : prepared.body, origin));
    const bool hasBody = given && given->end > given->start;
    const auto around = [&origin](const QString& part) { return withFrameSeals(PageScheme::withPageAddresses(part, origin)); };
    QString served;
    if (hasBody && bodyInPlace) {
        served = around(html.left(given->start)) + written + around(html.mid(given->end));
    } else if (hasBody) {
        prepared.bodyScript = QLatin1String("window.__penwickPageBody=") + ScriptText::json(written) + QLatin1Char(';');
        served = around(html.left(given->start)) + QLatin1String(kBodyWriter) + around(html.mid(given->end));
    } else {
        served = sealed ? written : around(html);
    }
    prepared.page = withPagePolicy(served, baseUrl);
    return prepared;
}

} // namespace penwick::platform
