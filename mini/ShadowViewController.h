#pragma once

#include "AppTracker.h"
#include "EditViewController.h"
#include "Models/ShadowDocument.h"
#include "ShadowItem.h"
#include "platform/store/StoreTypes.h"
#include "platform/text/TextRange.h"

#include <QMap>

#include <memory>
#include <optional>
#include <utility>

class QComboBox;
class QLabel;

namespace penwick {

class ShadowScriptRun;

// The shadow page: one note per document open in the program the user was working in, and one
// for the program itself. The documents come from the program's shadow script; notes are
// ShadowDocument records found by (path, source identifier). A note stays transient, and is
// never written, until the user types into it. The program's script runs beside the event loop:
// the program's own entry comes at once, its documents when the script answers.
//
// Without a program to attach a note to, the page says so and takes no typing.
class ShadowViewController : public EditViewController, public AppTrackerDelegate {
    Q_OBJECT
public:
    explicit ShadowViewController(QWidget* parent = nullptr);
    ~ShadowViewController() override;

    QLabel* appIconImageView() const { return m_iconView; }
    QComboBox* shadowListPopUpBtn() const { return m_popup; }
    QLabel* pathLbl() const { return m_pathLabel; }
    // Says that the document's note could not be read (the text below is not that note);
    // hidden while the note is read.
    QLabel* unreadNotice() const { return m_unreadNotice; }
    const QList<ShadowItem>& shadowList() const { return m_shadowList; }
    const std::optional<ShadowDocument>& shadowDocument() const { return m_document; }
    const std::optional<RunningApplication>& shadowApp() const { return m_shadowApp; }

    std::optional<StoreError> saveDocument() override;
    void becomeInTransient() override;
    bool canSaveNote() const override;
    void viewWillAppear() override;
    void viewWillDisappear() override;
    void storedNotesDidChange() override;
    void didSetCurrentApplication(const std::optional<RunningApplication>& application) override;

    void changeShadowListPopUpSelection(int index);
    // Whether the program's script is still to answer.
    bool isListing() const;
    // The text the page shows when no program can take a note.
    static QString noProgramText();

private:
    void chooseShadowApp();
    void refreshList();
    void showNoProgram();
    static bool sameProgram(const std::optional<RunningApplication>& a, const std::optional<RunningApplication>& b);
    void startScript(bool updating);
    void addScriptEntries(const QList<ShadowItem>& items);
    void updateScriptEntries(const QList<ShadowItem>& items);
    bool differsFromStored(const ShadowDocument& note) const;
    void rememberStored(const ShadowDocument& note);
    void restoreSelection();
    void showIconAndPath(const ShadowItem& item);
    void loadNote(const QString& path, const QString& identifier);
    // Puts the loaded note's text in (or, for a note not made yet, the source line).
    void showNote(const QString& path, const QString& unreadReason, bool sameDocument);
    std::optional<StoreError> saveNote(int index);
    void followDocumentNote();
    void showUnreadNotice(const QString& reason);
    void saveNoteLogged(int index);

    QLabel* m_iconView = nullptr;
    QComboBox* m_popup = nullptr;
    QLabel* m_pathLabel = nullptr;
    QLabel* m_unreadNotice = nullptr;
    std::optional<ShadowDocument> m_document;
    bool m_stored = false;
    bool m_inRecord = false; // the record exists, and m_storedContent is its text as last read or written
    // The text the database holds of the loaded note, as far as this page knows.
    QString m_storedContent;
    // m_storedContent is the text shown in place of the stored note, which could not be read:
    // the next save's text was not typed over the stored one.
    bool m_storedUnread = false;
    // Where the shadow notes stood when the page read the note it shows as stored; while they
    // still stand there, showing the page again reads nothing.
    std::optional<platform::store::ClassStamp> m_shownStamp;
    // What the record is known to hold (read, or written, kept or joined by the writer); a
    // failed write takes the stored text back to it.
    struct Confirmed {
        bool inRecord = false;
        QString content;
    } m_confirmed;
    QList<ShadowItem> m_shadowList;
    std::optional<ShadowItem> m_selectedItemBeforeDisappearance;
    std::optional<platform::TextRanges> m_selectedRangesBeforeDisappearance;
    QString m_textBeforeDisappearance; // the text those ranges are in
    std::optional<RunningApplication> m_shadowApp;
    QMap<QString, QString> m_scripts;
    int m_previousSelectedIndex = 0;
    std::optional<RunningApplication> m_listedApp; // the program the list was built for
    bool m_edited = false; // typed into since the note was loaded
    std::unique_ptr<ShadowScriptRun> m_scriptRun;
    bool m_awaitingScript = false;
    struct KeptSelection {
        QString id; // the note's
        platform::TextRanges ranges;
        QString text; // the text the ranges are in
    };
    std::optional<KeptSelection> m_keptSelection;
    QString m_loadedText; // the text shown when the note was loaded, which typing went over
    // The note shown may not be the document's note in the database: it was loaded while the
    // database could not be read, or from the note writer before the writer stored it (it may
    // join it into the document's note under another id). The document, to look its note up by.
    struct Document {
        QString path;
        QString identifier;
    };
    std::optional<Document> m_follow;
};

} // namespace penwick
