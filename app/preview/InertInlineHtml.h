#pragma once

#include <QString>

namespace penwick {

// `html` (a heading's rendered text) as markup that runs nothing and loads nothing: the plain
// inline formatting tags stay, without attributes; every other tag goes, its text stays as text.
// A tag left open at the end (a cut text) goes too.
QString inertInlineHtml(const QString& html);

// `text` fit for a double-quoted attribute value: the quote and the angle brackets as entities.
QString quotedAttributeText(const QString& text);

// Where the tag starting at `from` ("<") ends (its ">"), past quoted attribute values; -1
// when it is not closed.
qsizetype htmlTagEnd(const QString& html, qsizetype from);

} // namespace penwick
