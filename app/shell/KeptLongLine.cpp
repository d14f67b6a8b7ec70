/*
 * Keeps a held line in step with the document by applying pending edits through mend(), then
 * checks that the line's ends still sit at line breaks.
 */
#include "shell/KeptLongLine.h"

namespace penwick {

bool KeptLongLine::holds(const QString& document, qsizetype position)
{
    if (m_edits.takeChange(m_start, end(), document, m_read, [this] { letGo(); })) {
        // For a line at 100 and an edit spanning 110 to 115 with delta 3, from is 10, to is 15 and
        // oldTo is 12.
        const qsizetype from = m_edits.start - m_start;
        const qsizetype to = m_edits.end - m_start; // in the new text
        m_length += m_edits.delta;
        mend(document, from, to, to - m_edits.delta);
    }
    if (m_start < 0)
        return false;
    // A change not reported (a reload, say) may have moved the line's ends.
    const qsizetype lineEnd = end();
    // The line must still fit in the text and have a newline, or the text's edge, on each side.
    if (lineEnd > document.size() || (m_start > 0 && document[m_start - 1] != u'\n')
        || (lineEnd < document.size() && document[lineEnd] != u'\n')) {
        letGo();
        return false;
    }
    return position >= m_start && position <= lineEnd;
}

void KeptLongLine::hold(qsizetype start, qsizetype end)
{
    m_edits.any = false;
    m_start = start;
    m_length = end - start;
}

void KeptLongLine::letGo()
{
    m_edits.any = false;
    m_start = -1;
    forget();
}

} // namespace penwick
