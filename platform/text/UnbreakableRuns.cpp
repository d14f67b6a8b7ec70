#include "platform/text/UnbreakableRuns.h"

#include <algorithm>

namespace penwick::platform {

bool UnbreakableRuns::breaks(char16_t c, int next)
{
    return c == u' ' || c == u'\t' || c == u'-' || c == u'?' || c == u'!' || c == u')' || c == u']' || c == u'}'
        || c == u'|' || (c >= 0x2E80 && c < 0xD800) || (c > 0x7f && c < 0x2E80 && QChar::isSpace(c))
        || (c == u'/' && next >= 0 && !QChar::isDigit(char32_t(next)));
}

void UnbreakableRuns::scan(QStringView text)
{
    m_runs.clear();
    const int n = int(text.size());
    m_length = n;
    m_read += n;
    int start = 0;
    for (int i = 0; i < n; ++i) {
        if (breaks(text[i].unicode(), i + 1 < n ? int(text[i + 1].unicode()) : -1)) {
            if (i - start > kLongestRun)
                m_runs.emplace_back(start, i);
            start = i + 1;
        }
    }
    if (n - start > kLongestRun)
        m_runs.emplace_back(start, n);
}

bool UnbreakableRuns::edit(int from, int removed, int added, int length, const std::function<char16_t(int)>& charAt)
{
    if (from < 0 || removed < 0 || added < 0 || from + removed > m_length || m_length + added - removed != length)
        return false;
    const int delta = added - removed;
    // Only the characters from the one before the edit to the end of the new text can have
    // changed whether they break (a slash breaks unless a digit follows it). Around them, each
    // side is read up to the nearest break, which lies within a short run's length unless a
    // known run reaches there, whose characters are known not to break.
    const int d0 = std::max(0, from - 1);
    const int d1 = from + added;
    std::vector<Run> before;
    std::vector<Run> after;
    int left = -1;  // the start of a known run that reaches the character before d0
    int right = -1; // the end, in the new text, of a known run that reaches past d1
    for (const Run& run : m_runs) {
        if (run.second < d0)
            before.push_back(run);
        else if (run.first > from + removed)
            after.emplace_back(run.first + delta, run.second + delta);
        else {
            if (run.first < d0 && run.second >= d0)
                left = run.first;
            if (run.second > from + removed)
                right = run.second + delta;
        }
    }
    const auto breaksAt = [&](int i) {
        m_read += i + 1 < length ? 2 : 1;
        return breaks(charAt(i), i + 1 < length ? int(charAt(i + 1)) : -1);
    };
    int runStart = d0;
    if (left >= 0) {
        runStart = left;
    } else {
        while (runStart > 0 && !breaksAt(runStart - 1)) {
            if (d0 - --runStart > kLongestRun + 1)
                return false; // further than any short run reaches: the runs held are wrong
        }
    }
    int runEnd = d1;
    if (right >= 0) {
        runEnd = right;
    } else {
        while (runEnd < length && !breaksAt(runEnd)) {
            if (++runEnd - d1 > kLongestRun + 1)
                return false;
        }
    }
    std::vector<Run> runs = std::move(before);
    int start = runStart;
    for (int i = d0; i < std::min(d1, length); ++i) {
        if (breaksAt(i)) {
            if (i - start > kLongestRun)
                runs.emplace_back(start, i);
            start = i + 1;
        }
    }
    if (runEnd - start > kLongestRun)
        runs.emplace_back(start, runEnd);
    runs.insert(runs.end(), after.begin(), after.end());
    m_runs = std::move(runs);
    m_length = length;
    return true;
}

} // namespace penwick::platform
