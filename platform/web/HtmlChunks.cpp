#include "platform/web/HtmlChunks.h"

#include "platform/text/SharedEnds.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <limits>
#include <vector>

namespace penwick::platform {

namespace {

bool isVoid(const QString& name)
{
    static const QSet<QString> names { QStringLiteral("area"), QStringLiteral("base"), QStringLiteral("br"),
        QStringLiteral("col"), QStringLiteral("embed"), QStringLiteral("hr"), QStringLiteral("img"), QStringLiteral("input"),
        QStringLiteral("link"), QStringLiteral("meta"), QStringLiteral("param"), QStringLiteral("source"),
        QStringLiteral("track"), QStringLiteral("wbr"), QStringLiteral("keygen"), QStringLiteral("basefont"),
        QStringLiteral("bgsound"), QStringLiteral("frame") };
    return names.contains(name);
}

// Elements whose content is text up to their own end tag.
bool isRawText(const QString& name)
{
    static const QSet<QString> names { QStringLiteral("script"), QStringLiteral("style"), QStringLiteral("textarea"),
        QStringLiteral("title"), QStringLiteral("xmp"), QStringLiteral("iframe"), QStringLiteral("noembed"),
        QStringLiteral("noframes"), QStringLiteral("noscript") };
    return names.contains(name);
}

// The formatting elements: the parser keeps them in a list of their own when an end tag of an
// element further out ends them, and reopens them in whatever text comes next.
bool isFormatting(const QString& name)
{
    static const QSet<QString> names { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("big"),
        QStringLiteral("code"), QStringLiteral("em"), QStringLiteral("font"), QStringLiteral("i"), QStringLiteral("nobr"),
        QStringLiteral("s"), QStringLiteral("small"), QStringLiteral("strike"), QStringLiteral("strong"), QStringLiteral("tt"),
        QStringLiteral("u") };
    return names.contains(name);
}

// Elements that the parser treats by rules of their own: an end tag that ends one of these
// implicitly, or one of these with no element to end, is left to a whole-body update.
bool isSpecial(const QString& name)
{
    static const QSet<QString> names { QStringLiteral("address"), QStringLiteral("applet"), QStringLiteral("article"),
        QStringLiteral("aside"), QStringLiteral("blockquote"), QStringLiteral("body"), QStringLiteral("br"), QStringLiteral("button"),
        QStringLiteral("caption"), QStringLiteral("center"), QStringLiteral("colgroup"), QStringLiteral("dd"),
        QStringLiteral("details"), QStringLiteral("dir"), QStringLiteral("div"), QStringLiteral("dl"), QStringLiteral("dt"),
        QStringLiteral("fieldset"), QStringLiteral("figcaption"), QStringLiteral("figure"), QStringLiteral("footer"),
        QStringLiteral("form"), QStringLiteral("frameset"), QStringLiteral("h1"), QStringLiteral("h2"), QStringLiteral("h3"),
        QStringLiteral("h4"), QStringLiteral("h5"), QStringLiteral("h6"), QStringLiteral("head"), QStringLiteral("header"),
        QStringLiteral("hgroup"), QStringLiteral("html"), QStringLiteral("li"), QStringLiteral("listing"),
        QStringLiteral("main"), QStringLiteral("marquee"), QStringLiteral("menu"), QStringLiteral("nav"),
        QStringLiteral("object"), QStringLiteral("ol"), QStringLiteral("p"), QStringLiteral("pre"), QStringLiteral("search"),
        QStringLiteral("section"), QStringLiteral("select"), QStringLiteral("summary"), QStringLiteral("table"),
        QStringLiteral("tbody"), QStringLiteral("td"), QStringLiteral("template"), QStringLiteral("tfoot"),
        QStringLiteral("th"), QStringLiteral("thead"), QStringLiteral("tr"), QStringLiteral("ul"), QStringLiteral("svg"),
        QStringLiteral("math") };
    return names.contains(name);
}

// Elements whose end drops the formatting elements opened inside them from the parser's list.
bool isMarker(const QString& name)
{
    return name == QLatin1String("td") || name == QLatin1String("th") || name == QLatin1String("caption")
        || name == QLatin1String("applet") || name == QLatin1String("object") || name == QLatin1String("marquee")
        || name == QLatin1String("template");
}

// End tags that the parser applies to the element of their name in scope, ending the elements
// inside it with it (none of them reopens but formatting elements).
bool endsBlock(const QString& name)
{
    static const QSet<QString> names { QStringLiteral("address"), QStringLiteral("article"), QStringLiteral("aside"),
        QStringLiteral("blockquote"), QStringLiteral("button"), QStringLiteral("center"), QStringLiteral("details"),
        QStringLiteral("dialog"), QStringLiteral("dir"), QStringLiteral("div"), QStringLiteral("dl"), QStringLiteral("fieldset"),
        QStringLiteral("figcaption"), QStringLiteral("figure"), QStringLiteral("footer"), QStringLiteral("header"),
        QStringLiteral("hgroup"), QStringLiteral("listing"), QStringLiteral("main"), QStringLiteral("menu"), QStringLiteral("nav"),
        QStringLiteral("ol"), QStringLiteral("pre"), QStringLiteral("search"), QStringLiteral("section"), QStringLiteral("summary"),
        QStringLiteral("ul"), QStringLiteral("dd"), QStringLiteral("dt") };
    return names.contains(name);
}

// Elements past which such an end tag does not look for its element (the parser's scope), or
// inside which it is not applied at all.
bool stopsBlockEnd(const QString& name)
{
    return name == QLatin1String("table") || name == QLatin1String("td") || name == QLatin1String("th") || name == QLatin1String("caption")
        || name == QLatin1String("template") || isMarker(name) || name == QLatin1String("select") || name == QLatin1String("form")
        || name == QLatin1String("svg") || name == QLatin1String("math");
}

bool isHeading(const QString& name)
{
    return name.size() == 2 && name.at(0) == QLatin1Char('h') && name.at(1) >= QLatin1Char('1') && name.at(1) <= QLatin1Char('6');
}

// Elements that the parser ends only at an end tag, never because of a start tag that follows:
// left open, an end tag put after them ends them, and nothing else happens.
bool endsOnlyAtAnEndTag(const QString& name)
{
    static const QSet<QString> implied { QStringLiteral("p"), QStringLiteral("li"), QStringLiteral("dd"), QStringLiteral("dt"),
        QStringLiteral("option"), QStringLiteral("optgroup"), QStringLiteral("rb"), QStringLiteral("rp"), QStringLiteral("rt"),
        QStringLiteral("rtc"), QStringLiteral("tr"), QStringLiteral("td"), QStringLiteral("th"), QStringLiteral("tbody"),
        QStringLiteral("thead"), QStringLiteral("tfoot"), QStringLiteral("caption"), QStringLiteral("colgroup"), QStringLiteral("a"),
        QStringLiteral("nobr"), QStringLiteral("button"), QStringLiteral("form"), QStringLiteral("select"), QStringLiteral("head"),
        QStringLiteral("body"), QStringLiteral("html"), QStringLiteral("svg"), QStringLiteral("math"), QStringLiteral("template") };
    return !implied.contains(name) && !isHeading(name) && !isRawText(name);
}

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

bool endsName(QChar c)
{
    return c.isSpace() || c == QLatin1Char('/') || c == QLatin1Char('>');
}

// Reads a tag name from `i` (just after "<" or "</"), lower-cased.
QString readName(const QString& html, qsizetype& i)
{
    const qsizetype start = i;
    while (i < html.size() && !endsName(html.at(i)))
        ++i;
    return html.mid(start, i - start).toLower();
}

struct OpenElement {
    QString name;
    qsizetype at = 0; // where its start tag is
};

// The parser's state as far as pieces need it, walked one tag (or comment) at a time.
struct Walk {
    const QString* html = nullptr;
    qsizetype i = 0;
    std::vector<OpenElement> open;
    // Formatting elements that an end tag further out ended in the current piece: the parser
    // would reopen them after it.
    std::vector<QString> reopened;
    int foreign = 0; // depth inside <svg> or <math>, where "/>" closes an element

