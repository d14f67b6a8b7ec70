#include "ShadowViewController.h"

#include "CoreNotifications.h"
#include "Extensions/Realm.h"
#include "Services/NoteWriter.h"
#include "Extensions/StringAdditions.h"
#include "MiniLog.h"
#include "ShadowScripts.h"
#include "platform/FileIcons.h"
#include "Support/QLabel+RemoteImage.h"
#include "TextEditor/TextEditorView.h"
#include "highlighter/MarkdownHighlighter.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QPointer>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QUrl>
#include <QVBoxLayout>

namespace penwick {

namespace {

const QString kAutoInsertSourcePath = QStringLiteral("autoInsertSourcePath");
constexpr int kIconSize = 20;

// An entry's path as stored and looked up: an empty one is the empty text, never "no path",
// so that its note is found again.
QString notePath(const QString& path)
{
    return path.isNull() ? QStringLiteral("") : path;
}

XImage iconImage(const QString& path)
{
    return XImage(platform::iconForFile(path).pixmap(kIconSize, kIconSize).toImage());
}

} // namespace

ShadowViewController::ShadowViewController(QWidget* parent)
    : EditViewController(parent)
{
    setObjectName(QStringLiteral("ShadowViewController"));
    setWindowTitle(tr("Shadow Notes"));
    // The note's title is the document's: the page shows the document list in its place.
    titleField()->hide();
    m_iconView = new QLabel(this);
    m_iconView->setObjectName(QStringLiteral("appIconImageView"));
    m_iconView->setFixedSize(kIconSize, kIconSize);
    m_iconView->setScaledContents(true);
    m_popup = new QComboBox(this);
    m_popup->setObjectName(QStringLiteral("shadowListPopUpBtn"));
    m_popup->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_popup->setMinimumContentsLength(10);
    headerLayout()->insertWidget(0, m_iconView);
    headerLayout()->insertWidget(1, m_popup, 1);
    // A long path or message wraps rather than widening the popover.
    const auto wrappingLabel = [this](const QString& name, int row) {
        auto* label = new QLabel(this);
        label->setObjectName(name);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setContentsMargins(8, 0, 8, 0);
        label->setWordWrap(true);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        static_cast<QVBoxLayout*>(layout())->insertWidget(row, label);
        return label;
    };
    m_pathLabel = wrappingLabel(QStringLiteral("pathLbl"), 1);
    m_unreadNotice = wrappingLabel(QStringLiteral("unreadNotice"), 2);
    m_unreadNotice->hide();
    connect(m_popup, &QComboBox::activated, this, &ShadowViewController::changeShadowListPopUpSelection);

    m_scripts = ShadowScripts::collectScripts();
    AppTracker::sharedInstance().setDelegate(this);
    showNoProgram();
}

ShadowViewController::~ShadowViewController()
{
    m_scriptRun.reset();
    m_popup->clear();
    if (AppTracker::sharedInstance().delegate() == this)
        AppTracker::sharedInstance().setDelegate(nullptr);
    miniLog().debug(QStringLiteral("Deinit Shadow View Controller"));
}

void ShadowViewController::chooseShadowApp()
{
    const AppTracker& tracker = AppTracker::sharedInstance();
    const auto& current = tracker.currentApp();
    m_shadowApp = current && current->isSelf() ? tracker.prevApp() : current;
}

QString ShadowViewController::noProgramText()
{
    return tr("No program to attach a note to: work in a program, then open Penwick Mini again");
}

bool ShadowViewController::isListing() const
{
    return m_awaitingScript;
}

void ShadowViewController::viewWillAppear()
{
    keepSelectionTypedWhileHidden(m_selectedRangesBeforeDisappearance, m_textBeforeDisappearance);
    chooseShadowApp();
    // Where no report of the program came yet (no window manager names the active window, or
    // the page is new), the list is built for the program the tracker knows.
    if (!sameProgram(m_shadowApp, m_listedApp)) {
        saveNoteLogged(m_previousSelectedIndex);
        refreshList();
    }
    restoreSelection();
    AppTracker::sharedInstance().setDelegate(this);
    EditViewController::viewWillAppear();
    typeHeldKeys();
}

void ShadowViewController::viewWillDisappear()
{
    if (m_popup->count() > 0 && !m_shadowList.isEmpty()) {
        m_selectedItemBeforeDisappearance = m_shadowList.value(m_popup->currentIndex());
        m_selectedRangesBeforeDisappearance = editorSelection();
        m_textBeforeDisappearance = editorText();
    }
    saveNoteLogged(m_previousSelectedIndex);
    EditViewController::viewWillDisappear();
}

void ShadowViewController::didSetCurrentApplication(const std::optional<RunningApplication>&)
{
    if (m_shadowApp)
        saveNoteLogged(m_previousSelectedIndex);
    chooseShadowApp();
    refreshList();
}

void ShadowViewController::refreshList()
{
    if (!m_shadowList.isEmpty() && sameProgram(m_shadowApp, m_listedApp)) {
        // The same program again (each time the popover shows): the list and the note stay
        // while its script runs, so that typing meanwhile goes where it did before. A note
        // with nothing unsaved is read again, as Penwick may have changed it.
        followDocumentNote();
        if (m_document && m_stored && editorText() == m_storedContent) {
            m_keptSelection = KeptSelection { m_document->id(), editorSelection(), editorText() };
            const ShadowItem shown = m_shadowList.value(m_previousSelectedIndex);
            loadNote(shown.path, shown.sourceIdentifier);
        }
        startScript(true);
        return;
    }
    // Another program: the list is built anew. The note shown keeps its selection should it
    // come back, now or once the script answered.
    m_keptSelection.reset();
    if (m_document && m_stored)
        m_keptSelection = KeptSelection { m_document->id(), editorSelection(), editorText() };
    // A reply about the program before is of no use any more.
    m_scriptRun.reset();
    m_awaitingScript = false;
    m_popup->clear();
    m_shadowList.clear();
    m_listedApp = m_shadowApp;
    if (!m_shadowApp || m_shadowApp->localizedName.isEmpty() || m_shadowApp->executablePath.isEmpty()
        || m_shadowApp->identifier.isEmpty()) {
        showNoProgram();
        return;
    }
    textEditor()->setReadOnly(false);
    m_popup->setEnabled(true);
    ShadowItem program;
    program.title = m_shadowApp->localizedName;
    program.path = m_shadowApp->executablePath;
    program.sourceAppPath = m_shadowApp->executablePath;
    program.sourceIdentifier = m_shadowApp->identifier;
    program.toolTip = windowTitle();
    m_shadowList.append(program);
    m_popup->addItem(program.title);
    m_previousSelectedIndex = 0;
    m_popup->setCurrentIndex(0);
    m_iconView->setPixmap(platform::iconForFile(program.path).pixmap(kIconSize, kIconSize));
    m_iconView->setToolTip(program.toolTip);
    m_pathLabel->setText(program.path);
    m_pathLabel->setToolTip(program.path);
    loadNote(program.path, program.sourceIdentifier);

    startScript(false);
}

void ShadowViewController::startScript(bool updating)
{
    m_scriptRun.reset();
    m_scriptRun = ShadowScripts::runScript(m_scripts, *m_shadowApp, [this, updating](const QList<ShadowItem>& items) {
        if (updating)
            updateScriptEntries(items);
        else
            addScriptEntries(items);
    });
    m_awaitingScript = m_scriptRun != nullptr;
}

void ShadowViewController::updateScriptEntries(const QList<ShadowItem>& items)
{
    m_awaitingScript = false;
    QList<ShadowItem> list { m_shadowList.first() };
    list.append(items);
    const QString shownPath = m_shadowList.value(m_previousSelectedIndex).path;
    int shown = -1;
    int active = -1;
    for (int i = 0; i < list.size(); ++i) {
        if (shown < 0 && list[i].path == shownPath)
            shown = i;
        if (active < 0 && i > 0 && list[i].isActive.value_or(false))
            active = i;
    }
    // Typing since the note was loaded keeps it; otherwise the document active now is shown.
    int select = shown;
    if (shown < 0 || (!m_edited && active >= 0))
        select = active >= 0 ? active : 0;
    if (select != shown)
        saveNoteLogged(m_previousSelectedIndex); // under the entry it was loaded for
    m_shadowList = list;
    m_popup->clear();
    for (const ShadowItem& item : m_shadowList)
        m_popup->addItem(item.title);
    m_previousSelectedIndex = select;
    m_popup->setCurrentIndex(select);
    if (select == shown)
        return;
    if (select == 0) {
        m_iconView->setPixmap(platform::iconForFile(list[0].path).pixmap(kIconSize, kIconSize));
        m_iconView->setToolTip(list[0].toolTip);
        m_pathLabel->setText(list[0].path);
        m_pathLabel->setToolTip(list[0].path);
    } else {
        showIconAndPath(list[select]);
    }
    loadNote(list[select].path, list[select].sourceIdentifier);
}

void ShadowViewController::addScriptEntries(const QList<ShadowItem>& items)
{
    m_awaitingScript = false;
    // The user's own choice, or typing into the program's note meanwhile, stays.
    const bool untouched = m_previousSelectedIndex == 0 && m_popup->currentIndex() == 0 && !m_edited;
    for (const ShadowItem& item : items) {
        m_shadowList.append(item);
        m_popup->addItem(item.title);
    }
    if (!untouched)
        return;
    for (int i = 1; i < m_shadowList.size(); ++i) {
        if (m_shadowList[i].isActive.value_or(false)) {
            m_previousSelectedIndex = i;
            m_popup->setCurrentIndex(i);
            showIconAndPath(m_shadowList[i]);
            loadNote(m_shadowList[i].path, m_shadowList[i].sourceIdentifier);
            return;
        }
    }
}

void ShadowViewController::showNoProgram()
{
    stopReading();
    m_document.reset();
    m_stored = false;
    m_edited = false;
    m_follow.reset();
    showUnreadNotice(QString());
    m_popup->setEnabled(false);
    m_iconView->clear();
    m_iconView->setToolTip(QString());
    m_pathLabel->setText(noProgramText());
    m_pathLabel->setToolTip(QString());
    setEditorText(QString());
    // Typing here would have nowhere to go.
    textEditor()->setReadOnly(true);
}

bool ShadowViewController::sameProgram(const std::optional<RunningApplication>& a, const std::optional<RunningApplication>& b)
{
    if (!a || !b)
        return !a && !b;
    return a->pid == b->pid && a->identifier == b->identifier && a->executablePath == b->executablePath;
}

void ShadowViewController::restoreSelection()
{
    if (m_selectedItemBeforeDisappearance) {
        for (int i = 0; i < m_shadowList.size(); ++i) {
            if (m_shadowList[i].path != m_selectedItemBeforeDisappearance->path)
                continue;
            m_popup->setCurrentIndex(i);
            m_previousSelectedIndex = i;
            showIconAndPath(m_shadowList[i]);
            const auto ranges = m_selectedRangesBeforeDisappearance;
            loadNote(m_shadowList[i].path, m_shadowList[i].sourceIdentifier);
            m_selectedRangesBeforeDisappearance = ranges;
            setPreviewState();
            break;
        }
    }
    // The note may have changed meanwhile (in Penwick, or joined with it): the selection keeps
    // its place in the text around it.
    if (m_selectedRangesBeforeDisappearance)
        selectRanges(rangesAfterChange(*m_selectedRangesBeforeDisappearance, m_textBeforeDisappearance, editorText()));
    m_selectedItemBeforeDisappearance.reset();
    m_selectedRangesBeforeDisappearance.reset();
}

void ShadowViewController::changeShadowListPopUpSelection(int index)
{
    if (index < 0 || index >= m_shadowList.size())
        return;
    saveNoteLogged(m_previousSelectedIndex);
    showIconAndPath(m_shadowList[index]);
    loadNote(m_shadowList[index].path, m_shadowList[index].sourceIdentifier);
    setPreviewState();
    m_previousSelectedIndex = index;
    typeHeldKeys();
}

void ShadowViewController::showIconAndPath(const ShadowItem& item)
{
    m_iconView->setToolTip(item.toolTip);
    const XImage placeholder = iconImage(item.sourceAppPath);
    const QUrl url(item.path, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("https") || scheme == QLatin1String("http"))) {
        // The site's own origin, port included (built as a URL, so an IPv6 host keeps its brackets).
        QUrl favicon;
        favicon.setScheme(scheme);
        favicon.setHost(url.host());
        favicon.setPort(url.port());
        favicon.setPath(QStringLiteral("/favicon.ico"));
        loadImage(m_iconView, favicon.toString(), placeholder);
        m_pathLabel->setText(item.path);
        m_pathLabel->setToolTip(item.path);
        return;
    }
    if (url.isValid() && !url.path().isEmpty())
        m_iconView->setPixmap(platform::iconForFile(url.isLocalFile() ? url.toLocalFile() : url.path()).pixmap(kIconSize, kIconSize));
    else
        m_iconView->setPixmap(QPixmap::fromImage(placeholder));
    m_pathLabel->setText(stringByAbbreviatingWithTildeInPath(item.path));
    m_pathLabel->setToolTip(item.path);
}

