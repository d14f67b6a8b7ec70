/*
 * An SQLite record store with one table per configured record class. Database::open checks the
 * file's header and integrity, brings tables, indexes and user_version up to the configured schema
 * in one immediate transaction (running the migration callback there), then turns on the
 * write-ahead journal. Reads go through Impl::select under the connection's recursive mutex, using
 * prepared statements cached by their SQL text. write runs a caller's body inside BEGIN IMMEDIATE
 * and raises a per-class counter in _StoreChanges for each class it touched. Observers hear of
 * changes on the thread of a main-thread object, whose poll timer compares data_version and the
 * counters to find other programs' writes; a file removed under the connection is made again with
 * the records it lacked.
 */
#include "platform/store/Database.h"

#include "platform/HeldFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QRecursiveMutex>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

namespace penwick::platform::store {

namespace {

// One row per class name, with a counter that each committed write touching that class raises.
// Record classes can never clash with it, since open refuses class names that begin with '_'.
const QString kChangesTable = QStringLiteral("_StoreChanges");

// Identifiers from the schemas reach SQL text only through this: embedded double quotes are
// doubled and the whole is wrapped, so a"b becomes "a""b".
QString quoted(const QString& identifier)
{
    QString inner = identifier;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

// SQLite's busy handler: waits for another connection's lock as its own busy timeout does,
// in growing steps up to the configured time; on the main thread only when so configured.
thread_local bool t_writing = false;
// Counts the sleeps taken on the main thread while waiting for a lock; read through
// mainThreadLockWaits.
std::atomic<quint64> g_mainThreadLockWaits { 0 };

// `count` is how many times SQLite has already called this for the same lock. Example with
// busyTimeoutMs 100 and count 3: waited = 1+2+5 = 8, step = kSteps[3] = 10, remaining = 92, so it
// sleeps 10 ms and returns 1 (try again). At count 13 the table sums to 328 and one more 100 is
// added, so waited = 428 and it returns 0, which makes SQLite give up with SQLITE_BUSY.
int waitForLock(void* context, int count)
{
    const auto* configuration = static_cast<const Configuration*>(context);
    const bool mainThread = onMainThread();
    // On the main thread without mainThreadWaits it gives up at once, unless this thread is inside
    // write (t_writing), where a busy error would lose the write.
    if (!configuration->mainThreadWaits && !t_writing && mainThread)
        return 0;
    static constexpr int kSteps[] = { 1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100 };
    constexpr int kStepCount = int(sizeof(kSteps) / sizeof(kSteps[0]));
    int waited = 0;
    for (int i = 0; i < std::min(count, kStepCount); ++i)
        waited += kSteps[i];
    if (count > kStepCount)
        waited += (count - kStepCount) * kSteps[kStepCount - 1];
    // Beyond the end of the table the last step, 100 ms, repeats.
    const int step = kSteps[std::min(count, kStepCount - 1)];
    const int remaining = configuration->busyTimeoutMs - waited;
    if (remaining <= 0)
        return 0;
    if (mainThread)
        ++g_mainThreadLockWaits;
    // The last sleep is cut to what remains of the timeout.
    sqlite3_sleep(std::min(step, remaining));
    return 1;
}

// Extended result codes are switched on in open, so the low byte is taken to get the primary code;
// SQLITE_IOERR_SHORT_READ, for one, maps to Io.
StoreErrorCode codeFor(int rc)
{
    switch (rc & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return StoreErrorCode::Corrupt;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return StoreErrorCode::Busy;
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return StoreErrorCode::Io;
    case SQLITE_CANTOPEN:
        return StoreErrorCode::CannotOpen;
    case SQLITE_CONSTRAINT:
        return StoreErrorCode::Constraint;
    default:
        return StoreErrorCode::Sql;
    }
}

// The primary key is always TEXT, NOT NULL and COLLATE NOCASE, so keys that differ only in ASCII
// case are the same record. Integer and Bool get DEFAULT 0, so a column added by ALTER TABLE gives
// existing rows 0; String and Date stay nullable, Dates being milliseconds since the epoch.
QString columnDefinition(const PropertySchema& property, bool isPrimaryKey)
{
    QString sql = quoted(property.name);
    if (isPrimaryKey)
        return sql + QStringLiteral(" TEXT NOT NULL PRIMARY KEY COLLATE NOCASE");
    switch (property.type) {
    case PropertyType::String:
        return sql + QStringLiteral(" TEXT");
    case PropertyType::Date:
        return sql + QStringLiteral(" INTEGER");
    case PropertyType::Integer:
    case PropertyType::Bool:
        return sql + QStringLiteral(" INTEGER NOT NULL DEFAULT 0");
    }
    return sql;
}

// Without a property the value follows SQLite's stored type; this serves old columns during
// migration. With one, it converts by the declared type. A NULL String or Date gives an invalid
// QVariant, which callers leave out of ObjectValues, while a NULL Integer or Bool reads as 0 or
// false.
QVariant readColumn(sqlite3_stmt* stmt, int column, const PropertySchema* property)
{
    const int type = sqlite3_column_type(stmt, column);
    if (!property) {
        switch (type) {
        case SQLITE_INTEGER:
            return QVariant::fromValue<qint64>(sqlite3_column_int64(stmt, column));
        case SQLITE_FLOAT:
            return sqlite3_column_double(stmt, column);
        case SQLITE_TEXT:
            return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
                sqlite3_column_bytes(stmt, column));
        case SQLITE_BLOB:
            return QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, column)),
                sqlite3_column_bytes(stmt, column));
        default:
            return {};
        }
    }
    switch (property->type) {
    case PropertyType::String: {
        if (type == SQLITE_NULL)
            return {};
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        const int bytes = sqlite3_column_bytes(stmt, column);
        // An empty text is present, not absent: keep it non-null.
        return bytes == 0 ? QString(QLatin1String("")) : QString::fromUtf8(text, bytes);
    }
    case PropertyType::Integer:
        return QVariant::fromValue<qint64>(sqlite3_column_int64(stmt, column));
    case PropertyType::Bool:
        return sqlite3_column_int64(stmt, column) != 0;
    case PropertyType::Date:
        if (type == SQLITE_NULL)
            return {};
        return QDateTime::fromMSecsSinceEpoch(sqlite3_column_int64(stmt, column), Qt::UTC);
    }
    return {};
}

