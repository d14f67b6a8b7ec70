#include "EditViewController.h"

#include "Extensions/Realm.h"
#include "Extensions/StringAdditions.h"
#include "MiniLog.h"
#include "MiniResources.h"
#include "NoticeLabel.h"
#include "Services/NoteWriter.h"
#include "Support/DarkModeTracker.h"
#include "TextEditor/TextEditorView.h"
#include "highlighter/EditorThemes.h"
#include "highlighter/MarkdownHighlighter.h"
#include "platform/text/HeldInputReplay.h"
#include "platform/text/SharedEnds.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace penwick {

EditViewController::EditViewController(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_header = new QHBoxLayout;
    m_header->setContentsMargins(8, 6, 8, 0);
    m_titleField = new QLineEdit(this);
    m_titleField->setObjectName(QStringLiteral("titleField"));
    m_titleField->setFrame(false);
    m_titleField->setPlaceholderText(tr("Title"));
    m_header->addWidget(m_titleField, 1);
    layout->addLayout(m_header);

    m_storeNotice = new NoticeLabel(this);
    m_storeNotice->setObjectName(QStringLiteral("storeNotice"));
    m_storeNotice->setContentsMargins(8, 0, 8, 0);
    m_storeNotice->hide();
    layout->addWidget(m_storeNotice);

    m_textEditor = new TextEditorView(this);
    m_textEditor->setObjectName(QStringLiteral("textEditor"));
    m_textEditor->setFrameShape(QFrame::NoFrame);
    layout->addWidget(m_textEditor, 1);

    m_footer = new QHBoxLayout;
    m_footer->setContentsMargins(8, 0, 8, 6);
    m_footer->addStretch(1);
    m_togglePreviewBtn = new QToolButton(this);
    m_togglePreviewBtn->setObjectName(QStringLiteral("togglePreviewBtn"));
    m_togglePreviewBtn->setText(tr("Preview"));
    m_togglePreviewBtn->setToolTip(tr("Preview the note"));
    m_togglePreviewBtn->setCheckable(true);
    m_footer->addWidget(m_togglePreviewBtn);
    layout->addLayout(m_footer);

    m_highlighter = new MarkdownHighlighter(m_textEditor, 0.0, this);
    m_highlighter->setParseAndHighlightAutomatically(true);
    m_highlighter->setResetTypingAttributes(true);
    setupEditor();
    m_highlighter->readClearTextStylesFromTextView();
    connect(m_textEditor, &platform::TextView::textDidChange, this, &EditViewController::textDidChange);
    m_textEditor->installEventFilter(this);
    m_textEditor->viewport()->installEventFilter(this);
    m_typingPause = new QTimer(this);
    m_typingPause->setSingleShot(true);
    m_typingPause->setInterval(kTypingPauseMs);
    connect(m_typingPause, &QTimer::timeout, this, [this] {
        if (canSaveNote())
            saveDocumentWithoutThrowing();
    });
    connect(m_titleField, &QLineEdit::textEdited, m_typingPause, qOverload<>(&QTimer::start));
    setPreviewState();
    followNoteWriter();
}

void EditViewController::followNoteWriter()
{
    NoteWriter* writer = NoteWriter::shared();
    if (writer != m_followedWriter) {
        disconnect(m_writerConnection);
        disconnect(m_deliveryConnection);
        m_followedWriter = writer;
        if (writer) {
            m_writerConnection = connect(writer, &NoteWriter::stateChanged, this, &EditViewController::followNoteWriter);
            m_deliveryConnection = connect(writer, &NoteWriter::delivered, this, [this] {
                if (std::exchange(m_checkWhenWritten, false) && isVisible())
                    storeDidChange();
            });
        }
    }
    // While notes cannot be stored the page says so, and where they are kept instead: in a line
    // or two, so that the popover keeps its room to type; the details on pointing at it.
    const QString notice = writer ? writer->problemSummary() : QString();
    m_storeNotice->setNotice(notice);
    m_storeNotice->setToolTip(writer ? writer->problemDescription() : QString());
    m_storeNotice->setVisible(!notice.isEmpty());
    // After the showing's own read has started, if there is one.
    QMetaObject::invokeMethod(this, &EditViewController::noteSeenMergeNotice, Qt::QueuedConnection);
    // A database that could not be read while the page showed may be readable now: the page
    // follows its changes from here on, and reads what it missed.
    if (isVisible() && !m_storeObservation.isActive()) {
        if (writer && !writer->problem())
            RealmSetup::retryOpening(true);
        m_storeObservation = Realm::observe(this, [this](const platform::store::StoreChange&) { storeDidChange(); });
        if (m_storeObservation.isActive())
            storeDidChange();
    }
}

