#pragma once

#include "Models/RecordSupport.h"
#include "platform/Observation.h"
#include "platform/store/Database.h"
#include "platform/store/WriteQueue.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace penwick {

class NoteWriter;

// Opens the one database both programs share: "penwick.db" in the application's data
// folder, at schema version 3, migrating older files. When set-up fails the error is logged
// and the database is unavailable: every call then reports so (notes go to the note writer,
// which keeps them), and opening is tried again at a later use, at most once a second.
class RealmSetup {
public:
    static constexpr quint64 schemaVersion = 3;

    // How set-up opens the file.
    enum class Opening {
        // Here, waiting for another program's lock as long as the busy timeout says (tools, tests).
        Here,
        // Here, but the window's thread never waits for another program's hold, neither now nor
        // in later reads: a file held now opens beside the window once free.
        HereWithoutWaiting,
        // On a thread of its own, so that the window never waits for it (another program may
        // hold it, or a slow disk take each write); the window's thread never waits later either.
        // Until it is open the database is unavailable, and observations asked meanwhile start
        // once it opens.
        BesideTheWindow,
    };
    static void setup(Opening opening = Opening::Here);
    // Opens "penwick.db" in `folder` (created when missing); false when unavailable (also
    // while it is being opened beside the window).
    static bool setupInFolder(const QString& folder, Opening opening = Opening::Here);
    // Closes the database; afterwards it is unavailable until the next set-up.
    static void close();
    // The writer of notes into that database (also when opening it failed); null before set-up.
    static NoteWriter* noteWriter();

    // Whether the database is open; when it is not, opening it is tried again.
    static bool isAvailable();
    // Whether the database is set up but not open yet, and opens by itself: it is being opened
    // beside the window, or waits for another program to let go. Observations asked for now
    // start once it opens.
    static bool isBeingOpened();
    // Tries to open the database set-up could not open (at once, or when the last try is a
    // second old); true when it is open.
    // The try runs in the background; the result comes on the main thread.
    static bool retryOpening(bool now);
    // The configuration of the database set up, open or not yet; none before set-up.
    static std::optional<platform::store::Configuration> databaseConfiguration();
    // Why the database is unavailable (code Unavailable), naming the set-up failure if any.
    static StoreError unavailableError();

    // Record classes that the applications add (before set-up) besides the framework's six.
    static void registerObjectSchema(const platform::store::ObjectSchema& schema);
    // Ends the writer of queued changes (see Realm::queueWrite): what still waits for the file
    // after a few more tries is kept beside it, and written at the next start.
    static void stopQueuedWrites();
    static platform::store::Configuration configuration(const QString& filePath);
    static void migrate(platform::store::Migration& migration, quint64 oldSchemaVersion);
};

class RealmTransaction;
class RealmChanges;

// Typed access to the database opened by RealmSetup. Every call on an unavailable database
// returns nothing and sets `error` (or returns it) with code Unavailable.
class Realm {
public:
    using ChangeHandler = platform::store::Database::ChangeHandler;

    // Null when unavailable.
    static platform::store::Database* database();

    template <class Record>
    static QList<Record> allObjects(StoreError* error = nullptr);
    template <class Record>
    static QList<Record> objects(platform::store::Query query, StoreError* error = nullptr);
    // As allObjects(), for a list the window shows: while another program holds the file (the
    // read on the window's thread fails as Busy, `error` says so), the records of the class last
    // read there, the queued changes laid over them, rather than none.
    template <class Record>
    static QList<Record> allObjectsOrLastRead(StoreError* error = nullptr);
    // Ids compare without regard to case.
    template <class Record>
    static std::optional<Record> objectForPrimaryKey(const QString& id, StoreError* error = nullptr);
    // Whether a record of the id is stored, found without reading it; false with `error` set
    // when the database cannot tell.
    template <class Record>
    static bool contains(const QString& id, StoreError* error = nullptr)
    {
        auto* db = database();
        if (!db) {
            report(error, RealmSetup::unavailableError());
            return false;
        }
        if (touchedByQueuedWrites(Record::className()))
            return readObject(*db, Record::className(), id, error).has_value();
        return db->contains(Record::className(), id, error);
    }

    // Where the records of the class stand now, read without reading any record: equal
    // stamps mean no commit of any process touched the class in between.
    template <class Record>
    static std::optional<platform::store::ClassStamp> classStamp(StoreError* error = nullptr)
    {
        auto* db = database();
        if (!db) {
            report(error, RealmSetup::unavailableError());
            return std::nullopt;
        }
        return db->classStamp(Record::className(), error);
    }

    // All or nothing; the error (and nothing written) when any step or the commit fails.
    // Waits for the file (and, first, for the changes queued before it): for tools, tests and
    // other threads; the window's thread uses queueWrite().
    [[nodiscard]] static std::optional<StoreError> write(const std::function<void(RealmTransaction&)>& body);

    using WriteDone = std::function<void(const std::optional<StoreError>& error)>;
    // Hands the change to the writer beside the window and returns at once, so that the window
    // never waits for the file: it is written there, in the order given, however long another
    // program holds the file's lock. Until then every read here shows it, as if written, and
    // observers are told at once, as for a commit. `done` runs on the main thread once it is
    // written (no error) or refused (why; the reads and observers then go back to what is
    // stored). What still waits for the lock at the end is kept beside the database and
    // written at the next start.
    // The error, and `done` never called, when the change is refused at once: no database is
    // set up, or a record it changes is not there (as far as can be read now).
    [[nodiscard]] static std::optional<StoreError> queueWrite(const RealmChanges& changes, WriteDone done = {});
    // Waits until the queued changes are written or refused.
    static void waitForQueuedWrites();

