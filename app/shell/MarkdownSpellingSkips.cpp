#include "shell/MarkdownSpellingSkips.h"

#include <QRegularExpression>

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace penwick::MarkdownSpellingSkips {

using platform::TextRange;
using platform::TextRanges;

namespace {

const QRegularExpression& destinationPattern()
{
    // 1: an inline destination after "](", in angle brackets or up to a space or the closing
    //    parenthesis (balanced parentheses inside allowed);
    // 2: a reference definition's destination;
    // 3: an anchor or tag word, "#" at a word's start followed by a letter or digit.
    static const QRegularExpression pattern(QStringLiteral(
                                                "\\]\\(\\s*(<[^>\\n]*>|(?:[^\\s()]|\\([^\\s()]*\\))+)"
                                                "|^ {0,3}\\[[^\\]\\n]+\\]:[ \\t]*(<[^>\\n]*>|\\S+)"
                                                "|(?<![\\w&#/])(#[\\w][\\w-]*)"),
        QRegularExpression::MultilineOption | QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// A line that opens or closes a fence: up to three spaces, then three or more "`" or "~".
struct Fence {
    QChar mark;
    qsizetype length = 0;
    bool onlyMarks = false; // nothing but spaces follows the marks (needed to close)
};

Fence fenceAt(const QString& text, qsizetype lineStart, qsizetype lineEnd)
{
    qsizetype i = lineStart;
    while (i < lineEnd && i - lineStart < 3 && text[i] == u' ')
        ++i;
    if (i >= lineEnd || (text[i] != u'`' && text[i] != u'~'))
        return {};
    const QChar mark = text[i];
    qsizetype j = i;
    while (j < lineEnd && text[j] == mark)
        ++j;
    if (j - i < 3)
        return {};
    // A backtick fence's info string holds no backtick.
    if (mark == u'`' && QStringView(text).mid(j, lineEnd - j).contains(u'`'))
        return {};
    const bool onlyMarks = QStringView(text).mid(j, lineEnd - j).trimmed().isEmpty();
    return { mark, j - i, onlyMarks };
}

// The columns of a line's indentation, a tab reaching the next multiple of four.
int indentation(const QString& text, qsizetype lineStart, qsizetype lineEnd)
{
    int columns = 0;
    for (qsizetype i = lineStart; i < lineEnd; ++i) {
        if (text[i] == u' ')
            ++columns;
        else if (text[i] == u'\t')
            columns += 4 - columns % 4;
        else
            break;
    }
    return columns;
}

bool isBlank(const QString& text, qsizetype lineStart, qsizetype lineEnd)
{
    return QStringView(text).mid(lineStart, lineEnd - lineStart).trimmed().isEmpty();
}

// "- ", "* ", "+ ", "1. " or "1) " after up to three spaces (or the marker alone on its line).
// Read by hand: it is asked of every line above a checked range.
bool startsListItem(const QString& text, qsizetype lineStart, qsizetype lineEnd)
{
    qsizetype i = lineStart;
    while (i < lineEnd && i - lineStart < 3 && text[i] == u' ')
        ++i;
    if (i == lineEnd)
        return false;
    if (text[i] == u'-' || text[i] == u'*' || text[i] == u'+') {
        ++i;
    } else {
        const qsizetype digits = i;
        while (i < lineEnd && i - digits < 10 && text[i] >= u'0' && text[i] <= u'9')
            ++i;
        if (i == digits || i - digits > 9 || i == lineEnd || (text[i] != u'.' && text[i] != u')'))
            return false;
        ++i;
    }
    return i == lineEnd || text[i] == u' ' || text[i] == u'\t';
}

} // namespace

TextRanges markupWithoutParse(const QString& document, TextRange range, LineCheckpoints<BlockState>* checkpoints, LongLineMarkup* longLine)
{
    TextRanges ranges;
    const qsizetype limit = std::min(document.size(), range.end());
    // Indented code: lines indented by four columns or more after a blank line (or more such
    // lines), outside lists, where indented lines continue the item.
    BlockState state;
    qsizetype lineStart = 0;
    if (checkpoints) {
        if (const auto* c = checkpoints->before(document, range.location)) {
            lineStart = c->lineStart;
            state = c->state;
        }
    }
    for (; lineStart <= limit && lineStart < document.size();) {
        if (checkpoints)
            checkpoints->passing(lineStart, state);
        const bool known = longLine && longLine->holds(document, lineStart) && longLine->start() == lineStart;
        qsizetype lineEnd = known ? longLine->end() : document.indexOf(u'\n', lineStart);
        if (lineEnd < 0)
            lineEnd = document.size();
        if (longLine && !known)
            longLine->noteRead(lineEnd - lineStart);
        if (isBlank(document, lineStart, lineEnd)) {
            state.previousBlank = true;
        } else {
            if (indentation(document, lineStart, lineEnd) >= 4) {
                state.inCode = state.inCode || (state.previousBlank && !state.inList);
                if (state.inCode && lineEnd > range.location)
                    ranges.append(TextRange(lineStart, lineEnd - lineStart));
            } else {
                state.inCode = false;
                if (startsListItem(document, lineStart, lineEnd))
                    state.inList = true;
                else if (state.previousBlank)
                    state.inList = false;
            }
            state.previousBlank = false;
        }
        lineStart = lineEnd + 1;
    }
    // Tags, comments and autolinks in the lines of the range.
    const bool heldFirst = longLine && longLine->holds(document, range.location);
    const qsizetype from = heldFirst ? longLine->start()
                                     : std::max<qsizetype>(0, document.lastIndexOf(u'\n', std::max<qsizetype>(0, range.location - 1)) + 1);
    const bool heldLast = longLine && longLine->holds(document, limit);
    qsizetype to = heldLast ? longLine->end() : document.indexOf(u'\n', limit);
    if (to < 0)
        to = document.size();
    // The long line among the lines, if any, is kept for the next check.
    if (longLine)
        return ranges + longLine->within(document, from, to, range);
    for (auto it = LongLineMarkup::pattern().globalMatch(QStringView(document).mid(from, to - from)); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        ranges.append(TextRange(from + match.capturedStart(), match.capturedLength()));
    }
    return ranges;
}

TextRanges destinations(const QString& text, qsizetype offset)
{
    TextRanges ranges;
    for (auto it = destinationPattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        for (int group = 1; group <= 3; ++group) {
            if (match.capturedLength(group) > 0)
                ranges.append(TextRange(offset + match.capturedStart(group), match.capturedLength(group)));
        }
    }
    return ranges;
}

TextRanges codeRanges(const QString& document, TextRange range, LineCheckpoints<FenceState>* checkpoints, LongLineTicks* longLine)
{
    TextRanges ranges;
    const qsizetype limit = std::min(document.size(), range.end());
    // Fences, from the top (or the last checkpoint at or before the range) down to its end.
    Fence open;
    qsizetype openStart = 0;
    qsizetype lineStart = 0;
    if (checkpoints) {
        if (const auto* c = checkpoints->before(document, range.location)) {
            lineStart = c->lineStart;
            open = { c->state.mark, c->state.length, false };
            openStart = c->state.openStart;
        }
    }
    while (lineStart <= limit && lineStart < document.size()) {
        if (checkpoints)
            checkpoints->passing(lineStart, { open.mark, open.length, openStart });
        const bool known = longLine && longLine->holds(document, lineStart) && longLine->start() == lineStart;
        qsizetype lineEnd = known ? longLine->end() : document.indexOf(u'\n', lineStart);
        if (lineEnd < 0)
            lineEnd = document.size();
        if (longLine && !known)
            longLine->noteRead(lineEnd - lineStart);
        const Fence fence = fenceAt(document, lineStart, lineEnd);
        if (!open.length && fence.length) {
            open = fence;
            openStart = lineStart;
        } else if (open.length && fence.mark == open.mark && fence.length >= open.length && fence.onlyMarks) {
            if (lineEnd > range.location)
                ranges.append(TextRange(openStart, lineEnd - openStart));
            open = {};
        }
        lineStart = lineEnd + 1;
    }
    if (open.length)
        ranges.append(TextRange(openStart, document.size() - openStart));

    // Code spans: a run of backticks up to the next run of the same length, within the lines
    // of the range that lie outside fences. The runs are found first, each with the next one
    // of its length, so that a line of runs that never close (one tick, two, three...) is
    // read once rather than once from each run.
    // A long line kept from an earlier check, first or last of the range, is not read again.
    const bool heldFirst = longLine && longLine->holds(document, range.location);
    const bool heldLast = longLine && longLine->holds(document, limit);
    const qsizetype from = heldFirst ? longLine->start()
                                     : std::max<qsizetype>(0, document.lastIndexOf(u'\n', std::max<qsizetype>(0, range.location - 1)) + 1);
    qsizetype to = heldLast ? longLine->end() : document.indexOf(u'\n', limit);
    if (to < 0)
        to = document.size();
    // The fences lie in order and apart.
    const auto inFence = [&](qsizetype p) {
        const auto after = std::upper_bound(ranges.cbegin(), ranges.cend(), p, [](qsizetype q, const TextRange& r) { return q < r.location; });
        return after != ranges.cbegin() && std::prev(after)->contains(p);
    };
    struct Run {
        qsizetype start = 0;
        qsizetype length = 0;
        qsizetype next = -1; // the index of the next run of the same length
    };
    std::vector<Run> runs;
    const auto readRuns = [&](qsizetype a, qsizetype b) {
        if (longLine && b > a)
            longLine->noteRead(b - a);
        for (qsizetype i = document.indexOf(u'`', a); i >= 0 && i < b; i = document.indexOf(u'`', i)) {
            qsizetype end = i;
            while (end < b && document[end] == u'`')
                ++end;
            runs.push_back({ i, end - i });
            i = end;
        }
    };
    if (heldFirst || heldLast) {
        readRuns(from, longLine->start());
        for (const LongLineTicks::Run& run : longLine->runs())
            runs.push_back({ longLine->start() + run.start, run.length });
        readRuns(longLine->end(), to);
    } else {
        readRuns(from, to);
        // The first or the last line of the range, if long, is kept with its runs for the
        // checks that follow (backtick runs never reach over a line break).
        if (longLine) {
            qsizetype firstEnd = document.indexOf(u'\n', from);
            firstEnd = firstEnd < 0 || firstEnd > to ? to : firstEnd;
            const qsizetype lastStart = std::max(from, document.lastIndexOf(u'\n', std::max(from, to - 1)) + 1);
            const bool first = firstEnd - from >= LongLineTicks::kLongLine;
            const qsizetype start = first ? from : lastStart;
            const qsizetype end = first ? firstEnd : to;
            if (end - start >= LongLineTicks::kLongLine) {
                std::vector<LongLineTicks::Run> kept;
                for (const Run& run : runs) {
                    if (run.start >= start && run.start < end)
                        kept.push_back({ run.start - start, run.length });
                }
                longLine->keep(document, start, end, std::move(kept));
            }
        }
    }
    std::unordered_map<qsizetype, qsizetype> laterOfLength;
    for (qsizetype r = qsizetype(runs.size()) - 1; r >= 0; --r) {
        const auto [later, first] = laterOfLength.try_emplace(runs[size_t(r)].length, r);
        if (!first) {
            runs[size_t(r)].next = later->second;
            later->second = r;
        }
    }
    TextRanges spans;
    for (size_t r = 0; r < runs.size(); ++r) {
        const Run& run = runs[r];
        if (run.next < 0 || inFence(run.start))
            continue; // no closing run (or code already): the backticks are plain text
        const Run& close = runs[size_t(run.next)];
        spans.append(TextRange(run.start, close.start + close.length - run.start));
        r = size_t(run.next);
    }
    return ranges + spans;
}

} // namespace penwick::MarkdownSpellingSkips
