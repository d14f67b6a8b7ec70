#pragma once

#include "shell/PendingEdits.h"

#include <QString>

namespace penwick {

// One long line of a text that something read from it is kept for between spelling checks,
// followed through the edits made since: edits before it move it, edits within its characters
// are handed to mend(), and edits that reach past them or bring a line break let go of it.
class KeptLongLine {
public:
    // Shorter lines cost a check little enough to be read again each time.
    static constexpr qsizetype kLongLine = 64 * 1024;

    virtual ~KeptLongLine() = default;

    // Where the text changed: `added` characters from `position` took the place of `removed`.
    void textChanged(qsizetype position, qsizetype removed, qsizetype added)
    {
        if (m_start >= 0)
            m_edits.add(position, removed, added);
    }

    // Whether the line held, brought up to `document` first, holds `position` (its end
    // included).
    bool holds(const QString& document, qsizetype position);
    // The line held, valid after holds() answered true.
    qsizetype start() const { return m_start; }
    qsizetype end() const { return m_start + m_length; }

    // How many characters the mends and the checks given this line have read so far.
    qint64 readCharacters() const { return m_read; }
    void noteRead(qsizetype characters) { m_read += characters; }

protected:
    // Takes [start, end) of the text as the line held, as it stands now.
    void hold(qsizetype start, qsizetype end);
    void letGo();
    // [from, to) of the line (its new length already counted) took the place of [from, oldTo).
    virtual void mend(const QString& document, qsizetype from, qsizetype to, qsizetype oldTo) = 0;
    // What is kept of the line goes with it.
    virtual void forget() = 0;

    qsizetype m_start = -1; // -1: no line held
    qsizetype m_length = 0;
    qint64 m_read = 0;

private:
    PendingEdits m_edits; // since the last mend
};

} // namespace penwick
