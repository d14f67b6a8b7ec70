#pragma once

#include <QList>
#include <QString>

namespace penwick::platform {

// A name or title as one line that shows what it holds, the same wherever it is shown. The
// characters a label draws as nothing, as a line break or a wide gap, or that reorder the text
// around them (the bidirectional controls, as in "rtl-" U+202E "dm.txt") are written as
// escapes: "\n", "\r", "\t", and "\u" with four hexadecimal digits for the others ("\u202E").
// `positions`, when given, receives for each position of `text` (and its end) the position in
// the result where that character begins.
QString visibleText(const QString& text, QList<qsizetype>* positions = nullptr);

} // namespace penwick::platform
