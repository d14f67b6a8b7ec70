#pragma once

#include <QString>
#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

namespace penwick::platform {

// A top-level piece of a body: its markup as it stands in the body, and the end tags that,
// put right after it, end the formatting elements (<b>, <a>, <font>...) it leaves open inside
// it, and the elements it leaves open for good. The engine's parser would reopen those
// formatting elements in every later block ("x <b>y</p><p>z" makes "z" bold too, and the rest of
// the page with it), and would put the rest of the page into an element never ended ("<div>"
// with no "</div>"); closed there, an unclosed tag stays in its own block, and every piece
// parses alone as it does in the page.
struct TopLevelPiece {
    QString html;
    QString closer;
    QStringList leftOpen; // the names of the elements it leaves open for good, innermost first
    QString sealed() const { return html + closer; }
    bool operator==(const TopLevelPiece& other) const { return html == other.html && closer == other.closer; }
};
using TopLevelPieces = QList<TopLevelPiece>;

// Splits a body fragment into top-level pieces whose markup, put together, is the fragment:
// each piece ends right after a top-level element (or comment) closes, and text between
// top-level elements starts the next piece. An element that no end tag ever ends (and that no
// start tag ends either, as one does a "<p>" or "<li>") ends with the line it starts on, once
// the elements opened after it on that line have ended; an end tag with nothing to end is
// dropped as the parser drops it. Only markup whose elements close so, explicitly, or with
// the element around them (an end tag that the parser applies to an element further out) is
// split, so that parsing each sealed piece alone builds the same nodes as parsing the sealed
// pieces together; anything else (a "<p>" or "<li>" left open, an end tag the parser would
// apply past a table or cell, a self-closed ordinary element, "<plaintext>", an unterminated
// comment or tag) gives nothing.
std::optional<TopLevelPieces> splitTopLevelHtml(const QString& html);

// The sealed pieces together: the body as the page is given it.
QString sealedHtml(const TopLevelPieces& pieces);

struct TopLevelSplit {
    TopLevelPieces pieces;
    qsizetype end = 0; // where the last piece ends
    // The characters, tags and open elements the split went through: its work, counted rather
    // than timed, so that how it grows with the markup can be checked on any machine.
    qint64 steps = 0;
};

// The same from `from`, a place where a piece of `html` starts, until `stopAt` (asked at the
// end of each piece) says enough or the markup ends. The pieces after a stop are the caller's
// to know: markup past it is not looked at.
std::optional<TopLevelSplit> splitTopLevelHtmlFrom(const QString& html, qsizetype from, const std::function<bool(qsizetype)>& stopAt);

// One stretch of a body's pieces that changed: the `removed` pieces from `start` (counted in
// the pieces before the change) go, `added` come in their place.
struct TopLevelRun {
    qsizetype start = 0;
    qsizetype removed = 0;
    TopLevelPieces added;
};

// How the pieces of a body changed: stretches in order, each with an unchanged piece between it
// and the next, so that what lies between them stays as it is.
struct TopLevelChange {
    QList<TopLevelRun> runs;
};

// The pieces `old` becomes with `change`.
TopLevelPieces withChange(const TopLevelPieces& old, const TopLevelChange& change);

// The change from `old` (the pieces of `oldHtml`) to the pieces of `html`, splitting only the
// stretch that differs; within it, the pieces that stay the same (a heading renamed far from
// the edit leaves what lies between) are left out of the change. Nothing when `html` cannot
// be split.
std::optional<TopLevelChange> changedTopLevelPieces(const TopLevelPieces& old, const QString& oldHtml, const QString& html);

} // namespace penwick::platform
