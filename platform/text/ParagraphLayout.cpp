#include "platform/text/ParagraphLayout.h"

#include <QFontMetrics>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

namespace penwick::platform {

namespace {

// Qt's word wrapping looks, for every line, for the next place the text may break, however
// far it is, before it falls back to breaking anywhere: in a run with no break opportunity
// (a hex dump or a hash list run together) each line costs the rest of the run, and the
// paragraph the square of its length. Lines that start further than this from the next break
// opportunity are laid out breaking anywhere, which stops each one at the line's edge.
constexpr int kUnbreakableRun = 256;
// Runs up to this long cost word wrapping little enough to be left to it.
constexpr int kLongestRun = UnbreakableRuns::kLongestRun;
static_assert(kLongestRun >= kUnbreakableRun);

// Lays one line out as word wrapping would, without its search to the end of an unbreakable
// run.
class LineBreaker {
public:
    // `runsOf` gives the block's runs, or null when it holds no long run. Near a run, where
    // the next break opportunity lies, or that none comes soon, is told from the characters
    // (read one at a time through `reads`, which counts them) and the stretches of them known
    // to hold none; only where they cannot tell are the block's opportunities looked for
    // through all of it, which costs about as much as Qt's own analysis of the paragraph, and
    // is counted in `analyses`.
    LineBreaker(const QTextBlock& block, QTextLayout* layout, const std::function<const UnbreakableRuns*()>& runsOf,
        int& analyses, qint64& reads)
        : m_block(block)
        , m_layout(layout)
        , m_analyses(analyses)
        , m_option(layout->textOption())
    {
        if (block.length() <= kLongestRun || m_option.wrapMode() != QTextOption::WrapAtWordBoundaryOrAnywhere)
            return;
        m_runs = runsOf();
        const QTextDocument* document = block.document();
        const int blockStart = block.position();
        m_at = [document, blockStart, &reads](int i) {
            ++reads;
            return document->characterAt(blockStart + i).unicode();
        };
    }
    ~LineBreaker() { m_layout->setTextOption(m_option); }

    void layOut(QTextLine& line, qreal width)
    {
        const int start = line.textStart();
        // Far from a long run the next break opportunity comes soon, and word wrapping finds it.
        if (!m_runs || !nearRun(start)) {
            line.setLineWidth(width);
            return;
        }
        int next = knownBreakAfter(start, start + kUnbreakableRun);
        if (next < 0)
            next = nextBreak(start);
        if (next - start <= kUnbreakableRun) {
            line.setLineWidth(width);
            return;
        }
        setWrapMode(QTextOption::WrapAnywhere);
        line.setLineWidth(width);
        setWrapMode(m_option.wrapMode());
        // A line that reaches a break opportunity might go on past it: word wrapping decides.
        const int end = line.textStart() + line.textLength();
        if (end < next)
            return;
        next = knownBreakAfter(start, end);
        if (next < 0)
            next = nextBreak(start);
        if (end >= next)
            line.setLineWidth(width);
    }

private:
    // The first break opportunity after `start` if the characters tell where it lies, or
    // limit + 1 if they tell that none lies up to `limit`; -1 when they cannot tell.
    int knownBreakAfter(int start, int limit)
    {
        if (m_runs->hasContextualBreaks())
            return -1;
        const int next = clearAfter(start, limit);
        return next > limit || next == m_runs->length() || UnbreakableRuns::alwaysBreaksAt(next, m_at) ? next : -1;
    }

    // The first place in (start, limit] where the characters alone cannot tell that no break
    // opportunity lies, the text's end, or limit + 1. Lines come in order, so what is known
    // to be clear is not looked at again.
    int clearAfter(int start, int limit)
    {
        if (m_clear <= start)
            m_clear = start + 1;
        if (m_clear <= limit)
            m_clear = m_runs->firstPossibleBreak(m_clear, limit, m_at);
        return m_clear;
    }

    // The first break opportunity after `start`, or the text's end.
    int nextBreak(int start)
    {
        if (!m_breaks) {
            m_text = m_block.text();
            m_breaks.emplace(QTextBoundaryFinder::Line, m_text);
            ++m_analyses;
        }
        // Lines come in order: the search for a run's end is made once for the whole run.
        if (start >= m_nextBreak) {
            m_breaks->setPosition(start);
            m_nextBreak = int(m_breaks->toNextBoundary());
            if (m_nextBreak < 0)
                m_nextBreak = std::numeric_limits<int>::max();
        }
        return m_nextBreak;
    }

    // Whether the search for the next break from `start` may go through a long run; elsewhere
    // one comes soon.
    bool nearRun(int start)
    {
        const auto& runs = m_runs->runs();
        while (m_run < runs.size() && runs[m_run].second <= start)
            ++m_run;
        return m_run < runs.size() && runs[m_run].first - kLongestRun <= start;
    }

