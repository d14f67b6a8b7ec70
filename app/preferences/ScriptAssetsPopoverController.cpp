/*
 * Popover that adds a script asset from a URL or local path plus a name. Add validates both fields
 * and stores at once when the address names an existing file. Otherwise it checks an http or https
 * URL with a GET that is cut off once the status arrives. Only status 200 stores; anything else
 * shows an error with an "Add anyway" button that stores without the check. Storing queues a
 * database write of a new enabled item and tells the delegate; a later write failure shows an
 * error if the popover still exists.
 */
#include "preferences/ScriptAssetsPopoverController.h"

#include "Extensions/FileManagerAdditions.h"
#include "Extensions/Realm.h"
#include "Models/ScriptAssetItem.h"
#include "common/AppLogger.h"
#include "preferences/ScriptAssetsPopoverDelegate.h"

#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace penwick {

namespace {
const QString kMissing = QStringLiteral("No such asset exists. Check the URL.");
}

ScriptAssetsPopoverController::ScriptAssetsPopoverController(QWidget* parent)
    : platform::Popover(parent)
    , m_urlTextField(new QLineEdit(this))
    , m_nameTextField(new QLineEdit(this))
    , m_addBtn(new QPushButton(QStringLiteral("Add"), this))
    , m_ignoreBtn(new QPushButton(QStringLiteral("Add anyway"), this))
    , m_errorLbl(new QLabel(this))
    , m_network(new QNetworkAccessManager(this))
{
    m_urlTextField->setPlaceholderText(QStringLiteral("https://… or /path/to/file.js"));
    m_urlTextField->setMinimumWidth(320);
    m_nameTextField->setPlaceholderText(QStringLiteral("Name"));
    m_errorLbl->setStyleSheet(QStringLiteral("color: rgb(204, 0, 0);"));
    m_addBtn->setDefault(true);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("URL:"), m_urlTextField);
    form->addRow(QStringLiteral("Name:"), m_nameTextField);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_errorLbl, 1);
    buttons->addWidget(m_ignoreBtn);
    buttons->addWidget(m_addBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(m_addBtn, &QPushButton::clicked, this, &ScriptAssetsPopoverController::add);
    connect(m_ignoreBtn, &QPushButton::clicked, this, &ScriptAssetsPopoverController::ignoreErrorAndAdd);
    // Return or Enter in either field adds.
    connect(m_urlTextField, &QLineEdit::returnPressed, this, &ScriptAssetsPopoverController::add);
    connect(m_nameTextField, &QLineEdit::returnPressed, this, &ScriptAssetsPopoverController::add);
    // Error text and "Add anyway" stay hidden until a check fails.
    m_errorLbl->hide();
    m_ignoreBtn->hide();
}

void ScriptAssetsPopoverController::viewWillAppear()
{
    // Each showing starts with empty fields and no error.
    m_urlTextField->clear();
    m_nameTextField->clear();
    m_errorLbl->hide();
    m_ignoreBtn->hide();
    m_urlTextField->setFocus();
}

bool ScriptAssetsPopoverController::validate()
{
    // The label is shown for either missing-field message and hidden again when both fields are
    // filled.
    m_errorLbl->setText(QString());
    m_errorLbl->show();
    if (m_urlTextField->text().isEmpty()) {
        m_errorLbl->setText(QStringLiteral("URL is required"));
        return false;
    }
    if (m_nameTextField->text().isEmpty()) {
        m_errorLbl->setText(QStringLiteral("Name is required"));
        return false;
    }
    m_errorLbl->hide();
    return true;
}

void ScriptAssetsPopoverController::showMissing()
{
    m_errorLbl->setText(kMissing);
    m_errorLbl->show();
    m_ignoreBtn->show();
}

void ScriptAssetsPopoverController::add()
{
    m_ignoreBtn->hide();
    if (!validate())
        return;
    const QString address = m_urlTextField->text();
    // An existing local file needs no network check.
    if (checkIfFileExists(address)) {
        storeLater();
        return;
    }
    // Strict parsing leaves a malformed address invalid instead of repairing it.
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        showMissing();
        return;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(m_transferTimeoutMs);
    QNetworkReply* reply = m_network->get(request);
    m_reply = reply;
    // Only the status matters: stop the transfer once the headers are in.
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply] {
        // Aborting ends the transfer and leads to finished, where finishCheck reads the status.
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
            reply->abort();
    });
    // Address and name are captured when the request starts, so edits made while waiting do not
    // change what is stored.
    connect(reply, &QNetworkReply::finished, this, [this, reply, address, name = m_nameTextField->text()] {
        finishCheck(reply, address, name);
    });
}

void ScriptAssetsPopoverController::finishCheck(QNetworkReply* reply, const QString& address, const QString& name)
{
    // deleteLater, because the reply is still inside its finished signal.
    reply->deleteLater();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A 404, a 500 or no status at all after a network error all show the missing message.
    if (status.isValid() && status.toInt() == 200)
        store(address, name);
    else
        showMissing();
}

void ScriptAssetsPopoverController::ignoreErrorAndAdd()
{
    if (!validate())
        return;
    storeLater();
}

void ScriptAssetsPopoverController::storeLater()
{
    // Runs on the next event-loop turn with the field values as they are now.
    QTimer::singleShot(0, this, [this, address = m_urlTextField->text(), name = m_nameTextField->text()] { store(address, name); });
}

void ScriptAssetsPopoverController::store(const QString& address, const QString& name)
{
    ScriptAssetItem item;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    item.setId(makeRecordId());
    item.setName(name);
    item.setUrl(address);
    item.setCreatedDate(now);
    item.setUpdatedDate(now);
    item.setEnabled(true);
    // New items get kNewAssetOrder; the preferences pane renumbers them after didAddSite.
    item.setOrder(kNewAssetOrder);
    // Listed at once; written beside the window.
    const auto refused = [self = QPointer<ScriptAssetsPopoverController>(this)](const std::optional<StoreError>& error) {
        // A successful write, or a popover already destroyed, leaves nothing to show.
        if (!error || !self)
            return;
        self->m_errorLbl->setText(QStringLiteral("Error adding asset. Please try again"));
        self->m_errorLbl->show();
    };
    // A returned error means the write was not queued: the error shows at once and the delegate is
    // not told.
    if (const auto error = Realm::queueWrite(RealmChanges().add(item), refused)) {
        refused(error);
        return;
    }
    if (m_popoverDelegate)
        m_popoverDelegate->didAddSite(item);
}

} // namespace penwick
