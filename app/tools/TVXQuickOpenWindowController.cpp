/*
 * Builds a frameless, always-on-top panel with a search field above a results table, and drives a
 * TVXQuickSearchService with what the user types. Trimmed text under two characters empties the
 * table here. Longer text goes to the service, whose start, update and finish callbacks fill
 * m_searchResults; finish reloads the model, sizes the table from the result count, selects the
 * first row and places the panel again. The field's event filter turns Up, Down, Return and Escape
 * into row moves, opening and closing, and opening hands the chosen row's full path to the
 * delegate. m_selectingFirstMatch marks selection changes made by the code itself, so they leave
 * the field's cursor alone.
 */
#include "tools/TVXQuickOpenWindowController.h"

#include "Extensions/StringAdditions.h"
#include "tools/QuickOpenResultDelegate.h"
#include "tools/QuickOpenResultsModel.h"
#include "tools/QuickOpenText.h"
#include "tools/TVXQuickOpenDelegate.h"
#include "tools/TVXQuickOpenTableCellView.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace penwick {

namespace {
// The field and the table are both fixed to this width, so with the layout's 6-pixel margins the
// panel is 532 pixels wide.
constexpr int PanelWidth = 520;
// From 7 results on, the row term of the table height stays at six rows and the rest scroll.
constexpr int VisibleRows = 6;
// The spacing term of the height counts every result, so a long list would make the
// panel taller than any screen: it stops counting here, and the table scrolls.
constexpr int MaxCountedResults = 12;
} // namespace

// An empty ignore factory makes the service apply the folder navigator's ignore rules.
TVXQuickOpenWindowController::TVXQuickOpenWindowController(const QStringList& rootUrls, QWidget* parent)
    : TVXQuickOpenWindowController(rootUrls, {}, parent)
{
}

TVXQuickOpenWindowController::TVXQuickOpenWindowController(const QStringList& rootUrls, TVXQuickSearchService::IgnoreTestFactory ignore, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_rootUrls(rootUrls)
{
    setObjectName(QStringLiteral("QuickOpenWindow"));
    // close() only hides the panel, so one instance can be shown again and again.
    setAttribute(Qt::WA_DeleteOnClose, false);

    m_searchTextField = new QLineEdit(this);
    m_searchTextField->setObjectName(QStringLiteral("searchTextField"));
    m_searchTextField->setFixedWidth(PanelWidth);
    QFont fieldFont = m_searchTextField->font();
    // The field's text is 1.4 times its default point size.
    fieldFont.setPointSizeF(fieldFont.pointSizeF() * 1.4);
    m_searchTextField->setFont(fieldFont);

    m_model = new QuickOpenResultsModel(this);
    m_cellDelegate = new QuickOpenResultDelegate(highlightColor(), this);
    m_searchTableView = new QTableView(this);
    m_searchTableView->setObjectName(QStringLiteral("searchTableView"));
    m_searchTableView->setModel(m_model);
    m_searchTableView->setItemDelegate(m_cellDelegate);
    m_searchTableView->horizontalHeader()->hide();
    m_searchTableView->horizontalHeader()->setStretchLastSection(true);
    m_searchTableView->verticalHeader()->hide();
    // m_rowHeight keeps the bare cell height that tableHeightFor uses, while each table section is
    // that height plus RowSpacing.
    m_rowHeight = m_cellDelegate->cellHeight();
    m_searchTableView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // A minimum of 1 keeps the header from raising a small default section size to its own
    // minimum.
    m_searchTableView->verticalHeader()->setMinimumSectionSize(1);
    m_searchTableView->verticalHeader()->setDefaultSectionSize(int(m_rowHeight) + QuickOpenResultDelegate::RowSpacing);
    m_searchTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_searchTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_searchTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The table never takes the keyboard; the field's event filter drives the selection instead.
    m_searchTableView->setFocusPolicy(Qt::NoFocus);
    m_searchTableView->setShowGrid(false);
    m_searchTableView->setFrameShape(QFrame::NoFrame);
    m_searchTableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_searchTableView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_searchTableView->setFixedWidth(PanelWidth);
    QPalette tablePalette = m_searchTableView->palette();
    tablePalette.setColor(QPalette::Base, Qt::white);
    m_searchTableView->setPalette(tablePalette);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);
    // The panel's size follows its children, so changing the table's fixed height resizes the
    // whole panel.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(m_searchTextField);
    layout->addWidget(m_searchTableView);

    m_searchService = new TVXQuickSearchService(rootUrls, std::move(ignore), this);
    m_searchService->setDelegate(this);

    m_searchTextField->installEventFilter(this);
    // Kept apart so unhookAndClose can cut exactly this connection.
    m_searchSubscription = connect(m_searchTextField, &QLineEdit::textChanged, this, &TVXQuickOpenWindowController::searchTextChanged);
    connect(m_searchTableView, &QTableView::doubleClicked, this, &TVXQuickOpenWindowController::performQuickOpenSelection);
    connect(m_searchTableView->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TVXQuickOpenWindowController::tableViewSelectionDidChange);
    // The panel starts with the table hidden, showing only the field.
    setTableViewHeight(0);
}

