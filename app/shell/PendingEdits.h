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

    // Takes the edits, as they bear on the line [lineStart, lineEnd) of the text read (a line
    // break or the text's end after it; lineStart -1 for none), the text now being `document`.
    // Answers whether they changed characters within it, to be mended. Edits before it move
    // lineStart; edits that reach past its characters or bring a line break call `letGo`.
    // `read` counts the characters read.
    template<typename LetGo>
    bool takeChange(qsizetype& lineStart, qsizetype lineEnd, const QString& document, qint64& read, LetGo letGo)
    {
        if (!std::exchange(any, false) || lineStart < 0)
            return false;
        const qsizetype oldEnd = end - delta;
        // Before the line break ahead of the line: it only moves.
        if (lineStart > 0 && oldEnd <= lineStart - 1) {
            lineStart += delta;
            return false;
        }
        if (start > lineEnd)
            return false;
        bool broken = start < lineStart || oldEnd > lineEnd || end > document.size();
        if (!broken) {
            read += end - start;
            broken = QStringView(document).mid(start, end - start).contains(u'\n');
        }
        if (broken)
            letGo();
        return !broken;
    }
};

} // namespace penwick
