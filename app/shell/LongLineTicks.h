#pragma once

#include "shell/PendingEdits.h"

#include <QString>

#include <vector>

namespace penwick {

// The extent and the backtick runs of one long line of a text, kept between spelling checks
// and mended around each edit: a check near the end of a line of megabytes then reads the
// characters near the edit, not the whole line again for its start and end and its code spans.
class LongLineTicks {
public:
    // Shorter lines cost a check little enough to be read again each time.
    static constexpr qsizetype kLongLine = 64 * 1024;

    struct Run {
        qsizetype start = 0; // in the line
        qsizetype length = 0;
        friend bool operator==(const Run&, const Run&) = default;
    };

    // Where the text changed: `added` characters from `position` took the place of `removed`.
    void textChanged(qsizetype position, qsizetype removed, qsizetype added);

    // Keeps the line [start, end) of `document` (its end is a "\n" or the text's end) with its
    // runs, if it is long; otherwise lets go of any line held.
    void keep(const QString& document, qsizetype start, qsizetype end, std::vector<Run> runs);

    // Whether the line held, mended to `document` first, holds `position` (its end included).
    bool holds(const QString& document, qsizetype position);
    // The line held, valid after holds() answered true.
    qsizetype start() const { return m_start; }
    qsizetype end() const { return m_start + m_length; }
    const std::vector<Run>& runs() const { return m_runs; }

    // How many characters the mends and the checks given this line have read so far.
    qint64 readCharacters() const { return m_read; }
    void noteRead(qsizetype characters) { m_read += characters; }

private:
    void settle(const QString& document);
    void letGo();

    qsizetype m_start = -1; // -1: no line held
    qsizetype m_length = 0;
    std::vector<Run> m_runs;
    PendingEdits m_edits; // since the last mend
    qint64 m_read = 0;
};

} // namespace penwick
