#pragma once

#include <QPlainTextDocumentLayout>
#include <QTextLayout>

#include "platform/text/ParagraphDirection.h"
#include "platform/text/UnbreakableRuns.h"

#include <functional>
#include <optional>

namespace penwick::platform {

// Spacing of a text view's paragraphs, in points: between the lines of a paragraph, after
// each paragraph, and before the first line of each paragraph.
struct ParagraphStyle {
    qreal lineSpacing = 0;
    qreal paragraphSpacing = 0;
    qreal firstLineHeadIndent = 0;

    bool isPlain() const { return lineSpacing <= 0 && paragraphSpacing <= 0 && firstLineHeadIndent <= 0; }
    friend bool operator==(const ParagraphStyle&, const ParagraphStyle&) = default;
};

// The plain-text layout with one paragraph style for the whole text. The style lives in the
// layout, not in the text: changing it adds nothing to the undo history and changes no
// character of the document. Negative values count as 0.
//
// Paragraphs are laid out here, at the width set with setLayoutWidth(), never by the plain
// layout: its setTextWidth() gives every paragraph of the text a layout object (about 500
// bytes a line, 400 MB for a 30 MB text) only to empty it, and the objects stay; and it walks
// every paragraph whenever the widest one narrows. A change of width here empties only the
// paragraphs laid out so far; the others are laid out when first asked for.
class ParagraphLayout : public QPlainTextDocumentLayout {
    Q_OBJECT
public:
    explicit ParagraphLayout(QTextDocument* document);

    void setParagraphStyle(const ParagraphStyle& style);
    const ParagraphStyle& paragraphStyle() const { return m_style; }

    // The width the text wraps in, the margins included (the view's width); 0 or less for no
    // limit. Takes the place of setTextWidth(), which must not be called.
    void setLayoutWidth(qreal width);
    qreal layoutWidth() const { return m_width; }

    // While a text goes in a piece at a time at the end of the document, its last paragraph is
    // laid out only once it is whole (or the appending ends): laid out again at each piece, a
    // line of a megabyte would cost the square of its length. Meanwhile it shows nothing.
    void setAppending(bool appending);
    bool isAppending() const { return m_appending; }

    // How many times a paragraph has been laid out here: each costs time in proportion to the
    // paragraph's length, so an edit of a long one should cost one at most.
    int paragraphLayoutCount() const { return m_paragraphLayouts; }

    // How many characters of paragraphs the search for runs without break opportunities has
    // read: all of a paragraph when first laid out, those near the edit after each edit.
    qint64 unbreakableRunReadCount() const { return m_runs.value.readCharacters(); }
    // How many times a paragraph's break opportunities have been looked for through all of it,
    // which costs about as much as laying it out: only where its characters alone cannot
    // tell that a long run of them holds none.
    int breakAnalysisCount() const { return m_breakAnalyses; }
    // How many characters the line breaking near long runs has read to tell where lines may
    // break: those of the lines near a run, less the stretches of it already known to hold no
    // break opportunity.
    qint64 breakRuleReadCount() const { return m_ruleReads; }
    // How many characters have been read to know the direction of long paragraphs: all of
    // one when first laid out, those near the edit after each edit.
    qint64 directionReadCount() const { return m_direction.value.readCharacters(); }
    // The runs kept for the paragraph laid out last, and its number (-1 when none are kept).
    const UnbreakableRuns& unbreakableRuns() const { return m_runs.value; }
    int unbreakableRunsBlock() const { return m_runs.block; }

    // Paragraphs of at least this many characters are laid out and styled without text
    // shaping: every edit of one lays all of it out again, and shaping (kerning and ligatures)
    // would be the larger part of that. Scripts that cannot be written without it keep it.
    static constexpr int kLongParagraph = 1 << 16;
    // The format range that takes shaping away from the first `length` characters.
    static QTextLayout::FormatRange unshapedRange(int length);

    QRectF blockBoundingRect(const QTextBlock& block) const override;
    // How many times a long paragraph's extent has been measured through all its lines.
    int longExtentMeasures() const { return m_boundsMeasured; }
    QSizeF documentSize() const override;
    // The text's whole width: what a selection that spans paragraphs repaints across.
    QRectF frameBoundingRect(QTextFrame* frame) const override;

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    // The room a line has, as the plain layout reckons it.
    qreal availableWidth(const QTextBlock& block) const;
    // Lays the block's lines out at the layout width with the style and records its line
    // count; answers whether the document's size changed.
    bool layOutBlock(const QTextBlock& block) const;
    // The paragraph that text is still being appended to, left without lines for now.
    bool isHeldBack(const QTextBlock& block) const;
    // A change inside one block, which keeps the block count: the block laid out again.
    void relayoutChangedBlock(const QTextBlock& block);
    // Lays the block's lines out again with the style, unless they already stand so.
    void applyStyle(const QTextBlock& block) const;

    struct Edit {
        int from = 0;
        int removed = 0;
        int added = 0;
    };
    // The runs without break opportunities the block holds, from those kept for it or found
    // anew; null when it holds none.
    const UnbreakableRuns* unbreakableRunsOf(const QTextBlock& block) const;
    // The runs and direction kept for the block follow an edit inside it, or are let go of.
    void mendKept(const QTextBlock& block, std::optional<Edit> edit);

    // The extent of the long paragraph measured last, as it stood: Qt measures it through all
    // its lines, and the view asks for it many times between two edits (each drawing, the
    // caret, the scroll bars).
    struct Bounds {
        int block = -1;
        int layouts = -1; // m_paragraphLayouts when measured
        int lines = 0;
        qreal lastLineY = 0;
        int lastLineEnd = 0;
        bool visible = false;
        bool lastBlock = false;
        qreal margin = 0;
        QRectF rect;
    };
    bool boundsHold(const QTextBlock& block, const QTextLayout* layout) const;
    mutable Bounds m_bounds;
    mutable int m_boundsMeasured = 0;

    ParagraphStyle m_style;
    qreal m_width = 0;
    mutable qreal m_widest = 0; // the widest line laid out since the width was set, margins included
    int m_blockCount = 1;       // the block count after the last change seen (the plain layout's too)
    mutable int m_paragraphLayouts = 0;
    mutable int m_breakAnalyses = 0;
    mutable qint64 m_ruleReads = 0;
    bool m_appending = false;
    std::optional<Edit> m_edit; // the last change of the text, as made
    // What is kept of the block last laid out, as its text stands, from one layout to the
    // next: scanned when first asked for, mended around each edit inside the block.
    template<typename T>
    struct Kept {
        T value;
        int block = -1; // -1: none
        int revision = -1;
        // The value of the block, scanned anew unless it is already the block's.
        const T& of(const QTextBlock& block);
        void mend(const QTextBlock& block, const std::optional<Edit>& edit, const std::function<char16_t(int)>& charAt);
    };
    // The runs of the block last laid out, and the direction of the long one.
    mutable Kept<UnbreakableRuns> m_runs;
    mutable Kept<ParagraphDirection> m_direction;
};

} // namespace penwick::platform
