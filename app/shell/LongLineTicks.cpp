#include "shell/LongLineTicks.h"

#include <algorithm>

namespace penwick {

void LongLineTicks::textChanged(qsizetype position, qsizetype removed, qsizetype added)
{
    if (m_start >= 0)
        m_edits.add(position, removed, added);
}

void LongLineTicks::keep(const QString& document, qsizetype start, qsizetype end, std::vector<Run> runs)
{
    m_edits.any = false;
    if (end - start < kLongLine || start < 0 || end > document.size()) {
        letGo();
        return;
    }
    m_start = start;
    m_length = end - start;
    m_runs = std::move(runs);
}

void LongLineTicks::letGo()
{
    m_start = -1;
    m_runs.clear();
}

void LongLineTicks::settle(const QString& document)
{
    if (!m_edits.takeChange(m_start, m_start + m_length, document, m_read, [this] { letGo(); }))
        return;
    const qsizetype from = m_edits.start;
    const qsizetype to = m_edits.end;           // in the new text
    const qsizetype oldTo = to - m_edits.delta; // in the text the line was read in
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
        hi = std::max(hi, std::prev(last)->start + std::prev(last)->length + m_edits.delta);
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
        it->start += m_edits.delta;
    const auto at = m_runs.erase(first, last);
    m_runs.insert(at, found.begin(), found.end());
    m_length += m_edits.delta;
}

bool LongLineTicks::holds(const QString& document, qsizetype position)
{
    settle(document);
    if (m_start < 0)
        return false;
    // A change not reported (a reload, say) may have moved the line's ends.
    const qsizetype end = m_start + m_length;
    if (end > document.size() || (m_start > 0 && document[m_start - 1] != u'\n') || (end < document.size() && document[end] != u'\n')) {
        letGo();
        return false;
    }
    return position >= m_start && position <= end;
}

} // namespace penwick