void EditViewController::noteSeenMergeNotice()
{
    NoteWriter* writer = NoteWriter::shared();
    if (!isVisible() || m_reading || !writer || m_storeNotice->isHidden())
        return;
    const QString notice = writer->mergeNotice();
    if (!notice.isEmpty() && notice == writer->problemSummary())
        m_seenMergeNotice = notice;
}

void EditViewController::showsNewerTextOf(const QString& className, const QString& id)
{
    NoteWriter* writer = NoteWriter::shared();
    if (!writer || m_seenMergeNotice.isEmpty() || writer->mergeNotice() != m_seenMergeNotice)
        return;
    m_seenMergeNotice.clear();
    writer->endMergeNotice(className, id);
}

EditViewController::~EditViewController()
{
    m_highlighter->deactivate();
    miniLog().debug(QStringLiteral("Deinit Mini Editor Controller"));
}

std::optional<StoreError> EditViewController::saveDocument()
{
    return std::nullopt;
}

void EditViewController::viewWillAppear()
{
    setPreviewState();
    setupEditor();
    const bool dark = DarkModeTracker::applicationReadyForTheDarkSide() && DarkModeTracker::applicationIsOnTheDarkSide();
    // The theme shown already is not applied again: that would highlight a long note anew.
    const QString style = dark ? QStringLiteral("DarkTheme") : QStringLiteral("LightTheme");
    if (style != m_appliedStyle)
        applyStyle(style);
}

void EditViewController::setupEditor()
{
    m_textEditor->setMarginSize(QSizeF(10, 10));
    // Transparent, so that the popover shows through.
    QPalette palette = m_textEditor->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    m_textEditor->setPalette(palette);
    m_textEditor->viewport()->setAutoFillBackground(false);
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(15);
    m_textEditor->setFont(font);
    m_textEditor->setAutomaticLinkDetectionEnabled(true);
}

void EditViewController::setPreviewState()
{
    m_togglePreviewBtn->setEnabled(!isBlank(editorText()));
}

bool EditViewController::applyStyle(const QString& name)
{
    const QString path = miniResourcePath(name, QStringLiteral("txt"));
    if (path.isEmpty()) {
        miniLog().warning(QStringLiteral("Couldn't read mini theme. It doesn't exist"));
        return false;
    }
    m_highlighter->deactivate();
    QString error;
    const auto sheet = readEditorTheme(path, &error);
    if (!sheet) {
        miniLog().error(QStringLiteral("Exception loading theme style for mini: ") + error);
        return false;
    }
    m_highlighter->applyStylesFromStylesheet(*sheet, [name](const QStringList& errors) {
        for (const QString& e : errors)
            miniLog().error(QStringLiteral("Theme ") + name + QStringLiteral(" ") + e);
    });
    // The theme's editor colours must not paint over the popover.
    setupEditor();
    activateHighlighter();
    m_appliedStyle = name;
    return true;
}

void EditViewController::saveDocumentWithoutThrowing()
{
    if (const auto error = saveDocument())
        miniLog().error(error->message);
}

void EditViewController::showEvent(QShowEvent* event)
{
    if (!m_storeObservation.isActive())
        m_storeObservation = Realm::observe(this, [this](const platform::store::StoreChange&) { storeDidChange(); });
    followNoteWriter();
    if (!event->spontaneous())
        viewWillAppear();
    QWidget::showEvent(event);
}

void EditViewController::hideEvent(QHideEvent* event)
{
    m_storeObservation.reset();
    // At the end of the program the note was saved already (see saveForTermination): saved
    // again, a long one would be written twice while the program waits.
    if (!event->spontaneous() && !m_ending) {
        m_typedWhileHidden = false;
        viewWillDisappear();
    }
    QWidget::hideEvent(event);
}

