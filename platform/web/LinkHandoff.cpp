#include "platform/web/LinkHandoff.h"

#include "platform/DefaultApplications.h"
#include "platform/DesktopEntries.h"
#include "platform/Dialogs.h"
#include "platform/OffThread.h"
#include "platform/web/WebView.h"

#include <QCoreApplication>
#include <QPointer>

namespace penwick::platform {

namespace {

// Marks a view while its question is open: a child of the view, gone with the answer.
const char kQuestionName[] = "linkHandoffQuestion";

QString tr(const char* text)
{
    return QCoreApplication::translate("LinkHandoff", text);
}

void ask(WebView* view, const QUrl& url, const std::optional<QString>& program)
{
    // The person may be typing elsewhere when the question comes up: Return, Space and Escape
    // answer it without opening anything.
    AlertSpec alert;
    const QString address = LinkHandoff::shownAddress(url);
    if (!program) {
        alert.messageText = tr("No program is set to open this link.");
        alert.informativeText = tr("It leads out of the preview to “%1”, and the desktop names no program for addresses "
                                   "of the kind “%2:”.")
                                    .arg(address, url.scheme());
        alert.style = AlertStyle::Informational;
        alert.buttons = { tr("OK") };
        alert.cancelButton = 0;
    } else {
        alert.messageText = tr("Open this link with %1?").arg(*program);
        alert.informativeText = tr("It leads out of the preview to “%1”, an address that %2 opens. "
                                   "Open it only if you expected this link to start %2.")
                                    .arg(address, *program);
        alert.buttons = { tr("Cancel"), tr("Open with %1").arg(*program) };
        alert.defaultButton = 0;
        alert.cancelButton = 0;
    }
    auto* question = new QObject(view);
    question->setObjectName(QLatin1String(kQuestionName));
    QPointer<WebView> guarded(view);
    QPointer<QObject> guardedQuestion(question);
    const bool opens = program.has_value();
    Dialogs::current().beginSheetAlert(view->window(), alert, [guarded, guardedQuestion, url, opens](int button) {
        delete guardedQuestion.data();
        if (opens && button == 1 && guarded)
            guarded->openExternally(url);
    });
}

} // namespace

bool LinkHandoff::goesOutUnasked(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("file");
}

std::optional<QString> LinkHandoff::programFor(const QString& scheme)
{
    if (scheme.isEmpty())
        return std::nullopt;
    const std::optional<QString> desktopId = DefaultApplications().queryDefault(QLatin1String("x-scheme-handler/") + scheme.toLower());
    if (!desktopId)
        return std::nullopt;
    QString id = *desktopId;
    if (id.endsWith(QLatin1String(".desktop")))
        id.chop(8);
    if (id.isEmpty())
        return std::nullopt;
    const std::optional<DesktopEntry> entry = DesktopEntries::entryForId(id);
    return entry && !entry->name.trimmed().isEmpty() ? entry->name.trimmed() : id;
}

QString LinkHandoff::shownAddress(const QUrl& url)
{
    constexpr qsizetype kLongest = 300;
    // Encoded: characters that turn text around or look like others show as what they are.
    const QString text = url.toString(QUrl::FullyEncoded);
    if (text.size() <= kLongest)
        return text;
    return text.left(kLongest * 2 / 3) + QChar(0x2026) + text.right(kLongest / 3);
}

void LinkHandoff::handOff(WebView* view, const QUrl& url)
{
    if (!view || url.isEmpty() || !url.isValid())
        return;
    if (goesOutUnasked(url)) {
        view->openExternally(url);
        return;
    }
    if (view->findChild<QObject*>(QLatin1String(kQuestionName), Qt::FindDirectChildrenOnly))
        return;
    // Marked at once: a second click before the desktop has answered asks nothing more.
    auto* lookup = new QObject(view);
    lookup->setObjectName(QLatin1String(kQuestionName));
    runOffThread(lookup, [scheme = url.scheme()] { return programFor(scheme); },
        [view = QPointer<WebView>(view), lookup, url](const std::optional<QString>& program) {
            lookup->deleteLater();
            lookup->setObjectName(QString());
            if (view)
                ask(view, url, program);
        });
}

} // namespace penwick::platform
