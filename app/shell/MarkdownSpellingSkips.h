#pragma once

#include "platform/text/TextRange.h"

#include <QString>

#include <vector>

namespace penwick {

// Parts of Markdown text that are not prose and must not be spell checked, found in the text
// itself (so they are known without the highlighter's parse, which distraction-free mode
// switches off).
namespace MarkdownSpellingSkips {

// Link and image destinations ("[a](dest)", "![a](<dest> \"title\")"), the destinations of
// reference definitions ("[r]: dest") and "#anchor" words in `text`, which starts at `offset`
// in the document.
platform::TextRanges destinations(const QString& text, qsizetype offset);

// Where the fences stand at line starts spread down a text, kept between checks so that a
// check near the end of a long text does not follow its fences from the top again. The owner
// says where the text changed; what lies after that is read again.
class FenceCheckpoints {
public:
    void textChangedAt(qsizetype position);

    struct Checkpoint {
        qsizetype lineStart = 0;
        QChar mark; // of the fence open at this line, if any
        qsizetype length = 0;
        qsizetype openStart = 0;
    };
    std::vector<Checkpoint> points; // ascending lineStart
};

// The fenced code blocks of `document` and the code spans of its lines that meet `range`.
// Fences are followed from the top of the document (or from the last of `checkpoints` before
// the range), so that a range inside a long fence knows it is code.
platform::TextRanges codeRanges(const QString& document, platform::TextRange range,
    FenceCheckpoints* checkpoints = nullptr);

// What the highlighter's parse otherwise tells, for when there is none (distraction-free
// mode): indented code blocks, HTML tags and comments, and autolinks ("<http://…>") of the
// lines that meet `range`.
platform::TextRanges markupWithoutParse(const QString& document, platform::TextRange range);

} // namespace MarkdownSpellingSkips
} // namespace penwick
