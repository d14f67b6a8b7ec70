#include "platform/web/HtmlChunks.h"

#include "platform/text/SharedEnds.h"
#include "platform/web/EndTagIndex.h"
#include "platform/web/TagWalk.h"

#include <QHash>

#include <algorithm>
#include <limits>
#include <vector>

namespace penwick::platform {

namespace {

// Where the old and new pieces differ, how many pieces on each side are looked for on the
// other (wherever they come there) to find where both agree again; when none comes back, the
// rest is one run. The diff stays linear in the pieces, with this many look-ups per run.
constexpr qsizetype kResyncWindow = 128;

// Where the pieces of each hash come, in order.
using PiecePlaces = QHash<size_t, std::vector<qsizetype>>;

PiecePlaces placesOf(const std::vector<size_t>& hashes, qsizetype from, qsizetype to)
{
    PiecePlaces places;
    places.reserve(to - from);
    for (qsizetype i = from; i < to; ++i)
        places[hashes[size_t(i)]].push_back(i);
    return places;
}

// The first place from `from` where a piece of `hash` comes; -1 when there is none.
qsizetype nextPlace(const PiecePlaces& places, size_t hash, qsizetype from)
{
    const auto it = places.constFind(hash);
    if (it == places.cend())
        return -1;
    const auto at = std::lower_bound(it->cbegin(), it->cend(), from);
    return at == it->cend() ? -1 : *at;
}

// The runs in which `now` differs from the `count` pieces of `old` from `from`: a walk through
// both that, where they differ, goes on from the nearest place where they agree again.
QList<TopLevelRun> differingRuns(const TopLevelPieces& old, qsizetype from, qsizetype count, const TopLevelPieces& now)
{
    // Markup hashed, so that looking ahead compares numbers.
    const auto hashOf = [](const TopLevelPiece& piece) { return qHashMulti(0, piece.html, piece.closer); };
    std::vector<size_t> oldHashes(static_cast<size_t>(count)), newHashes(static_cast<size_t>(now.size()));
    for (qsizetype i = 0; i < count; ++i)
        oldHashes[size_t(i)] = hashOf(old.at(from + i));
    for (qsizetype j = 0; j < now.size(); ++j)
        newHashes[size_t(j)] = hashOf(now.at(j));
    const auto same = [&](qsizetype i, qsizetype j) { return oldHashes[size_t(i)] == newHashes[size_t(j)] && old.at(from + i) == now.at(j); };
    // Pieces split again but unchanged at the end are no run's.
    qsizetype n = count, m = now.size(), head = 0;
    while (head < n && head < m && same(head, head))
        ++head;
    while (n > head && m > head && same(n - 1, m - 1)) {
        --n;
        --m;
    }
    const PiecePlaces oldPlaces = placesOf(oldHashes, head, n), newPlaces = placesOf(newHashes, head, m);
    QList<TopLevelRun> runs;
    const auto addRun = [&](qsizetype i0, qsizetype i1, qsizetype j0, qsizetype j1) { runs.append({ from + i0, i1 - i0, now.sliced(j0, j1 - j0) }); };
    qsizetype i = head, j = head;
    for (;;) {
        while (i < n && j < m && same(i, j)) {
            ++i;
            ++j;
        }
        if (i == n || j == m) {
            if (i < n || j < m)
                addRun(i, n, j, m);
            return runs;
        }
        // The nearest place where both agree again: one of the next pieces on either side
        // coming back on the other, as few pieces away in all as can be.
        qsizetype agreeOld = -1, agreeNew = -1, nearest = std::numeric_limits<qsizetype>::max();
        for (qsizetype a = 0; a < kResyncWindow && i + a < n && a < nearest; ++a) {
            const qsizetype at = nextPlace(newPlaces, oldHashes[size_t(i + a)], j);
            if (at >= 0 && a + at - j < nearest && same(i + a, at)) {
                nearest = a + at - j;
                agreeOld = i + a;
                agreeNew = at;
            }
        }
        for (qsizetype b = 0; b < kResyncWindow && j + b < m && b < nearest; ++b) {
            const qsizetype at = nextPlace(oldPlaces, newHashes[size_t(j + b)], i);
            if (at >= 0 && b + at - i < nearest && same(at, j + b)) {
                nearest = b + at - i;
                agreeOld = at;
                agreeNew = j + b;
            }
        }
        if (agreeOld < 0) {
            addRun(i, n, j, m);
            return runs;
        }
        addRun(i, agreeOld, j, agreeNew);
        i = agreeOld;
        j = agreeNew;
    }
}

} // namespace

std::optional<TopLevelPieces> splitTopLevelHtml(const QString& html)
{
    std::optional<TopLevelSplit> split = splitTopLevelHtmlFrom(html, 0, {});
    if (!split)
        return std::nullopt;
    return std::move(split->pieces);
}

QString sealedHtml(const TopLevelPieces& pieces)
{
    qsizetype size = 0;
    for (const TopLevelPiece& piece : pieces)
        size += piece.html.size() + piece.closer.size();
    QString out;
    out.reserve(size);
    for (const TopLevelPiece& piece : pieces)
        out += piece.html + piece.closer;
    return out;
}

std::optional<TopLevelSplit> splitTopLevelHtmlFrom(const QString& html, qsizetype from, const std::function<bool(qsizetype)>& stopAt)
{
    TopLevelSplit split;
    TopLevelPieces& chunks = split.pieces;
    TagNames names;
    TagWalk walk(html, names, from);
    OpenElementsAhead ahead(html);
    qsizetype chunkStart = from;
    const qsizetype n = html.size();
    bool stopped = false;
    qint64 steps = 0;
    const auto endChunk = [&](qsizetype end, QStringList unclosed) {
        QString closer = walk.takeReopened();
        for (const QString& name : unclosed)
            closer += QLatin1String("</") + name + QLatin1Char('>');
        steps += (end - chunkStart) + closer.size();
        chunks.append({ html.mid(chunkStart, end - chunkStart), closer, std::move(unclosed) });
        chunkStart = end;
        stopped = stopAt && stopAt(end);
    };
    while (!stopped) {
        qsizetype lt = html.indexOf(QLatin1Char('<'), walk.i);
        if (lt < 0)
            lt = n;
        steps += lt - walk.i + 1;
        // An element that raw HTML leaves open for good ends with the line it starts on, once
        // the elements opened after it on that line have ended, as a formatting element ends
        // with its block: the rest of the page does not go into it.
        if (!walk.open.empty() && walk.openEndOnlyAtEndTags()) {
            // Only the text before the next tag is looked at: a long line of tags is read once.
            const qsizetype lineEnd = QStringView(html).sliced(walk.i, lt - walk.i).indexOf(QLatin1Char('\n'));
            steps += lineEnd >= 0 ? lineEnd + 1 : lt - walk.i;
            if (lineEnd >= 0) {
                const std::optional<bool> stays = ahead.staysOpen(walk);
                if (!stays)
                    return std::nullopt;
                if (*stays) {
                    walk.i += lineEnd;
                    endChunk(walk.i, walk.takeOpen());
                    ahead.leftOpenForGood();
                    continue;
                }
            }
        }
        if (lt >= n)
            break;
        switch (walk.take(lt)) {
        case TagWalk::Step::Failed:
            return std::nullopt;
        case TagWalk::Step::Closed:
            if (walk.open.empty())
                endChunk(walk.i, {});
            break;
        case TagWalk::Step::Opened:
        case TagWalk::Step::Ignored:
            break;
        }
    }
    const auto counted = [&] { split.steps = steps + walk.steps + ahead.steps(); };
    if (stopped) {
        split.end = chunkStart;
        counted();
        return split;
    }
    if (!walk.open.empty()) {
        // Open at the end of the markup: ended there, as the parser would.
        if (!walk.openEndOnlyAtEndTags())
            return std::nullopt;
        endChunk(n, walk.takeOpen());
    } else if (chunkStart < n) {
        chunks.append({ html.mid(chunkStart), QString(), {} });
        steps += n - chunkStart;
    }
    split.end = n;
    counted();
    return split;
}

std::optional<TopLevelChange> changedTopLevelPieces(const TopLevelPieces& old, const QString& oldHtml, const QString& html)
{
    // A piece boundary in the text both share at their start, and one in the shared end at the
    // same distance from the end, leave the splitter in the same state for either body.
    const SharedEnds ends = sharedEnds(oldHtml.constData(), oldHtml.size(), html.constData(), html.size());
    const qsizetype same = ends.start;
    const qsizetype sameEnd = ends.end;
    // The old pieces wholly inside the shared start stay; splitting resumes where they end. The
    // last one is split again: text at the end may become the start of a piece.
    qsizetype kept = 0;
    qsizetype from = 0;
    while (kept < old.size() - 1 && from + old.at(kept).html.size() <= same)
        from += old.at(kept++).html.size();
    std::vector<qsizetype> oldEnds; // where each later old piece ends, as an offset from the end
    oldEnds.reserve(size_t(old.size() - kept));
    qsizetype fromEnd = oldHtml.size() - from;
    for (qsizetype i = kept; i < old.size(); ++i) {
        fromEnd -= old.at(i).html.size();
        oldEnds.push_back(fromEnd);
    }
    const qsizetype delta = html.size() - oldHtml.size();
    qsizetype resumeAt = 0; // index into oldEnds of the old piece the new split stopped at
    const auto stop = [&](qsizetype end) {
        const qsizetype endFromEnd = html.size() - end;
        if (endFromEnd > sameEnd || end - delta < from)
            return false;
        // oldEnds falls; find the old piece that ends at the same distance from the end.
        while (resumeAt < qsizetype(oldEnds.size()) && oldEnds[size_t(resumeAt)] > endFromEnd)
            ++resumeAt;
        return resumeAt < qsizetype(oldEnds.size()) && oldEnds[size_t(resumeAt)] == endFromEnd;
    };
    // An element left open for good in a piece kept would be ended by an end tag of its name
    // after it: with one anywhere in the rest, the whole body is split again.
    bool whole = false;
    std::optional<EndTagIndex> endTags; // read once, and only when a piece kept left an element open
    for (qsizetype i = 0; i < kept && !whole; ++i) {
        const QStringList& names = old.at(i).leftOpen;
        if (names.isEmpty())
            continue;
        if (!endTags)
            endTags.emplace(html);
        whole = std::any_of(names.cbegin(), names.cend(), [&](const QString& name) { return endTags->hasEndTagFrom(name, from); });
    }
    if (whole) {
        kept = 0;
        from = 0;
    }
    std::optional<TopLevelSplit> split = splitTopLevelHtmlFrom(html, from, whole ? std::function<bool(qsizetype)>() : stop);
    if (!split)
        return std::nullopt;
    const qsizetype oldRest = old.size() - kept;
    const qsizetype removed = split->end == html.size() ? oldRest : resumeAt + 1;
    TopLevelChange change;
    change.runs = differingRuns(old, kept, removed, split->pieces);
    return change;
}

TopLevelPieces withChange(const TopLevelPieces& old, const TopLevelChange& change)
{
    TopLevelPieces pieces;
    qsizetype at = 0;
    for (const TopLevelRun& run : change.runs) {
        pieces.append(old.sliced(at, run.start - at));
        pieces.append(run.added);
        at = run.start + run.removed;
    }
    pieces.append(old.sliced(at));
    return pieces;
}

} // namespace penwick::platform
