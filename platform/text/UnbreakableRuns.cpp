#include "platform/text/UnbreakableRuns.h"

#include "platform/text/CharacterPlaces.h"

#include <algorithm>

namespace penwick::platform {

bool UnbreakableRuns::breaks(char16_t c, int next)
{
    return c == u' ' || c == u'\t' || c == u'-' || c == u'?' || c == u'!' || c == u')' || c == u']' || c == u'}'
        || c == u'|' || (c >= 0x2E80 && c < 0xD800) || (c > 0x7f && c < 0x2E80 && QChar::isSpace(c))
        || (c == u'/' && next >= 0 && !QChar::isDigit(char32_t(next)));
}

namespace {

// The letters of the Latin, Greek and Cyrillic blocks past ASCII, which break as ASCII
// letters do.
bool isOtherLetter(char16_t c)
{
    return ((c >= 0x00C0 && c <= 0x024F) || (c >= 0x0370 && c <= 0x03FF) || (c >= 0x0400 && c <= 0x052F))
        && QChar::isLetter(c);
}

// Letters, digits and the ASCII symbols that break like letters.
bool isLetterLike(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'#' || c == u'&'
        || c == u'*' || c == u'<' || c == u'=' || c == u'>' || c == u'@' || c == u'^' || c == u'_' || c == u'`' || c == u'~'
        || (c >= 0x7f && isOtherLetter(c));
}

// The signs written before or after a number: two of them in a row always break, one and a
// letter or digit never.
bool isSign(char16_t c)
{
    return c == u'$' || c == u'%' || c == u'+' || c == u'\\';
}

bool isOpening(char16_t c)
{
    return c == u'(' || c == u'[' || c == u'{';
}

// Letters and the symbols that break like them and end any number before them.
bool isWordCharacter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'#' || c == u'*' || c == u'_'
        || (c >= 0x7f && isOtherLetter(c));
}

bool endsPhrase(char16_t c)
{
    return c == u',' || c == u':' || c == u';' || c == u'.' || c == u'!' || c == u'?' || c == u')' || c == u']' || c == u'}';
}

// The first of the spaces that end just before `position`, looking back 64 characters at most.
template<typename At>
int spacesStart(const At& at, int position)
{
    int i = position;
    while (i > 0 && position - i < 64 && at(i - 1) == u' ')
        --i;
    return i;
}

template<typename At>
bool noBreakAt(const At& at, int position)
{
    // Only what holds whatever the rest of the text: nothing breaks before a space, nor after
    // an opening bracket and the spaces after it; nothing before a closing bracket, a hyphen,
    // a slash or other punctuation that ends a phrase; nothing on either side of a quotation
    // mark; nothing inside a word or a number, nor between one and a bracket that opens after
    // it or closes before it, nor between one and a sign written with numbers.
    const char16_t before = at(position - 1);
    const char16_t after = at(position);
    if (after == u' ')
        return true;
    if (before == u' ') {
        const int spaces = spacesStart(at, position);
        return spaces > 0 && isOpening(at(spaces - 1));
    }
    if (before <= u' ' || (before >= 0x7f && !isOtherLetter(before)))
        return false;
    if (isOpening(before))
        return true;
    if (after <= u' ' || (after >= 0x7f && !isOtherLetter(after)))
        return false;
    if (after == u']' || after == u')' || after == u'}' || after == u'!' || after == u'?' || after == u',' || after == u'.'
        || after == u':' || after == u';' || after == u'/' || after == u'-')
        return true;
    if (before == u'"' || before == u'\'' || after == u'"' || after == u'\'')
        return true;
    if (isLetterLike(before))
        return isLetterLike(after) || isOpening(after) || isSign(after);
    if (isSign(before))
        return isLetterLike(after);
    return (before == u')' || before == u']') && isLetterLike(after);
}

template<typename At>
bool alwaysBreaks(const At& at, int position)
{
    const char16_t after = at(position);
    if (isSign(at(position - 1)) && isSign(after)) {
        // Between two signs, unless what the signs follow is a joiner or a mark, which a
        // number before it reaches through.
        int i = position - 1;
        while (i > 0 && position - i < 64 && isSign(at(i - 1)))
            --i;
        return i == 0 || (position - i < 64 && at(i - 1) < 0x7f);
    }
    // After spaces: two word characters in a row leave nothing of a number or a bracket before
    // them for the rules to carry past the spaces.
    if (at(position - 1) != u' ' || !(isWordCharacter(after) || isOpening(after)))
        return false;
    int i = spacesStart(at, position);
    if (i > 0 && endsPhrase(at(i - 1)))
        --i;
    return i > 1 && isWordCharacter(at(i - 1)) && isWordCharacter(at(i - 2));
}

// Adds to `into` the stretches of at least kClearStretch places at none of which a line can
// break, among those from `start` to `end`: the places in [from, to) are read, the others are
// known to be clear.
template<typename At>
void addClearStretches(std::vector<UnbreakableRuns::Run>& into, const At& at, int start, int from, int to, int end)
{
    for (int p = from; p < to; ++p) {
        if (!noBreakAt(at, p)) {
            if (p - start >= UnbreakableRuns::kClearStretch)
                into.emplace_back(start, p);
            start = p + 1;
        }
    }
    if (end - start >= UnbreakableRuns::kClearStretch)
        into.emplace_back(start, end);
}

// How far back from a place the rules read: the character after it, 64 spaces and the one
// before them.
constexpr int kRuleReach = 66;

// A character around which Qt finds breaks from more than its neighbours.
bool isContextual(char16_t c)
{
    // Hard breaks, and Thai, Lao, Myanmar, Khmer, the Tai scripts and their kin (Ahom lies
    // beyond the basic plane, behind the high surrogate 0xD805).
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029 || (c >= 0x0E00 && c <= 0x0EFF)
        || (c >= 0x1000 && c <= 0x109F) || (c >= 0x1780 && c <= 0x17FF) || (c >= 0x1950 && c <= 0x1AAF)
        || (c >= 0xA9E0 && c <= 0xA9FF) || (c >= 0xAA60 && c <= 0xAADF) || c == 0xD805;
}

} // namespace

