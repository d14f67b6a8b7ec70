#include "platform/web/BodyUpdate.h"

#include "platform/web/PageScheme.h"
#include "platform/web/ScriptText.h"

#include <QRegularExpression>

#include <algorithm>

namespace penwick::platform {

namespace {

// The program's side of body updates, in its own world. Pieces are parsed together in a
// detached element (parsing straight into a live body is many times slower), separated by
// marker comments so that each piece's nodes are known; `state` keeps the pieces and their
// nodes for the next update. Added elements are marked for the page world to pick up. A patch
// replaces runs of pieces given as [start, removed, added] triples (starts counted before the
// patch), the last first so that the starts before it still hold; the nodes between runs stay.
const char kBodyUpdater[] = R"JS(
if(!window.__pwb)window.__pwb={
parse:function(pieces,marker){var d=document.createElement('div');d.innerHTML=pieces.join('<!--'+marker+'-->');
var groups=[[]],nodes=Array.prototype.slice.call(d.childNodes);
for(var i=0;i<nodes.length;i++){var n=nodes[i];if(n.nodeType===8&&n.data===marker){d.removeChild(n);groups.push([]);continue;}
groups[groups.length-1].push(n);if(n.nodeType===1)n.setAttribute('data-penwick-updated','');}
var f=document.createDocumentFragment();while(d.firstChild)f.appendChild(d.firstChild);return{groups:groups,fragment:f};},
set:function(gen,pieces,marker){var b=document.body;if(!b)return false;var p=this.parse(pieces,marker);
b.replaceChildren(p.fragment);this.state={gen:gen,nodes:p.groups};return true;},
patch:function(expected,gen,runs,pieces,marker){var s=this.state,b=document.body;if(!b||!s||s.gen!==expected)return false;
for(var g=0;g<s.nodes.length;g++)for(var k=0;k<s.nodes[g].length;k++)if(s.nodes[g][k].parentNode!==b){this.state=null;return false;}
var groups=pieces.length?this.parse(pieces,marker).groups:[],end=groups.length;
for(var r=runs.length-3;r>=0;r-=3){var start=runs[r],removed=runs[r+1],mine=groups.slice(end-runs[r+2],end);end-=runs[r+2];
for(var j=start;j<start+removed;j++)for(var k=0;k<s.nodes[j].length;k++)b.removeChild(s.nodes[j][k]);
var ref=null,found=false;
for(var j=start+removed;j<s.nodes.length&&!found;j++)if(s.nodes[j].length){ref=s.nodes[j][0];found=true;}
for(var j=start-1;j>=0&&!found;j--)if(s.nodes[j].length){var last=s.nodes[j];ref=last[last.length-1].nextSibling;found=true;}
if(!found)ref=b.firstChild;
var f=document.createDocumentFragment();for(var g=0;g<mine.length;g++)for(var k=0;k<mine[g].length;k++)f.appendChild(mine[g][k]);
b.insertBefore(f,ref);s.nodes=s.nodes.slice(0,start).concat(mine,s.nodes.slice(start+removed));}
s.gen=gen;return true;},
adopt:function(gen,expect){var b=document.body;this.state=null;if(!b)return false;var nodes=b.childNodes,at=0,groups=[];
for(var i=0;i<expect.length;i++){var g=[],e=expect[i];
if(e[0]){var t=nodes[at];if(!t||t.nodeType!==3)return false;g.push(t);at++;}
if(e[1]){var n=nodes[at];if(!n)return false;if(e[1]==='#comment'?n.nodeType!==8:(n.nodeType!==1||n.localName!==e[1]))return false;g.push(n);at++;}
groups.push(g);}
for(;at<nodes.length;at++)if(nodes[at].nodeType!==3||/\S/.test(nodes[at].data))return false;
this.state={gen:gen,nodes:groups};return true;},
whole:function(html){var b=document.body;if(!b)return false;var d=document.createElement('div');d.innerHTML=html;
for(var e=d.firstElementChild;e;e=e.nextElementSibling)e.setAttribute('data-penwick-updated','');
var f=document.createDocumentFragment();while(d.firstChild)f.appendChild(d.firstChild);b.replaceChildren(f);this.state=null;return true;}};
)JS";

// In the page world: hands the added elements to the page's scripts and clears their marks.
// A selector query over the whole page measured faster (5 ms on 1 MB) than walking the body's
// children in script (7 ms).
const char kUpdatedNodes[] = "window.__penwickUpdatedNodes=Array.prototype.slice.call(document.querySelectorAll('[data-penwick-updated]'));"
                             "window.__penwickUpdatedNodes.forEach(function(e){e.removeAttribute('data-penwick-updated');});0";

// The pieces as the page gets them, their file: addresses made the origin's. Only what is sent
// is rewritten: a rewrite of the whole body at each key cost more than the rest of its diff.
QString jsonArray(const TopLevelPieces& pieces, const QString& origin)
{
    QString out = QStringLiteral("[");
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            out += QLatin1Char(',');
        out += ScriptText::json(PageScheme::withPageAddresses(pieces.at(i).sealed(), origin));
    }
    return out + QLatin1Char(']');
}

