#pragma once

#include <QString>

#include <algorithm>
#include <utility>

namespace penwick {

// The edits of a text since what was read of it was last brought up to date, taken together as
// one: [start, end) of the new text took the place of [start, end - delta) of the text read.
struct PendingEdits {
    bool any = false;
    qsizetype start = 0;
    qsizetype end = 0;
    qsizetype delta = 0;

    // `added` characters from `position` took the place of `removed`.
    void add(qsizetype position, qsizetype removed, qsizetype added)
    {
        if (!any) {
            any = true;
            start = position;
            end = position + added;
            delta = added - removed;
            return;
        }
        // One region that takes in both, in the new text.
        const qsizetype shifted = end <= position ? end : end >= position + removed ? end + added - removed : position + added;
        start = std::min(start, position);
        end = std::max(shifted, position + added);
        delta += added - removed;
    }

    enum class Effect { None, Moved, Broken, Changed };
    // Takes the edits, as they bear on the line [lineStart, lineEnd) of the text read (a line
    // break or the text's end after it), the text now being `document`: they left it alone,
    // moved it (lineStart is moved), broke it (they reach past its characters or bring a line
    // break), or changed characters within it. `read` counts the characters read.
    Effect take(qsizetype& lineStart, qsizetype lineEnd, const QString& document, qint64& read)
    {
        if (!std::exchange(any, false))
            return Effect::None;
        const qsizetype oldEnd = end - delta;
        // Before the line break ahead of the line: it only moves.
        if (lineStart > 0 && oldEnd <= lineStart - 1) {
            lineStart += delta;
            return Effect::Moved;
        }
        if (start > lineEnd)
            return Effect::None;
        if (start < lineStart || oldEnd > lineEnd || end > document.size())
            return Effect::Broken;
        read += end - start;
        return QStringView(document).mid(start, end - start).contains(u'\n') ? Effect::Broken : Effect::Changed;
    }
};

} // namespace penwick