void ShadowViewController::loadNote(const QString& path, const QString& identifier)
{
    // The document's note is shown as stored, and no commit of any program touched the shadow
    // notes since it was read: its text (megabytes, maybe) is neither read nor put in again.
    const auto stamp = Realm::classStamp<ShadowDocument>();
    if (stamp && m_shownStamp == stamp && m_document && m_stored && !m_follow && m_document->path() == notePath(path)
        && m_document->sourceIdentifier() == identifier && editorText() == m_storedContent) {
        m_edited = false;
        m_selectedItemBeforeDisappearance.reset();
        m_selectedRangesBeforeDisappearance.reset();
        if (m_keptSelection && m_document->id() == m_keptSelection->id)
            selectRanges(rangesAfterChange(m_keptSelection->ranges, m_keptSelection->text, editorText()));
        m_keptSelection.reset();
        return;
    }
    stopReading();
    m_shownStamp.reset();
    // The same document's note shows on while it is read again; another's gives way to an empty text.
    const bool sameDocument = m_document && m_document->path() == notePath(path) && m_document->sourceIdentifier() == identifier;
    ShadowDocument note;
    note.setId(makeRecordId());
    note.setCreatedDate(QDateTime::currentDateTimeUtc());
    note.setTransient(true);
    if (m_shadowApp) {
        note.setSourceIdentifier(m_shadowApp->identifier);
        note.setSourcePath(m_shadowApp->executablePath);
        note.setSourceName(!m_shadowApp->localizedName.isEmpty() ? m_shadowApp->localizedName
                                                                 : lastPathComponent(m_shadowApp->executablePath));
    }
    m_document = note;
    m_stored = false;
    m_inRecord = false;
    m_storedUnread = false;
    m_confirmed = {};
    m_edited = false;
    m_selectedItemBeforeDisappearance.reset();
    m_selectedRangesBeforeDisappearance.reset();
    m_follow.reset();
    // An empty path is a path like any other: the entry's note is looked up by it.
    if (identifier.isEmpty()) {
        showNote(path, QString(), sameDocument);
        return;
    }
    // A note not in the database yet (waiting for its lock, or kept beside it) is newer
    // than anything the database holds for the document.
    std::optional<ShadowDocument> unsettled;
    if (NoteWriter* writer = NoteWriter::shared()) {
        for (const auto& values : writer->unsettledNotes(ShadowDocument::className())) {
            const ShadowDocument candidate = ShadowDocument::fromObjectValues(values);
            if (candidate.path() == path && candidate.sourceIdentifier() == identifier)
                unsettled = candidate;
        }
    }
    if (unsettled) {
        m_document = unsettled;
        m_document->setTransient(false);
        // Handed over already: typing goes over this text, whatever the writer joins it with.
        m_inRecord = true;
        m_storedContent = unsettled->content();
        m_confirmed = { true, m_storedContent };
        m_follow = Document { notePath(path), identifier };
        showNote(path, QString(), sameDocument);
        return;
    }
    if (!sameDocument)
        setEditorText(QString());
    platform::store::Query query;
    query.className = ShadowDocument::className();
    query.conditions = { { QStringLiteral("path"), notePath(path) }, { QStringLiteral("sourceIdentifier"), identifier } };
    query.limit = 1;
    // Read beside the window; keys typed before the note is in are typed into it once it is.
    const QString placeholderId = note.id();
    const QString shown = editorText();
    readNote(NoteReader::byQuery(query), true, [this, path, identifier, stamp, placeholderId, sameDocument, shown](NoteReader::Answer answer) {
        if (!m_document || m_document->id() != placeholderId)
            return;
        QString unreadReason;
        if (answer.error) {
            miniLog().error(QStringLiteral("Error reading shadow note: ") + answer.error->message);
            unreadReason = answer.error->message;
            m_follow = Document { notePath(path), identifier };
        }
        if (editorText() != shown) {
            // Put in meanwhile by other means than keys (a drop): that text stays, typed over
            // what showed, and is joined with the document's note when saved.
            m_loadedText = shown;
            showUnreadNotice(unreadReason);
            if (answer.records.empty())
                return;
            ShadowDocument stored = ShadowDocument::fromObjectValues(answer.records.front());
            stored.setTransient(false);
            m_confirmed = { true, stored.content() };
            stored.setContent(editorText());
            m_document = stored;
            m_stored = false;
            m_inRecord = true;
            m_storedContent = shown;
            return;
        }
        if (!answer.records.empty()) {
            m_document = ShadowDocument::fromObjectValues(answer.records.front());
            m_document->setTransient(false);
            rememberStored(*m_document);
            // Taken before the read: a commit in between makes the next showing read again.
            m_shownStamp = stamp;
        }
        showNote(path, unreadReason, sameDocument);
        if (sameDocument && !answer.records.empty() && editorText() != shown)
            showsNewerTextOf(ShadowDocument::className(), m_document->id());
    });
}