TVXQuickOpenWindowController::~TVXQuickOpenWindowController()
{
    // The service is a child and outlives this body until QObject deletes it; a cleared delegate
    // keeps its callbacks from reaching a half-destroyed panel.
    m_searchService->setDelegate(nullptr);
}

void TVXQuickOpenWindowController::updateScopes(const QStringList& rootUrls)
{
    m_rootUrls = rootUrls;
    // The roots are kept here as well because the model uses them when it reloads.
    m_searchService->updateScopes(rootUrls);
}

QPoint TVXQuickOpenWindowController::parentWindowLocation(const QWidget* window)
{
    const QRect frame = window->frameGeometry();
    // For example, a frame at x 100, y 50 and 800 wide gives (500, 72).
    return QPoint(frame.x() + frame.width() / 2, frame.y() + 22);
}

void TVXQuickOpenWindowController::showWindowWithParentWindowLocation(QPoint location)
{
    m_initialLocation = location;
    placeWindow();
    show();
    raise();
    activateWindow();
    // Focus and then select-all, so the first keystroke replaces the previous search text.
    m_searchTextField->setFocus();
    m_searchTextField->selectAll();
}

void TVXQuickOpenWindowController::placeWindow()
{
    // The location is where the panel's top edge is centred; the panel keeps its size and
    // stays on the screen of that point, so the search field is always in sight.
    layout()->activate();
    // Example: location (500, 72) and width 532 give x = 234; on a screen spanning 0 to 1919, a
    // location at x 100 gives -166, which is clamped to 0. The layout is activated first so
    // width() and height() already reflect the table's current height.
    QPoint topLeft(m_initialLocation.x() - width() / 2, m_initialLocation.y());
    QScreen* screen = QGuiApplication::screenAt(m_initialLocation);
    // A point on no screen falls back to the panel's own screen; with no screen at all the point
    // is used as it is.
    if (!screen)
        screen = this->screen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        // std::max keeps the upper bound from dropping below the lower one when the panel is wider
        // or taller than the screen, which std::clamp requires.
        topLeft.setX(std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() + 1 - width())));
        topLeft.setY(std::clamp(topLeft.y(), area.top(), std::max(area.top(), area.bottom() + 1 - height())));
    }
    move(topLeft);
}

void TVXQuickOpenWindowController::unhookAndClose()
{
    // After this nothing from the field, the table, its selection or the service reaches the panel
    // again, and no path goes to the delegate.
    m_unhooked = true;
    disconnect(m_searchSubscription);
    m_searchTextField->removeEventFilter(this);
    m_searchTableView->disconnect(this);
    m_searchTableView->selectionModel()->disconnect(this);
    m_searchService->setDelegate(nullptr);
    m_delegate = nullptr;
    close();
}

// --- Typing -------------------------------------------------------------------------

