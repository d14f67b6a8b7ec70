#pragma once

#include "Models/RecordSupport.h"
#include "NoteReader.h"
#include "NoticeLabel.h"
#include "platform/Observation.h"
#include "platform/text/HeldInput.h"
#include "platform/text/TextCopies.h"
#include "platform/text/TextRange.h"

#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <memory>
#include <optional>

class QHBoxLayout;
class QLabel;

namespace penwick {

class MarkdownHighlighter;
class NoteWriter;
class TextEditorView;

// The base of PenwickMini's note pages: a highlighted Markdown text view, a title field and
// the preview button (enabled only while there is visible text), in PenwickMini's light or
// dark theme. The pages fill in the save hooks; the popover talks to a page only through them.
// The page's appearance events are its own show and hide.
class EditViewController : public QWidget {
    Q_OBJECT
public:
    explicit EditViewController(QWidget* parent = nullptr);
    ~EditViewController() override;

    TextEditorView* textEditor() const { return m_textEditor; }
    QLineEdit* titleField() const { return m_titleField; }
    QToolButton* togglePreviewBtn() const { return m_togglePreviewBtn; }
    MarkdownHighlighter* highlighter() const { return m_highlighter; }
    // The line above the text that says when notes cannot be stored; hidden while they can.
    QLabel* storeNotice() const { return m_storeNotice; }
    // The note's text as the page holds it: while a long one still goes into the view, all of it.
    QString editorText() const;
    // The selection in that text (while a long one goes in, the one it gets once all of it is in).
    platform::TextRanges editorSelection() const;
    // A text of this many units or more goes into the view a slice per turn of the event loop.
    static constexpr qsizetype kSlicedLoadLength = 64 * 1024;
    // A note is being read for the page (off the window's thread).
    bool isReadingNote() const { return m_reading; }
    // At a quit or a termination, before anything else: the note is stored with every key
    // typed, also those held while it was read or still goes into the view. A long note is not
    // put into the view for that (seconds of the window's thread on a busy machine): the keys
    // are done on the text it gets (see HeldInputReplay). From here on the page puts no long
    // text into the view.
    void saveForTermination();

    // --- Hooks of the pages ---
    // Writes the note; the error when that failed. The base writes nothing and succeeds.
    virtual std::optional<StoreError> saveDocument();
    // The loaded note is no longer transient, so that a later save writes it.
    virtual void becomeInTransient() {}
    // Whether the save-note command is enabled.
    virtual bool canSaveNote() const { return false; }
    // Called when the page is about to be shown and hidden.
    virtual void viewWillAppear();
    virtual void viewWillDisappear() {}
    // The database changed (in this or another program) while the page is shown: a page whose
    // note holds no unsaved typing shows the record's newer text.
    virtual void storedNotesDidChange() {}

    void setupEditor();
    void setPreviewState();
    // Loads PenwickMini's theme `name` ("LightTheme", "DarkTheme"); false when it is missing
    // or unreadable (the highlighter then keeps its styles).
    bool applyStyle(const QString& name);
    // The theme the editor shows now.
    QString appliedStyle() const { return m_appliedStyle; }
    void saveDocumentWithoutThrowing();