// Without a property the value is bound as a String; class names and keys are bound this way. An
// invalid or null String or Date binds NULL, while Integer and Bool always bind a number (0 for an
// invalid value). SQLITE_TRANSIENT makes SQLite copy the text, since `utf8` ends with this scope.
int bindValue(sqlite3_stmt* stmt, int index, const QVariant& value, const PropertySchema* property)
{
    const PropertyType type = property ? property->type : PropertyType::String;
    switch (type) {
    case PropertyType::String: {
        if (!value.isValid() || value.isNull())
            return sqlite3_bind_null(stmt, index);
        const QByteArray utf8 = value.toString().toUtf8();
        return sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    case PropertyType::Integer:
        return sqlite3_bind_int64(stmt, index, value.toLongLong());
    case PropertyType::Bool:
        return sqlite3_bind_int64(stmt, index, value.toBool() ? 1 : 0);
    case PropertyType::Date: {
        const QDateTime date = value.toDateTime();
        if (!value.isValid() || !date.isValid())
            return sqlite3_bind_null(stmt, index);
        return sqlite3_bind_int64(stmt, index, date.toMSecsSinceEpoch());
    }
    }
    return SQLITE_MISUSE;
}

// "/a/b.db" gives "/a", "/b.db" gives "/" and "b.db" gives ".".
QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

// The two files SQLite keeps beside a database in write-ahead mode.
const char* const kJournals[] = { "-wal", "-shm" };

// What keeps SQLite from writing the database at `path` now: the first of its folder (when a
// file must be made there), the file and its journals that cannot be written; none when all can.
// Only the files' status is asked: opening one would drop this process's locks on it.
std::optional<QString> unwritablePart(const QString& path)
{
    const QByteArray file = QFile::encodeName(path);
    const auto denied = [](const QByteArray& name) -> int { return ::access(name.constData(), W_OK) == 0 ? 0 : errno; };
    const auto reason = [](int error) { return QString::fromLocal8Bit(std::strerror(error)); };
    // If the database or either journal is missing, SQLite must make a file in the folder, so the
    // folder's write permission is checked first.
    bool mustMake = ::access(file.constData(), F_OK) != 0;
    for (const char* journal : kJournals)
        mustMake = mustMake || ::access((file + journal).constData(), F_OK) != 0;
    if (mustMake) {
        if (const int error = denied(folderOf(file)))
            return QStringLiteral("the folder %1 cannot be written (%2)").arg(QFile::decodeName(folderOf(file)), reason(error));
    }
    // Only the files that exist are checked; a missing journal counts as made by the folder check
    // above.
    for (const QByteArray& name : { file, file + kJournals[0], file + kJournals[1] }) {
        if (::access(name.constData(), F_OK) != 0)
            continue;
        if (const int error = denied(name))
            return QStringLiteral("the file %1 cannot be written (%2)").arg(QFile::decodeName(name), reason(error));
    }
    return std::nullopt;
}

// SQLite gives its journals the database file's mode when it makes them: journals made while
// the file was read-only stay read-only after the person made the file writable again, and the
// database could never be written. Such journals of ours get the file's mode back.
void mendJournalModes(const QString& path)
{
    const QByteArray file = QFile::encodeName(path);
    struct stat info {};
    // Nothing is done unless the database file exists and can be written: only then is its mode
    // the one the journals should have.
    if (::stat(file.constData(), &info) != 0 || ::access(file.constData(), W_OK) != 0)
        return;
    for (const char* journal : kJournals) {
        const QByteArray name = file + journal;
        struct stat journalInfo {};
        // Only journals owned by the effective user are changed, since chmod is refused on anyone
        // else's; `& 0777` keeps just the permission bits.
        if (::stat(name.constData(), &journalInfo) == 0 && ::access(name.constData(), W_OK) != 0
            && journalInfo.st_uid == ::geteuid())
            ::chmod(name.constData(), info.st_mode & 0777);
    }
}

} // namespace

// False when no QCoreApplication exists, so waitForLock then treats every thread as a worker.
bool onMainThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

// ---------------------------------------------------------------------------------------------

struct Database::Impl {
    // Shared between the registry and the closure of the Observation that observe returns.
    // `active` is cleared by ~Database or by that closure, so a copy taken in deliver is skipped
    // once it ended. hasContext tells "no context given" from "context destroyed", as QPointer is
    // null in both cases.
    struct Observer {
        QString className;
        QPointer<QObject> context;
        bool hasContext = false;
        ChangeHandler handler;
        std::atomic<bool> active { true };
    };
    // Held through a shared_ptr so that an Observation's weak_ptr can outlive the Database.
    struct Registry {
        QMutex mutex;
        std::vector<std::shared_ptr<Observer>> observers;
    };

    Configuration config;
    QHash<QString, ObjectSchema> schemas;
    sqlite3* db = nullptr;
    // Recursive because write and checkForExternalChanges lock it and then call hasMoved and
    // reopenMoved, which lock it again; WriteTransaction reads also take it while write holds it.
    mutable QRecursiveMutex mutex;
    // Owned here and finalised in ~Impl and reopen; prepare hands them out borrowed.
    mutable QHash<QString, sqlite3_stmt*> statements;
    // Set from BEGIN IMMEDIATE until commit or rollback; write and reopen refuse to start while it
    // is set, and the poll skips its round.
    bool inWrite = false;
    qint64 dataVersion = -1;
    // The counters last seen in _StoreChanges, including this connection's own commits, so those
    // never look external.
    QHash<QString, qint64> classVersions;
    // Part of every ClassStamp, so stamps from before a reopen never equal later ones.
    quint64 opening = 0; // one up each time the connection opens its file anew
    mutable std::atomic<quint64> recordsRead { 0 };
    std::unique_ptr<QObject> mainThreadObject; // lives on the main thread; owns the poll timer
    QTimer* pollTimer = nullptr;
    // Observers live here, apart from the Impl, so an Observation ended after the Database is gone
    // finds the registry still valid.
    std::shared_ptr<Registry> registry = std::make_shared<Registry>();

    // Set once HeldFiles::hold was called, so ~Impl releases the hold even when open fails after
    // it.
    bool holdsFile = false;

    // Statements are finalised before sqlite3_close_v2; mainThreadObject, which owns the poll
    // timer, is handed to its own thread's event loop when destroyed elsewhere.
    ~Impl()
    {
        // A connection of a worker thread ends there; its main-thread half goes on the main
        // thread's own time.
        if (mainThreadObject && mainThreadObject->thread() != QThread::currentThread())
            mainThreadObject.release()->deleteLater();
        for (sqlite3_stmt* stmt : std::as_const(statements))
            sqlite3_finalize(stmt);
        if (db)
            sqlite3_close_v2(db);
        if (holdsFile)
            HeldFiles::release(config.filePath);
    }

    // Example: SQLITE_READONLY while unwritablePart finds nothing writable-blocked means the files
    // are writable now but the connection opened them read-only, so the code is Reopen and the
    // caller can call reopen(). CANTOPEN or PERM with nothing found falls through to SQLite's own
    // message.
    StoreError sqliteError(int rc, const QString& context) const
    {
        const int primary = rc & 0xff;
        // SQLite says "readonly database" or "unable to open" whichever part stops it: the
        // error names the part, or says that the files can be written now.
        if (primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN || primary == SQLITE_PERM) {
            if (const auto part = unwritablePart(config.filePath))
                return StoreError { codeFor(rc), QStringLiteral("The database file %1 cannot be written: %2").arg(config.filePath, *part) };
            if (primary == SQLITE_READONLY)
                return StoreError { StoreErrorCode::Reopen,
                    QStringLiteral("The database file %1 was opened while it could not be written, and is opened again").arg(config.filePath) };
        }
        // With a connection the message is the connection's last error; without one only the
        // code's generic text is left.
        const QString detail = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        return StoreError { codeFor(rc), context + QStringLiteral(": ") + detail };
    }

    // Reported while db is null, after a reopen whose open failed, until a reopen succeeds.
    StoreError closedError() const
    {
        return StoreError { StoreErrorCode::CannotOpen, QStringLiteral("The database file %1 could not be opened again").arg(config.filePath) };
    }

    // A prepared statement from the cache, reset and unbound when the guard ends.
    struct Statement {
        sqlite3_stmt* stmt = nullptr;
        Statement() = default;
        explicit Statement(sqlite3_stmt* s) : stmt(s) {}
        Statement(Statement&& o) noexcept : stmt(std::exchange(o.stmt, nullptr)) {}
        Statement(const Statement&) = delete;
        ~Statement()
        {
            if (stmt) {
                sqlite3_reset(stmt);
                sqlite3_clear_bindings(stmt);
            }
        }
        explicit operator bool() const { return stmt != nullptr; }
    };

