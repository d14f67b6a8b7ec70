/*
 * Shows a document's outline in a popover list and reports the heading the user picks to the
 * delegate. showOutlines extracts two range lists from the text, the full one and one without
 * code-block headings, and the checkbox decides which one fills the list. Selection, activation
 * and the Up and Down keys all go through chooseRow. Closing the popover clears both lists.
 */
#include "preview/EditorOutlineController.h"

#include "Extensions/StringAdditions.h"
#include "Vendors/RegExp.h"
#include "preview/EditorOutlinePopover.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QSignalBlocker>

#include <algorithm>

namespace penwick {

EditorOutlineController::EditorOutlineController(QObject* parent)
    : QObject(parent)
{
}

void EditorOutlineController::setEditorOutlinePopover(EditorOutlinePopover* popover)
{
    // Signals from a previous popover are disconnected, so only the current one drives this
    // controller.
    if (m_popover)
        m_popover->disconnect(this);
    m_popover = popover;
    if (!popover)
        return;
    connect(popover, &platform::Popover::shown, this, &EditorOutlineController::popoverDidShow);
    connect(popover, &platform::Popover::closed, this, &EditorOutlineController::popoverDidClose);
    connect(popover->outlineTableView(), &QListWidget::itemSelectionChanged, this,
        &EditorOutlineController::tableViewSelectionDidChange);
    // The event filter takes over the list's Up and Down keys; see eventFilter.
    popover->outlineTableView()->installEventFilter(this);
    connect(popover->outlineTableView(), &QListWidget::activated, this,
        [this](const QModelIndex& index) { tableViewRowActivated(index.row()); });
    connect(popover->showCodeBlocksCheckBox(), &QCheckBox::clicked, this, &EditorOutlineController::toggleShowCodeBlocks);
}

QListWidget* EditorOutlineController::outlineTableView() const
{
    return m_popover ? m_popover->outlineTableView() : nullptr;
}

QCheckBox* EditorOutlineController::showCodeBlocksCheckBox() const
{
    return m_popover ? m_popover->showCodeBlocksCheckBox() : nullptr;
}

const QList<OutlineRange>& EditorOutlineController::currentOutlineRanges() const
{
    QCheckBox* box = showCodeBlocksCheckBox();
    // A checked box shows the full list. An unchecked box, or no box at all, shows the list
    // without code-block headings.
    return box && box->isChecked() ? m_original : m_withoutCodeBlocks;
}

QString EditorOutlineController::displayTitle(const QString& title)
{
    try {
        // The pattern is compiled once, on first use. A RegExpError leaves the title as it was.
        static const RegExp marks(QStringLiteral("^(#+)"));
        const QStringList found = marks.allMatches(title);
        // When at least two matches come back, the title is prefixed with as many spaces as the
        // second match has characters.
        if (found.size() >= 2)
            return QString(characterCount(found.at(1)), u' ') + title;
    } catch (const RegExpError&) {
    }
    return title;
}

void EditorOutlineController::showOutlines(QWidget* sender, const QString& text)
{
    // Empty text opens nothing and unchecks the outline button.
    if (text.isEmpty()) {
        if (m_showOutlineBtn)
            m_showOutlineBtn->setChecked(false);
        return;
    }
    if (m_popover)
        m_popover->showRelativeTo(sender, platform::Popover::Edge::Top);
    std::tie(m_withoutCodeBlocks, m_original) = extractOutlineRanges(text);
    if (QCheckBox* box = showCodeBlocksCheckBox())
        box->setEnabled(m_withoutCodeBlocks.size() != m_original.size());
    reloadData();
}

void EditorOutlineController::toggleShowCodeBlocks()
{
    reloadData();
}

void EditorOutlineController::reloadData()
{
    QListWidget* table = outlineTableView();
    if (!table)
        return;
    // Signals are blocked while the list is refilled, so clearing and adding rows triggers no
    // selection changes and so no choices.
    const QSignalBlocker blocker(table);
    table->clear();
    for (const OutlineRange& entry : currentOutlineRanges())
        table->addItem(displayTitle(entry.title()));
}

bool EditorOutlineController::chooseRow(int row)
{
    const QList<OutlineRange>& entries = currentOutlineRanges();
    // Rows out of range, including -1 for no selection, choose nothing and return false.
    if (row < 0 || row >= entries.size())
        return false;
    // A copy: the delegate may close the popover, which empties the lists.
    const OutlineRange chosen = entries.at(row);
    if (m_delegate)
        m_delegate->didSelectEditorOutlineRange(chosen);
    return true;
}

void EditorOutlineController::tableViewSelectionDidChange()
{
    // The table is held by a QPointer because the delegate called through chooseRow may close the
    // popover and delete it.
    QPointer<QListWidget> table = outlineTableView();
    if (!table)
        return;
    const QModelIndexList selected = table->selectionModel()->selectedIndexes();
    if (!chooseRow(selected.isEmpty() ? -1 : selected.first().row()))
        return;
    // Cleared at once, so the same row can be chosen again; this comes back here with no row.
    if (table)
        table->clearSelection();
}

void EditorOutlineController::tableViewRowActivated(int row)
{
    QPointer<EditorOutlinePopover> popover = m_popover;
    // The popover is held by a QPointer for the same reason: the delegate may already have closed
    // or deleted it.
    if (chooseRow(row) && popover)
        popover->close();
}

bool EditorOutlineController::eventFilter(QObject* watched, QEvent* event)
{
    QListWidget* table = outlineTableView();
    if (event->type() != QEvent::KeyPress || !table || watched != table)
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool down = key->key() == Qt::Key_Down;
    if ((!down && key->key() != Qt::Key_Up) || (key->modifiers() & ~Qt::KeypadModifier))
        return QObject::eventFilter(watched, event);
    // The list's own handling would select the row twice (each a choice); the row becomes the
    // current one without a selection, which a chosen row never keeps.
    const int current = table->currentRow();
    // With no current row, Down starts at the first row and Up at the last; otherwise the step is
    // clamped to the ends. At an edge the row equals the current one, and in an empty list it is
    // -1, so nothing is chosen.
    const int row = current < 0 ? (down ? 0 : table->count() - 1) : std::clamp(current + (down ? 1 : -1), 0, table->count() - 1);
    if (row >= 0 && row != current) {
        table->setCurrentRow(row, QItemSelectionModel::NoUpdate);
        chooseRow(row);
    }
    // Every unmodified Up or Down is consumed, even when the row does not move.
    return true;
}

void EditorOutlineController::popoverDidShow()
{
    if (m_showOutlineBtn)
        m_showOutlineBtn->setChecked(true);
}

void EditorOutlineController::popoverDidClose()
{
    if (m_showOutlineBtn)
        m_showOutlineBtn->setChecked(false);
    // The lists are emptied on close, which is why chooseRow copies the range before calling the
    // delegate.
    m_original.clear();
    m_withoutCodeBlocks.clear();
}

} // namespace penwick
