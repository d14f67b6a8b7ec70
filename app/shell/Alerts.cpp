#include "shell/Alerts.h"

#include "platform/VisibleText.h"
#include "CoreMagicStrings.h"
#include "platform/DefaultApplications.h"
#include "platform/DesktopEntries.h"
#include "platform/Workspace.h"
#include "platform/document/DocumentTypes.h"
#include "common/AppLogger.h"
#include "shell/TVXDocument.h"

#include <QLineEdit>
#include <QPromise>
#include <QUrl>

#include <memory>

namespace penwick {

namespace {

// The program the desktop would hand the file to, by name; nothing when it names none, or when
// it is Penwick itself, which cannot read the file either (and would be asked again, without end).
std::optional<QString> otherApplicationName(const std::optional<QString>& id)
{
    if (!id || id->isEmpty() || id->compare(CoreMagicStrings::FULL_APP_PATH + QStringLiteral(".desktop"), Qt::CaseInsensitive) == 0)
        return std::nullopt;
    QString bare = *id;
    if (bare.endsWith(QStringLiteral(".desktop")))
        bare.chop(QStringLiteral(".desktop").size());
    const std::optional<platform::DesktopEntry> entry = platform::DesktopEntries::entryForId(bare);
    return entry && !entry->name.isEmpty() ? entry->name : bare;
}

} // namespace

void showErrorLoadingItem(const platform::DocumentError& error, const QString& name, const QString& path)
{
    appLog().warning(QStringLiteral("Error loading item %1: %2").arg(name, error.localizedDescription()));
    // A file Penwick does not read as text may suit another program: offered, never done unasked.
    const bool mayHandOver = error.code == TVXDocument::UnreadableContents || error.code == TVXDocument::NotADocument
        || error.code == platform::DocumentError::FileReadUnknown;
    // Where the reason is known it is given; otherwise the general one.
    const bool knownReason = error.code == TVXDocument::UnreadableContents || error.code == TVXDocument::NotADocument
        || error.code == platform::DocumentError::FileReadNoSuchFile || error.code == platform::DocumentError::FileReadNoPermission
        || error.code == platform::DocumentError::FileReadNotRegularFile || error.code == platform::DocumentError::FileReadTooLarge
        || error.code == platform::DocumentError::FileReadLinkLoop;
    platform::AlertSpec alert;
    alert.messageText = QStringLiteral("Error opening ") + platform::visibleText(name);
    alert.informativeText = knownReason && !error.localizedDescription().isEmpty()
        ? error.localizedDescription()
        : QStringLiteral("May be the file format is not supported, or the file is corrupted, or the file encoding is invalid.");
    alert.style = platform::AlertStyle::Critical;
    // The desktop's tool is asked while the alert shows, never waited for: its button joins the
    // alert when the answer comes, and the question ends with the alert.
    QObject question;
    if (mayHandOver) {
        auto promise = std::make_shared<QPromise<QString>>();
        promise->start();
        alert.buttons = { QStringLiteral("OK") };
        alert.cancelButton = 0;
        alert.laterButton = promise->future();
        platform::DefaultApplications().queryDefaultLater(platform::DocumentTypes::typeOfFile(path), &question,
            [promise](const std::optional<QString>& id) {
                const std::optional<QString> other = otherApplicationName(id);
                promise->addResult(other ? QStringLiteral("Open in %1").arg(*other) : QString());
                promise->finish();
            });
    }
    const int pressed = platform::Dialogs::current().runModalAlert(nullptr, alert);
    if (mayHandOver && pressed == 1 && platform::laterButtonTitle(alert))
        platform::Workspace::openURL(QUrl::fromLocalFile(path));
}

void alertDidEnd(int returnCode, int buttonCount, bool hasCancelButton,
    const std::function<void(int)>& onDismiss, const std::function<void()>& onCancel)
{
    if (returnCode - 999 == buttonCount && hasCancelButton) {
        if (onCancel)
            onCancel();
        return;
    }
    if (onDismiss)
        onDismiss(returnCode - 1000);
}

QWidget* showSheetModalForWindow(QWidget* window, const QString& title, const QString& informativeText,
    platform::AlertStyle style, const std::optional<QString>& cancelButtonTitle, const QStringList& otherButtonTitles,
    std::function<void(int)> onDismiss, std::function<void()> onCancel)
{
    platform::AlertSpec alert;
    alert.messageText = title;
    alert.informativeText = informativeText;
    alert.style = style;
    alert.buttons = otherButtonTitles;
    const bool hasCancel = cancelButtonTitle.has_value();
    if (hasCancel) {
        alert.buttons.append(*cancelButtonTitle);
        alert.cancelButton = int(alert.buttons.size()) - 1;
    }
    const int count = alert.buttons.isEmpty() ? 1 : int(alert.buttons.size());
    // The handlers travel with this alert, never through shared slots.
    return platform::Dialogs::current().beginSheetAlert(window, alert,
        [count, hasCancel, onDismiss = std::move(onDismiss), onCancel = std::move(onCancel)](int index) {
            alertDidEnd(1000 + index, count, hasCancel, onDismiss, onCancel);
        });
}

void clear(QLineEdit* field)
{
    if (field)
        field->setText(QString());
}

} // namespace penwick
