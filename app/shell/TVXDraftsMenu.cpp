#include "shell/TVXDraftsMenu.h"

#include "Extensions/FileManagerAdditions.h"
#include "Extensions/StringAdditions.h"
#include "platform/StandardLocations.h"
#include "platform/Workspace.h"
#include "common/MagicStrings.h"
#include "shell/TVXDocument.h"
#include "shell/TVXDocumentController.h"

#include <QAction>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMenu>

namespace penwick {

TVXDraftsMenu::TVXDraftsMenu(QObject* parent) : QObject(parent) {}

QString TVXDraftsMenu::draftsFolder()
{
    return appendPathComponent(getApplicationDirectoryPath(MagicStrings::APPNAME), MagicStrings::AUTOSAVE_TEMP_FOLDER);
}

std::optional<QString> TVXDraftsMenu::draftTitle(const QString& path)
{
    const QString name = fileName(path);
    const QStringList pieces = splitAt(name, QStringLiteral("_"));
    if (pieces.size() < 2)
        return pieces.isEmpty() ? std::nullopt : std::optional<QString>(pieces.first());
    const qsizetype first = name.indexOf(pieces.first());
    return name.mid(first + pieces.first().size() + 1);
}

std::optional<QString> TVXDraftsMenu::draftFirstLine(const QString& path)
{
    // Only a regular file is read: a pipe or device under the name would block or never end.
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The start is enough for one line; a huge draft is not read whole to build a menu.
    const qint64 readLimit = 4096;
    const QByteArray head = file.read(readLimit);
    if (head.isEmpty() && file.error() != QFileDevice::NoError)
        return std::nullopt;
    const QStringList lines = QString::fromUtf8(head).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        QString shown;
        for (const QChar c : line)
            shown.append(c.isPrint() || c.isSurrogate() ? c : QLatin1Char(' '));
        shown = shown.simplified();
        if (shown.isEmpty())
            continue;
        const qsizetype maxLength = 60;
        if (shown.size() > maxLength) {
            qsizetype cut = maxLength;
            if (shown.at(cut - 1).isHighSurrogate())
                --cut;
            shown = shown.left(cut) + QChar(0x2026);
        }
        return shown;
    }
    return QString();
}

QString TVXDraftsMenu::draftEntryText(const QString& title, const QString& path)
{
    const QString separator = QStringLiteral(" \u2014 ");
    QString text = title;
    const QDateTime modified = QFileInfo(path).lastModified();
    if (modified.isValid())
        text += separator + modified.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    const std::optional<QString> firstLine = draftFirstLine(path);
    if (!firstLine)
        text += separator + tr("(unreadable)");
    else if (firstLine->isEmpty())
        text += separator + tr("(empty)");
    else
        text += separator + *firstLine;
    return text;
}

QStringList TVXDraftsMenu::draftFiles()
{
    // A draft goes to a spare folder when its own cannot take it (a full disk), and stays there
    // until its own folder can: every place is listed, each draft once under the place it belongs
    // in, by name whatever order the folders yield them in.
    QMap<QString, QString> byName;
    for (const QString& folder : QStringList { draftsFolder() } + TVXDocument::spareDraftFolders()) {
        for (const QString& path : collectItemsOfType(MagicStrings::AUTOSAVE_TEMP_FILE_EXT, folder)) {
            if (!byName.contains(lastPathComponent(path)))
                byName.insert(lastPathComponent(path), path);
        }
    }
    return byName.values();
}

void TVXDraftsMenu::populateDraftItemsMenu()
{
    if (!m_menu)
        return;
    m_menu->clear();
    for (const QString& path : draftFiles()) {
        const std::optional<QString> title = draftTitle(path);
        if (!title)
            continue;
        // What shows is the newest copy of the draft, which is also what opens.
        QString text = draftEntryText(*title, TVXDocument::newestCopyOfDraft(path));
        text.replace(QLatin1Char('&'), QStringLiteral("&&")); // no mnemonic from the text
        QAction* item = m_menu->addAction(text);
        item->setData(path);
        connect(item, &QAction::triggered, this, [this, item] { openDraftFile(item); });
    }
}

void TVXDraftsMenu::openDraftFile(QAction* sender)
{
    if (!sender || sender->data().typeId() != QMetaType::QString)
        return;
    openDraftFile(sender->data().toString());
}

void TVXDraftsMenu::openDraftFile(const QString& path)
{
    TVXDocumentController* controller = m_controller ? m_controller.data() : TVXDocumentController::sharedDocumentController();
    if (!controller || path.isEmpty())
        return;
    // A draft already open goes on in its document: two documents must not share one copy.
    // A draft keeps its name in whichever folder holds it.
    for (TVXDocument* open : controller->documents()) {
        if (!open->tempFileURL().isEmpty() && lastPathComponent(open->tempFileURL().toLocalFile()) == lastPathComponent(path)) {
            if (controller->delegate())
                controller->delegate()->attemptedReloadOfDocument(open);
            return;
        }
    }
    controller->reopenDocumentForContentsOfURL(QUrl::fromLocalFile(path), true,
        [path](TVXDocument* document, bool, const std::optional<platform::DocumentError>&) {
            if (document)
                document->postAutoSaveRestore(path);
        });
}

// --- Help ---

QList<TVXDraftsMenu::HelpLink> TVXDraftsMenu::helpLinks()
{
    const QUrl themes = QUrl::fromLocalFile(platform::resourcesDirectory() + QStringLiteral("/Help/themes.html"));
    return {
        { QStringLiteral("markdownTutorial"), QStringLiteral("Markdown Tutorial"),
            QUrl(QStringLiteral("https://www.markdownguide.org/basic-syntax/")) },
        { QStringLiteral("gfmMarkdownDocumentation"), QStringLiteral("GitHub Flavored Markdown"),
            QUrl(QStringLiteral("https://github.github.com/gfm/")) },
        { QStringLiteral("markdownTableGenerator"), QStringLiteral("Markdown Table Generator"),
            QUrl(QStringLiteral("https://www.tablesgenerator.com/markdown_tables")) },
        { QStringLiteral("masteringMarkdown"), QStringLiteral("Mastering Markdown"),
            QUrl(QStringLiteral("https://www.markdownguide.org/extended-syntax/")) },
        { QStringLiteral("mathJaxBasicTutorial"), QStringLiteral("MathJax Basic Tutorial"),
            QUrl(QStringLiteral("https://math.meta.stackexchange.com/questions/5020/mathjax-basic-tutorial-and-quick-reference")) },
        { QStringLiteral("howToAddTheme"), QStringLiteral("Adding Themes and Styles"), themes },
    };
}

void TVXDraftsMenu::addHelpItems(QMenu* menu)
{
    if (!menu)
        return;
    for (const HelpLink& link : helpLinks()) {
        QAction* item = menu->addAction(link.title);
        item->setObjectName(link.action);
        const QString url = link.url.toString();
        connect(item, &QAction::triggered, this, [url] { openURLString(url); });
    }
}

void TVXDraftsMenu::openURLString(const QString& url)
{
    platform::Workspace::openURL(QUrl(url));
}

} // namespace penwick
