#pragma once

#include "platform/text/TextRange.h"
#include "shell/LongLineMarkup.h"
#include "shell/LongLineTicks.h"

#include <QString>

#include <algorithm>
#include <vector>

namespace penwick {

// Parts of Markdown text that are not prose and must not be spell checked, found in the text
// itself (so they are known without the highlighter's parse, which distraction-free mode
// switches off).
namespace MarkdownSpellingSkips {

// Link and image destinations ("[a](dest)", "![a](<dest> \"title\")"), the destinations of
// reference definitions ("[r]: dest") and "#anchor" words in `text`, which starts at `offset`
// in the document.
platform::TextRanges destinations(const QString& text, qsizetype offset);

// Where a reading from the top of a text stands at line starts spread down it, kept between
// checks so that a check near the end of a long text does not read it from the top again.
template <typename State>
class LineCheckpoints {
public:
    struct Checkpoint {
        qsizetype lineStart = 0;
        State state;
    };
    std::vector<Checkpoint> points; // ascending lineStart

    // Checkpoints about this far apart: few enough to keep, near enough that the reading
    // from the last one costs little.
    static constexpr qsizetype kSpacing = 64 * 1024;

    void textChangedAt(qsizetype position)
    {
        // A checkpoint depends only on the text before its line.
        while (!points.empty() && points.back().lineStart > position)
            points.pop_back();
    }
    // The last checkpoint at or before `position`, after dropping those `document` no longer
    // fits (a change not reported).
    const Checkpoint* before(const QString& document, qsizetype position)
    {
        while (!points.empty() && (points.back().lineStart > document.size() || document[points.back().lineStart - 1] != u'\n'))
            points.pop_back();
        auto it = std::upper_bound(points.cbegin(), points.cend(), position,
            [](qsizetype p, const Checkpoint& c) { return p < c.lineStart; });
        return it == points.cbegin() ? nullptr : &*std::prev(it);
    }
    // Called with the state at each line start read: kept when far enough past the last.
    void passing(qsizetype lineStart, const State& state)
    {
        if (lineStart > 0 && lineStart - (points.empty() ? 0 : points.back().lineStart) >= kSpacing)
            points.push_back({ lineStart, state });
    }
};

struct FenceState {
    QChar mark; // of the fence open at this line, if any
    qsizetype length = 0;
    qsizetype openStart = 0;
};

// Indented code and lists, as the lines before a line leave them.
struct BlockState {
    bool previousBlank = true;
    bool inCode = false;
    bool inList = false;
};

// Both readings' checkpoints, and the long line last checked. The owner says where the text
// changed; what lies after that is read again.
struct ScanCheckpoints {
    LineCheckpoints<FenceState> fences;
    LineCheckpoints<BlockState> blocks;
    LongLineTicks longLine;
    LongLineMarkup markup;
    void textChanged(qsizetype position, qsizetype removed, qsizetype added)
    {
        fences.textChangedAt(position);
        blocks.textChangedAt(position);
        longLine.textChanged(position, removed, added);
        markup.textChanged(position, removed, added);
    }
};

// The fenced code blocks of `document` and the code spans of its lines that meet `range`.
// Fences are followed from the top of the document (or from the last of `checkpoints` before
// the range), so that a range inside a long fence knows it is code. A range within one long
// line keeps that line's extent and backtick runs in `longLine` for the next check.
platform::TextRanges codeRanges(const QString& document, platform::TextRange range,
    LineCheckpoints<FenceState>* checkpoints = nullptr, LongLineTicks* longLine = nullptr);

// What the highlighter's parse otherwise tells, for when there is none (distraction-free
// mode): indented code blocks, HTML tags and comments, and autolinks ("<http://…>") of the
// lines that meet `range`. Indented code is followed from the top of the document (or from the
// last of `checkpoints` before the range). A range within one long line keeps that line's
// markup in `longLine` for the next check, and gives what it finds that meets the range.
platform::TextRanges markupWithoutParse(const QString& document, platform::TextRange range,
    LineCheckpoints<BlockState>* checkpoints = nullptr, LongLineMarkup* longLine = nullptr);

} // namespace MarkdownSpellingSkips
} // namespace penwick
