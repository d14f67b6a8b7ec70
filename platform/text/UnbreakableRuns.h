#pragma once

#include <QString>

#include <functional>
#include <utility>
#include <vector>

namespace penwick::platform {

// The long runs of a paragraph's text without any of the characters that nearly always allow
// a line break (spaces, hyphens, closing brackets, ideographs...): where a line may find no
// break opportunity for a long way, and word wrapping would search all of it for each line.
// With them, the stretches where the characters tell that no line can break, so that a line
// inside one needs no reading of them. Kept from one layout of a paragraph to the next and
// mended around each edit, which reads the characters near the edit only, not the whole
// paragraph again at each key.
class UnbreakableRuns {
public:
    // Runs longer than this count.
    static constexpr int kLongestRun = 1024;

    // Stretches of at least this many places at none of which a line can break are kept too.
    static constexpr int kClearStretch = 64;

    using Run = std::pair<int, int>; // [start, end) in the paragraph
    using CharAt = std::function<char16_t(int)>;

    // Finds the runs of all of `text`.
    void scan(QStringView text);
    // After [from, from + removed) of the paragraph became `added` new characters, making it
    // `length` long: mends the runs, reading the characters of the new text it needs through
    // `charAt`. Answers false, leaving the runs to be scanned anew, when what it reads does
    // not agree with the runs it holds.
    bool edit(int from, int removed, int added, int length, const CharAt& charAt);

    bool any() const { return !m_runs.empty(); }
    // Whether the paragraph holds a character around which Qt finds breaks from more than
    // its neighbours: a hard line break, or a script broken between dictionary words, whose
    // run takes in the digits and signs next to it.
    bool hasContextualBreaks() const { return !m_contextual.empty(); }
    const std::vector<Run>& runs() const { return m_runs; }
    // The places (between characters) where neverBreaksAt() holds, in maximal stretches of at
    // least kClearStretch: [first place, one past the last).
    const std::vector<Run>& clearStretches() const { return m_clear; }
    // The length of the paragraph the runs are of.
    int length() const { return m_length; }
    // How many characters scans and mends have read so far.
    qint64 readCharacters() const { return m_read; }

    // Whether the character `c` nearly always allows a break; `next` is the one after it, -1
    // past the end.
    static bool breaks(char16_t c, int next);
    // Whether Qt never finds a break opportunity before `position` (0 < position < size) of
    // `text`, from the characters next to it alone, in a paragraph without contextual breaks.
    // False when it may.
    static bool neverBreaksAt(QStringView text, int position);
    // Whether Qt always finds one there, under the same terms: after the spaces that follow a
    // word, or a word and the punctuation that ends a phrase, before a word or an opening
    // bracket; between two signs written with numbers ($ % + \) that follow plain text.
    // False when it may not.
    static bool alwaysBreaksAt(QStringView text, int position);

    // The first place in [from, limit] of the paragraph the runs are of (from > 0) where
    // neverBreaksAt() is false, its length if that comes first, or limit + 1: read through
    // `charAt` only outside the clear stretches kept, a few characters for each place.
    int firstPossibleBreak(int from, int limit, const CharAt& charAt) const;
    // alwaysBreaksAt(), with the characters read through `charAt`.
    static bool alwaysBreaksAt(int position, const CharAt& charAt);

private:
    // The clear stretches follow an edit, as edit() tells it.
    bool mendClear(int from, int removed, int added, int length, const CharAt& charAt);

    std::vector<Run> m_runs;
    std::vector<Run> m_clear;
    std::vector<int> m_contextual; // where the contextual characters are, in order
    int m_length = 0;
    qint64 m_read = 0;
};

} // namespace penwick::platform
