#pragma once

#include "Models/RecordSupport.h"
#include "platform/store/Database.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace penwick {

// Writes notes (scratch and shadow records) into the shared database on a thread of its own,
// with a connection of its own, so that a database another program holds locked never makes
// the window wait: a write waits there until the lock is free.
//
// When the database cannot take notes at all (the file is damaged, written by a newer
// program, or cannot be opened or written), every note given to it is kept in a file beside
// the database ("<program> unsaved notes.json") instead (in the cache folder, or else the
// runtime folder, when the database's folder cannot be written), and taken into the database, and out
// of that file, as soon as the database can take it: at once when the writer starts, then
// every few seconds and at every new note. Notes still waiting when the writer ends go to that
// file too, so nothing given to it is lost.
class NoteWriter : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Stored, // committed to the database
        Kept,   // kept in the file beside the database, until the database can take it
        Failed, // refused for good (the record to update is gone); `error` says why
        Merged, // committed, joined with a text another program stored meanwhile
    };
    struct Result {
        Outcome outcome = Outcome::Stored;
        std::optional<StoreError> error; // Failed: why; Kept: why the database cannot take it
        QString storedContent; // Merged: the note's text as stored now
        qint64 classVersion = 0; // Stored, Merged: the change counter of the note's class right after this write
        // Stored, Merged: the id of the note it went into, when that is not its own: a note made
        // for a document whose note is in the database under another id (made while the
        // database could not be read) is joined into that note, so that a document keeps one.
        QString storedId {};
    };
    using Completion = std::function<void(const Result&)>;

    // `databasePath` is opened with RealmSetup's configuration, when there is a note to write
    // or kept notes to take in; `keptNotesPath` is the file of notes the database could not
    // take. `problem`: why the database could not be opened just now, if it could not.
    NoteWriter(const QString& databasePath, const QString& keptNotesPath, std::optional<StoreError> problem = std::nullopt,
        QObject* parent = nullptr);
    ~NoteWriter() override;

    // The writer of the database RealmSetup opened (made by RealmSetup); null when none.
    static NoteWriter* shared();
    // "<program> unsaved notes.json" beside `databasePath`.
    static QString keptNotesPathFor(const QString& databasePath, const QString& programName);

    // The places a kept-notes file beside the database may also be kept in, that one first.
    static QStringList keptNotesPlaces(const QString& keptNotesPath);
    // The first of these places that can be written, as far as can be told without writing.
    static QString preferredKeptNotesPath(const QStringList& places);

    QString databasePath() const { return m_databasePath; }
    // Where notes are kept when the database cannot take them: beside it, unless that folder
    // cannot be written.
    QString keptNotesPath() const;

    // Queues the whole record: inserted, or replacing the stored one. A later note with the
    // same id replaces a queued one that has not been written yet.
    //
    // `baseContent`: the note's text as the caller last read or stored it, which its text was
    // typed over. When the record holds another text by the time of the write (another program
    // stored one), the record gets both programs' changes joined (see mergeNoteTexts) and the
    // outcome is Merged, so that no program ever writes over a text it has not seen. The same
    // goes for a note whose record is not in the database while its document's note is (see
    // Result::storedId): it is joined into that note over `baseContent` (the empty text when
    // none is given).
    void put(const QString& className, const platform::store::ObjectValues& record, Completion done = {},
        std::optional<QString> baseContent = std::nullopt);
    // Queues a change of these fields of a stored record, keeping its other fields as the
    // database holds them then; Failed when the record is gone. `record` is the whole record
    // as the caller knows it: what is kept in the file when the database cannot take it.
    void update(const QString& className, const platform::store::ObjectValues& record, const QStringList& fields,
        Completion done = {}, std::optional<QString> baseContent = std::nullopt);

    // Queues a change of these fields of the record, keeping its other fields as the database
    // holds them then; a record that is gone is inserted whole, as put() inserts it.
    // `writtenApart`: the text was typed while the stored note could not be read, over
    // `baseContent` shown instead; joined with the stored text as joinNoteTextsWrittenApart
    // does, and the notice says so.
    void change(const QString& className, const platform::store::ObjectValues& record, const QStringList& fields,
        Completion done = {}, std::optional<QString> baseContent = std::nullopt, bool writtenApart = false);

    template <class Record>
    void put(const Record& record, Completion done = {}, std::optional<QString> baseContent = std::nullopt)
    {
        put(Record::className(), record.toObjectValues(), std::move(done), std::move(baseContent));
    }

    // The records of the class not yet in the database: queued, being written or kept in the
    // file; each as it will be stored. Readers lay these over what the database answers.
    std::vector<platform::store::ObjectValues> unsettledNotes(const QString& className) const;
    std::optional<platform::store::ObjectValues> unsettledNote(const QString& className, const QString& id) const;
    bool hasUnsettledNote(const QString& className, const QString& id) const { return unsettledNote(className, id).has_value(); }

    // Why the database cannot take notes now (none while it can), and whether notes are kept
    // in the file. Both change on the main thread, with stateChanged().
    std::optional<StoreError> problem() const { return m_problem; }
    bool hasKeptNotes() const { return m_hasKeptNotes; }
    // Whether notes wait for another program's lock on the database (changes on the main
    // thread, with stateChanged()).
    bool isWaitingForLock() const { return m_waitingForLock || m_databaseHeld; }
    // The program's database could not be opened, because another program holds the file:
    // notes wait for it as they wait for its lock (main thread; changes the state).
    void setDatabaseHeld(bool held);
    // The sentence a window shows while notes cannot be stored (or wait for the database);
    // empty while they are stored as usual.
    QString problemDescription() const;
    // The same in a line or two, for a small window: at most one path (the file that keeps the
    // notes), the details left to the description.
    QString problemSummary() const;
    // Set when a note's text had to be joined with another program's, or with the stored text
    // that could not be read when it was typed (shown like a problem, until that note is next
    // stored plainly).
    QString mergeNotice() const { return m_mergeNotice; }
    // The note `id` of the class now holds a newer text than the join the notice tells of, and
    // the person has seen that notice: it ends (nothing when it is of another note).
    void endMergeNotice(const QString& className, const QString& id);

    // Nothing is waiting or being written: every note given is in the database, in the file,
    // or refused (its completion may still be on its way to the main thread).
    bool isIdle() const;
    // Idle, and every completion has been called: what was given is where it will stay.
    bool isSettled() const;

    // How long to wait before trying a database that could not take notes again.
    void setRetryIntervalMs(int milliseconds);

signals:
    void stateChanged();
    // Notes were written (or kept, or refused) and their completions have run: a reader that
    // left a note alone while it was on its way may look at it now.
    void delivered();

public:
    // What the writer shares with its thread.
    struct Shared;

private:
    void deliver(const std::vector<std::pair<Completion, Result>>& completions);
    void setState(std::optional<StoreError> problem, bool hasKeptNotes, bool waitingForLock, const QString& keepFailure);
    void noteStoredNotes();
    void setMergeNotice(const QString& notice);
    void reopenProgramConnection();

    QString m_databasePath;
    QString m_keptNotesPath;
    std::shared_ptr<Shared> d;
    std::optional<StoreError> m_problem;
    bool m_hasKeptNotes = false;
    bool m_waitingForLock = false;
    bool m_databaseHeld = false;
    QString m_keepFailure; // why notes could be kept nowhere, the last time it was tried
    QString m_mergeNotice;
    QString m_mergeKey;
};

} // namespace penwick
