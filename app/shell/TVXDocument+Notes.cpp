// Scratch and shadow notes shown in a tab: read from and written to their database records,
// reloaded when the record changed elsewhere, and turned into a file document when saved as one.
#include "shell/TVXDocument.h"

#include "platform/VisibleText.h"
#include "Extensions/FileManagerAdditions.h"
#include "Extensions/Realm.h"
#include "Models/ScratchDocument.h"
#include "Models/ShadowDocument.h"
#include "Services/NoteWriter.h"
#include "platform/StandardLocations.h"
#include "platform/UserDefaults.h"
#include "platform/text/SharedEnds.h"
#include "platform/text/TextView.h"
#include "common/AppLogger.h"
#include "shell/EditorViewControllerInterface.h"
#include "sidebar/NoteSectionSupport.h"
#include "common/Prefs.h"

#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace penwick {

using platform::DocumentChange;

namespace {

// The scheme exactly as written (QUrl lower-cases it).
bool hasExactScheme(const QUrl& url, const QString& scheme)
{
    return url.toString(QUrl::FullyEncoded).startsWith(scheme + QLatin1Char(':'));
}

template <class Record>
std::optional<Record> noteRecord(const QUrl& url, const QString& scheme)
{
    if (url.isEmpty() || url.host().isEmpty() || !hasExactScheme(url, scheme))
        return std::nullopt;
    return Realm::objectForPrimaryKey<Record>(url.host());
}

// Whether the database answers, without an error, that it holds no record of this id, and no
// write of one waits in the note writer: the record was deleted.
template <class Record>
bool recordIsGone(const QString& id)
{
    StoreError error { StoreErrorCode::Sql, QString(), QString() };
    if (id.isEmpty() || Realm::contains<Record>(id, &error))
        return false;
    if (!error.message.isEmpty() || !error.domain.isEmpty())
        return false; // unreadable is not gone
    const NoteWriter* writer = NoteWriter::shared();
    return !(writer && writer->hasUnsettledNote(Record::className(), id));
}

// Two absent dates are equal; an absent and a present one differ.
bool sameDate(const QDateTime& a, const QDateTime& b)
{
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    return a == b;
}

} // namespace

QIcon TVXDocument::scratchNoteIcon()
{
    const QString path = platform::resourcesDirectory() + QStringLiteral("/Images/scratchNote.svg");
    return checkIfFileExists(path) ? QIcon(path) : QIcon();
}

std::optional<ScratchDocument> TVXDocument::asScratchDocument() const
{
    return noteRecord<ScratchDocument>(m_pseudoURL, QStringLiteral("pwscratch"));
}

std::optional<ShadowDocument> TVXDocument::asShadowDocument() const
{
    return noteRecord<ShadowDocument>(m_pseudoURL, QStringLiteral("pwshadow"));
}

void TVXDocument::loadNote(const QString& content)
{
    setContents(content);
    m_noteBaseContent = content;
    // Loading tells the window the text changed, which ends the quick-open state; the tab keeps it.
    const bool quickOpen = m_isQuickOpen;
    // A note reloaded while shown keeps the caret where the person left it.
    reloadNoteKeepingTheCaret();
    m_isQuickOpen = quickOpen;
}

void TVXDocument::reloadNoteKeepingTheCaret()
{
    auto* editor = editorViewController();
    platform::TextView* view = editor ? editor->getEditorTextView() : nullptr;
    if (!view) {
        if (editor)
            editor->loadDocument();
        return;
    }
    const QString before = view->string();
    const platform::TextRange selected = view->selectedRange();
    editor->loadDocument();
    const auto place = [view, before, selected] {
        const QString after = view->string();
        const platform::SharedEnds same = platform::sharedEnds(before.constData(), before.size(), after.constData(), after.size());
        const qsizetype start = platform::placeAfterChange(same, before.size(), after.size(), selected.location);
        const qsizetype end = std::max(start, platform::placeAfterChange(same, before.size(), after.size(), selected.location + selected.length));
        view->setSelectedRange({ start, end - start });
    };
    if (view->isLoadingSlices()) {
        // A long text is still going in: the caret goes back once all of it is there.
        QObject::connect(view, &platform::TextView::loadDidFinish, view, place, Qt::SingleShotConnection);
        return;
    }
    place();
}

void TVXDocument::setAsScratchDocument(const ScratchDocument& note, const QUrl& url, const QString& title)
{
    becomeNote(url, title, scratchNoteIcon(), note.updatedDate(), note.content());
}

void TVXDocument::setAsShadowDocument(const ShadowDocument& note, const QIcon& icon, const QUrl& url, const QString& title)
{
    becomeNote(url, title, icon, note.updatedDate(), note.content());
}