    // A cache hit is returned as it is; otherwise the statement is prepared and cached. On failure
    // `error` is set and an empty Statement comes back.
    Statement prepare(const QString& sql, std::optional<StoreError>& error) const
    {
        if (sqlite3_stmt* cached = statements.value(sql))
            return Statement(cached);
        if (!db) {
            error = closedError();
            return {};
        }
        sqlite3_stmt* stmt = nullptr;
        const QByteArray utf8 = sql.toUtf8();
        const int rc = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &stmt, nullptr);
        if (rc != SQLITE_OK) {
            error = sqliteError(rc, QStringLiteral("Cannot prepare a database query"));
            return {};
        }
        statements.insert(sql, stmt);
        return Statement(stmt);
    }

    // Not cached, and the SQL may hold several statements. SQLite's own message is freed unread:
    // sqliteError takes the connection's last error instead.
    std::optional<StoreError> exec(const QString& sql) const
    {
        if (!db)
            return closedError();
        char* message = nullptr;
        const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message);
        sqlite3_free(message);
        if (rc != SQLITE_OK)
            return sqliteError(rc, QStringLiteral("Database statement failed"));
        return std::nullopt;
    }

    // The first column of the first row as an integer.
    std::optional<qint64> scalar(const QString& sql, std::optional<StoreError>& error) const
    {
        Statement s = prepare(sql, error);
        if (!s)
            return std::nullopt;
        const int rc = sqlite3_step(s.stmt);
        if (rc == SQLITE_ROW)
            return sqlite3_column_int64(s.stmt, 0);
        if (rc != SQLITE_DONE)
            error = sqliteError(rc, QStringLiteral("Cannot read the database"));
        return std::nullopt;
    }

    // Only when a transaction is open (autocommit off): after a failed BEGIN or a commit that
    // SQLite already rolled back there is nothing to do.
    void rollback() const
    {
        if (db && !sqlite3_get_autocommit(db))
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }

    // Column 1 of table_info holds the column name. A table that does not exist gives an empty
    // list, which open takes as a missing table.
    QStringList tableColumns(const QString& table, std::optional<StoreError>& error) const
    {
        QStringList columns;
        Statement s = prepare(QStringLiteral("PRAGMA table_info(%1)").arg(quoted(table)), error);
        if (!s)
            return columns;
        int rc;
        while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW)
            columns << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s.stmt, 1)));
        if (rc != SQLITE_DONE)
            error = sqliteError(rc, QStringLiteral("Cannot read the database's tables"));
        return columns;
    }

    // Only the schema's declared properties are selected. A condition whose value is null or
    // invalid becomes IS NULL and binds nothing, so the binding loop below must skip the same
    // conditions: conditions a=1, b=null, c="x" give WHERE "a" = ? AND "b" IS NULL AND "c" = ?,
    // bound at 1 and 2. rowid breaks ties so that order stays stable, and a negative limit means
    // none.
    std::vector<ObjectValues> select(const Query& query, std::optional<StoreError>& error) const
    {
        std::vector<ObjectValues> result;
        const auto it = schemas.constFind(query.className);
        if (it == schemas.constEnd()) {
            error = StoreError { StoreErrorCode::Invalid, QStringLiteral("Unknown record class \"%1\"").arg(query.className) };
            return result;
        }
        const ObjectSchema& schema = *it;
        QStringList columns;
        for (const auto& p : schema.properties)
            columns << quoted(p.name);
        QString sql = QStringLiteral("SELECT %1 FROM %2").arg(columns.join(QLatin1Char(',')), quoted(schema.className));
        QStringList where;
        for (const auto& c : query.conditions) {
            if (!schema.property(c.property)) {
                error = StoreError { StoreErrorCode::Invalid, QStringLiteral("Unknown property \"%1\" of \"%2\"").arg(c.property, schema.className) };
                return result;
            }
            where << (c.value.isValid() && !c.value.isNull() ? quoted(c.property) + QStringLiteral(" = ?")
                                                              : quoted(c.property) + QStringLiteral(" IS NULL"));
        }
        if (!where.isEmpty())
            sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
        if (!query.sortProperty.isEmpty()) {
            if (!schema.property(query.sortProperty)) {
                error = StoreError { StoreErrorCode::Invalid, QStringLiteral("Unknown property \"%1\" of \"%2\"").arg(query.sortProperty, schema.className) };
                return result;
            }
            sql += QStringLiteral(" ORDER BY %1 %2, rowid").arg(quoted(query.sortProperty),
                query.ascending ? QStringLiteral("ASC") : QStringLiteral("DESC"));
        } else {
            sql += QStringLiteral(" ORDER BY rowid");
        }
        if (query.limit >= 0)
            sql += QStringLiteral(" LIMIT %1").arg(query.limit);

        // Each distinct query text is prepared once and kept in the cache.
        Statement s = prepare(sql, error);
        if (!s)
            return result;
        int index = 1;
        for (const auto& c : query.conditions) {
            if (c.value.isValid() && !c.value.isNull())
                bindValue(s.stmt, index++, c.value, schema.property(c.property));
        }
        int rc;
        while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW) {
            ObjectValues values;
            for (int i = 0; i < schema.properties.size(); ++i) {
                const QVariant v = readColumn(s.stmt, i, &schema.properties[i]);
                // Values read as invalid are left out, so an absent key in ObjectValues means NULL
                // in the table.
                if (v.isValid())
                    values.insert(schema.properties[i].name, v);
            }
            result.push_back(std::move(values));
        }
        // On a failing step the rows already read are dropped: the caller gets either all rows or
        // none.
        if (rc != SQLITE_DONE) {
            error = sqliteError(rc, QStringLiteral("Cannot read %1 records").arg(schema.className));
            result.clear();
        }
        return result;
    }

    // Runs under the connection's lock.
    QHash<QString, qint64> readClassVersions(std::optional<StoreError>& error) const
    {
        QHash<QString, qint64> versions;
        Statement s = prepare(QStringLiteral("SELECT \"className\", \"version\" FROM %1").arg(quoted(kChangesTable)), error);
        if (!s)
            return versions;
        int rc;
        while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW)
            versions.insert(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s.stmt, 0))),
                sqlite3_column_int64(s.stmt, 1));
        if (rc != SQLITE_DONE)
            error = sqliteError(rc, QStringLiteral("Cannot read the change counters"));
        return versions;
    }

    // The thread of mainThreadObject, which open moves to the application's thread; false before
    // that object exists.
    bool onMainThread() const { return mainThreadObject && QThread::currentThread() == mainThreadObject->thread(); }

    // The list is copied under the registry's mutex and handlers run without it, so a handler may
    // start or end observations. Observers ended, whose context is gone, or filtering on a class
    // the change does not name are skipped; an empty class name takes every change.
    void deliver(const StoreChange& change)
    {
        std::vector<std::shared_ptr<Observer>> observers;
        {
            QMutexLocker lock(&registry->mutex);
            observers = registry->observers;
        }
        for (const auto& o : observers) {
            if (!o->active.load())
                continue;
            if (o->hasContext && !o->context)
                continue;
            if (!o->className.isEmpty() && !change.classNames.contains(o->className))
                continue;
            o->handler(change);
        }
    }

    // On the main thread the change is delivered at once; from any other thread it is queued to
    // mainThreadObject and delivered there.
    void post(const StoreChange& change)
    {
        // Nobody to tell: nothing may be left queued that outlives this connection.
        if (change.classNames.isEmpty() || !hasLiveObservers())
            return;
        if (onMainThread()) {
            deliver(change);
            return;
        }
        if (!mainThreadObject)
            return;
        QMetaObject::invokeMethod(mainThreadObject.get(), [this, change] { deliver(change); }, Qt::QueuedConnection);
    }

    // Also lets the poll timer stop itself once nobody listens.
    bool hasLiveObservers() const
    {
        QMutexLocker lock(&registry->mutex);
        for (const auto& o : registry->observers)
            if (o->active.load() && (!o->hasContext || o->context))
                return true;
        return false;
    }
};