bool UnbreakableRuns::neverBreaksAt(QStringView text, int position)
{
    return noBreakAt([&](int i) { return text[i].unicode(); }, position);
}

bool UnbreakableRuns::alwaysBreaksAt(QStringView text, int position)
{
    return alwaysBreaks([&](int i) { return text[i].unicode(); }, position);
}

int UnbreakableRuns::firstPossibleBreak(int from, int limit, const CharAt& charAt) const
{
    // The first stretch that starts after `from`; one that holds it is the one before.
    auto next = std::upper_bound(m_clear.begin(), m_clear.end(), from, [](int p, const Run& r) { return p < r.first; });
    int p = from;
    if (next != m_clear.begin() && std::prev(next)->second > p)
        p = std::prev(next)->second;
    while (p <= limit && p < m_length) {
        if (next != m_clear.end() && p >= next->first) {
            p = next->second;
            ++next;
            continue;
        }
        if (!noBreakAt(charAt, p))
            return p;
        ++p;
    }
    return p > limit ? limit + 1 : p;
}

bool UnbreakableRuns::alwaysBreaksAt(int position, const CharAt& charAt)
{
    return alwaysBreaks(charAt, position);
}

void UnbreakableRuns::scan(QStringView text)
{
    m_runs.clear();
    m_contextual.clear();
    const int n = int(text.size());
    m_length = n;
    m_read += n;
    int start = 0;
    for (int i = 0; i < n; ++i) {
        if (isContextual(text[i].unicode()))
            m_contextual.push_back(i);
        if (breaks(text[i].unicode(), i + 1 < n ? int(text[i + 1].unicode()) : -1)) {
            if (i - start > kLongestRun)
                m_runs.emplace_back(start, i);
            start = i + 1;
        }
    }
    if (n - start > kLongestRun)
        m_runs.emplace_back(start, n);
    m_clear.clear();
    addClearStretches(m_clear, [&](int i) { return text[i].unicode(); }, 1, 1, n, n);
}

bool UnbreakableRuns::mendClear(int from, int removed, int added, int length, const CharAt& charAt)
{
    const int delta = added - removed;
    // The places whose answer may change: from the edit to the reach of the rules past the new
    // text; those after them are the old ones, moved.
    const int c0 = std::max(1, from);
    const int c1 = std::max(c0, std::min(length, from + added + kRuleReach + 1));
    const int c1Old = c1 - delta;
    const auto at = [&](int i) {
        ++m_read;
        return charAt(i);
    };
    std::vector<Run> clear;
    std::vector<Run> after;
    int left = -1;  // the start of a stretch that holds the place before c0
    int right = -1; // the end, in the new text, of one that holds c1
    for (const Run& stretch : m_clear) {
        if (stretch.second < c0)
            clear.push_back(stretch);
        else if (stretch.first > c1Old)
            after.emplace_back(stretch.first + delta, stretch.second + delta);
        else {
            if (stretch.first < c0)
                left = stretch.first;
            if (stretch.second > c1Old)
                right = stretch.second + delta;
        }
    }
    // Beside the places read, a stretch too short to be kept may have grown long enough.
    int start = c0;
    if (left >= 0) {
        start = left;
    } else {
        while (start > 1 && noBreakAt(at, start - 1)) {
            if (c0 - --start >= kClearStretch)
                return false; // a stretch as long as those kept: the ones held are wrong
        }
    }
    int end = c1;
    if (right >= 0) {
        end = right;
    } else {
        while (end < length && noBreakAt(at, end)) {
            if (++end - c1 >= kClearStretch)
                return false;
        }
    }
    addClearStretches(clear, at, start, c0, c1, end);
    clear.insert(clear.end(), after.begin(), after.end());
    m_clear = std::move(clear);
    return true;
}

bool UnbreakableRuns::edit(int from, int removed, int added, int length, const CharAt& charAt)
{
    if (!editFits(m_length, from, removed, added, length))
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
    m_read += mendCharacterPlaces(m_contextual, from, removed, added, charAt, isContextual);
    if (!mendClear(from, removed, added, length, charAt))
        return false;
    m_length = length;
    return true;
}

} // namespace penwick::platform