void TVXDocument::becomeNote(const QUrl& url, const QString& title, const QIcon& icon, const QDateTime& updatedDate,
    const QString& content)
{
    m_pseudoURL = url;
    setDisplayName(title);
    m_icon = icon;
    // Whatever the record's date, the loaded text is the record's as of now.
    setFileModificationDate(updatedDate);
    loadNote(content.isNull() ? QString() : content);
    showNewTitle();
}

void TVXDocument::awaitNote(const QUrl& url, const QString& title, const QIcon& icon)
{
    m_awaitingNote = true;
    becomeNote(url, title, icon, QDateTime(), QString());
    applyAwaitingToEditor();
    m_awaitedNoteObservation = Realm::observe(this, [this](const platform::store::StoreChange&) { fillAwaitedNote(); });
    setSaveProblem(QStringLiteral("The note “%1” is shown once the notes database can be read; until then nothing can be typed here.")
                       .arg(platform::visibleText(title)));
}

void TVXDocument::applyAwaitingToEditor()
{
    // Read-only refuses typing, pastes, drops and commands alike: an empty text typed into
    // would have to be joined with the record's, or be lost under it.
    if (auto* editor = m_editor && m_editorObject ? m_editor : nullptr) {
        if (platform::TextView* view = editor->getEditorTextView())
            view->setReadOnly(m_awaitingNote);
    }
}

bool TVXDocument::fillAwaitedNote()
{
    if (!m_awaitingNote)
        return true;
    if (!RealmSetup::isAvailable())
        return true; // still being opened, or held: the record is read once it opens
    if (const auto shadow = asShadowDocument()) {
        m_awaitingNote = false;
        applyAwaitingToEditor();
        setSaveProblem(QString());
        const auto [url, title] = shadow->makePathURLAndTitle();
        setAsShadowDocument(*shadow, note_sections::iconForShadowDocument(*shadow), url.value_or(m_pseudoURL), title);
    } else if (const auto scratch = asScratchDocument()) {
        m_awaitingNote = false;
        applyAwaitingToEditor();
        setSaveProblem(QString());
        const auto [url, title] = scratch->makePathURLAndTitle();
        setAsScratchDocument(*scratch, url.value_or(m_pseudoURL), title);
    } else {
        // Unreadable is not gone: the tab waits for a read that answers.
        return !noteRecordIsGone();
    }
    // Not from within its own call.
    QMetaObject::invokeMethod(this, [this] {
        if (!m_awaitingNote)
            m_awaitedNoteObservation.reset();
    }, Qt::QueuedConnection);
    return true;
}

bool TVXDocument::saveMiniDocument()
{
    // Nothing could be typed into a note still to be read: its record is not written over.
    if (m_awaitingNote)
        return true;
    if (!isDocumentEdited())
        return true;
    NoteWriter* writer = NoteWriter::shared();
    const QString text = editorText(true);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QString className;
    platform::store::ObjectValues record;
    if (auto scratch = asScratchDocument()) {
        scratch->setContent(text);
        scratch->setUpdatedDate(now);
        className = ScratchDocument::className();
        record = scratch->toObjectValues();
    } else if (auto shadow = asShadowDocument()) {
        shadow->setContent(text);
        shadow->setUpdatedDate(now);
        className = ShadowDocument::className();
        record = shadow->toObjectValues();
    } else {
        // Deleted while shown: the tab goes on as a draft of the note's name.
        return noteRecordIsGone() && keepTabOfDeletedNote();
    }
    if (!writer) {
        appLog().error(RealmSetup::unavailableError().message);
        return false;
    }
    // The write waits for the database on the writer's thread, never here. From now on the
    // writer answers for the text: it reaches the record, or the file of kept notes beside
    // the database. The date is the record's as soon as it is written, so that the change
    // notification of that write finds nothing to reload.
    // Should another program have stored a text since this tab read the record, both are kept.
    const QDateTime before = fileModificationDate();
    const QString base = m_noteBaseContent;
    m_noteBaseContent = text;
    setFileModificationDate(now);
    updateChangeCount(DocumentChange::Cleared);
    QPointer<TVXDocument> self(this);
    writer->update(className, record, { QStringLiteral("content"), QStringLiteral("updatedDate") },
        [self, url = m_pseudoURL, before, now, text, base](const NoteWriter::Result& result) {
            if (result.outcome == NoteWriter::Outcome::Merged) {
                // Shown at once unless typed into since; else the next save joins that typing
                // in, over the text it was typed over.
                if (self && self->m_pseudoURL == url && !self->isDocumentEdited() && self->m_noteBaseContent == text)
                    self->loadNote(result.storedContent);
                return;
            }
            if (result.outcome != NoteWriter::Outcome::Failed)
                return;
            appLog().error(result.error ? result.error->message : QStringLiteral("The note could not be saved."));
            // Refused for good: the tab, if it still shows the note (or what was the note, since
            // deleted), holds the only copy, so it counts as unsaved again and the record's date
            // stays the one it read.
            if (!self || (self->m_pseudoURL != url && self->m_deletedNoteURL != url))
                return;
            if (self->m_pseudoURL == url) {
                if (self->fileModificationDate() == now)
                    self->setFileModificationDate(before);
                if (self->m_noteBaseContent == text)
                    self->m_noteBaseContent = base;
            }
            self->updateChangeCount(DocumentChange::Done);
            // The record went while the text was on its way to it: the text goes to a draft.
            if (self->m_pseudoURL != url || self->noteRecordIsGone())
                self->keepTabOfDeletedNote();
        },
        base);
    return true;
}