// ---------------------------------------------------------------------------------------------

struct Migration::Impl {
    // Parallel vectors, one entry per row in rowid order.
    struct Table {
        std::vector<qint64> rowids;
        std::vector<ObjectValues> oldValues;
        std::vector<ObjectValues> newValues;
    };
    Database::Impl* db = nullptr;
    // Only classes whose table existed before the upgrade's DDL; enumerateObjects does nothing for
    // others.
    QHash<QString, QStringList> oldColumns; // tables as the old file had them
    QHash<QString, Table> tables;
    std::optional<StoreError> error;
};

// The first call for a class takes a snapshot: rowid, then the old columns, then the schema's
// properties, which the DDL has already added with their defaults. Old values sit at 1+i and new
// ones at 1+oldCount+i; an old column named in the schema is read by its type, another by its
// stored type. `block` gets the old values and a copy of the new ones to edit.
void Migration::enumerateObjects(const QString& className, const Enumerator& block)
{
    Impl& m = *m_impl;
    if (m.error || !m.oldColumns.contains(className))
        return;
    const ObjectSchema* schema = m.db->schemas.contains(className) ? &m.db->schemas[className] : nullptr;
    if (!m.tables.contains(className)) {
        // Snapshot on first use, before any change to the class, so the old view stays old.
        Impl::Table table;
        const QStringList& oldColumns = m.oldColumns[className];
        QStringList columns { QStringLiteral("rowid") };
        for (const QString& c : oldColumns)
            columns << quoted(c);
        if (schema)
            for (const auto& p : schema->properties)
                columns << quoted(p.name);
        Database::Impl::Statement s = m.db->prepare(QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
                                                         .arg(columns.join(QLatin1Char(',')), quoted(className)),
            m.error);
        if (!s)
            return;
        int rc;
        while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW) {
            table.rowids.push_back(sqlite3_column_int64(s.stmt, 0));
            ObjectValues oldValues;
            for (int i = 0; i < oldColumns.size(); ++i) {
                const PropertySchema* p = schema ? schema->property(oldColumns[i]) : nullptr;
                const QVariant v = readColumn(s.stmt, 1 + i, p);
                if (v.isValid())
                    oldValues.insert(oldColumns[i], v);
            }
            table.oldValues.push_back(std::move(oldValues));
            ObjectValues newValues;
            if (schema) {
                for (int i = 0; i < schema->properties.size(); ++i) {
                    const QVariant v = readColumn(s.stmt, 1 + int(oldColumns.size()) + i, &schema->properties[i]);
                    if (v.isValid())
                        newValues.insert(schema->properties[i].name, v);
                }
            }
            table.newValues.push_back(std::move(newValues));
        }
        if (rc != SQLITE_DONE) {
            m.error = m.db->sqliteError(rc, QStringLiteral("Cannot read %1 records during migration").arg(className));
            return;
        }
        m.tables.insert(className, std::move(table));
    }
    // Later passes over the same class reuse the snapshot: old values stay as the file had them,
    // new values hold what earlier passes stored.
    Impl::Table& table = m.tables[className];
    for (size_t i = 0; i < table.rowids.size(); ++i) {
        ObjectValues updated = table.newValues[i];
        block(&table.oldValues[i], schema ? &updated : nullptr);
        // An unchanged row is not written.
        if (!schema || updated == table.newValues[i])
            continue;
        // Every non-key property is written, so a value the block removed becomes NULL or 0; the
        // key is left out, so a migration cannot rename a record.
        QStringList assignments;
        QList<const PropertySchema*> bound;
        for (const auto& p : schema->properties) {
            if (p.name == schema->primaryKey)
                continue;
            assignments << quoted(p.name) + QStringLiteral(" = ?");
            bound << &p;
        }
        Database::Impl::Statement s = m.db->prepare(QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?")
                                                         .arg(quoted(className), assignments.join(QLatin1Char(','))),
            m.error);
        if (!s)
            return;
        int index = 1;
        for (const PropertySchema* p : bound)
            bindValue(s.stmt, index++, updated.value(p->name), p);
        sqlite3_bind_int64(s.stmt, index, table.rowids[i]);
        const int rc = sqlite3_step(s.stmt);
        if (rc != SQLITE_DONE) {
            m.error = m.db->sqliteError(rc, QStringLiteral("Cannot store a migrated %1 record").arg(className));
            return;
        }
        // Kept so the next comparison and any later pass see the stored values.
        table.newValues[i] = updated;
    }
}

// The first error is kept; later ones are dropped.
void Migration::fail(const QString& message)
{
    if (!m_impl->error)
        m_impl->error = StoreError { StoreErrorCode::MigrationFailed, message };
}

// ---------------------------------------------------------------------------------------------

Database::Database(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}

// Every observer is ended, so deliveries still queued and Observations ended later do nothing.
Database::~Database()
{
    QMutexLocker lock(&d->registry->mutex);
    for (const auto& o : d->registry->observers)
        o->active = false;
}