    enum class Step {
        Failed, // markup that is left whole
        Closed, // an element, comment or end tag, after which nothing may be open
        Opened,
        Ignored, // text, or an end tag the parser drops inside an element
    };

    bool openEndOnlyAtEndTags() const
    {
        return std::all_of(open.cbegin(), open.cend(), [](const OpenElement& e) { return endsOnlyAtAnEndTag(e.name); });
    }

    // The names of the elements open, innermost first; none stays open.
    QStringList takeOpen()
    {
        QStringList names;
        for (auto it = open.crbegin(); it != open.crend(); ++it)
            names.append(it->name);
        open.clear();
        return names;
    }

    // Takes the tag or comment at `lt` (a "<"); `i` goes past it.
    Step take(qsizetype lt)
    {
        const QString& text = *html;
        const qsizetype n = text.size();
        i = lt + 1;
        if (i >= n)
            return Step::Ignored; // a last "<" is text
        const QChar next = text.at(i);
        if (QStringView(text).mid(lt, 4) == QLatin1String("<!--")) {
            const qsizetype end = text.indexOf(QLatin1String("-->"), lt + 4);
            if (end < 0)
                return Step::Failed;
            i = end + 3;
            return Step::Closed;
        }
        if (next == QLatin1Char('!') || next == QLatin1Char('?')) {
            const qsizetype end = text.indexOf(QLatin1Char('>'), i);
            if (end < 0)
                return Step::Failed;
            i = end + 1;
            return Step::Closed;
        }
        if (next == QLatin1Char('/'))
            return takeEndTag();
        if (isAsciiLetter(next))
            return takeStartTag();
        return Step::Ignored; // "<" before a space, a digit... is text
    }

