/*
 * Keeps the backtick runs of one long line up to date as it is edited: keep() takes the runs of a
 * fresh scan, and mend() rescans only the characters around an edit. Run positions count from the
 * line's start, so every run after the edit is shifted by the change in length, not read again.
 */
#include "shell/LongLineTicks.h"

#include <algorithm>

namespace penwick {

void LongLineTicks::keep(const QString& document, qsizetype start, qsizetype end, std::vector<Run> runs)
{
    if (end - start < kLongLine || start < 0 || end > document.size()) {
        letGo();
        return;
    }
    hold(start, end);
    m_runs = std::move(runs);
}

void LongLineTicks::mend(const QString& document, qsizetype from, qsizetype to, qsizetype oldTo)
{
    // The change in the line's length, for example +2 when two characters replace none (oldTo 8,
    // to 10).
    const qsizetype delta = to - oldTo;
    // The runs that meet the changed characters or touch them (new backticks join them) are
    // found again, with the new characters.
    const auto first = std::lower_bound(m_runs.begin(), m_runs.end(), from,
        [](const Run& r, qsizetype p) { return r.start + r.length < p; });
    // first is the earliest run that ends at or after from, and last is one past the final run
    // that starts at or before oldTo. Runs that only touch the edit are included, because a
    // backtick typed next to them makes them longer.
    auto last = first;
    while (last != m_runs.end() && last->start <= oldTo)
        ++last;
    qsizetype lo = from;
    qsizetype hi = to;
    if (first != last) {
        lo = std::min(lo, first->start);
        hi = std::max(hi, std::prev(last)->start + std::prev(last)->length + delta);
    }
    std::vector<Run> found;
    // Example: runs {5,2} and {20,3}, and a "`" is typed at 7 (from 7, oldTo 7, to 8). Only {5,2}
    // lies in [first, last), so lo is 5, hi is max(8, 7+1) = 8, the rescan finds {5,3}, and {20,3}
    // moves to {21,3}.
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
        it->start += delta;
    const auto at = m_runs.erase(first, last);
    m_runs.insert(at, found.begin(), found.end());
}

} // namespace penwick