    // Called on the main thread after every commit, this process's at once and the other
    // program's within about half a second, until the handle is dropped or `context` dies.
    // While the database is being opened, it starts once it opens, and is then called once
    // with every class. On an unavailable database the handle is inactive (isActive() is false).
    [[nodiscard]] static platform::Observation observe(QObject* context, ChangeHandler handler);
    template <class Record>
    [[nodiscard]] static platform::Observation observe(QObject* context, ChangeHandler handler)
    {
        return observeClass(Record::className(), context, std::move(handler));
    }

private:
    static bool touchedByQueuedWrites(const QString& className);
    // What the database holds, with the queued changes laid over it.
    static std::vector<platform::store::ObjectValues> readObjects(platform::store::Database& db, const platform::store::Query& query,
        StoreError* error);
    static std::optional<platform::store::ObjectValues> readObject(platform::store::Database& db, const QString& className,
        const QString& id, StoreError* error);
    static std::vector<platform::store::ObjectValues> readAllOrLastRead(platform::store::Database& db, const QString& className,
        StoreError* error);
    static platform::Observation observeClass(const QString& className, QObject* context, ChangeHandler handler);
    static void report(StoreError* error, const StoreError& value)
    {
        if (error)
            *error = value;
    }
};

class RealmTransaction {
public:
    explicit RealmTransaction(platform::store::WriteTransaction& transaction) : m_tx(transaction) {}

    // Inserts the record or replaces the stored one with the same id.
    template <class Record>
    void add(const Record& record) { m_tx.put(Record::className(), record.toObjectValues()); }
    template <class Record>
    void remove(const Record& record) { m_tx.remove(Record::className(), record.id()); }
    template <class Record>
    void removeObject(const QString& id) { m_tx.remove(Record::className(), id); }
    template <class Record>
    void removeAll() { m_tx.removeAll(Record::className()); }

    template <class Record>
    std::optional<Record> objectForPrimaryKey(const QString& id) const
    {
        if (auto values = m_tx.object(Record::className(), id))
            return Record::fromObjectValues(*values);
        return std::nullopt;
    }
    template <class Record>
    QList<Record> allObjects() const
    {
        platform::store::Query query;
        query.className = Record::className();
        QList<Record> result;
        for (const auto& values : m_tx.objects(query))
            result.append(Record::fromObjectValues(values));
        return result;
    }

    void cancel(std::optional<StoreError> error = std::nullopt) { m_tx.cancel(std::move(error)); }
    bool failed() const { return m_tx.failed(); }
    platform::store::WriteTransaction& transaction() { return m_tx; }

private:
    platform::store::WriteTransaction& m_tx;
};

// A change of records for Realm::queueWrite, said as data, its steps in order, all or nothing.
class RealmChanges {
public:
    using Kind = platform::store::RecordChange::Kind;

    // Inserts the record or replaces the stored one with the same id.
    template <class Record>
    RealmChanges& add(const Record& record) { return step(Kind::Put, Record::className(), record.toObjectValues()); }
    template <class Record>
    RealmChanges& remove(const Record& record) { return removeObject<Record>(record.id()); }
    template <class Record>
    RealmChanges& removeObject(const QString& id)
    {
        return step(Kind::Remove, Record::className(), { { Record::objectSchema().primaryKey, id } });
    }
    // These fields of the stored record take the record's values, its others stay as stored;
    // the whole change is refused when the record is gone.
    template <class Record>
    RealmChanges& update(const Record& record, const QStringList& fields)
    {
        return step(Kind::Update, Record::className(), record.toObjectValues(), fields);
    }
    // As update(), and the record becomes the only one of its class whose Boolean `flag` is set.
    template <class Record>
    RealmChanges& choose(const Record& record, const QString& flag, const QStringList& fields = {})
    {
        return step(Kind::Choose, Record::className(), record.toObjectValues(), QStringList { flag } + fields);
    }

    const platform::store::ChangeSet& steps() const { return m_steps; }

private:
    RealmChanges& step(Kind kind, const QString& className, const platform::store::ObjectValues& values, const QStringList& fields = {})
    {
        m_steps.append(platform::store::RecordChange { kind, className, values, fields });
        return *this;
    }
    platform::store::ChangeSet m_steps;
};

template <class Record>
QList<Record> Realm::objects(platform::store::Query query, StoreError* error)
{
    QList<Record> result;
    auto* db = database();
    if (!db) {
        report(error, RealmSetup::unavailableError());
        return result;
    }
    query.className = Record::className();
    const auto rows = readObjects(*db, query, error);
    for (const auto& values : rows)
        result.append(Record::fromObjectValues(values));
    return result;
}

template <class Record>
QList<Record> Realm::allObjects(StoreError* error)
{
    return objects<Record>(platform::store::Query {}, error);
}

template <class Record>
QList<Record> Realm::allObjectsOrLastRead(StoreError* error)
{
    QList<Record> result;
    auto* db = database();
    if (!db) {
        report(error, RealmSetup::unavailableError());
        return result;
    }
    for (const auto& values : readAllOrLastRead(*db, Record::className(), error))
        result.append(Record::fromObjectValues(values));
    return result;
}

template <class Record>
std::optional<Record> Realm::objectForPrimaryKey(const QString& id, StoreError* error)
{
    auto* db = database();
    if (!db) {
        report(error, RealmSetup::unavailableError());
        return std::nullopt;
    }
    if (auto values = readObject(*db, Record::className(), id, error))
        return Record::fromObjectValues(*values);
    return std::nullopt;
}

} // namespace penwick