// Steps run in this order: schemas checked, journal modes mended, file held, opened, header read,
// integrity checked, schema version compared, schema brought up to date, write-ahead journal on,
// baselines for polling read, poll timer made. Every refusal before the upgrade's transaction
// leaves the file unwritten.
std::unique_ptr<Database> Database::open(const Configuration& configuration, StoreError* error)
{
    auto fail = [&](StoreError e) -> std::unique_ptr<Database> {
        if (error)
            *error = std::move(e);
        return nullptr;
    };
    const QString path = configuration.filePath;
    if (path.isEmpty())
        return fail({ StoreErrorCode::CannotOpen, QStringLiteral("No database file was given") });

    const QFileInfo info(path);
    if (info.isDir())
        return fail({ StoreErrorCode::CannotOpen, QStringLiteral("The database path %1 is a folder").arg(path) });
    // Only an existing non-empty file has its header checked; an empty or absent one is treated as
    // new.
    const bool hadContent = info.exists() && info.size() > 0;

    auto impl = std::make_unique<Impl>();
    impl->config = configuration;
    for (const auto& schema : configuration.objectSchemas) {
        // A class needs a name, no leading '_' (kept for kChangesTable) and a primary key that is
        // a String property.
        if (schema.className.isEmpty() || schema.className.startsWith(QLatin1Char('_')) || !schema.property(schema.primaryKey)
            || schema.property(schema.primaryKey)->type != PropertyType::String)
            return fail({ StoreErrorCode::Invalid, QStringLiteral("Invalid record class \"%1\"").arg(schema.className) });
        impl->schemas.insert(schema.className, schema);
    }

    mendJournalModes(path);
    // From now on nothing else of this process may open the file (see HeldFiles).
    HeldFiles::hold(path);
    impl->holdsFile = true;
    const int openRc = sqlite3_open_v2(path.toUtf8().constData(), &impl->db,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (openRc != SQLITE_OK)
        return fail(impl->sqliteError(openRc, QStringLiteral("The database file %1 cannot be opened").arg(path)));
    sqlite3_extended_result_codes(impl->db, 1);
    // The handler gets a pointer to this Impl's config, so busyTimeoutMs changes by
    // setBusyTimeoutMs take effect at the next wait.
    sqlite3_busy_handler(impl->db, &waitForLock, &impl->config);

    // Something that is not a database is reported, never initialised over. The header is read
    // through SQLite's own descriptor: closing any other descriptor of the file would drop every
    // lock this process holds on it, and another program would then delete the journal that
    // this process's open connections still write to.
    if (hadContent) {
        sqlite3_file* file = nullptr;
        char header[16] = {};
        const bool readable = sqlite3_file_control(impl->db, "main", SQLITE_FCNTL_FILE_POINTER, &file) == SQLITE_OK && file
            && file->pMethods;
        const int readRc = readable ? file->pMethods->xRead(file, header, int(sizeof(header)), 0) : SQLITE_IOERR;
        // A short read (a file under 16 bytes) fails the header comparison below and is called
        // damaged, not unreadable.
        if (readRc != SQLITE_OK && readRc != SQLITE_IOERR_SHORT_READ)
            return fail({ StoreErrorCode::CannotOpen, QStringLiteral("The database file %1 cannot be read").arg(path) });
        // The 16 bytes compared include the terminating NUL of the magic text.
        if (readRc != SQLITE_OK || QByteArray(header, int(sizeof(header))) != QByteArray("SQLite format 3\0", 16))
            return fail({ StoreErrorCode::Corrupt,
                QStringLiteral("The database file %1 is damaged or is not a database; it was left as it is").arg(path) });
    }

    auto damaged = [&](const QString& detail) {
        return StoreError { StoreErrorCode::Corrupt,
            QStringLiteral("The database file %1 is damaged (%2); it was left as it is").arg(path, detail) };
    };

    // Integrity first, before anything could write to the file.
    {
        std::optional<StoreError> err;
        // quick_check gives one row "ok", or one row per problem; the first problem is reported.
        Impl::Statement s = impl->prepare(QStringLiteral("PRAGMA quick_check"), err);
        if (!s) {
            if (err->code == StoreErrorCode::Corrupt)
                return fail(damaged(err->message));
            return fail(*err);
        }
        QStringList problems;
        int rc;
        while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW) {
            const QString line = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s.stmt, 0)));
            if (line != QLatin1String("ok"))
                problems << line;
        }
        if (rc != SQLITE_DONE) {
            const StoreError e = impl->sqliteError(rc, QStringLiteral("Cannot check the database file"));
            return fail(e.code == StoreErrorCode::Corrupt ? damaged(e.message) : e);
        }
        if (!problems.isEmpty())
            return fail(damaged(problems.first()));
    }

    const auto tooNew = [&](qint64 version) {
        return StoreError { StoreErrorCode::NewerSchema,
            QStringLiteral("The database file %1 was written by a newer version of the program (schema %2; this one reads up to %3); it was left as it is")
                .arg(path)
                .arg(version)
                .arg(configuration.schemaVersion) };
    };
    std::optional<StoreError> err;
    // A new file reads 0.
    const qint64 initialVersion = impl->scalar(QStringLiteral("PRAGMA user_version"), err).value_or(0);
    if (err)
        return fail(*err);
    // Through quint64 a negative user_version becomes huge and is refused as newer.
    if (quint64(initialVersion) > configuration.schemaVersion)
        return fail(tooNew(initialVersion));

    // A file already at the schema is not written at all, so that opening it never waits for
    // another program's write lock.
    const auto hasIndex = [&](QString name, std::optional<StoreError>& readError) {
        name.replace(QLatin1Char('\''), QStringLiteral("''"));
        return impl->scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = '%1'").arg(name), readError)
                   .value_or(0)
            > 0;
    };
    // A read error counts as not current, which sends open into the transaction below, where
    // errors are reported.
    const auto isCurrent = [&]() {
        if (quint64(initialVersion) != configuration.schemaVersion)
            return false;
        std::optional<StoreError> readError;
        if (impl->tableColumns(kChangesTable, readError).isEmpty())
            return false;
        for (const auto& schema : configuration.objectSchemas) {
            const QStringList columns = impl->tableColumns(schema.className, readError);
            for (const auto& p : schema.properties) {
                if (!columns.contains(p.name))
                    return false;
                if (p.indexed && !hasIndex(schema.className + QLatin1Char('_') + p.name, readError))
                    return false;
            }
        }
        return !readError;
    };
    if (!isCurrent()) {
        // Bring the file to the schema in one transaction; another program may be doing the same.
        if ((err = impl->exec(QStringLiteral("BEGIN IMMEDIATE"))))
            return fail(*err);
        auto abort = [&](StoreError e) {
            impl->rollback();
            return fail(std::move(e));
        };
        const qint64 storedVersion = impl->scalar(QStringLiteral("PRAGMA user_version"), err).value_or(0);
        if (err)
            return abort(*err);
        if (quint64(storedVersion) > configuration.schemaVersion)
            return abort(tooNew(storedVersion));
        // sqlite_ internal tables are left out; ESCAPE makes '_' literal rather than any one
        // character.
        const qint64 userTables = impl->scalar(
            QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"), err).value_or(0);
        if (err)
            return abort(*err);
        const bool isNewFile = userTables == 0;

        Migration::Impl migrationState;
        migrationState.db = impl.get();
        // Old columns are read before any DDL, so the migration sees each table as the old file
        // had it.
        for (const auto& schema : configuration.objectSchemas) {
            const QStringList columns = impl->tableColumns(schema.className, err);
            if (err)
                return abort(*err);
            if (!columns.isEmpty())
                migrationState.oldColumns.insert(schema.className, columns);
        }

        QStringList ddl;
        ddl << QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (\"className\" TEXT NOT NULL PRIMARY KEY, \"version\" INTEGER NOT NULL DEFAULT 0)")
                   .arg(quoted(kChangesTable));
        for (const auto& schema : configuration.objectSchemas) {
            // An existing table only gains missing columns: columns gone from the schema stay, and
            // a key column added later gets no PRIMARY KEY.
            const QStringList existing = migrationState.oldColumns.value(schema.className);
            if (existing.isEmpty()) {
                QStringList definitions;
                for (const auto& p : schema.properties)
                    definitions << columnDefinition(p, p.name == schema.primaryKey);
                ddl << QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(schema.className), definitions.join(QLatin1Char(',')));
            } else {
                for (const auto& p : schema.properties)
                    if (!existing.contains(p.name))
                        ddl << QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(quoted(schema.className), columnDefinition(p, false));
            }
            for (const auto& p : schema.properties)
                if (p.indexed)
                    ddl << QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2(%3)")
                               .arg(quoted(schema.className + QLatin1Char('_') + p.name), quoted(schema.className), quoted(p.name));
        }
        for (const QString& statement : ddl)
            if ((err = impl->exec(statement)))
                return abort(*err);

        // Only a file that had tables and an older schema is migrated. An exception from the
        // callback becomes the migration's error, and any error rolls everything back, version
        // included.
        if (!isNewFile && quint64(storedVersion) < configuration.schemaVersion && configuration.migration) {
            Migration migration(&migrationState, quint64(storedVersion));
            try {
                configuration.migration(migration, quint64(storedVersion));
            } catch (const std::exception& e) {
                migration.fail(QString::fromUtf8(e.what()));
            }
            if (migrationState.error) {
                StoreError e = *migrationState.error;
                e.code = StoreErrorCode::MigrationFailed;
                e.message = QStringLiteral("The database file %1 could not be migrated from schema %2: %3; it was left as it was")
                                .arg(path)
                                .arg(storedVersion)
                                .arg(e.message);
                return abort(e);
            }
        }
        // Set inside the same transaction, so the file never has new tables under an old version,
        // or the reverse.
        if (quint64(storedVersion) != configuration.schemaVersion)
            if ((err = impl->exec(QStringLiteral("PRAGMA user_version = %1").arg(configuration.schemaVersion))))
                return abort(*err);
        if ((err = impl->exec(QStringLiteral("COMMIT"))))
            return abort(*err);

    }

    // Only now, so that a file refused above keeps even its journal mode.
    {
        Impl::Statement s = impl->prepare(QStringLiteral("PRAGMA journal_mode=WAL"), err);
        if (!s)
            return fail(*err);
        const int rc = sqlite3_step(s.stmt);
        const QString mode = rc == SQLITE_ROW
            ? QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s.stmt, 0))).toLower()
            : QString();
        if (mode != QLatin1String("wal"))
            return fail(rc == SQLITE_ROW ? StoreError { StoreErrorCode::Io, QStringLiteral("The database file %1 cannot use a write-ahead journal").arg(path) }
                                         : impl->sqliteError(rc, QStringLiteral("Cannot set up the database journal")));
    }
    // Each commit is synced to disk before it returns.
    if ((err = impl->exec(QStringLiteral("PRAGMA synchronous=FULL"))))
        return fail(*err);

    // Baselines for checkForExternalChanges; -1 forces the first poll to read the counters.
    impl->dataVersion = impl->scalar(QStringLiteral("PRAGMA data_version"), err).value_or(-1);
    impl->classVersions = impl->readClassVersions(err);
    if (err)
        return fail(*err);

    // Made on the current thread; moved below to the application's thread with the timer it owns.
    impl->mainThreadObject = std::make_unique<QObject>();
    std::unique_ptr<Database> database(new Database(std::move(impl)));
    Impl* raw = database->d.get();
    // Made here, then moved with its owner: a connection may be opened on any thread.
    raw->pollTimer = new QTimer(raw->mainThreadObject.get());
    // At least 10 ms.
    raw->pollTimer->setInterval(std::max(10, configuration.pollIntervalMs));
    // The timer stops itself once no live observer is left; observe starts it again.
    QObject::connect(raw->pollTimer, &QTimer::timeout, raw->mainThreadObject.get(), [db = database.get(), raw] {
        if (!raw->hasLiveObservers()) {
            raw->pollTimer->stop();
            return;
        }
        db->checkForExternalChanges();
    });
    if (QCoreApplication::instance())
        raw->mainThreadObject->moveToThread(QCoreApplication::instance()->thread());
    return database;
}

