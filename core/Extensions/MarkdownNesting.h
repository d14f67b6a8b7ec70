#pragma once

#include <QByteArray>

namespace penwick {

// Real documents nest quotes and lists a handful of levels. Far deeper nesting (a line of tens
// of thousands of ">") exhausts the stack of an engine that follows it by recursion, and makes
// a page that the web engine takes minutes to lay out: beyond this bound a line's markers are
// passed on as text.
constexpr int kMaximumMarkdownNesting = 100;

// The UTF-8 Markdown text with the first quote or list marker past the bound on each line
// escaped, so that the markers from there on are text; the text itself when no line goes so deep.
QByteArray boundedNesting(const QByteArray& utf8);

} // namespace penwick
