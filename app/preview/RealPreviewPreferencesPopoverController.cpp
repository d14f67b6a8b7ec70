/*
 * Collects a new Real Preview site in a popover form, fetches its page, caches a prepared copy and
 * stores a record for it. add checks the fields, starts the spinner and issues an HTTP GET. The
 * reply goes through pageFetched, which prepares the page and writes the cache file under a new
 * id, then through store, which queues the database write and tells the delegate once it succeeds.
 * The spinner stays shown from the fetch until the write's outcome, and m_running counts
 * overlapping runs so that it hides only when the last one ends. Callbacks hold the popover
 * through a QPointer, so a reply arriving after it is destroyed does nothing.
 */
#include "preview/RealPreviewPreferencesPopoverController.h"

#include "Extensions/Realm.h"
#include "Extensions/StringAdditions.h"
#include "Models/RealPreviewItem.h"
#include "common/AppLogger.h"
#include "preview/HttpGet.h"
#include "preview/RealPreviewOutput.h"
#include "preview/RealPreviewPreferencesPopoverDelegate.h"

#include <QComboBox>
#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QUuid>
#include <QVBoxLayout>

namespace penwick {

namespace {

// A present string, also when the field is empty: an empty class is stored, not left out.
QString present(const QString& text)
{
    // A cleared field can give a null QString; this turns it into an empty, non-null one, so the
    // record gets an empty class rather than a null value.
    return text.isNull() ? QStringLiteral("") : text;
}

} // namespace

// Every widget is parented to the popover, which owns and deletes them; the layouts only place
// them.
RealPreviewPreferencesPopoverController::RealPreviewPreferencesPopoverController(QWidget* parent)
    : platform::Popover(parent)
    , m_urlTextField(new QLineEdit(this))
    , m_nameTextField(new QLineEdit(this))
    , m_blogTypePopUpBtn(new QComboBox(this))
    , m_postClassTextField(new QLineEdit(this))
    , m_headerClassTextField(new QLineEdit(this))
    , m_addBtn(new QPushButton(QStringLiteral("Add Site"), this))
    , m_errorLbl(new QLabel(this))
    , m_progressIndicator(new QProgressBar(this))
{
    m_urlTextField->setPlaceholderText(QStringLiteral("https://example.com/a-post"));
    m_urlTextField->setMinimumWidth(320);
    m_nameTextField->setPlaceholderText(QStringLiteral("My Blog"));
    // Each entry carries the kind's raw value as item data, which selectedKind reads back and
    // store saves as the record's type.
    m_blogTypePopUpBtn->addItem(QStringLiteral("Other"), qint64(BlogType::Other));
    m_blogTypePopUpBtn->addItem(QStringLiteral("Medium"), qint64(BlogType::Medium));
    m_blogTypePopUpBtn->addItem(QStringLiteral("GitHub"), qint64(BlogType::GitHub));
    m_postClassTextField->setPlaceholderText(QStringLiteral("class or id of the post's element"));
    m_headerClassTextField->setPlaceholderText(QStringLiteral("class of the title's element (optional)"));
    m_errorLbl->setStyleSheet(QStringLiteral("color: rgb(204, 0, 0);"));
    // A range of 0 to 0 makes the bar an endless busy indicator rather than a percentage.
    m_progressIndicator->setRange(0, 0);
    m_progressIndicator->setTextVisible(false);
    m_progressIndicator->setMaximumWidth(80);
    m_addBtn->setDefault(true);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("URL:"), m_urlTextField);
    form->addRow(QStringLiteral("Name:"), m_nameTextField);
    form->addRow(QStringLiteral("Kind:"), m_blogTypePopUpBtn);
    form->addRow(QStringLiteral("Post class:"), m_postClassTextField);
    form->addRow(QStringLiteral("Header class:"), m_headerClassTextField);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_errorLbl, 1);
    buttons->addWidget(m_progressIndicator);
    buttons->addWidget(m_addBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(m_addBtn, &QPushButton::clicked, this, &RealPreviewPreferencesPopoverController::add);
    // activated fires only on a user choice, not on setCurrentIndex, which is why viewWillAppear
    // sets the class fields' enabled state itself.
    connect(m_blogTypePopUpBtn, &QComboBox::activated, this, &RealPreviewPreferencesPopoverController::blogTypeChanged);
    m_errorLbl->hide();
    m_progressIndicator->hide();
}

// Resets the form each time the popover is shown, so a site added earlier leaves nothing behind;
// the kind returns to Other, which is why both class fields are enabled again.
void RealPreviewPreferencesPopoverController::viewWillAppear()
{
    m_urlTextField->clear();
    m_nameTextField->clear();
    m_blogTypePopUpBtn->setCurrentIndex(m_blogTypePopUpBtn->findData(qint64(BlogType::Other)));
    m_headerClassTextField->clear();
    m_postClassTextField->clear();
    m_headerClassTextField->setEnabled(true);
    m_postClassTextField->setEnabled(true);
    m_urlTextField->setFocus();
}

// With no current entry, currentData() is an invalid QVariant and gives 0, the raw value of Other;
// blogTypeChanged therefore checks the index first.
qint64 RealPreviewPreferencesPopoverController::selectedKind() const
{
    return m_blogTypePopUpBtn->currentData().toLongLong();
}

bool RealPreviewPreferencesPopoverController::isBusy() const
{
    return !m_progressIndicator->isHidden();
}

