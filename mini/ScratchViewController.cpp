#include "ScratchViewController.h"

#include "Extensions/DateTemplateFormatting.h"
#include "Extensions/Realm.h"
#include "MiniLog.h"
#include "Services/NoteWriter.h"
#include "TextEditor/TextEditorView.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>

namespace penwick {

ScratchViewController::ScratchViewController(QWidget* parent)
    : EditViewController(parent)
{
    setObjectName(QStringLiteral("ScratchViewController"));
    m_addButton = new QToolButton(this);
    m_addButton->setObjectName(QStringLiteral("addNewScratchNoteBtn"));
    m_addButton->setText(QStringLiteral("+"));
    m_addButton->setToolTip(tr("New scratch note"));
    headerLayout()->addWidget(m_addButton);
    connect(m_addButton, &QToolButton::clicked, this, [this] { addNewScratchNote(); });
    connect(titleField(), &QLineEdit::textEdited, this, [this] { becomeInTransient(); });
}

QString ScratchViewController::untitledTitle(const QDateTime& now, const QLocale& locale)
{
    QString date = formatDateFromTemplate(now, QStringLiteral("yy-MM-dd HH:mm"), locale);
    date.remove(QLatin1Char(','));
    return QStringLiteral("Untitled - ") + date;
}

void ScratchViewController::loadDocument()
{
    stopReading();
    if (m_document && m_document->isTransient()) {
        m_document->setTitle(untitledTitle(now(), m_locale));
        titleField()->setText(m_document->title());
        return;
    }
    NoteWriter* writer = NoteWriter::shared();
    const auto unsettled = m_document && writer ? writer->unsettledNote(ScratchDocument::className(), m_document->id()) : std::nullopt;
    if (unsettled) {
        // Not in the database yet (waiting for its lock, or kept beside it): the page's own
        // note is the newest there is.
        m_document = ScratchDocument::fromObjectValues(*unsettled);
        m_document->setTransient(false);
    } else if (m_document && m_stored) {
        // No commit of any program touched the scratch notes since the page showed this note
        // as stored: it still shows it, and its text (megabytes, maybe) is not read again.
        const auto stamp = Realm::classStamp<ScratchDocument>();
        if (stamp && m_shownStamp == stamp && titleField()->text() == m_storedTitle && editorText() == m_storedContent) {
            m_document->setTransient(false);
            return;
        }
        m_shownStamp.reset();
        // Read beside the window, which shows the note as it was meanwhile; keys typed before
        // the newer text is in are typed into it once it is.
        const QString id = m_document->id();
        const QString shownTitle = titleField()->text();
        const QString shown = editorText();
        readNote(NoteReader::byId(ScratchDocument::className(), id), true, [this, id, stamp, shownTitle, shown](NoteReader::Answer answer) {
            // Put in meanwhile by other means than keys (a drop): the note stays as the page knows
            // it, and that text is joined with the record's when saved.
            if (!m_document || m_document->id() != id || editorText() != shown)
                return;
            if (answer.records.empty() && !answer.error) {
                // Deleted elsewhere.
                makeNewNote();
                return;
            }
            if (answer.error) {
                // Unreadable: the note stays as this page knows it.
                miniLog().error(QStringLiteral("Error reading scratch document: ") + answer.error->message);
                return;
            }
            const ScratchDocument fetched = ScratchDocument::fromObjectValues(answer.records.front());
            m_document = fetched;
            m_document->setTransient(false);
            rememberStored(fetched);
            // Taken before the read: a commit in between makes the next showing read again.
            m_shownStamp = stamp;
            // A title typed meanwhile stays (and is stored as typed).
            if (titleField()->text() == shownTitle)
                titleField()->setText(fetched.title());
            reloadEditorText(fetched.content());
            if (fetched.content() != shown)
                showsNewerTextOf(ScratchDocument::className(), id);
        });
        return;
    }
    // A note that was never stored keeps its text in memory until a save succeeds.
    if (!m_document) {
        makeNewNote();
        return;
    }
    setEditorText(m_document->content());
    titleField()->setText(m_document->title());
}

void ScratchViewController::makeNewNote()
{
    ScratchDocument note;
    note.setId(makeRecordId());
    note.setCreatedDate(QDateTime::currentDateTimeUtc());
    note.setTransient(true);
    note.setTitle(untitledTitle(now(), m_locale));
    m_document = note;
    m_stored = false;
    m_inRecord = false;
    m_confirmed = {};
    setEditorText(QString());
    titleField()->setText(note.title());
}

std::optional<StoreError> ScratchViewController::saveDocument()
{
    if (!m_document || m_document->isTransient())
        return std::nullopt;
    const QString title = titleField()->text();
    const QString content = editorText();
    if (!differsFromStored(title, content))
        return std::nullopt;
    ScratchDocument note = *m_document;
    note.setUpdatedDate(QDateTime::currentDateTimeUtc());
    note.setTitle(title);
    note.setContent(content);
    // The text is kept in memory whatever happens to the write.
    m_document = note;
    NoteWriter* writer = NoteWriter::shared();
    if (!writer)
        return RealmSetup::unavailableError();
    // The write waits for the database on the writer's thread, never here. The text was typed
    // over the record's as last read: should it hold another by then, both are kept. A record
    // already there gets only what was changed here: a title given in Penwick meanwhile stays
    // unless the title was edited here too.
    const bool inRecord = m_inRecord;
    const std::optional<QString> base = inRecord ? std::optional<QString>(m_storedContent) : std::nullopt;
    QStringList fields;
    if (inRecord) {
        fields = { QStringLiteral("content"), QStringLiteral("updatedDate") };
        if (title != m_storedTitle)
            fields << QStringLiteral("title");
    }
    m_storedTitle = title;
    m_storedContent = content;
    m_stored = false;
    m_inRecord = true;
    QPointer<ScratchViewController> self(this);
    writer->change(ScratchDocument::className(), note.toObjectValues(), fields, [self, note](const NoteWriter::Result& result) {
        if (!self)
            return;
        const bool current = self->m_document && self->m_document->id() == note.id();
        const bool unchangedSince = current && self->m_storedTitle == note.title() && self->m_storedContent == note.content();
        if (result.outcome == NoteWriter::Outcome::Failed) {
            miniLog().error(QStringLiteral("Error saving scratch document: ") + (result.error ? result.error->message : QString()));
            // Not written: the record still holds what it held before, and the next save is
            // typed over that, not over this text.
            if (unchangedSince) {
                self->m_inRecord = self->m_confirmed.inRecord;
                self->m_storedTitle = self->m_confirmed.title;
                self->m_storedContent = self->m_confirmed.content;
            }
            return;
        }
        if (current && !(result.outcome == NoteWriter::Outcome::Stored && unchangedSince))
            self->m_shownStamp.reset();
        if (current)
            self->m_confirmed = { true, note.title(), result.outcome == NoteWriter::Outcome::Merged ? result.storedContent : note.content() };
        if (result.outcome == NoteWriter::Outcome::Stored && unchangedSince) {
            self->m_stored = true;
            // Written over the note as the page last knew it, with no other commit between:
            // the record holds this page's title and text, as of this write.
            if (self->m_shownStamp && result.classVersion == self->m_shownStamp->version + 1)
                self->m_shownStamp->version = result.classVersion;
            else
                self->m_shownStamp.reset();
        } else if (result.outcome == NoteWriter::Outcome::Merged && unchangedSince
            && self->editorText() == note.content() && self->titleField()->text() == note.title()) {
            // Shown at once unless typed into since; else the next save joins that typing in,
            // over the text it was typed over.
            self->m_document->setContent(result.storedContent);
            self->m_storedContent = result.storedContent;
            self->m_stored = true;
            self->reloadEditorText(result.storedContent);
        }
    }, base);
    return std::nullopt;
}

bool ScratchViewController::differsFromStored(const QString& title, const QString& content) const
{
    return !m_stored || title != m_storedTitle || content != m_storedContent;
}

void ScratchViewController::rememberStored(const ScratchDocument& note)
{
    m_stored = true;
    m_inRecord = true;
    m_storedTitle = note.title();
    m_storedContent = note.content();
    m_confirmed = { true, m_storedTitle, m_storedContent };
}

void ScratchViewController::storedNotesDidChange()
{
    // Only a note stored as shown, and none on its way to the database, is read again.
    if (!m_document || m_document->isTransient() || !m_stored)
        return;
    if (waitsForWriter(ScratchDocument::className(), m_document->id()))
        return;
    // Read beside the window; typing meanwhile goes on (and is joined with the change when saved).
    const QString id = m_document->id();
    readNote(NoteReader::byId(ScratchDocument::className(), id), false, [this, id](NoteReader::Answer answer) {
        if (answer.records.empty())
            return;
        if (!m_document || m_document->id() != id || m_document->isTransient() || !m_stored)
            return;
        if (waitsForWriter(ScratchDocument::className(), id))
            return;
        const ScratchDocument fetched = ScratchDocument::fromObjectValues(answer.records.front());
        const bool titleUnedited = titleField()->text() == m_storedTitle;
        // A title given in Penwick shows here unless the title was edited here too, also while the
        // text holds unsaved typing.
        if (titleUnedited && fetched.title() != m_storedTitle) {
            m_storedTitle = fetched.title();
            m_confirmed.title = m_storedTitle;
            m_document->setTitle(m_storedTitle);
            titleField()->setText(m_storedTitle);
        }
        if (!titleUnedited || editorText() != m_storedContent || fetched.content() == m_storedContent)
            return;
        m_document = fetched;
        m_document->setTransient(false);
        rememberStored(fetched);
        reloadEditorText(fetched.content());
        showsNewerTextOf(ScratchDocument::className(), id);
    });
}

void ScratchViewController::becomeInTransient()
{
    if (m_document)
        m_document->setTransient(false);
}

bool ScratchViewController::canSaveNote() const
{
    return m_document && !m_document->isTransient();
}

void ScratchViewController::viewWillAppear()
{
    keepSelectionTypedWhileHidden(m_selectedRangesBeforeDisappearance, m_textBeforeDisappearance);
    loadDocument();
    if (m_selectedRangesBeforeDisappearance) {
        // The note may have changed meanwhile (in Penwick, or joined with it): the selection
        // keeps its place in the text around it.
        selectRanges(rangesAfterChange(*m_selectedRangesBeforeDisappearance, m_textBeforeDisappearance, editorText()));
        m_selectedRangesBeforeDisappearance.reset();
    }
    m_selectedDocumentIdBeforeDisappearance.reset();
    m_addButton->show();
    EditViewController::viewWillAppear();
    typeHeldKeys();
}

void ScratchViewController::viewWillDisappear()
{
    if (m_document)
        m_selectedDocumentIdBeforeDisappearance = m_document->id();
    m_selectedRangesBeforeDisappearance = editorSelection();
    m_textBeforeDisappearance = editorText();
    m_addButton->hide();
    if (m_document && !m_document->isTransient()) {
        if (const auto error = saveDocument())
            miniLog().error(QStringLiteral("Error saving scratch document: ") + error->message);
    }
    EditViewController::viewWillDisappear();
}

std::optional<StoreError> ScratchViewController::createDocument()
{
    if (m_document && !m_document->isTransient()) {
        if (auto error = saveDocument())
            return error;
    }
    m_document.reset();
    m_stored = false;
    loadDocument();
    setupEditor();
    typeHeldKeys();
    m_selectedRangesBeforeDisappearance.reset();
    m_selectedDocumentIdBeforeDisappearance.reset();
    miniLog().debug(QStringLiteral("Created new untitled scratch document"));
    return std::nullopt;
}

bool ScratchViewController::addNewScratchNote()
{
    if (const auto error = createDocument()) {
        miniLog().error(QStringLiteral("Error creating document: ") + error->message);
        return false;
    }
    textEditor()->setFocus();
    return true;
}

} // namespace penwick
