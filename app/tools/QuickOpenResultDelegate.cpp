/*
 * Draws each quick-open result as an optional icon beside its file name, with the path text on a
 * smaller line below. The typed-text matches are marked in the highlight colour given at
 * construction. paint() reads everything from the model's roles and draws straight onto the table.
 * sizeHint() gives every row the same height: the height measured once from a sample cell in the
 * constructor, plus RowSpacing. cellForIndex() fills that single sample cell with one row's data
 * and hands back the same widget for every index.
 */
#include "tools/QuickOpenResultDelegate.h"

#include "tools/QuickOpenResultsModel.h"
#include "tools/TVXQuickOpenTableCellView.h"
#include "tools/TVXSelectedTableRowView.h"

#include <QLabel>
#include <QPainter>

namespace penwick {

QuickOpenResultDelegate::QuickOpenResultDelegate(const QColor& highlight, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_cell(std::make_unique<TVXQuickOpenTableCellView>())
    , m_highlight(highlight)
{
    // Measured with both lines and the icon present, as results show them.
    m_cell->textField()->setText(QStringLiteral("Xg"));
    m_cell->pathTextField()->setText(QStringLiteral("Xg"));
    m_cell->pathTextField()->setVisible(true);
    m_cell->imageView()->setVisible(true);
    // Measured once here, so every row gets this height whatever its own name or path holds.
    m_cellHeight = m_cell->sizeHint().height();
}

QuickOpenResultDelegate::~QuickOpenResultDelegate() = default;

// One cell widget serves all rows: each call overwrites what the previous index set, so the
// pointer is only good until the next call.
TVXQuickOpenTableCellView* QuickOpenResultDelegate::cellForIndex(const QModelIndex& index, bool selected) const
{
    const QString name = index.data(Qt::DisplayRole).toString();
    m_cell->setHighlightedText(name, index.data(QuickOpenResultsModel::HighlightsRole).value<QList<QuickOpenTextRange>>(), m_highlight);
    m_cell->setIcon(index.data(Qt::DecorationRole).value<QIcon>());
    m_cell->pathTextField()->setText(index.data(QuickOpenResultsModel::PathTextRole).toString());
    m_cell->setSelectedAppearance(selected);
    return m_cell.get();
}

void QuickOpenResultDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Drawn straight onto the table: rendering the cell widget per row cost a layout
    // pass and a rich-text document for every row painted.
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    // The selection goes down first so the highlights and text are drawn over it.
    if (selected)
        TVXSelectedTableRowView::drawSelectionInRect(painter, QRectF(option.rect));
    const QString name = index.data(Qt::DisplayRole).toString();
    const QString pathText = index.data(QuickOpenResultsModel::PathTextRole).toString();
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    const QList<QuickOpenTextRange> ranges = index.data(QuickOpenResultsModel::HighlightsRole).value<QList<QuickOpenTextRange>>();

    // The cell's layout: the icon, then the name above the path.
    using Cell = TVXQuickOpenTableCellView;
    // sizeHint() adds the whole RowSpacing to the cell height, so starting half of it below the
    // row top leaves the other half under the cell.
    const QRect cell(option.rect.topLeft() + QPoint(0, RowSpacing / 2), QSize(option.rect.width(), cellHeight()));
    QRect content = cell.adjusted(Cell::HorizontalMargin, Cell::VerticalMargin, -Cell::HorizontalMargin, -Cell::VerticalMargin);
    painter->save();
    // Saved and clipped to the row, so a long name or an oversized icon cannot paint into
    // neighbouring rows; restore() below undoes both.
    painter->setClipRect(option.rect);
    if (!icon.isNull()) {
        const int size = Cell::IconSize;
        const QRect iconRect(content.left(), content.top() + (content.height() - size) / 2, size, size);
        icon.paint(painter, iconRect);
        // The text starts after the icon and the cell's spacing; with no icon it keeps the
        // content's left edge.
        content.setLeft(iconRect.right() + 1 + Cell::Spacing);
    }
    const QFont nameFont = option.font;
    QFont pathFont = nameFont;
    pathFont.setPointSizeF(pathFont.pointSizeF() * Cell::PathFontScale);
    const QFontMetrics nameMetrics(nameFont), pathMetrics(pathFont);
    // With a path line the name gets what remains above it; without one the name is centred in the
    // whole content height.
    const int nameHeight = pathText.isEmpty() ? content.height() : content.height() - pathMetrics.height();
    const QRect nameRect(content.left(), content.top(), content.width(), nameHeight);
    // Centres the font's full height in the name rect, then moves down by the ascent to reach the
    // baseline drawText() expects.
    const int baseline = nameRect.top() + (nameRect.height() - nameMetrics.height()) / 2 + nameMetrics.ascent();

    painter->setFont(nameFont);
    for (const QuickOpenTextRange& range : ranges) {
        // Ranges that fall outside the name are dropped rather than clamped, so a stale range from
        // the model draws nothing.
        if (range.start < 0 || range.length <= 0 || range.start + range.length > name.size())
            continue;
        // For a name "main.cpp" and a range starting at 5 with length 3, x is the advance of
        // "main." and w is the advance of "cpp".
        const int x = nameRect.left() + nameMetrics.horizontalAdvance(name.left(range.start));
        const int w = nameMetrics.horizontalAdvance(name.mid(range.start, range.length));
        painter->fillRect(QRect(x, baseline - nameMetrics.ascent(), w, nameMetrics.height()), m_highlight);
    }
    // White on the selection colour, black elsewhere; the path line below uses grey when the row
    // is not selected.
    const QColor nameColor = selected ? QColor(Qt::white) : QColor(Qt::black);
    painter->setPen(nameColor);
    painter->drawText(QPoint(nameRect.left(), baseline), name);
    if (!pathText.isEmpty()) {
        painter->setFont(pathFont);
        painter->setPen(selected ? QColor(Qt::white) : QColor::fromRgbF(0.5, 0.5, 0.5, 1.0));
        // Sits directly under the name rect, one path-font line high.
        const QRect pathRect(content.left(), nameRect.bottom() + 1, content.width(), pathMetrics.height());
        // Not clipped to the line: an underscore reaches below the font's descent.
        painter->drawText(pathRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
            pathMetrics.elidedText(pathText, Qt::ElideMiddle, pathRect.width()));
    }
    painter->restore();
}

QSize QuickOpenResultDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), cellHeight() + RowSpacing);
}

} // namespace penwick