// What goes into the body: the content of the body element of a whole document, or the text
// itself when it is a fragment.
QString bodyContent(const QString& html)
{
    const std::optional<BodySpan> body = bodySpan(html);
    return body ? html.mid(body->start, body->end - body->start) : html;
}

} // namespace

std::optional<BodySpan> bodySpan(const QString& html)
{
    static const QRegularExpression opening(QStringLiteral("<body(?:\\s[^>]*)?>"), QRegularExpression::CaseInsensitiveOption);
    // The expression reads only the tag: given the whole page, the match alone would first
    // check all of its megabytes for valid UTF-16, at each update.
    for (qsizetype at = html.indexOf(QLatin1String("<body"), 0, Qt::CaseInsensitive); at >= 0;
         at = html.indexOf(QLatin1String("<body"), at + 1, Qt::CaseInsensitive)) {
        const qsizetype close = html.indexOf(QLatin1Char('>'), at);
        if (close < 0)
            return std::nullopt;
        const QRegularExpressionMatch open = opening.match(QStringView(html).mid(at, close + 1 - at), 0,
            QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
        if (!open.hasMatch())
            continue;
        const qsizetype start = at + open.capturedEnd();
        const qsizetype end = html.lastIndexOf(QLatin1String("</body"), -1, Qt::CaseInsensitive);
        return BodySpan { start, end >= start ? end : html.size() };
    }
    return std::nullopt;
}

QString BodyUpdate::updater()
{
    return QString::fromLatin1(kBodyUpdater);
}

QString BodyUpdate::withBody(const QString& page, const QString& body)
{
    const std::optional<BodySpan> span = bodySpan(page);
    if (!span)
        return bodyContent(body);
    return page.left(span->start) + bodyContent(body) + page.mid(span->end);
}

QString BodyUpdate::updatedNodesScript()
{
    return QString::fromLatin1(kUpdatedNodes);
}

BodyUpdate BodyUpdate::build(const QString& page, const QString& origin, const QString& marker, const std::optional<KnownBody>& known,
    quint64 generation)
{
    const QString html = bodyContent(page);
    const QString markerJson = ScriptText::json(marker);
    BodyUpdate update;
    QString script;
    if (known) {
        std::optional<TopLevelChange> change = changedTopLevelPieces(known->pieces, known->html, html);
        const auto holdsMarker = [&](const TopLevelRun& run) {
            return std::any_of(run.added.cbegin(), run.added.cend(), [&](const TopLevelPiece& piece) { return piece.html.contains(marker); });
        };
        if (change && std::none_of(change->runs.cbegin(), change->runs.cend(), holdsMarker)) {
            QString runs;
            TopLevelPieces added;
            for (const TopLevelRun& run : change->runs) {
                runs += QStringLiteral("%1%2,%3,%4").arg(runs.isEmpty() ? QString() : QStringLiteral(",")).arg(run.start).arg(run.removed).arg(run.added.size());
                added.append(run.added);
            }
            script = updater() + QStringLiteral("__pwb.patch(%1,%2,[%3],").arg(generation).arg(generation + 1).arg(runs) + jsonArray(added, origin)
                + QLatin1Char(',') + markerJson + QLatin1Char(')');
            update.known = KnownBody { withChange(known->pieces, *change), html };
            update.patched = true;
        }
    }
    if (!update.patched) {
        std::optional<TopLevelPieces> pieces = splitTopLevelHtml(html);
        if (pieces && html.contains(marker))
            pieces.reset();
        if (!pieces) {
            script = updater() + QLatin1String("__pwb.whole(") + ScriptText::json(PageScheme::withPageAddresses(html, origin)) + QLatin1String(")");
        } else {
            script = updater() + QStringLiteral("__pwb.set(%1,").arg(generation + 1) + jsonArray(*pieces, origin) + QLatin1Char(',') + markerJson
                + QLatin1Char(')');
            update.known = KnownBody { std::move(*pieces), html };
        }
    }
    update.script = ScriptText::guarded(script);
    return update;
}

} // namespace penwick::platform
