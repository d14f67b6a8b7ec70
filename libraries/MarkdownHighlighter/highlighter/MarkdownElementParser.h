#pragma once

#include "highlighter/MarkdownElementLists.h"
#include "highlighter/mdh_parser.h"

#include <QByteArray>

#include <functional>
#include <optional>

namespace penwick {

// Parses the successive texts of one editor. After the first parse, a parse reads again
// only the top-level blocks an edit reaches and keeps the elements of all the others, moved
// along with the edit: a key in a text of megabytes costs the parse of a few blocks.
// Not thread-safe: one parse at a time.
class MarkdownElementParser {
public:
    // The element lists of NUL-free UTF-8 text, sorted, in code points; nullopt when the
    // parse gave up or was cancelled (`cancelled`, asked between top-level blocks, said so).
    // Either way it equals what a parse of the whole text would give.
    std::optional<MarkdownElementLists> parse(const QByteArray& utf8Text, int extensions,
        const std::function<bool()>& cancelled = {});

    // The same for a text parsed once: all of it is read, and nothing is kept for a next parse.
    static std::optional<MarkdownElementLists> parseWhole(const QByteArray& utf8Text, int extensions,
        const std::function<bool()>& cancelled = {});

    // How much of the text the last parse read again, in code points (all of it when it
    // had nothing to go on).
    qint64 lastReadLength() const { return m_lastReadLength; }

private:
    mdh_parse_memory m_memory;
    MarkdownElementLists m_lists; // of the last completed parse
    qint64 m_lastReadLength = 0;
};

} // namespace penwick
