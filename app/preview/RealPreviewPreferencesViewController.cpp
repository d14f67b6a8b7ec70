/*
 * Runs the Real Preview preferences pane, which lists the stored sites, one per table row, and
 * lets the user choose, reload, remove or add them. m_realPreviewItems mirrors the database and is
 * read again after each change; each row's RealPreviewCellView is bound to the matching entry.
 * Database changes are queued through Realm::queueWrite: a refusal at once is handled inline,
 * while a later one arrives through a callback that reads the list again and shows an alert.
 * Fetches go through httpGet and pageFetched, counted by m_running to drive the spinner, and
 * adding a site goes through the popover, which calls didAddSite back.
 */
#include "preview/RealPreviewPreferencesViewController.h"

#include "CorePrefs.h"
#include "Extensions/Realm.h"
#include "platform/Dialogs.h"
#include "platform/StandardLocations.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "preview/HttpGet.h"
#include "preview/RealPreviewCellView.h"
#include "preview/RealPreviewOutput.h"
#include "preview/RealPreviewPreferencesPopoverController.h"
#include "common/AppLogger.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace penwick {

// A single stretched column holds one cell widget per site, made in reloadTable.
RealPreviewPreferencesViewController::RealPreviewPreferencesViewController(QWidget* parent)
    : PreferencePane(parent)
    , m_tableView(new QTableWidget(0, 1, this))
    , m_addBtn(new QPushButton(QStringLiteral("Add Site…"), this))
    , m_removeBtn(new QPushButton(QStringLiteral("Remove"), this))
    , m_reloadBtn(new QPushButton(QStringLiteral("Reload"), this))
    , m_helpBtn(new QPushButton(QStringLiteral("?"), this))
    , m_progressIndicator(new QProgressBar(this))
    , m_popover(new RealPreviewPreferencesPopoverController(this))
{
    auto* intro = new QLabel(QStringLiteral("Sites whose page Real Preview shows your document in. "
                                            "The chosen one is used:"), this);
    intro->setWordWrap(true);
    m_tableView->horizontalHeader()->hide();
    m_tableView->verticalHeader()->hide();
    m_tableView->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tableView->setShowGrid(false);
    m_tableView->setAlternatingRowColors(true);
    m_reloadBtn->setToolTip(QStringLiteral("Fetch the selected site's page again"));
    m_helpBtn->setToolTip(QStringLiteral("About Real Preview"));
    m_helpBtn->setFixedWidth(m_helpBtn->sizeHint().height());
    m_progressIndicator->setRange(0, 0);
    m_progressIndicator->setTextVisible(false);
    m_progressIndicator->setMaximumWidth(80);
    m_progressIndicator->hide();

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_addBtn);
    buttons->addWidget(m_removeBtn);
    buttons->addWidget(m_reloadBtn);
    buttons->addWidget(m_progressIndicator);
    buttons->addStretch();
    buttons->addWidget(m_helpBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(m_tableView, 1);
    layout->addLayout(buttons);

    connect(m_tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // Enabled by the first selection; they stay so while the pane is shown.
        if (m_tableView->selectionModel()->hasSelection()) {
            m_removeBtn->setEnabled(true);
            m_reloadBtn->setEnabled(true);
        }
    });
    // The button is passed as the anchor the popover opens beside.
    connect(m_addBtn, &QPushButton::clicked, this, [this] { addNewSite(m_addBtn); });
    connect(m_removeBtn, &QPushButton::clicked, this, &RealPreviewPreferencesViewController::removeSite);
    connect(m_reloadBtn, &QPushButton::clicked, this, &RealPreviewPreferencesViewController::reloadSite);
    connect(m_helpBtn, &QPushButton::clicked, this, &RealPreviewPreferencesViewController::realPreviewHelp);
    // Off until a row is selected, since both act on the selected row.
    m_removeBtn->setEnabled(false);
    m_reloadBtn->setEnabled(false);
}

// Called each time the pane is shown, so edits made elsewhere since it was last shown are picked
// up.
void RealPreviewPreferencesViewController::viewWillAppear()
{
    m_tableView->clearSelection();
    m_removeBtn->setEnabled(false);
    m_reloadBtn->setEnabled(false);
    reloadItems();
}

