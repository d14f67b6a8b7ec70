#pragma once

#include <QString>

namespace penwick {

// Joins two programs' changes to one note: `ours` and `theirs` both started from `base`.
// Changes to different places are both applied (text typed at the same place: theirs first);
// changes that overlap cannot be joined, and the result is then theirs, a blank line, and ours,
// so that neither text is lost. `joined` (optional) tells which happened.
QString mergeNoteTexts(const QString& base, const QString& ours, const QString& theirs, bool* joined = nullptr);

// As mergeNoteTexts, for `ours` typed while `theirs` could not be read (over `base`, the text
// shown then, not over theirs): what both added at the same place is kept one after the other,
// theirs first, at a line break, since neither was written to go on from the other.
QString joinNoteTextsWrittenApart(const QString& base, const QString& ours, const QString& theirs);

} // namespace penwick