void TVXDocument::restoreMiniDocument()
{
    if (m_awaitingNote) {
        fillAwaitedNote();
        return;
    }
    std::optional<QString> content;
    std::optional<QDateTime> updated;
    if (const auto shadow = asShadowDocument()) {
        content = shadow->content();
        updated = shadow->updatedDate();
    } else if (const auto scratch = asScratchDocument()) {
        content = scratch->content();
        updated = scratch->updatedDate();
    }
    if (!content) {
        if (noteRecordIsGone())
            keepTabOfDeletedNote();
        return;
    }
    if (sameDate(*updated, fileModificationDate()))
        return;
    // Never over unsaved typing, nor over a save still on its way: the save joins the newer
    // text in instead.
    if (isDocumentEdited())
        return;
    if (NoteWriter* writer = NoteWriter::shared();
        writer && (writer->hasUnsettledNote(ScratchDocument::className(), m_pseudoURL.host())
            || writer->hasUnsettledNote(ShadowDocument::className(), m_pseudoURL.host())))
        return;
    // The record is newer than what this tab last saved: it wins. The date is taken so that
    // the next change notification finds nothing to reload.
    setFileModificationDate(*updated);
    loadNote(content->isNull() ? QString() : *content);
}

bool TVXDocument::noteRecordIsGone() const
{
    if (hasExactScheme(m_pseudoURL, QStringLiteral("pwscratch")))
        return recordIsGone<ScratchDocument>(m_pseudoURL.host());
    if (hasExactScheme(m_pseudoURL, QStringLiteral("pwshadow")))
        return recordIsGone<ShadowDocument>(m_pseudoURL.host());
    return false;
}

bool TVXDocument::keepTabOfDeletedNote()
{
    if (!m_pseudoURL.isEmpty()) {
        // The tab says so at once and becomes an untitled document of the note's name: its
        // whole text goes to a draft that the session lists, and closing it asks, as for any
        // untitled document. The deletion stands: the record is not made again.
        const QString name = displayName();
        appLog().info(QStringLiteral("The note %1 shown in a tab was deleted; the tab keeps its text as a draft").arg(name));
        m_deletedNoteURL = std::exchange(m_pseudoURL, QUrl());
        m_noteBaseContent.clear();
        // Typed into or not, the tab now holds the only copy of the text: unsaved work.
        updateChangeCount(DocumentChange::Done);
        setSaveProblem(QStringLiteral("The note “%1” was deleted. What you type here is kept as a draft until you close this tab.").arg(platform::visibleText(name)));
        setFileDeleted(true);
    }
    if (!isDocumentEdited())
        return true;
    if (auto* editor = editorViewController())
        editor->setChangedSinceLastTempAutoSave(true);
    return autoSaveToTempFile();
}

bool TVXDocument::keepTextIfNoteDeleted()
{
    // A tab whose note was never read holds no text of its own to keep.
    if (!isNote() || m_awaitingNote || !noteRecordIsGone())
        return true;
    return keepTabOfDeletedNote();
}

bool TVXDocument::persistMiniDocumentToFile(QObject* sender)
{
    // The platform's save (a panel for a note, which has no file), not the note's own.
    const bool saved = platform::Document::saveDocument(sender ? sender : this);
    setIsQuickOpen(false);
    return saved;
}

void TVXDocument::detachNoteAfterFileWrite()
{
    if (m_pseudoURL.isEmpty())
        return;
    const auto scratch = asScratchDocument();
    const auto shadow = scratch ? std::nullopt : asShadowDocument();
    if (scratch || shadow) {
        // The setting keeps its stored sense: on deletes the record, off keeps it with the text.
        if (platform::UserDefaults::standard().boolForKey(Prefs::DOCS_RETAIN_DOC_AFTER_SAVE)) {
            RealmChanges removal;
            if (scratch)
                removal.removeObject<ScratchDocument>(scratch->id());
            else
                removal.removeObject<ShadowDocument>(shadow->id());
            // The file holds the text; a record that cannot be removed stays.
            const auto logIfRefused = [](const std::optional<StoreError>& error) {
                if (error)
                    appLog().error(error->message);
            };
            logIfRefused(Realm::queueWrite(removal, logIfRefused));
        } else {
            saveMiniDocument();
        }
        appLog().info(QStringLiteral("Deleted document"));
    }
    m_pseudoURL.clear();
    m_icon = QIcon();
}

} // namespace penwick