void RealPreviewPreferencesViewController::reloadItems()
{
    m_realPreviewItems = RealPreviewItem::fetchAllItems();
    reloadTable();
}

// setRowCount drops surplus rows along with their cell widgets, and existing widgets are reused
// and bound again. A new widget is connected once; its lambda keeps the button, not the row, so
// the row is looked up at click time and stays right after rows shift.
void RealPreviewPreferencesViewController::reloadTable()
{
    m_tableView->setRowCount(int(m_realPreviewItems.size()));
    for (int row = 0; row < m_realPreviewItems.size(); ++row) {
        auto* cell = qobject_cast<RealPreviewCellView*>(m_tableView->cellWidget(row, 0));
        if (!cell) {
            cell = new RealPreviewCellView;
            connect(cell->selectedRadioBtn(), &QRadioButton::clicked, this,
                [this, button = cell->selectedRadioBtn()] { toggleIsSelected(button); });
            m_tableView->setCellWidget(row, 0, cell);
        }
        cell->bindModel(m_realPreviewItems.at(row));
        m_tableView->setRowHeight(row, cell->sizeHint().height());
    }
}

RealPreviewCellView* RealPreviewPreferencesViewController::cellView(int row) const
{
    return qobject_cast<RealPreviewCellView*>(m_tableView->cellWidget(row, 0));
}