const Configuration& Database::configuration() const { return d->config; }

// The busy handler reads busyTimeoutMs at each call, so the change applies to the next wait.
void Database::setBusyTimeoutMs(int milliseconds)
{
    QMutexLocker lock(&d->mutex);
    d->config.busyTimeoutMs = milliseconds;
}

const ObjectSchema* Database::objectSchema(const QString& className) const
{
    const auto it = d->schemas.constFind(className);
    return it == d->schemas.constEnd() ? nullptr : &*it;
}

// 0 when the read fails; `error` then says why.
quint64 Database::storedSchemaVersion(StoreError* error) const
{
    QMutexLocker lock(&d->mutex);
    std::optional<StoreError> err;
    const qint64 version = d->scalar(QStringLiteral("PRAGMA user_version"), err).value_or(0);
    if (err && error)
        *error = *err;
    return quint64(version);
}

// recordsRead adds every row returned.
std::vector<ObjectValues> Database::objects(const Query& query, StoreError* error) const
{
    QMutexLocker lock(&d->mutex);
    std::optional<StoreError> err;
    auto result = d->select(query, err);
    d->recordsRead += result.size();
    if (err && error)
        *error = *err;
    return result;
}

std::vector<ObjectValues> Database::allObjects(const QString& className, StoreError* error) const
{
    Query query;
    query.className = className;
    return objects(query, error);
}

// A null key finds nothing without a query; an empty one is looked up. Keys compare without regard
// to ASCII case, so "Abc" finds "abc".
std::optional<ObjectValues> Database::object(const QString& className, const QString& primaryKey, StoreError* error) const
{
    const ObjectSchema* schema = objectSchema(className);
    if (!schema) {
        if (error)
            *error = StoreError { StoreErrorCode::Invalid, QStringLiteral("Unknown record class \"%1\"").arg(className) };
        return std::nullopt;
    }
    if (primaryKey.isNull())
        return std::nullopt;
    Query query;
    query.className = className;
    query.conditions.append({ schema->primaryKey, primaryKey });
    query.limit = 1;
    auto found = objects(query, error);
    if (found.empty())
        return std::nullopt;
    return std::move(found.front());
}