void ShadowViewController::showNote(const QString& path, const QString& unreadReason, bool sameDocument)
{
    highlighter()->deactivate();
    QString text;
    if (!m_document->content().isNull())
        text = m_document->content();
    else if (platform::UserDefaults::standard().boolForKey(kAutoInsertSourcePath) && !path.isEmpty())
        text = QStringLiteral("*Source: ") + path + QStringLiteral("*\n");
    // The note shown before, when it was this one, keeps its selection in the text around it.
    if (sameDocument)
        reloadEditorText(text);
    else
        setEditorText(text);
    m_loadedText = text;
    showUnreadNotice(unreadReason);
    if (m_keptSelection && m_document->id() == m_keptSelection->id) {
        selectRanges(rangesAfterChange(m_keptSelection->ranges, m_keptSelection->text, text));
        m_keptSelection.reset();
    }
    setupEditor();
    activateHighlighter();
    typeHeldKeys();
}

std::optional<StoreError> ShadowViewController::saveNote(int index)
{
    if (!m_document || m_document->isTransient())
        return std::nullopt;
    if (!m_shadowApp) {
        StoreError error;
        error.message = noProgramText();
        return error;
    }
    followDocumentNote();
    const bool isNew = !m_stored;
    ShadowDocument note = *m_document;
    if (note.sourceIdentifier().isEmpty())
        note.setSourceIdentifier(m_shadowApp->identifier);
    note.setContent(editorText());
    if (note.sourcePath().isEmpty())
        note.setSourcePath(m_shadowApp->executablePath);
    // The title comes from the list entry when the note is made; once in the database, the
    // title is the person's (they may have renamed the note in Penwick) and is left as it is.
    const bool giveTitle = !m_inRecord || note.title().isEmpty();
    if (index >= 0 && index < m_shadowList.size()) {
        note.setPath(notePath(m_shadowList[index].path));
        if (giveTitle)
            note.setTitle(m_shadowList[index].title);
    }
    // Writing what the database holds already would only make Penwick reload the note.
    if (!differsFromStored(note))
        return std::nullopt;
    note.setUpdatedDate(QDateTime::currentDateTimeUtc());
    m_document = note;
    m_shownStamp.reset();
    NoteWriter* writer = NoteWriter::shared();
    if (!writer)
        return RealmSetup::unavailableError();
    // The write waits for the database on the writer's thread, never here.
    // The text was typed over the record's as last read (or, for a note not in it, over the text
    // shown): should the record, or the document's note, hold another by then, both are kept.
    const QString base = m_inRecord ? m_storedContent : m_loadedText;
    const bool writtenApart = std::exchange(m_storedUnread, false);
    m_stored = false;
    m_inRecord = true;
    m_storedContent = note.content();
    QPointer<ShadowViewController> self(this);
    QStringList fields { QStringLiteral("content"), QStringLiteral("updatedDate"), QStringLiteral("path"),
        QStringLiteral("sourceIdentifier"), QStringLiteral("sourcePath") };
    if (giveTitle)
        fields << QStringLiteral("title");
    writer->change(ShadowDocument::className(), note.toObjectValues(), fields, [self, note, isNew](const NoteWriter::Result& result) {
        if (!self)
            return;
        const bool current = self->m_document && self->m_document->id() == note.id();
        const bool unchangedSince = current && self->m_storedContent == note.content();
        // Joined into the document's note, stored under another id: that is the note typed into now.
        if (current && !result.storedId.isEmpty()) {
            self->m_document->setId(result.storedId);
            self->m_follow.reset();
            self->showUnreadNotice(QString());
        }
        if (result.outcome == NoteWriter::Outcome::Failed) {
            miniLog().error(QStringLiteral("Error saving shadow note: ") + (result.error ? result.error->message : QString()));
            // Not written: the next save is typed over what the record still holds.
            if (unchangedSince) {
                self->m_inRecord = self->m_confirmed.inRecord;
                self->m_storedContent = self->m_confirmed.content;
            }
            return;
        }
        if (current)
            self->m_confirmed = { true, result.outcome == NoteWriter::Outcome::Merged ? result.storedContent : note.content() };
        if (result.outcome != NoteWriter::Outcome::Stored && result.outcome != NoteWriter::Outcome::Merged)
            return;
        if (result.outcome == NoteWriter::Outcome::Stored && unchangedSince) {
            self->m_stored = true;
        } else if (unchangedSince && self->editorText() == note.content()) {
            // Joined with another program's text: shown at once unless typed into since; else
            // the next save joins that typing in, over the text it was typed over.
            self->m_document->setContent(result.storedContent);
            self->m_storedContent = result.storedContent;
            self->m_stored = true;
            self->reloadEditorText(result.storedContent);
        }
        platform::NotificationCenter::defaultCenter().post(
            isNew ? CoreNotifications::SHADOW_NOTE_ADDED : CoreNotifications::SHADOW_NOTE_UPDATED, self.data(),
            { { CoreNotifications::SHADOW_NOTE_PAYLOAD, note.path() } });
    }, base, writtenApart);
    return std::nullopt;
}