    Step takeEndTag()
    {
        const QString& text = *html;
        ++i;
        if (i >= text.size() || !isAsciiLetter(text.at(i)))
            return Step::Failed; // "</>" and "</ x" are odd enough to leave whole
        const QString name = readName(text, i);
        const qsizetype end = text.indexOf(QLatin1Char('>'), i);
        if (end < 0)
            return Step::Failed;
        i = end + 1;
        const auto match = std::find_if(open.rbegin(), open.rend(), [&](const OpenElement& e) { return e.name == name; });
        if (match == open.rend())
            return strayEndTag(name);
        // Text such as "Array<string>" leaves an element open inside its block, and "x <b>y"
        // a formatting element: the block's end tag ends them, as the engine's parser does.
        if (match != open.rbegin()) {
            if (foreign > 0)
                return Step::Failed;
            const bool block = endsBlock(name);
            for (auto it = open.rbegin(); it != match; ++it) {
                if (isSpecial(it->name)) {
                    // A block's end tag ends the blocks inside it too, unless it cannot see past
                    // them; any other (but a formatting element's) is dropped at a block.
                    if (block && !stopsBlockEnd(it->name))
                        continue;
                    if (!block && !isSpecial(name) && !isFormatting(name))
                        return Step::Ignored;
                    return Step::Failed;
                }
            }
            for (auto it = open.rbegin(); it != match; ++it) {
                if (isFormatting(it->name) && !isMarker(name))
                    reopened.push_back(it->name);
            }
        }
        open.erase(std::prev(match.base()), open.end());
        if (name == QLatin1String("svg") || name == QLatin1String("math"))
            --foreign;
        return Step::Closed;
    }

    // An end tag with nothing to end is dropped by the parser, unless it makes an element
    // ("</p>", "</br>"), ends another element of its kind (a heading), leaves the body, ends a
    // form, or ends a formatting element reopened in this piece.
    Step strayEndTag(const QString& name)
    {
        if (foreign > 0 || name == QLatin1String("body") || name == QLatin1String("html") || name == QLatin1String("form")
            || std::find(reopened.cbegin(), reopened.cend(), name) != reopened.cend())
            return Step::Failed;
        if (isHeading(name) && std::any_of(open.cbegin(), open.cend(), [](const OpenElement& e) { return isHeading(e.name); }))
            return Step::Failed;
        return Step::Closed;
    }

