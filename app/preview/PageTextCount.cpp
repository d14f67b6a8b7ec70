/*
 * Counts a page's words and characters again after each update without walking the whole body.
 * script() runs in the page: it numbers the body's top-level nodes in a WeakMap and drops a node's
 * number when a MutationObserver sees it change. It then sends the tree only for nodes that have
 * no number, and sends unchanged neighbours as plain numbers or [first, last] runs. count() reads
 * that JSON answer. It keeps each node's count as prefix sums over ascending numbers, so a run is
 * added up from two binary searches. A new page token, or a number this side never stored, clears
 * the kept state; after a nullopt the caller runs resetScript() and asks again.
 */
#include "preview/PageTextCount.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace penwick {

// Built once; the page keeps its numbering in window.__pwc between calls. takeRecords() runs
// before the walk so that changes not yet delivered to the observer still drop their nodes'
// numbers.
const QString& PageTextCount::script()
{
    // Nodes sent keep their number while nothing inside them changes; a change anywhere in a
    // top-level node (or its being put back into the body) gives it a new one. Unchanged
    // neighbours go as runs of numbers, [first, last].
    static const QString text = QStringLiteral("(function(){") + TextCount::domWalkFunction() + QStringLiteral(R"JS(
var s=window.__pwc;
if(!s){s=window.__pwc={page:Date.now().toString(36)+Math.random().toString(36).slice(2),ids:new WeakMap(),next:1,
forget:function(recs){var b=document.body;for(var i=0;i<recs.length;i++){var r=recs[i];
if(r.target===b){for(var k=0;k<r.addedNodes.length;k++)s.ids.delete(r.addedNodes[k]);continue;}
var t=r.target;while(t&&t.parentNode!==b)t=t.parentNode;if(t)s.ids.delete(t);}}};
s.observer=new MutationObserver(function(recs){s.forget(recs);});
s.observer.observe(document,{childList:true,subtree:true,characterData:true});}
var b=document.body;
s.forget(s.observer.takeRecords());
var out=[],from=0,to=-1;
function flush(){if(to>=from)out.push(from===to?from:[from,to]);to=-1;}
if(b)for(var c=b.firstChild;c;c=c.nextSibling){var id=s.ids.get(c);
if(id!==undefined){if(to>=0&&id===to+1)to=id;else{flush();from=to=id;}continue;}
var tree=walk(c,false);if(tree===null)continue;
flush();id=s.next++;s.ids.set(c,id);out.push({i:id,t:tree});}
flush();
return JSON.stringify({p:s.page,o:walk(document,true),b:b?out:null});})())JS");
    return text;
}

const QString& PageTextCount::resetScript()
{
    // Stops the observer before deleting the state, so the next script() call starts a fresh
    // numbering and token; the trailing 0 makes the script's value a plain number.
    static const QString text = QStringLiteral("if(window.__pwc){window.__pwc.observer.disconnect();delete window.__pwc;}0");
    return text;
}

namespace {

DOMNodeTextCount& operator+=(DOMNodeTextCount& sum, const DOMNodeTextCount& count)
{
    sum.words += count.words;
    sum.characters += count.characters;
    sum.charactersWithoutSpaces += count.charactersWithoutSpaces;
    return sum;
}

DOMNodeTextCount operator-(const DOMNodeTextCount& a, const DOMNodeTextCount& b)
{
    return { a.words - b.words, a.characters - b.characters, a.charactersWithoutSpaces - b.charactersWithoutSpaces };
}

} // namespace

std::optional<DOMNodeTextCount> PageTextCount::sumOf(qint64 from, qint64 to) const
{
    // Because m_ids is sorted and has no duplicates, the range holds every number only if its size
    // matches. With ids {3,4,5,9}: 3..5 finds 3 entries and is kept; 5..9 finds 2 of 5, because 6
    // to 8 are missing.
    const auto first = std::lower_bound(m_ids.begin(), m_ids.end(), from);
    const auto last = std::upper_bound(first, m_ids.end(), to);
    if (to < from || last - first != to - from + 1)
        return std::nullopt;
    // m_sums has one more entry than m_ids, so the index last - begin is always valid.
    return m_sums[size_t(last - m_ids.begin())] - m_sums[size_t(first - m_ids.begin())];
}