    void setWrapMode(QTextOption::WrapMode mode)
    {
        QTextOption option = m_option;
        option.setWrapMode(mode);
        m_layout->setTextOption(option);
    }

    const QTextBlock m_block;
    QTextLayout* m_layout;
    int& m_analyses;
    const QTextOption m_option;
    const UnbreakableRuns* m_runs = nullptr;
    UnbreakableRuns::CharAt m_at;
    QString m_text; // only for the search through all of it
    int m_clear = 0; // no break opportunity lies between the last start looked from and this
    size_t m_run = 0; // the first run that may lie after the last start looked from
    std::optional<QTextBoundaryFinder> m_breaks;
    int m_nextBreak = -1; // the first break opportunity after the last line's start
};

} // namespace

ParagraphLayout::ParagraphLayout(QTextDocument* document)
    : QPlainTextDocumentLayout(document)
{
    // The edit as made: the change the layout is told of next takes in the whole block when
    // formats were set on it meanwhile (the highlighter's, during the edit).
    connect(document, &QTextDocument::contentsChange, this, [this](int from, int removed, int added) {
        m_edit = { from, removed, added };
    });
}

template<typename T>
const T& ParagraphLayout::Kept<T>::of(const QTextBlock& textBlock)
{
    if (block != textBlock.blockNumber() || value.length() != textBlock.length() - 1) {
        value.scan(textBlock.text());
        block = textBlock.blockNumber();
        revision = textBlock.revision();
    }
    return value;
}

template<typename T>
void ParagraphLayout::Kept<T>::mend(
    const QTextBlock& textBlock, const std::optional<Edit>& edit, const std::function<char16_t(int)>& charAt)
{
    if (block != textBlock.blockNumber())
        return; // another block's
    // Formats set on it change neither its text nor its revision.
    if (textBlock.revision() == revision && value.length() == textBlock.length() - 1)
        return;
    const int blockStart = textBlock.position();
    const bool mended = edit && edit->from >= blockStart
        && value.edit(edit->from - blockStart, edit->removed, edit->added, textBlock.length() - 1, charAt);
    block = mended ? block : -1;
    revision = textBlock.revision();
}

const UnbreakableRuns* ParagraphLayout::unbreakableRunsOf(const QTextBlock& block) const
{
    const UnbreakableRuns& runs = m_runs.of(block);
    return runs.any() ? &runs : nullptr;
}

void ParagraphLayout::mendKept(const QTextBlock& block, std::optional<Edit> edit)
{
    const int blockStart = block.position();
    const auto charAt = [&](int i) {
        // Read where it lies: no copy of the paragraph, and no cursor, which would lay the
        // paragraph out to place itself.
        return document()->characterAt(blockStart + i).unicode();
    };
    m_runs.mend(block, edit, charAt);
    m_direction.mend(block, edit, charAt);
}

void ParagraphLayout::setParagraphStyle(const ParagraphStyle& style)
{
    const ParagraphStyle clean { std::max<qreal>(0, style.lineSpacing), std::max<qreal>(0, style.paragraphSpacing),
        std::max<qreal>(0, style.firstLineHeadIndent) };
    if (clean == m_style)
        return;
    m_style = clean;
    // Every block is laid out again when next shown.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        block.clearLayout();
    emit documentSizeChanged(documentSize());
    emit update();
}

void ParagraphLayout::applyStyle(const QTextBlock& block) const
{
    QTextLayout* layout = block.layout();
    if (!layout || layout->lineCount() == 0)
        return;
    const qreal indent = m_style.firstLineHeadIndent;
    const qreal spacing = m_style.lineSpacing;
    if (indent <= 0 && spacing <= 0)
        return;
    const qreal margin = document()->documentMargin();
    const QTextLine first = layout->lineAt(0);
    const bool inPlace = std::abs(first.x() - (margin + indent)) < 0.01
        && (layout->lineCount() < 2 || std::abs(layout->lineAt(1).y() - (first.y() + first.height() + spacing)) < 0.01);
    if (inPlace)
        return;
    // The room the plain layout gave the first line (less any indent a former style took).
    const qreal available = first.width() + std::max<qreal>(0, first.x() - margin);
    ++m_paragraphLayouts;
    LineBreaker breaker(block, layout, [&] { return unbreakableRunsOf(block); }, m_breakAnalyses, m_ruleReads);
    layout->beginLayout();
    qreal y = 0;
    for (int i = 0;; ++i) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        const qreal x = i == 0 ? indent : 0;
        line.setLeadingIncluded(true);
        breaker.layOut(line, std::max<qreal>(1, available - x));
        line.setPosition(QPointF(margin + x, y));
        y += line.height() + spacing;
    }
    layout->endLayout();
    const int lines = block.isVisible() ? layout->lineCount() : 0;
    if (block.lineCount() != lines) {
        const_cast<QTextBlock&>(block).setLineCount(lines);
        emit const_cast<ParagraphLayout*>(this)->documentSizeChanged(documentSize());
    }
}

