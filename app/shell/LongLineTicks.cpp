#include "shell/LongLineTicks.h"

#include <algorithm>

namespace penwick {

void LongLineTicks::textChanged(qsizetype position, qsizetype removed, qsizetype added)
{
    if (m_start < 0)
        return;
    if (!m_dirty) {
        m_dirty = true;
        m_dirtyStart = position;
        m_dirtyEnd = position + added;
        m_delta = added - removed;
        return;
    }
    // One region that takes in both, in the new text.
    const qsizetype end = m_dirtyEnd <= position ? m_dirtyEnd
        : m_dirtyEnd >= position + removed   ? m_dirtyEnd + added - removed
                                             : position + added;
    m_dirtyStart = std::min(m_dirtyStart, position);
    m_dirtyEnd = std::max(end, position + added);
    m_delta += added - removed;
}

void LongLineTicks::keep(const QString& document, qsizetype start, qsizetype end, std::vector<Run> runs)
{
    m_dirty = false;
    if (end - start < kLongLine || start < 0 || end > document.size()) {
        m_start = -1;
        m_runs.clear();
        return;
    }
    m_start = start;
    m_length = end - start;
    m_runs = std::move(runs);
}

void LongLineTicks::settle(const QString& document)
{
    if (!std::exchange(m_dirty, false) || m_start < 0)
        return;
    const qsizetype from = m_dirtyStart;
    const qsizetype to = m_dirtyEnd;      // in the new text
    const qsizetype oldTo = to - m_delta; // in the text the line was read in
    const qsizetype lineEnd = m_start + m_length;
    // Before the line break ahead of the line, or after the one closing it: it only moves.
    if (m_start > 0 && oldTo <= m_start - 1) {
        m_start += m_delta;
        return;
    }
    if (from > lineEnd)
        return;
    const auto letGo = [this] {
        m_start = -1;
        m_runs.clear();
    };
    // Only changes within the line's own characters keep it one line, and only when they
    // bring no line break.
    if (from < m_start || oldTo > lineEnd || to > document.size()) {
        letGo();
        return;
    }
    m_read += to - from;
    if (QStringView(document).mid(from, to - from).contains(u'\n')) {
        letGo();
        return;
    }
    // The runs that meet the changed characters or touch them (new backticks join them) are
    // found again, with the new characters.
    const qsizetype a = from - m_start;
    const qsizetype b = oldTo - m_start;
    const auto first = std::lower_bound(m_runs.begin(), m_runs.end(), a,
        [](const Run& r, qsizetype p) { return r.start + r.length < p; });
    auto last = first;
    while (last != m_runs.end() && last->start <= b)
        ++last;
    qsizetype lo = a;
    qsizetype hi = to - m_start;
    if (first != last) {
        lo = std::min(lo, first->start);
        hi = std::max(hi, std::prev(last)->start + std::prev(last)->length + m_delta);
    }
    std::vector<Run> found;
    m_read += hi - lo;
    for (qsizetype i = lo; i < hi;) {
        if (document[m_start + i] != u'`') {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < hi && document[m_start + end] == u'`')
            ++end;
        found.push_back({ i, end - i });
        i = end;
    }
    for (auto it = last; it != m_runs.end(); ++it)
        it->start += m_delta;
    const auto at = m_runs.erase(first, last);
    m_runs.insert(at, found.begin(), found.end());
    m_length += m_delta;
}

bool LongLineTicks::holds(const QString& document, qsizetype position)
{
    settle(document);
    if (m_start < 0)
        return false;
    // A change not reported (a reload, say) may have moved the line's ends.
    const qsizetype end = m_start + m_length;
    if (end > document.size() || (m_start > 0 && document[m_start - 1] != u'\n') || (end < document.size() && document[end] != u'\n')) {
        m_start = -1;
        m_runs.clear();
        return false;
    }
    return position >= m_start && position <= end;
}

} // namespace penwick
