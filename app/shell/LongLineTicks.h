#pragma once

#include "shell/KeptLongLine.h"

#include <QString>

#include <vector>

namespace penwick {

// The extent and the backtick runs of one long line of a text, kept between spelling checks
// and mended around each edit: a check near the end of a line of megabytes then reads the
// characters near the edit, not the whole line again for its start and end and its code spans.
class LongLineTicks : public KeptLongLine {
public:
    struct Run {
        qsizetype start = 0; // in the line
        qsizetype length = 0;
        friend bool operator==(const Run&, const Run&) = default;
    };

    // Keeps the line [start, end) of `document` (its end is a "\n" or the text's end) with its
    // runs, if it is long; otherwise lets go of any line held.
    void keep(const QString& document, qsizetype start, qsizetype end, std::vector<Run> runs);

    // The runs of the line held, valid after holds() answered true.
    const std::vector<Run>& runs() const { return m_runs; }

private:
    void mend(const QString& document, qsizetype from, qsizetype to, qsizetype oldTo) override;
    void forget() override { m_runs.clear(); }

    std::vector<Run> m_runs;
};

} // namespace penwick