void EditViewController::setEditorText(const QString& text)
{
    // The note shows this text already (the popover opened again on a note nobody changed):
    // putting a long one in again would take seconds, and its highlighting more. Notes are
    // stored as the view's text, with its "\n" line ends.
    if (editorText() == text) {
        setPreviewState();
        return;
    }
    // A load under way ends here; the highlighting it was to start once done stays wanted.
    const bool highlight = (m_textEditor->isLoadingSlices() && m_highlightWhenLoaded) || m_highlighter->isActive();
    m_incomingText.clear();
    m_incomingSelection.reset();
    m_textHeldBack = false;
    if (m_ending && text.size() >= kSlicedLoadLength) {
        // The program ends: the note is stored from this text, never shown.
        m_incomingText = text;
        m_textHeldBack = true;
        return;
    }
    m_loading = true;
    if (text.size() < kSlicedLoadLength) {
        m_textEditor->setString(text);
        m_loading = false;
        if (highlight && !m_highlighter->isActive())
            m_highlighter->activate();
        setPreviewState();
        return;
    }
    // A long note goes in as Penwick's long documents do, a slice per turn of the event loop, so
    // that the popover answers at once; keys typed meanwhile are typed once it is all in, and
    // the highlighter parses it then.
    m_incomingText = text;
    m_highlightWhenLoaded = highlight;
    m_highlighter->deactivate();
    if (!m_textForTheEnd)
        m_textForTheEnd = std::make_unique<platform::TextCopies>();
    m_textForTheEnd->prepare(text.size());
    m_textEditor->loadStringInSlices(text, [this] {
        m_loading = false;
        // Held back for the end of the program, with the keys done: the view's text is no
        // longer the note's.
        if (m_textHeldBack)
            return;
        m_textForTheEnd.reset();
        m_incomingText.clear();
        if (const auto ranges = std::exchange(m_incomingSelection, std::nullopt))
            m_textEditor->setSelectedRanges(*ranges);
        setPreviewState();
        if (m_highlightWhenLoaded)
            m_highlighter->activate();
    });
    setPreviewState();
}

QString EditViewController::editorText() const
{
    return m_textHeldBack || m_textEditor->isLoadingSlices() ? m_incomingText : m_textEditor->string();
}

platform::TextRanges EditViewController::editorSelection() const
{
    if (m_textHeldBack || m_textEditor->isLoadingSlices())
        return m_incomingSelection.value_or(platform::TextRanges { platform::TextRange { 0, 0 } });
    return m_textEditor->selectedRanges();
}

void EditViewController::selectRanges(const platform::TextRanges& ranges)
{
    if (m_textHeldBack || m_textEditor->isLoadingSlices())
        m_incomingSelection = ranges;
    else
        m_textEditor->setSelectedRanges(ranges);
}

void EditViewController::activateHighlighter()
{
    // A text still going in is parsed once all of it is in (see setEditorText).
    if (m_textHeldBack || m_textEditor->isLoadingSlices())
        m_highlightWhenLoaded = true;
    else
        m_highlighter->activate();
}

platform::TextRanges EditViewController::rangesAfterChange(platform::TextRanges ranges, const QString& before, const QString& after)
{
    const platform::SharedEnds same = platform::sharedEnds(before.constData(), before.size(), after.constData(), after.size());
    const auto map = [&](qsizetype place) { return platform::placeAfterChange(same, before.size(), after.size(), place); };
    for (auto& range : ranges) {
        const qsizetype start = map(range.location);
        const qsizetype end = std::max(start, map(range.location + range.length));
        range.location = start;
        range.length = end - start;
    }
    return ranges;
}

void EditViewController::reloadEditorText(const QString& text)
{
    const QString before = editorText();
    const platform::TextRanges ranges = editorSelection();
    setEditorText(text);
    // The selection keeps its place in the person's own text, wherever the other program's
    // change went.
    selectRanges(rangesAfterChange(ranges, before, text));
}

void EditViewController::readNote(NoteReader::Read read, bool holdKeys, std::function<void(NoteReader::Answer)> arrived)
{
    const quint64 generation = ++m_readGeneration;
    m_reading = true;
    m_holdingKeys = holdKeys;
    NoteReader::start(std::move(read), this, [this, generation, arrived = std::move(arrived)](NoteReader::Answer answer) {
        if (generation != m_readGeneration)
            return;
        m_reading = false;
        m_holdingKeys = false;
        arrived(std::move(answer));
        noteSeenMergeNotice();
        // Where the note put its caret; a long text still going in holds them itself, behind
        // the selection it gets once all in.
        typeHeldKeys();
        if (std::exchange(m_changedWhileReading, false) && isVisible())
            storeDidChange();
    });
}

