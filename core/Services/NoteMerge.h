#pragma once

#include <QString>

namespace penwick {

// Joins two programs' changes to one note: `ours` and `theirs` both started from `base`.
// Changes to different places are both applied (text typed at the same place: theirs first);
// changes that overlap cannot be joined, and the result is then theirs, a blank line, and ours,
// so that neither text is lost. `joined` (optional) tells which happened.
QString mergeNoteTexts(const QString& base, const QString& ours, const QString& theirs, bool* joined = nullptr);

} // namespace penwick