    // Typing (in the text or the title) is stored once it pauses this long, so that a crash
    // loses at most the last moments.
    static constexpr int kTypingPauseMs = 1000;
    void setTypingPauseMs(int milliseconds);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // Puts a note's text into the view as a load: it does not count as typing.
    void setEditorText(const QString& text);
    // The same for a newer text of the note shown (another program's change, or both programs'
    // changes joined): the selection keeps its place in the text around it.
    void reloadEditorText(const QString& text);
    // Reads a note off the window's thread (see NoteReader); `arrived` runs with it on a later
    // turn of the event loop, unless another read started since or stopReading() was called.
    // Meanwhile the page shows what it had. With `holdKeys`, keys typed into the text meanwhile
    // are held, and typed in the order they came once the text read is put in (or, should the
    // read bring none, once it came). Changes to the database reported meanwhile are looked at
    // once it came.
    void readNote(NoteReader::Read read, bool holdKeys, std::function<void(NoteReader::Answer)> arrived);
    // The read under way is of no use any more; keys it held wait until typeHeldKeys().
    void stopReading();
    // Whether the note writer still holds the note (on its way to the database). A change
    // reported meanwhile is then looked at again once the writer has handed the note back: the
    // writer's own commit can be seen before that, and be the last change the page hears of.
    bool waitsForWriter(const QString& className, const QString& id);
    // Selects ranges of editorText(): at once, or once a text going in is all in.
    void selectRanges(const platform::TextRanges& ranges);
    // The highlighter parses the text, now or (while a text goes in) once all of it is in.
    void activateHighlighter();
    // Ranges of `before` where they are in `after`, a text changed in one place (as a note is
    // by another program, or by joining both programs' changes).
    static platform::TextRanges rangesAfterChange(platform::TextRanges ranges, const QString& before, const QString& after);
    // The page shows another program's newer text of its note (of the class, with the id) in
    // place of the text it showed: a notice of an earlier join of that note, once seen, tells of
    // a state gone, and goes.
    void showsNewerTextOf(const QString& className, const QString& id);
    // The row above the editor; pages add their controls to it.
    QHBoxLayout* headerLayout() const { return m_header; }
    QHBoxLayout* footerLayout() const { return m_footer; }

    bool eventFilter(QObject* watched, QEvent* event) override;
    // Types the keys held while a note was read (none while one still is), where the caret is.
    void typeHeldKeys();
    // Keys went into the text since the page was last hidden (held ones, typed once the note
    // they waited for was in): a selection remembered at hiding is older than the text now, and
    // the caret those keys left, with its text, is the one to keep.
    void keepSelectionTypedWhileHidden(std::optional<platform::TextRanges>& ranges, QString& text) const
    {
        if (ranges && m_typedWhileHidden) {
            ranges = editorSelection();
            text = editorText();
        }
    }

private:
    void textDidChange();
    void storeDidChange();
    // Shows the note writer's trouble, if any, and follows it.
    void followNoteWriter();
    // Takes the notice of a join as seen once it shows over a text read after the join: a text
    // still being read is the one the notice tells of, not a newer one.
    void noteSeenMergeNotice();

    TextEditorView* m_textEditor = nullptr;
    QPointer<QLineEdit> m_titleField;
    QPointer<QToolButton> m_togglePreviewBtn;
    MarkdownHighlighter* m_highlighter = nullptr;
    QHBoxLayout* m_header = nullptr;
    QHBoxLayout* m_footer = nullptr;
    QString m_appliedStyle;
    NoticeLabel* m_storeNotice = nullptr;
    QPointer<NoteWriter> m_followedWriter;
    QMetaObject::Connection m_writerConnection;
    QMetaObject::Connection m_deliveryConnection;
    platform::Observation m_storeObservation;
    bool m_loading = false;
    // The text going into the view a slice at a time, while it does; or, once the program ends,
    // a long text that is not put in at all.
    QString m_incomingText;
    bool m_ending = false;
    bool m_textHeldBack = false; // m_incomingText stands for the view's text, which is not put in
    // Memory readied while a long text goes in, for that text with the keys held meanwhile,
    // should the program end before it is in.
    std::unique_ptr<platform::TextCopies> m_textForTheEnd;
    std::optional<platform::TextRanges> m_incomingSelection;
    bool m_highlightWhenLoaded = false;
    QTimer* m_typingPause = nullptr;
    quint64 m_readGeneration = 0;
    bool m_reading = false;
    bool m_holdingKeys = false;
    bool m_changedWhileReading = false;
    bool m_checkWhenWritten = false;
    bool m_typedWhileHidden = false;
    QString m_seenMergeNotice; // the notice of a join, as this page showed it to the person
    platform::HeldInput m_heldKeys;
};

} // namespace penwick