void PageTextCount::forget()
{
    m_page.clear();
    m_ids.clear();
    m_sums.clear();
}

std::optional<DOMNodeTextCount> PageTextCount::count(const QString& answer)
{
    const QJsonObject result = QJsonDocument::fromJson(answer.toUtf8()).object();
    const QString page = result.value(QLatin1String("p")).toString();
    // A new token means a new document; counts stored under the old numbers would otherwise match
    // by accident.
    if (page != m_page) {
        forget();
        m_page = page;
    }
    // m_sums[0] is the empty sum the prefix sums start from; forget() removes it, so it is put
    // back here.
    if (m_sums.empty())
        m_sums.push_back({});
    DOMNodeTextCount total = TextCount::countDomTree(result.value(QLatin1String("o")));
    // The body's nodes as runs of numbers, for tidying below.
    std::vector<std::pair<qint64, qint64>> body;
    qint64 bodyNodes = 0;
    const auto add = [&](qint64 from, qint64 to) {
        const std::optional<DOMNodeTextCount> sum = sumOf(from, to);
        if (sum) {
            total += *sum;
            body.emplace_back(from, to);
            bodyNodes += to - from + 1;
        }
        return sum.has_value();
    };
    for (const QJsonValue entry : result.value(QLatin1String("b")).toArray()) {
        bool known = true;
        if (entry.isDouble()) {
            // A single number is a run of one node.
            known = add(qint64(entry.toDouble()), qint64(entry.toDouble()));
        } else if (entry.isArray()) {
            const QJsonArray run = entry.toArray();
            known = add(qint64(run.at(0).toDouble()), qint64(run.at(1).toDouble()));
        } else {
            const QJsonObject node = entry.toObject();
            const auto id = qint64(node.value(QLatin1String("i")).toDouble());
            // The page numbers new nodes upwards; anything else was not counted here.
            known = m_ids.empty() || id > m_ids.back();
            if (known) {
                m_ids.push_back(id);
                // Appending keeps m_ids ascending; the new prefix sum is the last one plus this
                // node's own count.
                m_sums.push_back(m_sums.back());
                m_sums.back() += TextCount::countDomTree(node.value(QLatin1String("t")), QStringLiteral("BODY"));
                known = add(id, id);
            }
        }
        // Any unknown entry discards everything, so a partial total is never returned.
        if (!known) {
            forget();
            return std::nullopt;
        }
    }
    // Nodes no longer in the body are forgotten once they are as many as those that are.
    if (qint64(m_ids.size()) > 2 * bodyNodes + 1024) {
        // Sorted runs keep the rebuilt ids ascending, as sumOf's searches need.
        std::sort(body.begin(), body.end());
        std::vector<qint64> ids;
        std::vector<DOMNodeTextCount> sums { {} };
        ids.reserve(size_t(bodyNodes));
        sums.reserve(size_t(bodyNodes) + 1);
        for (const auto& [from, to] : body) {
            auto at = size_t(std::lower_bound(m_ids.begin(), m_ids.end(), from) - m_ids.begin());
            for (qint64 id = from; id <= to; ++id, ++at) {
                ids.push_back(id);
                sums.push_back(sums.back());
                // sumOf found every id of the run, one after another, so at moves in step with id.
                // The difference between the two neighbouring prefix sums recovers that node's own
                // count.
                sums.back() += m_sums[at + 1] - m_sums[at];
            }
        }
        m_ids = std::move(ids);
        m_sums = std::move(sums);
    }
    return total;
}

} // namespace penwick
