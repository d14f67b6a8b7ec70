#pragma once

#include "shell/KeptLongLine.h"

#include "platform/text/TextRange.h"

#include <QRegularExpression>
#include <QString>

#include <vector>

namespace penwick {

// The HTML tags, comments and autolinks of one long line of a text, as a scan of the line from
// its start finds them (leftmost first, none inside another), kept between spelling checks and
// mended around each edit: a check in a line of megabytes then reads the characters near the
// edit, not the whole line again.
//
// A mend scans again from the first place whose match may have changed until it stands where
// the old scan stood past the edit. What a match tried at a "<" depends on is known: a
// comment on the first "-->" after it (the line's "<!--" and "-->" are kept), a tag or an
// autolink on the characters up to a bound read by hand (the tries that read far are kept).
class LongLineMarkup : public KeptLongLine {
public:
    // Tries that read further than this from their "<" are kept, the rest read again near an
    // edit.
    static constexpr qsizetype kNear = 256;

    // An HTML comment, an opening or closing tag with its attributes, or an autolink.
    static const QRegularExpression& pattern();

    // What a scan of the lines [from, to) of `document` finds that meets `range`. The first or
    // the last of the lines, if long, is kept for the next call.
    platform::TextRanges within(const QString& document, qsizetype from, qsizetype to, platform::TextRange range);

private:
    struct Span {
        qsizetype start = 0; // in the line
        qsizetype end = 0;   // a match's end, or the last character a try read
    };
    struct Tried { // counted from the line's start, before it in a line above
        bool matched = false;
        qsizetype end = 0;
        qsizetype last = 0; // the last character the try may have read (or its "<", for a comment)
    };
    // The text a scan reads: to `end`, with the first "-->" after the line before it, if any.
    struct Subject {
        qsizetype end = 0;
        qsizetype closeAfter = -1;
    };
    Tried tryAt(const QString& document, qsizetype at, const Subject& subject);
    // Scans from `from` (a place no match covers), into `found` and `far` (counted from the
    // line's start), until `old` takes over (see the source) or the text ends; gives where it
    // stopped.
    qsizetype scan(const QString& document, qsizetype from, const Subject& subject, std::vector<Span>& found, std::vector<Span>& far,
        const std::vector<Span>* old, qsizetype editEnd, qsizetype delta);
    qsizetype firstReachingFrom(qsizetype position, bool closeMoved) const;
    struct Restart {
        size_t kept = 0;     // matches kept
        qsizetype first = 0; // the first try that may find otherwise
        qsizetype at = 0;    // where the scan starts again
    };
    Restart restartAt(qsizetype first, qsizetype from, qsizetype delta) const;
    void read(const QString& document, qsizetype start, qsizetype end);
    void mend(const QString& document, qsizetype from, qsizetype to, qsizetype oldTo) override;
    void forget() override;

    std::vector<Span> m_found;      // ascending, apart
    std::vector<Span> m_far;        // tries outside matches that read far, ascending
    std::vector<qsizetype> m_opens; // where "<!--" and "-->" start, ascending
    std::vector<qsizetype> m_closes;
};

} // namespace penwick
