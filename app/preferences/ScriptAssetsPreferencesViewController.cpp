/*
 * Preferences pane listing script assets in load order, with add, remove, drag-to-reorder, enable
 * toggles, an update-callback popover and a help page. Each change queues a database write. If the
 * write is refused later, the pane reloads from the database and asks ScriptAssetsManager to
 * refresh. After each change that is queued, ScriptAssetsManager::updateScriptAssets is called.
 * The pane is the delegate of both popovers. Adding an asset closes the add popover, reloads and
 * renumbers, so orders run 0, 1, 2… in table order.
 */
#include "preferences/ScriptAssetsPreferencesViewController.h"

#include "Extensions/Realm.h"
#include "Services/ScriptAssetsManager.h"
#include "preferences/JSCallbackPreferencesPopoverController.h"
#include "preferences/ScriptAssetsPopoverController.h"
#include "preferences/ScriptAssetsTableModel.h"
#include "platform/StandardLocations.h"
#include "common/AppLogger.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace penwick {

ScriptAssetsPreferencesViewController::ScriptAssetsPreferencesViewController(QWidget* parent)
    : PreferencePane(parent)
    , m_model(new ScriptAssetsTableModel(this))
    , m_tableView(new QTableView(this))
    , m_removeBtn(new QPushButton(QStringLiteral("Remove"), this))
    , m_addBtn(new QPushButton(QStringLiteral("Add…"), this))
    , m_callbackBtn(new QPushButton(QStringLiteral("Update Callback…"), this))
    , m_helpBtn(new QPushButton(QStringLiteral("?"), this))
    , m_sourcePopover(new ScriptAssetsPopoverController(this))
    , m_callbackScriptPopover(new JSCallbackPreferencesPopoverController(this))
{
    auto* intro = new QLabel(QStringLiteral("Scripts and style sheets loaded by every preview page, in this order:"), this);
    m_tableView->setModel(m_model);
    m_tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Extended selection lets several rows be removed at once.
    m_tableView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tableView->setDragEnabled(true);
    m_tableView->setAcceptDrops(true);
    m_tableView->setDragDropMode(QAbstractItemView::DragDrop);
    // Drops move rows; the model passes them to acceptDrop through its drop handler.
    m_tableView->setDefaultDropAction(Qt::MoveAction);
    m_tableView->setDropIndicatorShown(true);
    // With overwrite off, a drop lands between rows rather than onto one.
    m_tableView->setDragDropOverwriteMode(false);
    m_tableView->verticalHeader()->hide();
    m_tableView->horizontalHeader()->setSectionResizeMode(ScriptAssetsTableModel::NameColumn, QHeaderView::ResizeToContents);
    m_tableView->horizontalHeader()->setSectionResizeMode(ScriptAssetsTableModel::URLColumn, QHeaderView::Stretch);
    m_tableView->horizontalHeader()->setSectionResizeMode(ScriptAssetsTableModel::EnabledColumn, QHeaderView::ResizeToContents);
    m_helpBtn->setToolTip(QStringLiteral("About script assets"));
    // Width set to the height, giving a square button.
    m_helpBtn->setFixedWidth(m_helpBtn->sizeHint().height());

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_addBtn);
    buttons->addWidget(m_removeBtn);
    buttons->addStretch();
    buttons->addWidget(m_callbackBtn);
    buttons->addWidget(m_helpBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(m_tableView, 1);
    layout->addLayout(buttons);

    // The model reports check-box toggles and row drops through these handlers.
    m_model->setToggleHandler([this](int row, bool enabled) { toggleEnable(row, enabled); });
    m_model->setDropHandler([this](const QList<int>& rows, int insertion) { acceptDrop(rows, insertion); });
    connect(m_tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // Enabled by the first selection, and it stays so.
        if (m_tableView->selectionModel()->hasSelection())
            m_removeBtn->setEnabled(true);
    });
    connect(m_removeBtn, &QPushButton::clicked, this, &ScriptAssetsPreferencesViewController::removeSource);
    connect(m_addBtn, &QPushButton::clicked, this, [this] { addNewSource(m_addBtn); });
    connect(m_callbackBtn, &QPushButton::clicked, this, [this] { addCallbackScript(m_callbackBtn); });
    connect(m_helpBtn, &QPushButton::clicked, this, &ScriptAssetsPreferencesViewController::scriptAssetsHelp);
}

ScriptAssetsPreferencesViewController::~ScriptAssetsPreferencesViewController()
{
    appLog().debug(QStringLiteral("Deallocated"));
}

const QList<ScriptAssetItem>& ScriptAssetsPreferencesViewController::scriptAssetItems() const
{
    return m_model->items();
}

void ScriptAssetsPreferencesViewController::viewWillAppear()
{
    m_tableView->clearSelection();
    // Disabled again on each showing, until the first selection.
    m_removeBtn->setEnabled(false);
    reload();
}

void ScriptAssetsPreferencesViewController::reload()
{
    m_model->setItems(ScriptAssetItem::fetchAllItems());
}

Realm::WriteDone ScriptAssetsPreferencesViewController::changeRefused(const QString& message)
{
    // The callback acts only on failure. It logs, reloads the table if the pane still exists, and
    // refreshes the manager either way.
    return [self = QPointer<ScriptAssetsPreferencesViewController>(this), message](const std::optional<StoreError>& error) {
        if (!error)
            return;
        appLog().error(message);
        if (self)
            self->reload();
        ScriptAssetsManager::sharedInstance().updateScriptAssets();
    };
}