void ShadowViewController::followDocumentNote()
{
    // Once the database can be read (and has what the writer was given), the document's note in
    // it is the one shown and typed into, so that a document keeps one note.
    if (!m_follow || !m_document || !m_shadowApp)
        return;
    NoteWriter* writer = NoteWriter::shared();
    if (writer && m_inRecord && writer->hasUnsettledNote(ShadowDocument::className(), m_document->id()))
        return;
    platform::store::Query query;
    query.conditions = { { QStringLiteral("path"), m_follow->path }, { QStringLiteral("sourceIdentifier"), m_follow->identifier } };
    query.limit = 1;
    StoreError error;
    const auto found = Realm::objects<ShadowDocument>(query, &error);
    if (!error.message.isEmpty())
        return;
    m_follow.reset();
    showUnreadNotice(QString());
    if (found.isEmpty())
        return; // made under its own id at its first save
    ShadowDocument stored = found.front();
    stored.setTransient(false);
    // What the text shown was typed over: the text last given to the writer, or the one shown.
    const QString base = m_inRecord ? m_storedContent : m_loadedText;
    const QString text = editorText();
    if (text == base) {
        m_document = stored;
        rememberStored(stored);
        reloadEditorText(stored.content().isNull() ? QString() : stored.content());
        return;
    }
    // Typed into since: the next save joins the typing into the stored note over that base.
    stored.setContent(text);
    m_document = stored;
    m_stored = false;
    m_inRecord = true;
    m_storedContent = base;
    m_storedUnread = true;
    m_confirmed = { true, found.front().content() };
}