void TVXQuickOpenWindowController::searchTextChanged(const QString& text)
{
    const QString trimmed = trim(text);
    m_searchResults.clear();
    // Scrolling is skipped when no rows are shown.
    if (numberOfRows() > 0)
        m_searchTableView->scrollToTop();
    // A row chosen among the matches of another text: the new text's best match comes first.
    if (trimmed != m_currentSearchText) {
        // Without the flag, clearing the selection would run tableViewSelectionDidChange and move
        // the cursor to the end of the field.
        m_selectingFirstMatch = true;
        m_searchTableView->clearSelection();
        m_selectingFirstMatch = false;
    }
    m_currentSearchText = trimmed;
    // One character or none starts no search: the cleared results empty the table and give it
    // height 0, which hides it.
    if (trimmed.size() < 2) {
        reloadTable();
        adjustTableHeight();
        return;
    }
    // Results come back through the three delegate methods below.
    m_searchService->searchWithPattern(trimmed);
}

void TVXQuickOpenWindowController::searchDidStartWithQueryString(const QString&)
{
    m_searchResults.clear();
}

void TVXQuickOpenWindowController::searchDidUpdateWithResult(const QList<QuickOpenSearchResult>& results)
{
    // Only kept; the table shows nothing new until the search finishes.
    m_searchResults = results;
}

void TVXQuickOpenWindowController::searchDidFinishWithResult(const QList<QuickOpenSearchResult>& results)
{
    m_searchResults = results;
    // The height is set before the reload, so the table is already its new size when the rows
    // arrive.
    adjustTableHeight();
    reloadTable();
    // The best match is the one Return opens until another row is chosen.
    if (selectedRow() < 0 && numberOfRows() > 0) {
        m_selectingFirstMatch = true;
        selectRow(0);
        m_selectingFirstMatch = false;
    }
    calibrateRowSelectionColor();
    // A window manager may have moved a panel that grew; a new height is placed anew.
    if (isVisible())
        placeWindow();
}