void ScriptAssetsPreferencesViewController::toggleEnable(int row, bool enabled)
{
    // Ignores rows outside the model, for instance from a stale index.
    if (row < 0 || row >= m_model->items().size())
        return;
    ScriptAssetItem item = m_model->items().at(row);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    item.setUpdatedDate(now);
    item.setEnabled(enabled);
    // Only the two fields change: what the database holds is kept for the rest, and an asset
    // deleted meanwhile (by the other program) is not brought back.
    const QString failure = QStringLiteral("Error updating enabled state");
    // A returned error means the write was not queued; the model is left unchanged.
    if (Realm::queueWrite(RealmChanges().update(item, { QStringLiteral("isEnabled"), QStringLiteral("updatedDate") }), changeRefused(failure))) {
        appLog().error(failure);
        return;
    }
    // The model's row gets the same update time as the queued write.
    m_model->items()[row].setUpdatedDate(now);
    ScriptAssetsManager::sharedInstance().updateScriptAssets();
}

void ScriptAssetsPreferencesViewController::removeSource()
{
    QList<int> rows;
    for (const QModelIndex& index : m_tableView->selectionModel()->selectedRows())
        rows.append(index.row());
    // Sorted so the assets are listed for removal in table order.
    std::sort(rows.begin(), rows.end());
    QList<ScriptAssetItem> doomed;
    for (int row : rows) {
        if (row >= 0 && row < m_model->items().size())
            doomed.append(m_model->items().at(row));
    }
    RealmChanges removal;
    for (const ScriptAssetItem& item : doomed)
        removal.remove(item);
    // Shows the store's message in a window-modal alert that deletes itself when closed.
    const auto refused = [self = QPointer<ScriptAssetsPreferencesViewController>(this)](const std::optional<StoreError>& error) {
        if (!error || !self)
            return;
        auto* alert = new QMessageBox(QMessageBox::Critical, QStringLiteral("Could not remove the assets"), error->message,
            QMessageBox::Ok, self->window());
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->setWindowModality(Qt::WindowModal);
        alert->open();
    };
    // A later failure also reloads and refreshes the manager, so the table goes back to what the
    // database holds.
    if (const auto error = Realm::queueWrite(removal, [self = QPointer<ScriptAssetsPreferencesViewController>(this), refused](const std::optional<StoreError>& error) {
            refused(error);
            if (error && self) {
                self->reload();
                ScriptAssetsManager::sharedInstance().updateScriptAssets();
            }
        })) {
        refused(error);
        return;
    }
    // Reloaded from the store, and the manager refreshed, right after queuing.
    reload();
    ScriptAssetsManager::sharedInstance().updateScriptAssets();
}

void ScriptAssetsPreferencesViewController::acceptDrop(const QList<int>& rows, int insertionRow)
{
    QList<ScriptAssetItem>& items = m_model->items();
    // Example: insertion row 9 with 4 items becomes 4, the end of the list.
    insertionRow = std::clamp(insertionRow, 0, int(items.size()));
    QList<int> valid;
    // Out-of-range and repeated rows are dropped; rows {2, 2, 7} with 4 items become {2}.
    for (int row : rows) {
        if (row >= 0 && row < items.size() && !valid.contains(row))
            valid.append(row);
    }
    reorder(items, valid, insertionRow);
    // The view is reset after the in-place reorder, and then the new order is written.
    m_model->reset();
    renumber();
}

void ScriptAssetsPreferencesViewController::renumber()
{
    QList<ScriptAssetItem>& items = m_model->items();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Works on a copy, so the model keeps its old orders if the write cannot be queued.
    QList<ScriptAssetItem> renumbered = items;
    // Example: three items get orders 0, 1 and 2 and one shared timestamp.
    for (qsizetype i = 0; i < renumbered.size(); ++i) {
        renumbered[i].setOrder(i);
        renumbered[i].setUpdatedDate(now);
    }
    // Only the order changes, all or nothing: an asset deleted meanwhile is not brought back.
    RealmChanges change;
    for (const ScriptAssetItem& item : renumbered)
        change.update(item, { QStringLiteral("order"), QStringLiteral("updatedDate") });
    const QString failure = QStringLiteral("Error changing asset order");
    if (Realm::queueWrite(change, changeRefused(failure))) {
        appLog().error(failure);
        return;
    }
    // The model takes the renumbered items only once the write is queued.
    items = renumbered;
    ScriptAssetsManager::sharedInstance().updateScriptAssets();
}

void ScriptAssetsPreferencesViewController::addNewSource(QWidget* sender)
{
    if (!m_sourcePopover)
        return;
    // Set on each opening so the popover reports back to this pane.
    m_sourcePopover->setPopoverDelegate(this);
    m_sourcePopover->showRelativeTo(sender);
}

void ScriptAssetsPreferencesViewController::addCallbackScript(QWidget* sender)
{
    if (!m_callbackScriptPopover)
        return;
    m_callbackScriptPopover->setPopoverDelegate(this);
    m_callbackScriptPopover->showRelativeTo(sender);
}

void ScriptAssetsPreferencesViewController::scriptAssetsHelp()
{
    // Opens the help page from the resources directory in the desktop's handler for local files.
    QDesktopServices::openUrl(QUrl::fromLocalFile(platform::resourcesDirectory() + QStringLiteral("/Help/script-assets.html")));
}

void ScriptAssetsPreferencesViewController::didAddSite(const ScriptAssetItem&)
{
    if (m_sourcePopover)
        m_sourcePopover->close();
    reload();
    // Writes each row's table position as its order, including the new item that was stored with
    // kNewAssetOrder.
    renumber();
}

void ScriptAssetsPreferencesViewController::didAddCallbackJS(const QString&)
{
    // Only closes the popover; the popover itself stores the script.
    if (m_callbackScriptPopover)
        m_callbackScriptPopover->close();
}

} // namespace penwick
