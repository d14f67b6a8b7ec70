#include "platform/web/LinkHandoff.h"

#include "platform/DefaultApplications.h"
#include "platform/DesktopEntries.h"
#include "platform/Dialogs.h"
#include "platform/OffThread.h"
#include "platform/web/WebView.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>

#include <algorithm>

namespace penwick::platform {

namespace {

// Marks a view while its question is open: a child of the view, gone with the answer.
const char kQuestionName[] = "linkHandoffQuestion";

QString tr(const char* text)
{
    return QCoreApplication::translate("LinkHandoff", text);
}

// What the desktop said of a link's target.
struct Target {
    std::optional<QString> program;
    bool startsAProgram = false;
};

// The types whose files the desktop may run rather than open; scripts of every language are
// kinds of executables in the shared MIME database.
const char* const kProgramTypes[] = {
    "application/x-executable",
    "application/x-sharedlib",
    "application/x-pie-executable",
    "application/x-desktop",
    "application/x-shellscript",
    "application/x-ms-dos-executable",
    "application/x-msdownload",
    "application/x-msi",
    "application/vnd.microsoft.portable-executable",
    "application/x-java-archive",
    "application/vnd.appimage",
};

std::optional<QString> programNamed(const std::optional<QString>& desktopId)
{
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

void ask(WebView* view, const QUrl& url, const std::optional<QString>& program)
{
    // The person may be typing elsewhere when the question comes up: Return, Space and Escape
    // answer it without opening anything.
    AlertSpec alert;
    const QString address = LinkHandoff::shownAddress(url);
    if (url.isLocalFile() && !program) {
        alert.messageText = tr("No program is set to open this file.");
        alert.informativeText = tr("The link leads out of the preview to the file “%1”, and the desktop names no program "
                                   "for files of its type.")
                                    .arg(address);
    } else if (url.isLocalFile()) {
        alert.messageText = tr("Open this file with %1?").arg(*program);
        alert.informativeText = tr("The link leads out of the preview to the file “%1”, which %2 opens. "
                                   "Open it only if you expected this link to start %2.")
                                    .arg(address, *program);
    } else if (!program) {
        alert.messageText = tr("No program is set to open this link.");
        alert.informativeText = tr("It leads out of the preview to “%1”, and the desktop names no program for addresses "
                                   "of the kind “%2:”.")
                                    .arg(address, url.scheme());
    } else {
        alert.messageText = tr("Open this link with %1?").arg(*program);
        alert.informativeText = tr("It leads out of the preview to “%1”, an address that %2 opens. "
                                   "Open it only if you expected this link to start %2.")
                                    .arg(address, *program);
    }
    if (program) {
        alert.buttons = { tr("Cancel"), tr("Open with %1").arg(*program) };
        alert.defaultButton = 0;
    } else {
        alert.style = AlertStyle::Informational;
        alert.buttons = { tr("OK") };
    }
    alert.cancelButton = 0;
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
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool LinkHandoff::startsAProgram(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    if (info.isFile() && info.isExecutable())
        return true;
    // By name and by content: a desktop entry or a script keeps its kind under any name.
    QMimeDatabase types;
    const QList<QMimeType> kinds = { types.mimeTypeForFile(info), types.mimeTypeForFile(info, QMimeDatabase::MatchContent),
        types.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension) };
    for (const QMimeType& type : kinds) {
        for (const char* program : kProgramTypes) {
            if (type.inherits(QLatin1String(program)))
                return true;
        }
    }
    return false;
}

std::optional<QString> LinkHandoff::programFor(const QString& scheme)
{
    if (scheme.isEmpty())
        return std::nullopt;
    return programNamed(DefaultApplications().queryDefault(QLatin1String("x-scheme-handler/") + scheme.toLower()));
}

std::optional<QString> LinkHandoff::programForFile(const QString& path)
{
    const QFileInfo info(path);
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    const DefaultApplications applications;
    if (std::optional<QString> program = programNamed(applications.queryDefault(type.name())))
        return program;
    // A type without a program of its own opens as the type it is a kind of.
    for (const QString& parent : type.allAncestors()) {
        if (std::optional<QString> program = programNamed(applications.queryDefault(parent)))
            return program;
    }
    return std::nullopt;
}

QString LinkHandoff::shownAddress(const QUrl& url)
{
    constexpr qsizetype kLongest = 300;
    constexpr qsizetype kLongestUser = 60;
    const auto shortened = [](const QString& text, qsizetype longest) {
        if (text.size() <= longest)
            return text;
        return text.left(longest * 2 / 3) + QChar(0x2026) + text.right(longest / 3);
    };
    // Encoded: characters that turn text around or look like others show as what they are. The
    // host is where the address leads: a page may pad what stands before or after it, so only
    // that is shortened, never the scheme or the host and port as the address is read.
    QString head = url.scheme() + QLatin1Char(':');
    QString user;
    if (!url.authority().isEmpty() || url.toString(QUrl::FullyEncoded | QUrl::RemoveScheme).startsWith(QLatin1String("//"))) {
        head += QLatin1String("//");
        if (!url.userInfo().isEmpty())
            user = shortened(url.userInfo(QUrl::FullyEncoded), kLongestUser) + QLatin1Char('@');
        head = head + user + url.adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded);
    }
    QString rest = url.path(QUrl::FullyEncoded);
    if (url.hasQuery())
        rest += QLatin1Char('?') + url.query(QUrl::FullyEncoded);
    if (url.hasFragment())
        rest += QLatin1Char('#') + url.fragment(QUrl::FullyEncoded);
    return head + shortened(rest, std::max<qsizetype>(kLongest - head.size(), 100));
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
    runOffThread(lookup,
        [url] {
            Target target;
            if (url.isLocalFile()) {
                target.startsAProgram = startsAProgram(url.toLocalFile());
                if (!target.startsAProgram)
                    target.program = programForFile(url.toLocalFile());
            } else {
                target.program = programFor(url.scheme());
            }
            return target;
        },
        [view = QPointer<WebView>(view), lookup, url](const Target& target) {
            lookup->deleteLater();
            lookup->setObjectName(QString());
            if (view && !target.startsAProgram)
                ask(view, url, target.program);
        });
}

} // namespace penwick::platform