// Matches keys the same way as object, without reading the record.
bool Database::contains(const QString& className, const QString& primaryKey, StoreError* error) const
{
    const ObjectSchema* schema = objectSchema(className);
    if (!schema) {
        if (error)
            *error = StoreError { StoreErrorCode::Invalid, QStringLiteral("Unknown record class \"%1\"").arg(className) };
        return false;
    }
    if (primaryKey.isNull())
        return false;
    QMutexLocker lock(&d->mutex);
    std::optional<StoreError> err;
    Impl::Statement s = d->prepare(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? LIMIT 1").arg(quoted(className), quoted(schema->primaryKey)), err);
    if (!s) {
        if (error)
            *error = err.value_or(StoreError { StoreErrorCode::Sql, QStringLiteral("Cannot read %1 records").arg(className) });
        return false;
    }
    bindValue(s.stmt, 1, primaryKey, schema->property(schema->primaryKey));
    const int rc = sqlite3_step(s.stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        if (error)
            *error = d->sqliteError(rc, QStringLiteral("Cannot read %1 records").arg(className));
        return false;
    }
    return rc == SQLITE_ROW;
}

// 0 on any error, never a partial count.
qint64 Database::count(const QString& className, StoreError* error) const
{
    if (!objectSchema(className)) {
        if (error)
            *error = StoreError { StoreErrorCode::Invalid, QStringLiteral("Unknown record class \"%1\"").arg(className) };
        return 0;
    }
    QMutexLocker lock(&d->mutex);
    std::optional<StoreError> err;
    const qint64 n = d->scalar(QStringLiteral("SELECT count(*) FROM %1").arg(quoted(className)), err).value_or(0);
    if (err && error)
        *error = *err;
    return err ? 0 : n;
}

// The counter paired with `opening`, so stamps taken before a reopen never match later ones.
std::optional<ClassStamp> Database::classStamp(const QString& className, StoreError* error) const
{
    QMutexLocker lock(&d->mutex);
    std::optional<StoreError> err;
    Impl::Statement s = d->prepare(QStringLiteral("SELECT \"version\" FROM %1 WHERE \"className\" = ?").arg(quoted(kChangesTable)), err);
    if (!s) {
        if (error)
            *error = err.value_or(StoreError { StoreErrorCode::Sql, QStringLiteral("Cannot read the change counters") });
        return std::nullopt;
    }
    bindValue(s.stmt, 1, className, nullptr);
    const int rc = sqlite3_step(s.stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        if (error)
            *error = d->sqliteError(rc, QStringLiteral("Cannot read the change counters"));
        return std::nullopt;
    }
    // A class never written has no counter yet: zero.
    return ClassStamp { d->opening, rc == SQLITE_ROW ? sqlite3_column_int64(s.stmt, 0) : 0 };
}

quint64 Database::recordsRead() const
{
    return d->recordsRead.load();
}

// SQLite tells whether the file under the connection was unlinked or renamed; false once closed.
bool Database::hasMoved() const
{
    QMutexLocker lock(&d->mutex);
    int moved = 0;
    return d->db && sqlite3_file_control(d->db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved != 0;
}

// The old connection is closed first, then open runs all its checks on a throwaway Database, whose
// connection and statements are taken over. If open fails, db stays null and later calls report
// closedError until a reopen succeeds.
std::optional<StoreError> Database::reopen()
{
    QMutexLocker lock(&d->mutex);
    if (d->inWrite)
        return StoreError { StoreErrorCode::Invalid, QStringLiteral("A write transaction is running on this connection") };
    // Closed first: a connection of this process still open would hand the new one its view of
    // the files (read-only journals included).
    for (sqlite3_stmt* stmt : std::as_const(d->statements))
        sqlite3_finalize(stmt);
    d->statements.clear();
    if (d->db)
        sqlite3_close_v2(d->db);
    d->db = nullptr;
    StoreError error;
    std::unique_ptr<Database> fresh = Database::open(d->config, &error);
    if (!fresh)
        return error;
    std::swap(d->db, fresh->d->db);
    // The busy handler pointed at the throwaway Database's config, which dies with it, so it is
    // set again to this one's.
    sqlite3_busy_handler(d->db, &waitForLock, &d->config);
    std::swap(d->statements, fresh->d->statements);
    d->dataVersion = fresh->d->dataVersion;
    d->classVersions = fresh->d->classVersions;
    ++d->opening;
    return std::nullopt;
}

// The old connection still reads the removed file while open makes a new one at the path. Each
// record whose key the new file lacks is copied over, none overwritten, and every class is
// reported as changed. A failed copy is only told through the reopened callback: the reopen itself
// counts as done.
std::optional<StoreError> Database::reopenMoved(QSet<QString>* changedClasses)
{
    const QString path = d->config.filePath;
    StoreError error;
    std::unique_ptr<Database> fresh = Database::open(d->config, &error);
    if (!fresh) {
        error.message = QStringLiteral("The database file %1 was removed or replaced while in use, and cannot be made again: %2")
                            .arg(path, error.message);
        return error;
    }
    // What the old file held is still readable through this connection: the new file gets every
    // record it lacks, so that nothing stored before the removal is lost.
    qsizetype carried = 0;
    std::optional<StoreError> readError;
    std::vector<std::pair<QString, std::vector<ObjectValues>>> old;
    for (const auto& schema : std::as_const(d->config.objectSchemas)) {
        Query query;
        query.className = schema.className;
        old.emplace_back(schema.className, d->select(query, readError));
        if (readError)
            break;
    }
    if (!readError) {
        // Written through the throwaway Database, which has no observers, so nothing is posted
        // from here.
        const auto carryError = fresh->write([&](WriteTransaction& tx) {
            for (const auto& [className, rows] : old) {
                const ObjectSchema* schema = fresh->objectSchema(className);
                for (const ObjectValues& row : rows) {
                    if (!tx.object(className, row.value(schema->primaryKey).toString())) {
                        tx.put(className, row);
                        ++carried;
                    }
                }
            }
        });
        if (carryError)
            readError = carryError;
    }
    for (const auto& schema : std::as_const(d->config.objectSchemas))
        changedClasses->insert(schema.className);
    // The new connection is taken over and its busy handler pointed at this config, as in reopen.
    std::swap(d->db, fresh->d->db);
    sqlite3_busy_handler(d->db, &waitForLock, &d->config);
    std::swap(d->statements, fresh->d->statements);
    d->dataVersion = fresh->d->dataVersion;
    d->classVersions = fresh->d->classVersions;
    ++d->opening;
    // `fresh` now ends the old connection.
    fresh.reset();
    if (d->config.reopened) {
        QString message = QStringLiteral("The database file %1 was removed or replaced while in use; it was made again").arg(path);
        message += readError ? QStringLiteral(", but the records of the removed file could not be carried over (%1)").arg(readError->message)
                             : QStringLiteral(" with the %1 records of the removed file it lacked").arg(carried);
        d->config.reopened(message);
    }
    return std::nullopt;
}

// Nested writes are refused, and a removed file is made again first. The body runs inside BEGIN
// IMMEDIATE with t_writing set, so lock waits happen even on the main thread. An exception in the
// body becomes its error, and any error rolls back. `committed` receives each touched class's new
// counter. Observers are told only after the mutex is released, so their handlers may write.
std::optional<StoreError> Database::write(const std::function<void(WriteTransaction&)>& body, QHash<QString, qint64>* committed)
{
    StoreChange change;
    {
        QMutexLocker lock(&d->mutex);
        if (d->inWrite)
            return StoreError { StoreErrorCode::Invalid, QStringLiteral("A write transaction is already running on this connection") };
        // A file removed under the connection would take the write with it.
        if (hasMoved()) {
            QSet<QString> reread;
            if (auto err = reopenMoved(&reread))
                return err;
            change.classNames = reread;
        }
        const bool wasWriting = std::exchange(t_writing, true);
        const auto writingEnds = qScopeGuard([wasWriting] { t_writing = wasWriting; });
        // t_writing is put back by the scope guard on this path too.
        if (auto err = d->exec(QStringLiteral("BEGIN IMMEDIATE")))
            return err;
        d->inWrite = true;
        WriteTransaction transaction(*this);
        try {
            body(transaction);
        } catch (const std::exception& e) {
            if (!transaction.m_error)
                transaction.m_error = StoreError { StoreErrorCode::Sql, QString::fromUtf8(e.what()) };
        }
        auto finish = [&](std::optional<StoreError> error) {
            d->rollback();
            d->inWrite = false;
            return error;
        };
        if (transaction.m_error)
            return finish(transaction.m_error);

        QHash<QString, qint64> bumped;
        for (const QString& className : std::as_const(transaction.m_touched)) {
            std::optional<StoreError> err;
            // The first write of a class inserts counter 1; later ones add 1, so a counter of 4
            // becomes 5, which RETURNING yields. The second step runs the statement to
            // SQLITE_DONE.
            Impl::Statement s = d->prepare(QStringLiteral("INSERT INTO %1 (\"className\", \"version\") VALUES (?, 1) "
                                                          "ON CONFLICT(\"className\") DO UPDATE SET \"version\" = \"version\" + 1 RETURNING \"version\"")
                                               .arg(quoted(kChangesTable)),
                err);
            if (!s)
                return finish(err);
            bindValue(s.stmt, 1, className, nullptr);
            int rc = sqlite3_step(s.stmt);
            if (rc == SQLITE_ROW) {
                bumped.insert(className, sqlite3_column_int64(s.stmt, 0));
                rc = sqlite3_step(s.stmt);
            }
            if (rc != SQLITE_DONE)
                return finish(d->sqliteError(rc, QStringLiteral("Cannot record the change")));
        }
        if (auto err = d->exec(QStringLiteral("COMMIT"))) {
            err->message = QStringLiteral("The changes could not be saved: ") + err->message;
            return finish(err);
        }
        d->inWrite = false;
        // Recorded so the next poll does not report this connection's own commit as external.
        for (auto it = bumped.cbegin(); it != bumped.cend(); ++it)
            d->classVersions.insert(it.key(), it.value());
        if (committed)
            *committed = bumped;
        change.classNames.unite(transaction.m_touched);
    }
    d->post(change);
    return std::nullopt;
}

// Posts a change without writing, under the same rules as a committed one.
void Database::tellObservers(const StoreChange& change)
{
    d->post(change);
}

quint64 Database::mainThreadLockWaits()
{
    return g_mainThreadLockWaits.load();
}

// An empty class name observes every class.
Observation Database::observe(QObject* context, ChangeHandler handler)
{
    return observe(QString(), context, std::move(handler));
}

Observation Database::observe(const QString& className, QObject* context, ChangeHandler handler)
{
    auto observer = std::make_shared<Impl::Observer>();
    observer->className = className;
    observer->context = context;
    observer->hasContext = context != nullptr;
    observer->handler = std::move(handler);
    {
        QMutexLocker lock(&d->registry->mutex);
        d->registry->observers.push_back(observer);
    }
    // The timer is started on its own thread: at once when already there, queued otherwise.
    if (d->pollTimer) {
        QTimer* timer = d->pollTimer;
        QMetaObject::invokeMethod(timer, [timer] {
            if (!timer->isActive())
                timer->start();
        }, d->onMainThread() ? Qt::DirectConnection : Qt::QueuedConnection);
    }
    std::weak_ptr<Impl::Registry> weak = d->registry;
    // Ending deactivates first, so a delivery already copied skips it, then removes the observer
    // if the registry still exists.
    return Observation([weak, observer] {
        observer->active = false;
        if (auto registry = weak.lock()) {
            QMutexLocker lock(&registry->mutex);
            std::erase(registry->observers, observer);
        }
    });
}

// Runs from the poll timer on the main thread. tryLock never waits for another thread; the
// recursive mutex still lets in a thread that already holds it, hence the inWrite check.
void Database::checkForExternalChanges()
{
    StoreChange change;
    change.external = true;
    {
        // The timer must never stall the main thread behind another thread's transaction.
        if (!d->mutex.tryLock())
            return;
        std::unique_lock<QRecursiveMutex> lock(d->mutex, std::adopt_lock);
        if (d->inWrite)
            return;
        if (hasMoved()) {
            QSet<QString> reread;
            if (!reopenMoved(&reread)) {
                change.classNames = reread;
                lock.unlock();
                d->post(change);
            }
            return;
        }
        std::optional<StoreError> err;
        // An unchanged data_version means no other connection committed since the last look.
        const qint64 version = d->scalar(QStringLiteral("PRAGMA data_version"), err).value_or(-1);
        if (err || version == d->dataVersion)
            return;
        const QHash<QString, qint64> versions = d->readClassVersions(err);
        if (err)
            return;
        d->dataVersion = version;
        // Classes whose counter differs from the last seen, or that gained one, are named.
        for (auto it = versions.cbegin(); it != versions.cend(); ++it)
            if (d->classVersions.value(it.key(), 0) != it.value())
                change.classNames.insert(it.key());
        d->classVersions = versions;
        // The file changed and no counter did: a program that writes it with plain SQL (a
        // DELETE in the sqlite3 command). What it touched is unknown, so every class is named.
        if (change.classNames.isEmpty()) {
            // Every configured class.
            for (auto it = d->schemas.cbegin(); it != d->schemas.cend(); ++it)
                change.classNames.insert(it.key());
        }
    }
    d->post(change);
}

// ---------------------------------------------------------------------------------------------

void WriteTransaction::put(const QString& className, const ObjectValues& values)
{
    if (m_error)
        return;
    const ObjectSchema* schema = m_db.objectSchema(className);
    if (!schema) {
        m_error = StoreError { StoreErrorCode::Invalid, QStringLiteral("Unknown record class \"%1\"").arg(className) };
        return;
    }
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (!schema->property(it.key())) {
            m_error = StoreError { StoreErrorCode::Invalid, QStringLiteral("Unknown property \"%1\" of \"%2\"").arg(it.key(), className) };
            return;
        }
    }
    const QVariant key = values.value(schema->primaryKey);
    // toString().isEmpty() refuses both a missing key and an empty one.
    if (!key.isValid() || key.toString().isEmpty()) {
        m_error = StoreError { StoreErrorCode::Invalid, QStringLiteral("A %1 record without \"%2\" cannot be stored").arg(className, schema->primaryKey) };
        return;
    }
    QStringList columns, placeholders, updates;
    for (const auto& p : schema->properties) {
        columns << quoted(p.name);
        placeholders << QStringLiteral("?");
        if (p.name != schema->primaryKey)
            updates << QStringLiteral("%1 = excluded.%1").arg(quoted(p.name));
    }
    QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT(%4) DO ")
                      .arg(quoted(className), columns.join(QLatin1Char(',')), placeholders.join(QLatin1Char(',')), quoted(schema->primaryKey));
    sql += updates.isEmpty() ? QStringLiteral("NOTHING") : QStringLiteral("UPDATE SET ") + updates.join(QLatin1Char(','));

    Database::Impl& d = *m_db.d;
    Database::Impl::Statement s = d.prepare(sql, m_error);
    if (!s)
        return;
    int index = 1;
    for (const auto& p : schema->properties)
        bindValue(s.stmt, index++, values.value(p.name), &p);
    const int rc = sqlite3_step(s.stmt);
    if (rc != SQLITE_DONE) {
        m_error = d.sqliteError(rc, QStringLiteral("Cannot store a %1 record").arg(className));
        return;
    }
    m_touched.insert(className);
}

// The class counts as touched only when a row went; the key matches without regard to ASCII case.
void WriteTransaction::remove(const QString& className, const QString& primaryKey)
{
    if (m_error)
        return;
    const ObjectSchema* schema = m_db.objectSchema(className);
    if (!schema) {
        m_error = StoreError { StoreErrorCode::Invalid, QStringLiteral("Unknown record class \"%1\"").arg(className) };
        return;
    }
    Database::Impl& d = *m_db.d;
    Database::Impl::Statement s = d.prepare(
        QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(quoted(className), quoted(schema->primaryKey)), m_error);
    if (!s)
        return;
    bindValue(s.stmt, 1, primaryKey, schema->property(schema->primaryKey));
    const int rc = sqlite3_step(s.stmt);
    if (rc != SQLITE_DONE) {
        m_error = d.sqliteError(rc, QStringLiteral("Cannot remove a %1 record").arg(className));
        return;
    }
    if (sqlite3_changes(d.db) > 0)
        m_touched.insert(className);
}

// Touched only when the table had rows.
void WriteTransaction::removeAll(const QString& className)
{
    if (m_error)
        return;
    if (!m_db.objectSchema(className)) {
        m_error = StoreError { StoreErrorCode::Invalid, QStringLiteral("Unknown record class \"%1\"").arg(className) };
        return;
    }
    Database::Impl& d = *m_db.d;
    if ((m_error = d.exec(QStringLiteral("DELETE FROM %1").arg(quoted(className)))))
        return;
    if (sqlite3_changes(d.db) > 0)
        m_touched.insert(className);
}

// Reads through the same connection inside the open transaction, so it sees this transaction's own
// changes; the lock is the one write already holds on this thread.
std::vector<ObjectValues> WriteTransaction::objects(const Query& query) const
{
    if (m_error)
        return {};
    QMutexLocker lock(&m_db.d->mutex);
    return m_db.d->select(query, m_error);
}

// Same lookup as Database::object, inside the transaction.
std::optional<ObjectValues> WriteTransaction::object(const QString& className, const QString& primaryKey) const
{
    if (m_error)
        return std::nullopt;
    const ObjectSchema* schema = m_db.objectSchema(className);
    if (!schema) {
        m_error = StoreError { StoreErrorCode::Invalid, QStringLiteral("Unknown record class \"%1\"").arg(className) };
        return std::nullopt;
    }
    Query query;
    query.className = className;
    query.conditions.append({ schema->primaryKey, primaryKey });
    query.limit = 1;
    auto found = objects(query);
    if (found.empty())
        return std::nullopt;
    return std::move(found.front());
}

// An earlier error is kept; without a given one the error is Cancelled. Either way write then
// rolls everything back.
void WriteTransaction::cancel(std::optional<StoreError> error)
{
    if (m_error)
        return;
    m_error = error ? std::move(error) : StoreError { StoreErrorCode::Cancelled, QStringLiteral("The changes were cancelled") };
}

} // namespace penwick::platform::store
