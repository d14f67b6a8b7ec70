#include "shell/LongLineMarkup.h"

#include <algorithm>

namespace penwick {

using platform::TextRange;
using platform::TextRanges;

namespace {

#define PENWICK_TAG                                                                                                            \
    "</?[A-Za-z][A-Za-z0-9-]*(?:\\s+[A-Za-z_:][\\w.:-]*(?:\\s*=\\s*(?:\"[^\"]*\"|'[^']*'|[^\\s\"'=<>`]+))?)*\\s*/?>"
#define PENWICK_AUTOLINK "<(?:[A-Za-z][A-Za-z0-9+.-]{1,31}:[^\\s<>]*|[^\\s<>@]+@[^\\s<>]+)>"

// The pattern without its comment, for a "<" whose comment is known not to close.
const QRegularExpression& tagOrAutolinkPattern()
{
    static const QRegularExpression pattern(QStringLiteral("(?:" PENWICK_TAG "|" PENWICK_AUTOLINK ")"));
    return pattern;
}

bool isAsciiSpace(QChar c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }
// The bounds below may read further than the pattern, never less: where they are unsure
// whether the pattern goes on, they go on.
bool mayBeSpace(QChar c) { return isAsciiSpace(c) || c.isSpace(); }
bool mayBeNameCharacter(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'.' || c == u':' || c == u'-'; }
bool endsUnquotedValue(QChar c)
{
    return isAsciiSpace(c) || c == u'"' || c == u'\'' || c == u'=' || c == u'<' || c == u'>' || c == u'`';
}

// Past which no try of the tag at `at` reads (it fails or matches there), or `end` if one
// may read to the end. Outside a quoted value a tag holds no "<", ends at its first ">", and
// opens a quote only after "=".
qsizetype tagStop(const QString& text, qsizetype at, qsizetype end)
{
    qsizetype i = at + 1;
    if (i < end && text[i] == u'/')
        ++i;
    if (i >= end)
        return end;
    if (!(text[i].isLetter() && text[i].unicode() < 128))
        return i;
    while (i < end) {
        const QChar c = text[i];
        if (c == u'>')
            return i;
        if (c == u'=') {
            ++i;
            while (i < end && mayBeSpace(text[i]))
                ++i;
            if (i >= end)
                return end;
            if (text[i] == u'"' || text[i] == u'\'') {
                const qsizetype close = QStringView(text).mid(i + 1, end - i - 1).indexOf(text[i]);
                if (close < 0)
                    return end;
                i += close + 2;
            } else {
                while (i < end && !endsUnquotedValue(text[i]))
                    ++i;
            }
            continue;
        }
        if (!mayBeNameCharacter(c) && !mayBeSpace(c) && c != u'/')
            return i;
        ++i;
    }
    return end;
}

// Likewise for an autolink: it holds no space, "<" or ">" and ends at a ">".
qsizetype autolinkStop(const QString& text, qsizetype at, qsizetype end)
{
    qsizetype i = at + 1;
    while (i < end && !isAsciiSpace(text[i]) && text[i] != u'<' && text[i] != u'>')
        ++i;
    return i;
}

const QString kOpen = QStringLiteral("<!--");
const QString kClose = QStringLiteral("-->");

// Where `what` starts in [from, to) of `text`, appended to `into` as counted from `origin`.
void findAll(const QString& text, const QString& what, qsizetype from, qsizetype to, qsizetype origin, std::vector<qsizetype>& into)
{
    const QStringView view = QStringView(text).mid(from, to - from);
    for (qsizetype i = view.indexOf(what); i >= 0; i = view.indexOf(what, i + 1))
        into.push_back(from + i - origin);
}

} // namespace

const QRegularExpression& LongLineMarkup::pattern()
{
    static const QRegularExpression pattern(QStringLiteral("<!--.*?-->|" PENWICK_TAG "|" PENWICK_AUTOLINK),
        QRegularExpression::DotMatchesEverythingOption);
    return pattern;
}

TextRanges LongLineMarkup::within(const QString& document, qsizetype from, qsizetype to, TextRange range)
{
    // The long line is the first of the lines or the last, kept or found now.
    bool first = holds(document, from) && m_start == from;
    bool last = !first && holds(document, to) && end() == to;
    if (!first && !last && to - from >= kLongLine) {
        const QStringView lines = QStringView(document).mid(from, to - from);
        const qsizetype firstLength = lines.indexOf(u'\n') < 0 ? lines.size() : lines.indexOf(u'\n');
        const qsizetype lastLength = lines.size() - lines.lastIndexOf(u'\n') - 1;
        m_read += firstLength + lastLength;
        if (firstLength >= kLongLine) {
            read(document, from, from + firstLength);
            first = true;
        } else if (lastLength >= kLongLine) {
            read(document, to - lastLength, to);
            last = true;
        }
    }
    TextRanges found;
    const auto meeting = [&](qsizetype origin, auto begin, auto end) {
        for (auto it = begin; it != end; ++it) {
            const TextRange r(origin + it->start, it->end - it->start);
            if (r.location < range.end() && r.end() > range.location)
                found.append(r);
        }
    };
    if (!first && !last) {
        m_read += to - from;
        for (auto it = pattern().globalMatch(QStringView(document).mid(from, to - from)); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            const std::vector<Span> one { { match.capturedStart(), match.capturedEnd() } };
            meeting(from, one.cbegin(), one.cend());
        }
        return found;
    }
    std::vector<Span> scanned;
    std::vector<Span> far;
    if (last) {
        // The lines before: scanned up to where the line's own scan stands outside a match.
        const qsizetype stop = scan(document, from, { end() }, scanned, far, &m_found, m_start, 0);
        meeting(m_start, scanned.cbegin(), scanned.cend());
        meeting(m_start, std::lower_bound(m_found.cbegin(), m_found.cend(), stop - m_start, [](const Span& s, qsizetype p) { return s.start < p; }),
            m_found.cend());
        return found;
    }
    // The matches lie apart and in order, their ends too.
    const auto met = std::upper_bound(m_found.cbegin(), m_found.cend(), range.location - m_start, [](qsizetype p, const Span& s) { return p < s.end; });
    if (end() == to) {
        meeting(m_start, met, std::lower_bound(met, m_found.cend(), range.end() - m_start, [](const Span& s, qsizetype p) { return s.start < p; }));
        return found;
    }
    // The lines after: a try that read to the line's end may read on into them.
    const qsizetype lineEnd = end();
    const qsizetype closeAfter = QStringView(document).mid(lineEnd, to - lineEnd).indexOf(kClose);
    m_read += to - lineEnd;
    const Restart restart = restartAt(firstReachingFrom(m_length, closeAfter >= 0), m_length, 0);
    scan(document, m_start + restart.at, { to, closeAfter < 0 ? -1 : lineEnd + closeAfter }, scanned, far, nullptr, 0, 0);
    meeting(m_start, m_found.cbegin(), m_found.cbegin() + qsizetype(restart.kept));
    meeting(m_start, scanned.cbegin(), scanned.cend());
    return found;
}

LongLineMarkup::Tried LongLineMarkup::tryAt(const QString& document, qsizetype at, const Subject& subject)
{
    const qsizetype inLine = at - m_start;
    // A comment, if one closes after it; it reads nothing more (the line's closes are kept).
    if (QStringView(document).mid(at, 4) == kOpen) {
        qsizetype close = -1;
        if (at + 4 < m_start) { // in a line before
            close = QStringView(document).mid(at + 4, m_start - at - 4).indexOf(kClose);
            m_read += close < 0 ? m_start - at - 4 : close + 3;
            close = close < 0 ? -1 : at + 4 + close;
        }
        if (close < 0 && at + 4 < end()) {
            const auto kept = std::lower_bound(m_closes.cbegin(), m_closes.cend(), std::max<qsizetype>(0, inLine + 4));
            close = kept != m_closes.cend() ? m_start + *kept : -1;
        }
        if (close < 0 && subject.end > end()) { // in a line after
            if (at + 4 <= end()) {
                close = subject.closeAfter;
            } else {
                close = QStringView(document).mid(at + 4, subject.end - at - 4).indexOf(kClose);
                m_read += close < 0 ? subject.end - at - 4 : close + 3;
                close = close < 0 ? -1 : at + 4 + close;
            }
        }
        if (close >= 0)
            return { true, close + 3 - m_start, inLine };
    }
    const qsizetype end = subject.end;
    const qsizetype tag = tagStop(document, at, end);
    const qsizetype autolink = autolinkStop(document, at, end);
    const qsizetype last = std::min(std::max(tag, autolink), end - 1);
    m_read += last + 1 - at;
    // Each ends at a ">": where neither stops at one, neither matches.
    const bool may = (tag < end && document[tag] == u'>') || (autolink < end && document[autolink] == u'>');
    if (!may)
        return { false, 0, last - m_start };
    const QRegularExpressionMatch match = tagOrAutolinkPattern().match(QStringView(document).mid(at, last + 1 - at), 0,
        QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
    return { match.hasMatch(), inLine + match.capturedLength(), last - m_start };
}

// With `old`, the matches the line had before an edit that ended at `editEnd` (in the new text)
// and moved what follows by `delta`: once past the edit, the scan stops at the first place the
// old scan stood outside a match, as from there both read the same characters.
qsizetype LongLineMarkup::scan(const QString& document, qsizetype from, const Subject& subject, std::vector<Span>& found,
    std::vector<Span>& far, const std::vector<Span>* old, qsizetype editEnd, qsizetype delta)
{
    const qsizetype lineEnd = subject.end;
    const auto takeOver = [&](qsizetype p) {
        if (!old)
            return lineEnd;
        p = std::max(p, editEnd);
        const qsizetype before = p - m_start - delta; // in the old line
        auto it = std::upper_bound(old->cbegin(), old->cend(), before, [](qsizetype q, const Span& s) { return q < s.end; });
        if (it != old->cend() && it->start < before)
            p = it->end + delta + m_start;
        return std::min(p, lineEnd);
    };
    qsizetype p = from;
    for (;;) {
        const qsizetype limit = takeOver(p);
        if (p >= limit)
            return limit;
        const qsizetype at = QStringView(document).mid(p, limit - p).indexOf(u'<');
        m_read += at < 0 ? limit - p : at + 1;
        if (at < 0)
            return limit;
        const qsizetype inLine = p + at - m_start;
        const Tried tried = tryAt(document, p + at, subject);
        if (tried.last - inLine >= kNear)
            far.push_back({ inLine, tried.last });
        if (tried.matched) {
            found.push_back({ inLine, tried.end });
            p = m_start + tried.end;
        } else {
            p += at + 1;
        }
    }
}

void LongLineMarkup::read(const QString& document, qsizetype start, qsizetype end)
{
    letGo();
    hold(start, end);
    m_read += 2 * m_length;
    findAll(document, kOpen, start, end, start, m_opens);
    findAll(document, kClose, start, end, start, m_closes);
    scan(document, start, { end }, m_found, m_far, nullptr, 0, 0);
}

// [from, to) of the line took the place of [from, oldTo).
void LongLineMarkup::mend(const QString& document, qsizetype from, qsizetype to, qsizetype oldTo)
{
    const qsizetype delta = to - oldTo;
    // The first "-->" that may have changed, before and after.
    const auto firstCloseFrom = [this](qsizetype p) {
        const auto it = std::lower_bound(m_closes.cbegin(), m_closes.cend(), p);
        return it == m_closes.cend() ? qsizetype(-1) : *it;
    };
    const qsizetype oldClose = firstCloseFrom(from - 2);
    // The marks that met the changed characters are found again, the rest moved.
    const auto refind = [&](std::vector<qsizetype>& marks, const QString& mark) {
        const qsizetype reach = mark.size() - 1;
        const auto first = std::lower_bound(marks.begin(), marks.end(), from - reach);
        const auto last = std::lower_bound(first, marks.end(), oldTo);
        for (auto it = last; it != marks.end(); ++it)
            *it += delta;
        std::vector<qsizetype> found;
        const qsizetype a = std::max<qsizetype>(0, from - reach);
        const qsizetype b = std::min(m_length, to + reach);
        m_read += b - a;
        findAll(document, mark, m_start + a, m_start + b, m_start, found);
        marks.insert(marks.erase(first, last), found.begin(), found.end());
    };
    refind(m_opens, kOpen);
    refind(m_closes, kClose);
    const qsizetype newClose = firstCloseFrom(from - 2);
    // (One that met the changed characters is taken as changed.)
    const bool closeMoved = oldClose < 0 ? newClose >= 0 : oldClose < oldTo || oldClose + delta != newClose;

    const Restart restart = restartAt(firstReachingFrom(from, closeMoved), from, delta);
    std::vector<Span> found;
    std::vector<Span> far;
    const qsizetype stop = scan(document, m_start + restart.at, { end() }, found, far, &m_found, m_start + to, delta) - m_start;

    // What the scan found takes the place of what the old one found from where it started to
    // where it stopped; the rest moves with the edit.
    const auto splice = [&](std::vector<Span>& spans, size_t kept, const std::vector<Span>& fresh) {
        auto tail = spans.end();
        if (stop < m_length) {
            tail = std::lower_bound(spans.begin() + qsizetype(kept), spans.end(), stop - delta, [](const Span& s, qsizetype p) { return s.start < p; });
            for (auto it = tail; it != spans.end(); ++it)
                *it = { it->start + delta, it->end + delta };
        }
        spans.insert(spans.erase(spans.begin() + qsizetype(kept), tail), fresh.begin(), fresh.end());
    };
    if (restart.kept > 0 && m_found[restart.kept - 1].end > from)
        m_found[restart.kept - 1].end += delta; // a comment over the edit, closing past it
    splice(m_found, restart.kept, found);
    splice(m_far, size_t(std::lower_bound(m_far.cbegin(), m_far.cend(), restart.first, [](const Span& s, qsizetype p) { return s.start < p; }) - m_far.cbegin()),
        far);
}

// The first "<" of the line whose try may find otherwise when its characters from `position`
// on change: one near enough to read into them, one kept for reading far into them, or, when
// the first "-->" from there changed, a "<!--" after the last "-->" before.
qsizetype LongLineMarkup::firstReachingFrom(qsizetype position, bool closeMoved) const
{
    qsizetype first = std::max<qsizetype>(0, position - kNear);
    for (const Span& far : m_far) {
        if (far.start >= first)
            break;
        if (far.end >= position - 1) {
            first = far.start;
            break;
        }
    }
    if (closeMoved) {
        const auto after = std::lower_bound(m_closes.cbegin(), m_closes.cend(), position - 2);
        const qsizetype closeBefore = after == m_closes.cbegin() ? -4 : *std::prev(after);
        const auto open = std::lower_bound(m_opens.cbegin(), m_opens.cend(), closeBefore - 3);
        if (open != m_opens.cend())
            first = std::min(first, *open);
    }
    return first;
}

// The matches before `first` are as they were; one over it is kept too, and the scan starts at
// its end (past the edit, if a comment reaches over it).
LongLineMarkup::Restart LongLineMarkup::restartAt(qsizetype first, qsizetype from, qsizetype delta) const
{
    const auto over = std::upper_bound(m_found.cbegin(), m_found.cend(), first, [](qsizetype p, const Span& s) { return p < s.end; });
    const size_t before = size_t(over - m_found.cbegin());
    if (over != m_found.cend() && over->start < first)
        return { before + 1, first, over->end <= from ? over->end : over->end + delta };
    return { before, first, first };
}

void LongLineMarkup::forget()
{
    m_found.clear();
    m_far.clear();
    m_opens.clear();
    m_closes.clear();
}

} // namespace penwick