void TVXQuickOpenWindowController::reloadTable()
{
    // A reload keeps the selected row where the new list still has it.
    const int selected = selectedRow();
    m_model->reload(m_searchResults, m_currentSearchText, m_rootUrls);
    if (selected >= 0 && selected < numberOfRows())
        m_searchTableView->selectionModel()->select(m_model->index(selected, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// --- The table ----------------------------------------------------------------------

int TVXQuickOpenWindowController::numberOfRows() const
{
    // This can differ from m_searchResults between an update and the finish that reloads.
    return m_model->rowCount();
}

double TVXQuickOpenWindowController::tableHeightFor(qsizetype results, double rowHeight)
{
    // Examples with row height 20: 3 results give 60 + 6 = 66; 7 give 120 + 14 = 134; 20 count as
    // 12 and give 120 + 24 = 144; 0 gives 0.
    const double n = double(std::min<qsizetype>(results, MaxCountedResults));
    return results < VisibleRows + 1 ? n * rowHeight + 2.0 * n : VisibleRows * rowHeight + 2.0 * n;
}

void TVXQuickOpenWindowController::adjustTableHeight()
{
    setTableViewHeight(tableHeightFor(m_searchResults.size(), m_rowHeight));
}

void TVXQuickOpenWindowController::setTableViewHeight(double height)
{
    const int pixels = int(std::lround(height));
    m_searchTableView->setFixedHeight(pixels);
    // A height that rounds to 0 hides the table, and tableViewHeight then reports 0.
    m_searchTableView->setVisible(pixels > 0);
}

double TVXQuickOpenWindowController::tableViewHeight() const
{
    return m_searchTableView->isHidden() ? 0.0 : double(m_searchTableView->height());
}

int TVXQuickOpenWindowController::selectedRow() const
{
    const QModelIndexList rows = m_searchTableView->selectionModel()->selectedRows();
    // Selection is single and by rows, so at most one row is listed.
    return rows.isEmpty() ? -1 : rows.first().row();
}

void TVXQuickOpenWindowController::selectRow(int row)
{
    // Rows outside the table are ignored.
    if (row < 0 || row >= numberOfRows())
        return;
    const QModelIndex index = m_model->index(row, 0);
    m_searchTableView->scrollTo(index);
    // This emits selectionChanged, which reaches tableViewSelectionDidChange.
    m_searchTableView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TVXQuickOpenWindowController::moveUp()
{
    const int rows = numberOfRows();
    if (rows == 0)
        return;
    const int row = selectedRow();
    // With no selection or the first row selected, the last row is chosen: with 5 rows, none
    // selected gives row 4.
    selectRow(row <= 0 ? rows - 1 : row - 1);
}

void TVXQuickOpenWindowController::moveDown()
{
    const int rows = numberOfRows();
    if (rows == 0)
        return;
    const int row = selectedRow();
    // With no selection or the last row selected, row 0 is chosen.
    selectRow(row < 0 || row + 1 >= rows ? 0 : row + 1);
}

void TVXQuickOpenWindowController::tableViewSelectionDidChange()
{
    calibrateRowSelectionColor();
    if (m_selectingFirstMatch)
        return; // the person is typing: the field keeps its cursor
    // Typing goes on in the field.
    m_searchTextField->setFocus();
    m_searchTextField->end(false);
}

// A viewport update makes the delegate repaint every visible row.
void TVXQuickOpenWindowController::calibrateRowSelectionColor()
{
    // Rows take their colours from their selection state when painted.
    m_searchTableView->viewport()->update();
}

TVXQuickOpenTableCellView* TVXQuickOpenWindowController::cellAtRow(int row) const
{
    if (row < 0 || row >= numberOfRows())
        return nullptr;
    // The delegate is told whether the row is the selected one.
    return m_cellDelegate->cellForIndex(m_model->index(row, 0), row == selectedRow());
}

QString TVXQuickOpenWindowController::highlightedStringForDisplayName(const QString& name) const
{
    // The highlight ranges come from the current trimmed search text.
    return TVXQuickOpenTableCellView::highlightedHtml(name, quickOpenHighlightRanges(name, m_currentSearchText), highlightColor());
}

void TVXQuickOpenWindowController::performQuickOpenSelection()
{
    // The row as shown: the list may have been emptied by typing since the last reload.
    const int row = selectedRow();
    // The path is read from the model, which holds the rows as shown, not from m_searchResults.
    const QString path = row >= 0 && row < numberOfRows() ? m_model->results().at(row).fullPath() : QString();
    // The panel closes and gives focus back even when there is no path to open.
    closeToParentWindow();
    // The delegate is null after unhookAndClose.
    if (!path.isEmpty() && m_delegate)
        m_delegate->pathDidSelectForQuickOpen(path);
}

void TVXQuickOpenWindowController::closeToParentWindow()
{
    close();
    // Only a visible parent window is activated.
    if (QWidget* parent = parentWidget(); parent && parent->window()->isVisible())
        parent->window()->activateWindow();
}

// --- Events -------------------------------------------------------------------------

bool TVXQuickOpenWindowController::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses in the field are handled here; everything else passes to the base class.
    if (watched == m_searchTextField && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Up:
            moveUp();
            return true;
        case Qt::Key_Down:
            moveDown();
            return true;
        case Qt::Key_Return:
        // The keypad's Enter opens like Return.
        case Qt::Key_Enter:
            performQuickOpenSelection();
            return true;
        case Qt::Key_Escape:
            closeToParentWindow();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TVXQuickOpenWindowController::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // A frameless panel: a hairline keeps it apart from the window below.
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    // The rectangle is shrunk by one pixel so its right and bottom edges fall inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

bool TVXQuickOpenWindowController::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::WindowActivate:
        // Each activation places the panel again from the stored location.
        placeWindow();
        break;
    case QEvent::WindowDeactivate:
        // Clicking elsewhere closes the panel.
        if (isVisible())
            close();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

} // namespace penwick