// Only Other takes typed classes; for Medium and GitHub store uses the built-in defaults, so the
// fields are disabled and any text left in them is ignored.
void RealPreviewPreferencesPopoverController::blogTypeChanged()
{
    const bool other = m_blogTypePopUpBtn->currentIndex() >= 0 && selectedKind() == qint64(BlogType::Other);
    m_headerClassTextField->setEnabled(other);
    m_postClassTextField->setEnabled(other);
    if (other)
        m_headerClassTextField->setFocus();
}

void RealPreviewPreferencesPopoverController::showError()
{
    m_errorLbl->setText(kFetchError);
    m_errorLbl->show();
}

void RealPreviewPreferencesPopoverController::startSpinner()
{
    ++m_running;
    m_progressIndicator->show();
}

// Clamped at zero so that an extra stop cannot push the count negative; with two fetches running
// the count goes 2 to 1 and the bar stays shown.
void RealPreviewPreferencesPopoverController::stopSpinner()
{
    m_running = std::max(0, m_running - 1);
    if (m_running == 0)
        m_progressIndicator->hide();
}

void RealPreviewPreferencesPopoverController::add()
{
    // The label is shown with empty text first so that each check below only has to set a message
    // and return.
    m_errorLbl->setText(QString());
    m_errorLbl->show();
    if (m_urlTextField->text().isEmpty()) {
        m_errorLbl->setText(QStringLiteral("URL is required"));
        return;
    }
    if (m_nameTextField->text().isEmpty()) {
        m_errorLbl->setText(QStringLiteral("Name is required"));
        return;
    }
    // The post class is required only for Other, since the other kinds have a default one.
    if (selectedKind() == qint64(BlogType::Other) && m_postClassTextField->text().isEmpty()) {
        m_errorLbl->setText(QStringLiteral("Content class/id is required"));
        return;
    }
    m_errorLbl->hide();
    // The fetch error text is preset while the label is hidden, so a failure only has to show it.
    m_errorLbl->setText(kFetchError);
    startSpinner();

    QPointer<RealPreviewPreferencesPopoverController> self(this);
    const auto failed = [self] {
        if (!self)
            return;
        self->showError();
        self->stopSpinner();
    };
    const auto fetched = [self](const QString& body) {
        if (self)
            self->pageFetched(body);
    };
    // A non-empty result means the request could not be started, so the failure path runs at once
    // instead of from a callback.
    if (httpGet(m_urlTextField->text(), failed, fetched))
        failed();
}

// Reads the kind, URL and name from the form as it is when the reply arrives. On a failed cache
// write it ends the run; otherwise the spinner keeps running into store.
void RealPreviewPreferencesPopoverController::pageFetched(const QString& body)
{
    const std::optional<BlogType> kind = blogTypeFromRawValue(selectedKind());
    const QString page = RealPreviewOutput::preparePageHTML(body, kind.value_or(BlogType::Other), QUrl(m_urlTextField->text()));
    const std::optional<QString> id = cacheRealPreviewItemFile(page, m_nameTextField->text());
    if (!id) {
        showError();
        stopSpinner();
        return;
    }
    store(*id);
}

void RealPreviewPreferencesPopoverController::store(const QString& id)
{
    const BlogType kind = blogTypeFromRawValue(selectedKind()).value_or(BlogType::Other);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    RealPreviewItem item;
    item.setName(m_nameTextField->text());
    item.setUrl(m_urlTextField->text());
    item.setId(id);
    item.setUpdatedDate(now);
    item.setCreatedDate(now);
    item.setType(qint64(kind));
    if (kind == BlogType::Other) {
        item.setHeaderClassName(present(m_headerClassTextField->text()));
        item.setPostClassName(present(m_postClassTextField->text()));
    } else {
        item.setHeaderClassName(defaultHeaderClassName(kind));
        item.setPostClassName(defaultPostClassName(kind));
    }
    // Listed at once; written beside the window, and kept for the next start should the file
    // not take it before the end.
    // Written beside the window; the popover, busy since the fetch, tells its delegate once
    // the site is stored, so a failed commit keeps it open.
    const auto stored = [self = QPointer<RealPreviewPreferencesPopoverController>(this), item](const std::optional<StoreError>& error) {
        if (!self)
            return;
        self->stopSpinner();
        if (error)
            self->showError();
        else if (self->m_popoverDelegate)
            self->m_popoverDelegate->didAddSite(item);
    };
    if (const auto error = Realm::queueWrite(RealmChanges().add(item), stored))
        stored(error);
}

// Spaces and slashes are removed from the name, and an upper-case UUID keeps ids unique for equal
// names; for example "My Blog/2" becomes "MyBlog2_" followed by the UUID.
QString RealPreviewPreferencesPopoverController::makeSiteId(const QString& siteName)
{
    QString base = siteName;
    base.remove(QLatin1Char(' '));
    base.remove(QLatin1Char('/'));
    return base + QLatin1Char('_') + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// On a failed write, returns none and copies the failure into `error` if one is given.
std::optional<QString> RealPreviewPreferencesPopoverController::cacheRealPreviewItemFile(const QString& page,
    const QString& siteName, FileError* error)
{
    const QString id = makeSiteId(siteName);
    if (std::optional<FileError> failure = writeCachedPage(id, page)) {
        if (error)
            *error = *failure;
        return std::nullopt;
    }
    return id;
}

} // namespace penwick
