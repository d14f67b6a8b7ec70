#pragma once

#include <QByteArray>

#include <memory>
#include <optional>
#include <vector>

namespace penwick::gfmblocks {

// Headings get their ids while the output is converted (MarkdownStringAdditions). A heading
// at the top level is a block of its own, whose HTML is "<hN>content</hN>\n": its place is
// known. A heading inside another block (a list item, a quote) is marked in the tree by two
// inline markers, one before and one after its content. A marker is a random token that the
// text does not contain.
struct Markers {
    QByteArray open;
    QByteArray close;
};

// A stretch of the HTML that holds headings: a top-level heading's block, or a block with
// marked headings inside.
struct HeadingBlock {
    qsizetype at = 0;
    qsizetype size = 0;
    bool marked = false; // a block with markers, not a heading itself
};

struct RenderedDocument {
    // The tree the HTML was rendered from, freed with the document (last). Its many small frees
    // leave malloc a pass over them at the next large allocation or free: after the output is
    // made, that is the next render's first, instead of one in the making of this output.
    std::shared_ptr<const void> tree;
    QByteArray html; // the top-level blocks' HTML joined, markers of nested headings still in
    Markers markers;
    std::vector<HeadingBlock> headings; // in document order (with ids asked for)
};

// Renders the UTF-8 `input` with the renderer flags of GFMFlags. The blocks of the document
// rendered last are kept, so that a render of a slightly different text (typing re-renders
// the whole document) parses only the stretch around the change, plus the blocks elsewhere
// that name a link reference definition that changed. Nothing when the engine gives nothing.
std::optional<RenderedDocument> renderDocument(const QByteArray& input, unsigned flags);

// What the last render parsed: bytes given to the engine (with the definitions that went
// along), and whether the last document's blocks were reused.
struct RenderStats {
    qsizetype parsedBytes = 0;
    bool reused = false;
};
RenderStats lastRenderStats();

} // namespace penwick::gfmblocks