// Returns -1 when nothing is selected; single selection makes the first selected row the only one.
int RealPreviewPreferencesViewController::selectedRow() const
{
    const QModelIndexList rows = m_tableView->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

bool RealPreviewPreferencesViewController::isBusy() const
{
    return !m_progressIndicator->isHidden();
}

void RealPreviewPreferencesViewController::startSpinner()
{
    ++m_running;
    m_progressIndicator->show();
}

void RealPreviewPreferencesViewController::stopSpinner()
{
    m_running = std::max(0, m_running - 1);
    if (m_running == 0)
        m_progressIndicator->hide();
}

void RealPreviewPreferencesViewController::showAlert(const QString& message, const QString& details)
{
    platform::AlertSpec alert;
    alert.messageText = message;
    alert.informativeText = details;
    alert.style = platform::AlertStyle::Critical;
    platform::Dialogs::current().runModalAlert(window(), alert);
}

// Searches the cells for the one containing the pressed button; a null sender or a button found in
// no row changes nothing.
void RealPreviewPreferencesViewController::toggleIsSelected(QAbstractButton* sender)
{
    for (int row = 0; row < m_tableView->rowCount(); ++row) {
        QWidget* cell = m_tableView->cellWidget(row, 0);
        if (cell && sender && cell->isAncestorOf(sender)) {
            toggleIsSelectedRow(row);
            return;
        }
    }
}

void RealPreviewPreferencesViewController::toggleIsSelectedRow(int row)
{
    if (row < 0 || row >= m_realPreviewItems.size())
        return;
    // A copy, so the list is untouched until it is read again; only its updated date is set before
    // the write.
    RealPreviewItem item = m_realPreviewItems.at(row);
    const QString chosen = item.id();
    item.setUpdatedDate(QDateTime::currentDateTimeUtc());
    // Every stored site, also one added elsewhere since the list was read, so that one site at
    // most stays chosen; the chosen one must still exist.
    const auto refused = [self = QPointer<RealPreviewPreferencesViewController>(this)](const std::optional<StoreError>& error) {
        if (!error)
            return;
        appLog().error(QStringLiteral("Error updating enabled state"));
        // The radio button the user pressed goes back to what is stored.
        if (self)
            self->reloadItems();
    };
    // A write refused at once: the cells are bound again to the unchanged list, undoing the radio
    // button the user pressed.
    if (const auto error = Realm::queueWrite(RealmChanges().choose(item, QStringLiteral("isSelected"), { QStringLiteral("updatedDate") }), refused)) {
        appLog().error(QStringLiteral("Error updating enabled state"));
        // The radio button the user pressed goes back to what the list holds.
        reloadTable();
        return;
    }
    // Once queued, the list is read again and the chosen id is saved as the preference, without
    // waiting for the write to finish.
    reloadItems();
    platform::UserDefaults::standard().setValue(CorePrefs::REAL_PREVIEW_SELECTION, chosen);
}

// The item is copied when the fetch starts, so pageFetched gets that site even if the list is read
// again before the reply arrives. A fetch that fails later shows the site's URL as the alert's
// details.
void RealPreviewPreferencesViewController::reloadSite()
{
    const int row = selectedRow();
    if (row < 0 || row >= m_realPreviewItems.size())
        return;
    const RealPreviewItem item = m_realPreviewItems.at(row);
    startSpinner();
    QPointer<RealPreviewPreferencesViewController> self(this);
    const auto failed = [self, url = item.url()] {
        if (!self)
            return;
        self->stopSpinner();
        self->showAlert(RealPreviewPreferencesPopoverController::kFetchError, url);
    };
    const auto fetched = [self, item](const QString& body) {
        if (self)
            self->pageFetched(item, body);
    };
    // The request could not be started: the spinner is undone at once, since no callback will run.
    if (std::optional<HttpGetError> error = httpGet(item.url(), failed, fetched)) {
        stopSpinner();
        showAlert(error->message);
    }
}

void RealPreviewPreferencesViewController::pageFetched(const RealPreviewItem& item, const QString& body)
{
    // A kind this program never stores is prepared as Other: nothing disarmed, nothing added.
    const BlogType kind = blogTypeFromRawValue(item.type()).value_or(BlogType::Other);
    // The page is prepared with the site's URL, so its relative addresses point at the site, and
    // it replaces the old cache file under the same id.
    if (std::optional<FileError> error = writeCachedPage(item.id(), RealPreviewOutput::preparePageHTML(body, kind, QUrl(item.url())))) {
        stopSpinner();
        showAlert(error->message);
        return;
    }
    RealPreviewItem fetched = item;
    fetched.setUpdatedDate(QDateTime::currentDateTimeUtc());
    // Only the date changes; a site removed meanwhile is not brought back.
    const auto error = Realm::queueWrite(RealmChanges().update(fetched, { QStringLiteral("updatedDate") }), alertIfRefused());
    // The spinner stops once the write is queued; a refusal that comes later is reported by
    // alertIfRefused.
    stopSpinner();
    if (error)
        showAlert(error->message);
}

Realm::WriteDone RealPreviewPreferencesViewController::alertIfRefused()
{
    // The pane is held through a QPointer, so a callback arriving after it is gone is ignored.
    return [self = QPointer<RealPreviewPreferencesViewController>(this)](const std::optional<StoreError>& error) {
        if (!error || !self)
            return;
        self->reloadItems();
        self->showAlert(error->message);
    };
}

void RealPreviewPreferencesViewController::removeSite()
{
    const int row = selectedRow();
    if (row < 0 || row >= m_realPreviewItems.size())
        return;
    const RealPreviewItem item = m_realPreviewItems.at(row);
    // The list is read again only when the write is queued; a later refusal reads it again from
    // the alertIfRefused callback.
    if (const auto error = Realm::queueWrite(RealmChanges().remove(item), alertIfRefused())) {
        showAlert(error->message);
        return;
    }
    reloadItems();
}

void RealPreviewPreferencesViewController::addNewSite(QWidget* sender)
{
    // The delegate is set before each showing, so the popover's didAddSite call reaches this pane.
    m_popover->setPopoverDelegate(this);
    m_popover->showRelativeTo(sender);
}

// The popover is closed and the list read from the store, so the new site appears with the others
// rather than being appended from the argument.
void RealPreviewPreferencesViewController::didAddSite(const RealPreviewItem&)
{
    m_popover->close();
    reloadItems();
}

QString RealPreviewPreferencesViewController::helpPagePath()
{
    // A path inside the application's resources folder, opened through the platform as a local
    // file URL.
    return platform::resourcesDirectory() + QStringLiteral("/Help/real-preview.html");
}

void RealPreviewPreferencesViewController::realPreviewHelp()
{
    platform::Workspace::openURL(QUrl::fromLocalFile(helpPagePath()));
}

} // namespace penwick
