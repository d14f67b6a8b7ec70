#pragma once

#include "platform/text/TextRange.h"

#include <QString>

#include <initializer_list>
#include <optional>

namespace penwick::platform {

class HeldInput;
class TextCopies;
class TextView;

// What a text becomes with the input held for it (keys, and places the caret was put), found
// without putting all of it into a view: a long text takes the window's thread seconds to go
// in, and at the end of the program the keys must be kept first. The input is done in `scratch`,
// a view that types as the text's own view does (same class, same settings), given only the
// lines around the places it goes.
class HeldInputReplay {
public:
    // `text` with "\n" line ends; `selection` is where the caret stands in it before the input;
    // the inputs are done in the order given. None when the input reaches past the lines given
    // to `scratch` (a key that selects all, or goes to the end of the text): only the whole text
    // in a view can tell then. The text given back is made in memory `copies` readied, when it
    // has some ready.
    static std::optional<QString> textAfter(const QString& text, const TextRanges& selection,
        std::initializer_list<const HeldInput*> inputs, TextView& scratch, TextCopies* copies = nullptr);

    // Lines of context on each side of the places the input goes; a key may move the caret this
    // far before it is found to reach past them.
    static constexpr int kContextLines = 40;
    // No more than this many units of context on a side (a line may be megabytes long).
    static constexpr qsizetype kContextLength = 16 * 1024;
    // The caret must keep this many lines (or, in one long line, units) away from a side cut
    // off, so that what a key does there is what it would do in the whole text.
    static constexpr int kMarginLines = 2;
    static constexpr qsizetype kMarginLength = 512;
    // Places further apart than this are not done in a small view.
    static constexpr qsizetype kLongestSpan = 256 * 1024;
};

} // namespace penwick::platform