void ShadowViewController::showUnreadNotice(const QString& reason)
{
    if (reason.isEmpty()) {
        m_unreadNotice->clear();
        m_unreadNotice->setToolTip(QString());
        m_unreadNotice->hide();
        return;
    }
    // The reason names the database, which the page's notice of the store names already.
    m_unreadNotice->setText(tr("This document's note could not be read: what you type is joined with it later."));
    m_unreadNotice->setToolTip(reason);
    m_unreadNotice->show();
}

void ShadowViewController::saveNoteLogged(int index)
{
    if (const auto error = saveNote(index))
        miniLog().error(QStringLiteral("Error saving shadow note: ") + error->message);
}

std::optional<StoreError> ShadowViewController::saveDocument()
{
    return saveNote(m_previousSelectedIndex);
}

bool ShadowViewController::differsFromStored(const ShadowDocument& note) const
{
    // The title and path come from the list entry and go along with the text; on their own
    // they would undo a rename made in Penwick.
    return !m_stored || note.content() != m_storedContent;
}

void ShadowViewController::rememberStored(const ShadowDocument& note)
{
    m_stored = true;
    m_inRecord = true;
    m_storedContent = note.content();
    m_storedUnread = false;
    m_confirmed = { true, m_storedContent };
}

void ShadowViewController::storedNotesDidChange()
{
    followDocumentNote();
    // Only a note with nothing unsaved, and none on its way to the database, is read again.
    if (!m_document || m_document->isTransient() || !m_stored || editorText() != m_storedContent)
        return;
    if (waitsForWriter(ShadowDocument::className(), m_document->id()))
        return;
    // Read beside the window; typing meanwhile goes on (and is joined with the change when saved).
    const QString id = m_document->id();
    readNote(NoteReader::byId(ShadowDocument::className(), id), false, [this, id](NoteReader::Answer answer) {
        if (answer.records.empty() || !m_document || m_document->id() != id || m_document->isTransient() || !m_stored
            || editorText() != m_storedContent)
            return;
        if (waitsForWriter(ShadowDocument::className(), id))
            return;
        const ShadowDocument fetched = ShadowDocument::fromObjectValues(answer.records.front());
        if (fetched.content() == m_storedContent)
            return;
        m_document = fetched;
        m_document->setTransient(false);
        rememberStored(fetched);
        reloadEditorText(fetched.content().isNull() ? QString() : fetched.content());
        showsNewerTextOf(ShadowDocument::className(), id);
    });
}

void ShadowViewController::becomeInTransient()
{
    if (m_document)
        m_document->setTransient(false);
    m_edited = true;
}

bool ShadowViewController::canSaveNote() const
{
    return m_document && !m_document->isTransient();
}

} // namespace penwick