bool ParagraphLayout::isHeldBack(const QTextBlock& block) const
{
    return m_appending && block.isValid() && !block.next().isValid();
}

void ParagraphLayout::setAppending(bool appending)
{
    if (appending == m_appending)
        return;
    m_appending = appending;
    if (appending)
        return;
    // The last paragraph is whole: laid out when next asked for, as any other.
    emit documentSizeChanged(documentSize());
    emit update();
}

QRectF ParagraphLayout::blockBoundingRect(const QTextBlock& block) const
{
    if (!block.isValid())
        return QRectF();
    QTextLayout* layout = block.layout();
    if (layout->lineCount() == 0 && isHeldBack(block)) {
        // Its lines as last counted, drawn as none (the plain layout would lay it out here).
        const qreal lineHeight = QFontMetricsF(document()->defaultFont()).lineSpacing();
        return QRectF(0, 0, m_width, block.isVisible() ? std::max(1, block.lineCount()) * lineHeight : 0);
    }
    // A long paragraph keeps its shaped text between uses. Qt otherwise drops it after each
    // layout and drawing, and every caret position, hit test and drawing asked of the
    // paragraph (several a keystroke) shapes it again from its first character, writing
    // tens of bytes of memory per character each time.
    if (block.length() > kLongParagraph && !layout->cacheEnabled())
        layout->setCacheEnabled(true);
    if (layout->lineCount() == 0 && layOutBlock(block))
        emit const_cast<ParagraphLayout*>(this)->documentSizeChanged(documentSize());
    const bool isLong = block.length() > kLongParagraph;
    if (isLong && boundsHold(block, layout))
        return m_bounds.rect;
    QRectF rect = QPlainTextDocumentLayout::blockBoundingRect(block);
    if (!m_style.isPlain() && block.isVisible()) {
        applyStyle(block);
        rect = QPlainTextDocumentLayout::blockBoundingRect(block);
        rect.setHeight(rect.height() + m_style.lineSpacing + m_style.paragraphSpacing);
    }
    if (isLong) {
        ++m_boundsMeasured;
        const QTextLine last = layout->lineAt(layout->lineCount() - 1);
        m_bounds = { block.blockNumber(), m_paragraphLayouts, layout->lineCount(), last.isValid() ? last.y() : 0,
            last.isValid() ? last.textStart() + last.textLength() : 0, block.isVisible(), !block.next().isValid(),
            document()->documentMargin(), rect };
    }
    return rect;
}

bool ParagraphLayout::boundsHold(const QTextBlock& block, const QTextLayout* layout) const
{
    // Every layout here counts; one made elsewhere (Qt lays out a paragraph left without
    // lines on its own) shows in the lines.
    if (m_bounds.block < 0 || m_bounds.layouts != m_paragraphLayouts || layout->lineCount() != m_bounds.lines
        || block.isVisible() != m_bounds.visible || block.next().isValid() == m_bounds.lastBlock
        || document()->documentMargin() != m_bounds.margin || block.blockNumber() != m_bounds.block)
        return false;
    const QTextLine last = layout->lineAt(layout->lineCount() - 1);
    return last.isValid() && last.y() == m_bounds.lastLineY && last.textStart() + last.textLength() == m_bounds.lastLineEnd;
}

QRectF ParagraphLayout::frameBoundingRect(QTextFrame* frame) const
{
    // Qt's plain layout answers the text width it was last given and the lines it laid out itself;
    // the width is taken here and lines are laid out here, so its answer stays the view's first.
    QRectF rect = QPlainTextDocumentLayout::frameBoundingRect(frame);
    rect.setWidth(std::max(rect.width(), documentSize().width()));
    return rect;
}

QSizeF ParagraphLayout::documentSize() const
{
    return QSizeF(std::max(m_width, m_widest), document()->lineCount());
}

void ParagraphLayout::setLayoutWidth(qreal width)
{
    if (width == m_width)
        return;
    m_width = width;
    m_widest = 0;
    // Every block counts one line until it is laid out again, as after the plain layout's
    // change of width; only blocks that have a layout object are emptied (clearLayout() on
    // the block makes none, unlike layout()).
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        block.clearLayout();
        block.setLineCount(block.isVisible() ? 1 : 0);
    }
    emit documentSizeChanged(documentSize());
    emit update();
}

void ParagraphLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    QTextDocument* doc = document();
    // A change inside one block, which keeps the block count, is laid out in place; the others
    // are only emptied, as the plain layout does, and laid out here when next asked for. The
    // new text [from, from + charsAdded) tells where the change lies: formats set on a block
    // during an edit (the highlighter's) widen the reported range to the whole block, and the
    // removed and added counts together then reach past it, which the plain layout's own test
    // takes for a change of several blocks.
    Q_UNUSED(charsRemoved);
    const std::optional<Edit> edit = std::exchange(m_edit, std::nullopt);
    const QTextBlock first = doc->findBlock(from);
    const QTextBlock last = doc->findBlock(std::max(from, from + charsAdded - 1));
    if (first == last && doc->blockCount() == m_blockCount) {
        mendKept(first, edit);
        if (isHeldBack(first)) {
            // Its former lines go too: the document keeps them, and the caret would measure
            // the whole paragraph's characters anew against them at each piece.
            QTextBlock held = first;
            held.clearLayout();
            return;
        }
        if (first.isValid() && first.length() > 0)
            relayoutChangedBlock(first);
        return;
    }
    m_blockCount = doc->blockCount();
    m_runs.block = -1;
    m_direction.block = -1;
    QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
}

qreal ParagraphLayout::availableWidth(const QTextBlock& block) const
{
    // The plain layout's rules: the width less the margins and the room for a separator mark.
    const QTextDocument* doc = document();
    int separatorMark = 0;
    if (doc->defaultTextOption().flags() & QTextOption::AddSpaceForLineAndParagraphSeparators)
        separatorMark = QFontMetrics(block.charFormat().font()).horizontalAdvance(QChar(0x21B5));
    const qreal width = m_width > 0 ? m_width : qreal(std::numeric_limits<int>::max());
    return width - (2 * doc->documentMargin() + separatorMark);
}

QTextLayout::FormatRange ParagraphLayout::unshapedRange(int length)
{
    QTextCharFormat unshaped;
    unshaped.setFontStyleStrategy(QFont::PreferNoShaping);
    return { 0, length, unshaped };
}

bool ParagraphLayout::layOutBlock(const QTextBlock& block) const
{
    // The plain layout's own rules: the document's text option, its margin, leading included.
    QTextDocument* doc = document();
    const int documentLines = doc->lineCount();
    const qreal margin = doc->documentMargin();
    const qreal available = availableWidth(block);
    QTextLayout* layout = block.layout();
    QTextOption option = doc->defaultTextOption();
    if (block.length() > kLongParagraph) {
        // Unshaped from its first layout on, before anything styles it.
        if (layout->formats().isEmpty())
            layout->setFormats({ unshapedRange(block.length() - 1) });
        // An automatic direction is looked for anew, up to the first strong character, each
        // time the caret, a hit test or a drawing asks for it (several times a key): in a long
        // run of neutral characters (quotation marks, say) that is the whole paragraph each
        // time. It is set here instead, from the direction kept through the edits.
        if (option.textDirection() == Qt::LayoutDirectionAuto)
            option.setTextDirection(m_direction.of(block).isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    }
    layout->setTextOption(option);
    ++m_paragraphLayouts;
    LineBreaker breaker(block, layout, [&] { return unbreakableRunsOf(block); }, m_breakAnalyses, m_ruleReads);
    layout->beginLayout();
    // With a paragraph style the lines are placed as applyStyle() places them, in this one
    // pass: a second layout to restyle them would double the cost of every edit.
    const bool plain = m_style.isPlain();
    qreal height = 0;
    qreal widest = 0;
    for (int i = 0;; ++i) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        const qreal x = i == 0 ? m_style.firstLineHeadIndent : 0;
        line.setLeadingIncluded(true);
        breaker.layOut(line, plain ? available : std::max<qreal>(1, available - x));
        line.setPosition(QPointF(margin + x, height));
        height += line.height();
        if (plain && line.leading() < 0)
            height += std::ceil(line.leading());
        height += m_style.lineSpacing;
        widest = std::max(widest, line.naturalTextWidth() + 2 * margin);
    }
    layout->endLayout();
    const_cast<QTextBlock&>(block).setLineCount(block.isVisible() ? layout->lineCount() : 0);
    applyStyle(block);
    const bool wider = widest > m_widest;
    m_widest = std::max(m_widest, widest);
    return wider || doc->lineCount() != documentLines;
}

void ParagraphLayout::relayoutChangedBlock(const QTextBlock& block)
{
    // Formats set on the block since its last layout leave it without lines, and its former
    // height is then unknown: asking for it would lay the block out once more only to throw
    // that away, a whole second layout of a long paragraph. Such a block counts as changed.
    const bool hadLines = block.layout()->lineCount() > 0;
    const qreal oldHeight = hadLines ? blockBoundingRect(block).height() : -1;
    if (!layOutBlock(block) && hadLines && blockBoundingRect(block).height() == oldHeight) {
        emit updateBlock(block);
        return;
    }
    emit documentSizeChanged(documentSize());
    emit update();
}

} // namespace penwick::platform