    Step takeStartTag()
    {
        const QString& text = *html;
        const qsizetype n = text.size();
        const qsizetype lt = i - 1;
        const QString name = readName(text, i);
        // Attributes, with ">" allowed inside quoted values.
        QChar quote;
        bool selfClosing = false;
        for (; i < n; ++i) {
            const QChar c = text.at(i);
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                quote = c;
            } else if (c == QLatin1Char('>')) {
                selfClosing = text.at(i - 1) == QLatin1Char('/');
                break;
            }
        }
        if (i >= n)
            return Step::Failed;
        ++i;
        if (name == QLatin1String("plaintext"))
            return Step::Failed;
        const bool entersForeign = name == QLatin1String("svg") || name == QLatin1String("math");
        if (isVoid(name) || (selfClosing && (foreign > 0 || entersForeign)))
            return Step::Closed;
        if (selfClosing)
            return Step::Failed; // an ordinary element stays open whatever "/>" says
        if (foreign == 0 && isRawText(name)) {
            // Its text runs to the first "</name" that ends the name.
            qsizetype at = i;
            for (;;) {
                at = text.indexOf(QLatin1String("</"), at, Qt::CaseInsensitive);
                if (at < 0)
                    return Step::Failed;
                qsizetype after = at + 2;
                if (readName(text, after) == name)
                    break;
                at += 2;
            }
            i = at;
        }
        open.push_back({ name, lt });
        if (entersForeign)
            ++foreign;
        return Step::Opened;
    }
};

// Whether the elements open in `walk` stay open to the end of the markup: the innermost is
// ended by nothing (then neither is any other). Nothing when the markup after is left whole.
std::optional<bool> staysOpen(const Walk& walk)
{
    // Without an end tag of any of their names after, nothing ends them.
    const QString& html = *walk.html;
    if (std::none_of(walk.open.cbegin(), walk.open.cend(), [&](const OpenElement& e) {
            return html.indexOf(QLatin1String("</") + e.name, walk.i, Qt::CaseInsensitive) >= 0;
        }))
        return true;
    Walk ahead = walk;
    const size_t depth = walk.open.size();
    for (;;) {
        const qsizetype lt = html.indexOf(QLatin1Char('<'), ahead.i);
        if (lt < 0)
            return true;
        if (ahead.take(lt) == Walk::Step::Failed)
            return std::nullopt;
        if (ahead.open.size() < depth)
            return false;
    }
}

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
    Walk walk;
    walk.html = &html;
    walk.i = from;
    // Whether each element that was innermost at a line's end stays open for good, by where it starts.
    QHash<qsizetype, bool> leftOpen;
    qsizetype chunkStart = from;
    const qsizetype n = html.size();
    bool stopped = false;
    const auto endChunk = [&](qsizetype end, QStringList unclosed) {
        QString closer;
        for (const QString& name : walk.reopened) // innermost first
            closer += QLatin1String("</") + name + QLatin1Char('>');
        for (const QString& name : unclosed)
            closer += QLatin1String("</") + name + QLatin1Char('>');
        walk.reopened.clear();
        chunks.append({ html.mid(chunkStart, end - chunkStart), closer, std::move(unclosed) });
        chunkStart = end;
        stopped = stopAt && stopAt(end);
    };
    while (!stopped) {
        qsizetype lt = html.indexOf(QLatin1Char('<'), walk.i);
        if (lt < 0)
            lt = n;
        // An element that raw HTML leaves open for good ends with the line it starts on, once
        // the elements opened after it on that line have ended, as a formatting element ends
        // with its block: the rest of the page does not go into it.
        if (!walk.open.empty()) {
            const qsizetype lineEnd = html.indexOf(QLatin1Char('\n'), walk.i);
            if (lineEnd >= 0 && lineEnd < lt && walk.openEndOnlyAtEndTags()) {
                const qsizetype innermost = walk.open.back().at;
                auto known = leftOpen.constFind(innermost);
                if (known == leftOpen.cend()) {
                    const std::optional<bool> stays = staysOpen(walk);
                    if (!stays)
                        return std::nullopt;
                    known = leftOpen.insert(innermost, *stays);
                }
                if (*known) {
                    walk.i = lineEnd;
                    endChunk(lineEnd, walk.takeOpen());
                    continue;
                }
            }
        }
        if (lt >= n)
            break;
        switch (walk.take(lt)) {
        case Walk::Step::Failed:
            return std::nullopt;
        case Walk::Step::Closed:
            if (walk.open.empty())
                endChunk(walk.i, {});
            break;
        case Walk::Step::Opened:
        case Walk::Step::Ignored:
            break;
        }
    }
    if (stopped) {
        split.end = chunkStart;
        return split;
    }
    if (!walk.open.empty()) {
        // Open at the end of the markup: ended there, as the parser would.
        if (!walk.openEndOnlyAtEndTags())
            return std::nullopt;
        endChunk(n, walk.takeOpen());
    } else if (chunkStart < n) {
        chunks.append({ html.mid(chunkStart), QString(), {} });
    }
    split.end = n;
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
    for (qsizetype i = 0; i < kept && !whole; ++i) {
        whole = std::any_of(old.at(i).leftOpen.cbegin(), old.at(i).leftOpen.cend(),
            [&](const QString& name) { return html.indexOf(QLatin1String("</") + name, from, Qt::CaseInsensitive) >= 0; });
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
