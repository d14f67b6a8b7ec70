// The writer beside the window: changes the window's thread makes are written on a thread of
// their own, and read back meanwhile as if written.
#include "Extensions/Realm.h"

#include "CoreMagicStrings.h"
#include "LXLogger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <memory>
#include <mutex>

namespace penwick {

using platform::store::Database;
using platform::store::ObjectValues;
using platform::store::Query;
using platform::store::StoreChange;
using platform::store::WriteQueue;

namespace {

// Each try at a held file waits this long, so that the end of the program is not kept waiting.
constexpr int kWriteAttemptMs = 250;

struct QueueState {
    std::mutex mutex;
    std::unique_ptr<WriteQueue> queue;
    // Per file and class, the records as stored when the window's thread last read them all
    // (for Realm::allObjectsOrLastRead); only touched on the main thread, dropped at close.
    QHash<QString, std::vector<ObjectValues>> lastRead;
};

QueueState& queueState()
{
    static QueueState instance;
    return instance;
}

// "<program> unsaved changes.json" beside the database.
QString keptChangesPath(const QString& databasePath)
{
    QString program = QCoreApplication::applicationName();
    if (program.isEmpty())
        program = CoreMagicStrings::APPNAME;
    return QFileInfo(databasePath).dir().filePath(program + QStringLiteral(" unsaved changes.json"));
}

// Back on the main thread: a change written or refused.
void changesSettled(const QSet<QString>& classNames)
{
    Database* db = Realm::database();
    if (!db)
        return;
    // Written: observers hear of the commit now rather than at the next poll. Refused: they
    // read again what is stored, without the change they were shown.
    db->checkForExternalChanges();
    db->tellObservers(StoreChange { classNames, false });
}

// The queue of the database set up; made at the first use (also by a read, so that changes
// kept at the last quit are written soon after the start). Null before set-up.
WriteQueue* writeQueue()
{
    QueueState& s = queueState();
    std::lock_guard lock(s.mutex);
    if (s.queue)
        return s.queue.get();
    std::optional<platform::store::Configuration> configuration = RealmSetup::databaseConfiguration();
    // Made on the main thread, where its results are handed.
    if (!configuration || !platform::store::onMainThread())
        return nullptr;
    configuration->busyTimeoutMs = kWriteAttemptMs;
    s.queue = std::make_unique<WriteQueue>(*configuration, keptChangesPath(configuration->filePath), &changesSettled,
        [](const QString& message, bool isError) {
            if (isError)
                log().error(message);
            else
                log().info(message);
        });
    return s.queue.get();
}

WriteQueue* existingQueue()
{
    QueueState& s = queueState();
    std::lock_guard lock(s.mutex);
    return s.queue.get();
}

QSet<QString> classesOf(const RealmChanges& changes)
{
    QSet<QString> classes;
    for (const auto& step : changes.steps())
        classes.insert(step.className);
    return classes;
}

} // namespace

void RealmSetup::stopQueuedWrites()
{
    std::unique_ptr<WriteQueue> queue;
    {
        QueueState& s = queueState();
        std::lock_guard lock(s.mutex);
        queue = std::move(s.queue);
    }
    // Ends here: the changes still waiting get their last tries, then go to the file.
    queue.reset();
    // Another database (or none) is read next.
    if (platform::store::onMainThread())
        queueState().lastRead.clear();
}

std::optional<StoreError> Realm::queueWrite(const RealmChanges& changes, WriteDone done)
{
    WriteQueue* queue = writeQueue();
    if (!queue)
        return RealmSetup::unavailableError();
    Database* db = database();
    // A record to change that is not there now would be refused later: refused now, where the
    // caller can say so at once. (When it cannot be read now, the writer finds out.)
    if (db) {
        QHash<QString, bool> madeHere; // records this change itself puts (true) or removes (false)
        for (const auto& step : changes.steps()) {
            const platform::store::ObjectSchema* schema = db->objectSchema(step.className);
            if (!schema)
                return StoreError { StoreErrorCode::Invalid, QStringLiteral("Unknown record class \"%1\"").arg(step.className) };
            const QString key = step.className + QLatin1Char('\n') + step.values.value(schema->primaryKey).toString().toLower();
            if (step.kind == RealmChanges::Kind::Put || step.kind == RealmChanges::Kind::Remove) {
                madeHere.insert(key, step.kind == RealmChanges::Kind::Put);
                continue;
            }
            if (madeHere.contains(key)) {
                if (madeHere.value(key))
                    continue;
                return StoreError { StoreErrorCode::Invalid, QStringLiteral("The %1 record to change no longer exists").arg(step.className) };
            }
            StoreError readError; // its message stays null unless the read fails
            const bool present = readObject(*db, step.className, step.values.value(schema->primaryKey).toString(), &readError).has_value();
            if (!present && readError.message.isNull())
                return StoreError { StoreErrorCode::Invalid, QStringLiteral("The %1 record to change no longer exists").arg(step.className) };
        }
    }
    if (changes.steps().isEmpty()) {
        if (done)
            done(std::nullopt);
        return std::nullopt;
    }
    queue->enqueue(changes.steps(), std::move(done));
    // Shown at once, as a commit is.
    if (db)
        db->tellObservers(StoreChange { classesOf(changes), false });
    return std::nullopt;
}

void Realm::waitForQueuedWrites()
{
    if (WriteQueue* queue = existingQueue())
        queue->waitUntilSettled();
}

bool Realm::touchedByQueuedWrites(const QString& className)
{
    WriteQueue* queue = writeQueue();
    return queue && queue->touches(className);
}

std::vector<ObjectValues> Realm::readObjects(Database& db, const Query& query, StoreError* error)
{
    const platform::store::ObjectSchema* schema = db.objectSchema(query.className);
    if (!schema || !touchedByQueuedWrites(query.className))
        return db.objects(query, error);
    // The whole class, the queued changes laid over it, then the query's own conditions, order
    // and limit.
    StoreError readError; // its message stays null unless the read fails
    Query all;
    all.className = query.className;
    std::vector<ObjectValues> stored = db.objects(all, &readError);
    if (!readError.message.isNull()) {
        if (error)
            *error = readError;
        return {};
    }
    std::vector<ObjectValues> rows;
    for (ObjectValues& row : existingQueue()->overlay(*schema, std::move(stored)))
        if (platform::store::matchesConditions(*schema, row, query.conditions))
            rows.push_back(std::move(row));
    if (!query.sortProperty.isEmpty()) {
        const QString& property = query.sortProperty;
        std::stable_sort(rows.begin(), rows.end(), [&](const ObjectValues& a, const ObjectValues& b) {
            const QVariant left = a.value(property);
            const QVariant right = b.value(property);
            // Absent first, as the database sorts.
            if (!left.isValid() || !right.isValid())
                return query.ascending ? !left.isValid() && right.isValid() : left.isValid() && !right.isValid();
            const QPartialOrdering order = QVariant::compare(left, right);
            return query.ascending ? order == QPartialOrdering::Less : order == QPartialOrdering::Greater;
        });
    }
    if (query.limit >= 0 && rows.size() > std::size_t(query.limit))
        rows.resize(std::size_t(query.limit));
    return rows;
}

std::vector<ObjectValues> Realm::readAllOrLastRead(Database& db, const QString& className, StoreError* error)
{
    Query all;
    all.className = className;
    StoreError readError; // its message stays null unless the read fails
    std::vector<ObjectValues> stored = db.objects(all, &readError);
    const bool mainThread = platform::store::onMainThread();
    auto& lastRead = queueState().lastRead;
    const QString key = db.configuration().filePath + QLatin1Char('\n') + className;
    if (readError.message.isNull()) {
        if (mainThread)
            lastRead.insert(key, stored);
    } else {
        if (error)
            *error = readError;
        // Only a hold keeps what was read: any other failure says the file cannot be trusted.
        if (!mainThread || readError.code != StoreErrorCode::Busy || !lastRead.contains(key))
            return {};
        stored = lastRead.value(key);
    }
    // The stored records, not what was shown: a queued change refused meanwhile is not kept.
    const platform::store::ObjectSchema* schema = db.objectSchema(className);
    if (!schema || !touchedByQueuedWrites(className))
        return stored;
    return existingQueue()->overlay(*schema, std::move(stored));
}

std::optional<ObjectValues> Realm::readObject(Database& db, const QString& className, const QString& id, StoreError* error)
{
    const platform::store::ObjectSchema* schema = db.objectSchema(className);
    if (!schema || id.isNull() || !touchedByQueuedWrites(className))
        return db.object(className, id, error);
    Query all;
    all.className = className;
    for (ObjectValues& row : readObjects(db, all, error))
        if (row.value(schema->primaryKey).toString().compare(id, Qt::CaseInsensitive) == 0)
            return std::move(row);
    return std::nullopt;
}

} // namespace penwick