void EditViewController::saveForTermination()
{
    m_ending = true;
    m_typingPause->stop();
    // The note being read comes in now; a long one stays out of the view (see setEditorText).
    if (m_reading)
        NoteReader::finishReads();
    const bool loading = m_textEditor->isLoadingSlices();
    if (m_textHeldBack || loading) {
        // Keys held by the view (for the text it was loading when a newer one came, if so)
        // came before those held by the page.
        TextEditorView scratch;
        scratch.resize(m_textEditor->size());
        scratch.setFont(m_textEditor->font());
        scratch.setMarginSize(QSizeF(10, 10));
        const platform::TextRanges selection = m_incomingSelection.value_or(platform::TextRanges { platform::TextRange { 0, 0 } });
        const std::optional<QString> typed = platform::HeldInputReplay::textAfter(
            platform::TextView::insertedForm(m_incomingText), selection, { &m_textEditor->heldInput(), &m_heldKeys }, scratch,
            m_textForTheEnd.get());
        if (typed) {
            if (*typed != m_incomingText) {
                m_incomingText = *typed;
                // The view's load would do the keys again, and the page's are done.
                m_heldKeys.clear();
                m_textHeldBack = true;
                becomeInTransient();
            }
        } else if (m_textHeldBack) {
            // Keys that reach past the lines around them: only the whole text in the view tells.
            m_textHeldBack = false;
            const QString text = std::exchange(m_incomingText, QString());
            const auto ranges = m_incomingSelection;
            m_ending = false;
            setEditorText(text);
            m_ending = true;
            if (ranges)
                selectRanges(*ranges);
            typeHeldKeys();
            m_textEditor->finishLoadingNow();
        } else {
            m_textEditor->finishLoadingNow();
        }
    } else {
        // Keys still held once the text was all in: what typing them costs, no more.
        typeHeldKeys();
        m_textEditor->finishLoadingNow();
    }
    if (canSaveNote())
        saveDocumentWithoutThrowing();
}

void EditViewController::stopReading()
{
    ++m_readGeneration;
    m_reading = false;
    m_holdingKeys = false;
}

bool EditViewController::waitsForWriter(const QString& className, const QString& id)
{
    NoteWriter* writer = NoteWriter::shared();
    if (!writer || !writer->hasUnsettledNote(className, id))
        return false;
    m_checkWhenWritten = true;
    return true;
}

void EditViewController::storeDidChange()
{
    // The program ends: what the page holds is stored, and changes elsewhere are not followed.
    if (m_ending)
        return;
    // What is being read may be older than this change: it is looked at once the read came.
    if (m_reading) {
        m_changedWhileReading = true;
        return;
    }
    storedNotesDidChange();
}

bool EditViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_holdingKeys)
        return QWidget::eventFilter(watched, event);
    if (watched == m_textEditor) {
        bool hold = false;
        if (event->type() == QEvent::KeyPress) {
            // Escape still closes the popover, and copying copies what shows.
            const auto* key = static_cast<const QKeyEvent*>(event);
            hold = key->key() != Qt::Key_Escape && !key->matches(QKeySequence::Copy);
        } else if (event->type() == QEvent::InputMethod) {
            hold = !static_cast<const QInputMethodEvent*>(event)->commitString().isEmpty();
        }
        if (hold) {
            m_heldKeys.holdEvent(*event);
            return true;
        }
    } else if (watched == m_textEditor->viewport()) {
        // A click would put the caret into a text about to be replaced, ahead of keys held.
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void EditViewController::typeHeldKeys()
{
    // Kept for the text held back, once the program ends (see saveForTermination).
    if (m_holdingKeys || m_textHeldBack)
        return;
    while (!m_heldKeys.isEmpty()) {
        const platform::HeldInput::Entry entry = m_heldKeys.takeFirst();
        if (entry.event)
            QCoreApplication::sendEvent(m_textEditor, entry.event.get());
    }
}

void EditViewController::textDidChange()
{
    if (m_loading || m_textHeldBack)
        return;
    setPreviewState();
    becomeInTransient();
    if (!isVisible())
        m_typedWhileHidden = true;
    m_typingPause->start();
}

void EditViewController::setTypingPauseMs(int milliseconds)
{
    m_typingPause->setInterval(milliseconds);
}

} // namespace penwick
