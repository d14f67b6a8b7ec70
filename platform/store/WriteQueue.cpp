/*
 * Queues change sets for one writer thread that writes each, in order, in its own write
 * transaction on a Database it opens when needed, and reports each outcome back on the thread that
 * built the queue. A change stays at the front of a deque, shared under one mutex, until it is
 * written or refused, so overlay() can lay every waiting change over rows read from the database
 * and reads show writes not yet made. While the lock stays busy, and at the end, the waiting
 * changes are kept in a JSON file, which the next construction reads back and queues first. The
 * destructor drains the queue, or gives up after kTriesAtEnd busy attempts.
 */
#include "platform/store/WriteQueue.h"

#include "platform/AtomicFileWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace penwick::platform::store {

namespace {

// The position of each name is the numeric value of the RecordChange::Kind it stands for:
// serialise indexes this array by the kind and load turns the found index back into a kind, so the
// order must follow the enumeration.
const char* const kKindNames[] = { "put", "update", "remove", "choose" };

QString keyOf(const ObjectSchema& schema, const ObjectValues& values)
{
    // Lower-cased so that keys compare without regard to case, as the stored primary key does;
    // layOver compares only these lowered forms.
    return values.value(schema.primaryKey).toString().toLower();
}

// The record as the database would give it back: only the schema's properties, numbers and
// flags never absent, an empty text kept.
ObjectValues asStored(const ObjectSchema& schema, const ObjectValues& values)
{
    ObjectValues stored;
    for (const auto& property : schema.properties) {
        const QVariant value = values.value(property.name);
        switch (property.type) {
        case PropertyType::String:
            // An empty but non-null string is kept; a null one, or none, leaves the property
            // absent.
            if (value.isValid() && !value.isNull())
                stored.insert(property.name, value.toString());
            break;
        case PropertyType::Date:
            // Cut to whole milliseconds in UTC, so an overlaid date compares equal to the one
            // later read back from the store.
            if (value.toDateTime().isValid())
                stored.insert(property.name, QDateTime::fromMSecsSinceEpoch(value.toDateTime().toMSecsSinceEpoch(), Qt::UTC));
            break;
        case PropertyType::Integer:
            // A missing integer becomes 0, since toLongLong of an invalid QVariant gives 0.
            stored.insert(property.name, QVariant::fromValue<qint64>(value.toLongLong()));
            break;
        case PropertyType::Bool:
            stored.insert(property.name, value.toBool());
            break;
        }
    }
    return stored;
}

// Copies only the named fields. A field that is named but missing from `from` is removed, so an
// Update can make a string or date absent; asStored then turns a removed integer or flag back into
// 0 or false.
void setFields(ObjectValues& into, const ObjectValues& from, const QStringList& fields)
{
    for (const QString& field : fields) {
        if (from.contains(field))
            into.insert(field, from.value(field));
        else
            into.remove(field);
    }
}

// The change laid over `rows` (every record of the class), steps of other classes aside; false
// (and `rows` untouched) when the database would refuse it.
bool layOver(const ObjectSchema& schema, const ChangeSet& change, std::vector<ObjectValues>& rows)
{
    // Works on a copy, so a step refused part-way through leaves `rows` as it was.
    std::vector<ObjectValues> result = rows;
    const auto find = [&](const QString& key) {
        return std::find_if(result.begin(), result.end(), [&](const ObjectValues& row) { return keyOf(schema, row) == key; });
    };
    for (const RecordChange& step : change) {
        if (step.className != schema.className)
            continue;
        const QString key = keyOf(schema, step.values);
        auto found = find(key);
        switch (step.kind) {
        case RecordChange::Kind::Put:
            // A put replaces the record in place, keeping its place in natural order, or appends
            // at the end.
            if (found != result.end())
                *found = asStored(schema, step.values);
            else
                result.push_back(asStored(schema, step.values));
            break;
        case RecordChange::Kind::Remove:
            if (found != result.end())
                result.erase(found);
            break;
        case RecordChange::Kind::Update:
        case RecordChange::Kind::Choose:
            // Update and Choose need the record to exist; apply cancels the whole transaction when
            // it does not, so the whole change set is refused here too.
            if (found == result.end())
                return false;
            setFields(*found, step.values, step.fields);
            *found = asStored(schema, *found);
            // Choose makes its first field a flag that exactly one record holds. For example, with
            // keys a, b, c and only b flagged, a Choose of c gives a=false, b=false, c=true. Every
            // row gets the flag written, even where it had none.
            if (step.kind == RecordChange::Kind::Choose && !step.fields.isEmpty()) {
                const QString& flag = step.fields.first();
                for (ObjectValues& row : result)
                    row.insert(flag, keyOf(schema, row) == key);
            }
            break;
        }
    }
    rows = std::move(result);
    return true;
}

// Writes the change in the running transaction.
void apply(Database& db, WriteTransaction& tx, const ChangeSet& change)
{
    // Steps run in order inside one transaction. The first failure stops the loop, and the
    // transaction rolls back on it, so nothing of the change set is written.
    for (const RecordChange& step : change) {
        const ObjectSchema* schema = db.objectSchema(step.className);
        if (!schema) {
            tx.cancel(StoreError { StoreErrorCode::Invalid, QStringLiteral("Unknown record class \"%1\"").arg(step.className) });
            return;
        }
        // The key is passed on as given; the database compares keys without regard to case.
        const QString key = step.values.value(schema->primaryKey).toString();
        switch (step.kind) {
        case RecordChange::Kind::Put:
            tx.put(step.className, step.values);
            break;
        case RecordChange::Kind::Remove:
            tx.remove(step.className, key);
            break;
        case RecordChange::Kind::Update:
        case RecordChange::Kind::Choose: {
            // An Update or Choose rewrites the stored record with only the listed fields changed,
            // so the record is read first. A failed read has already failed the transaction.
            std::optional<ObjectValues> stored = tx.object(step.className, key);
            if (tx.failed())
                return;
            if (!stored) {
                tx.cancel(StoreError { StoreErrorCode::Invalid, QStringLiteral("The %1 record to change no longer exists").arg(step.className) });
                return;
            }
            setFields(*stored, step.values, step.fields);
            // Each other record whose flag is true is rewritten with it false before the chosen
            // record is put, so after the commit only the chosen record holds the flag.
            if (step.kind == RecordChange::Kind::Choose && !step.fields.isEmpty()) {
                const QString& flag = step.fields.first();
                stored->insert(flag, true);
                Query others;
                others.className = step.className;
                others.conditions.append({ flag, true });
                for (ObjectValues other : tx.objects(others)) {
                    // Skips the chosen record by a case-insensitive key comparison, matching how
                    // the primary key compares; that record is put with its new values after the
                    // loop.
                    if (other.value(schema->primaryKey).toString().compare(key, Qt::CaseInsensitive) == 0)
                        continue;
                    other.insert(flag, false);
                    tx.put(step.className, other);
                }
            }
            tx.put(step.className, *stored);
            break;
        }
        }
        if (tx.failed())
            return;
    }
}

// The classes named by any step; the `settled` callback hears them whatever the outcome.
QSet<QString> classesOf(const ChangeSet& change)
{
    QSet<QString> classes;
    for (const RecordChange& step : change)
        classes.insert(step.className);
    return classes;
}

// Dates are written in UTC as ISO text with milliseconds, and integers as JSON numbers; fromJson
// reads each form back.
QJsonValue toJson(const PropertySchema& property, const QVariant& value)
{
    switch (property.type) {
    case PropertyType::String:
        return value.toString();
    case PropertyType::Date:
        return value.toDateTime().toUTC().toString(Qt::ISODateWithMs);
    case PropertyType::Integer:
        return double(value.toLongLong());
    case PropertyType::Bool:
        return value.toBool();
    }
    return {};
}

// Date text that does not parse yields an invalid QVariant, which counts as absent.
QVariant fromJson(const PropertySchema& property, const QJsonValue& value)
{
    switch (property.type) {
    case PropertyType::String:
        return value.toString();
    case PropertyType::Date: {
        const QDateTime date = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
        return date.isValid() ? QVariant(date.toUTC()) : QVariant();
    }
    case PropertyType::Integer:
        return QVariant::fromValue<qint64>(qint64(value.toDouble()));
    case PropertyType::Bool:
        return value.toBool();
    }
    return {};
}

} // namespace

// Every condition must hold. A property unknown to the schema matches nothing. A null or invalid
// condition value asks for absence, which integers and flags never have. Integer and flag
// comparisons read a missing value as 0 or false, so a row without an integer matches the
// condition value 0.
bool matchesConditions(const ObjectSchema& schema, const ObjectValues& row, const QList<Condition>& conditions)
{
    for (const Condition& condition : conditions) {
        const PropertySchema* property = schema.property(condition.property);
        if (!property)
            return false;
        const QVariant value = row.value(condition.property);
        const bool absent = !value.isValid() || value.isNull();
        if (!condition.value.isValid() || condition.value.isNull()) {
            if (property->type == PropertyType::Integer || property->type == PropertyType::Bool || !absent)
                return false;
            continue;
        }
        switch (property->type) {
        case PropertyType::String:
            if (absent || value.toString() != condition.value.toString())
                return false;
            break;
        case PropertyType::Date:
            if (absent || value.toDateTime().toMSecsSinceEpoch() != condition.value.toDateTime().toMSecsSinceEpoch())
                return false;
            break;
        case PropertyType::Integer:
            if (value.toLongLong() != condition.value.toLongLong())
                return false;
            break;
        case PropertyType::Bool:
            if (value.toBool() != condition.value.toBool())
                return false;
            break;
        }
    }
    return true;
}

// State shared by the owner's thread and the writer thread. The fields from configuration to hub
// are set before the thread starts and only read after that; the fields after the mutex are
// guarded by it.
struct WriteQueue::Shared {
    struct Entry {
        ChangeSet change;
        Completion done;
    };

    Configuration configuration;
    QHash<QString, ObjectSchema> schemas;
    QString keptPath;
    Settled settled;
    Report report;
    std::unique_ptr<QObject> hub; // lives on the main thread: completions are called there

    mutable std::mutex mutex;
    // Signalled on each enqueue, settle, busy attempt and stop. The writer waits on it for work,
    // and waitUntilSettled waits on it for an empty queue.
    mutable std::condition_variable wake;
    std::deque<Entry> queue; // the first is being written
    // Set by the destructor. The writer then keeps going until the queue is empty or its tries at
    // the end run out.
    bool stopping = false;
    // True from a busy attempt until the next change settles, so the notice and the first save of
    // the waiting changes come once per stretch of waiting.
    bool waitingForLock = false;
    bool fileHolds = false;   // the kept-changes file holds what waits
    quint64 given = 0;        // changes given so far
    quint64 givenWhenKept = 0; // ... when the file was last written
    std::thread thread;

    // --- on the writer thread ---

    QByteArray serialise(const std::vector<ChangeSet>& changes) const
    {
        // Only schema properties that hold a value are written, so an absent string or date stays
        // absent in the file. A class missing from the schemas gives an empty schema, and so no
        // values.
        QJsonArray sets;
        for (const ChangeSet& change : changes) {
            QJsonArray steps;
            for (const RecordChange& step : change) {
                const ObjectSchema schema = schemas.value(step.className);
                QJsonObject values;
                for (const auto& property : schema.properties) {
                    const QVariant value = step.values.value(property.name);
                    if (value.isValid() && !value.isNull())
                        values.insert(property.name, toJson(property, value));
                }
                steps.append(QJsonObject { { QStringLiteral("kind"), QLatin1String(kKindNames[int(step.kind)]) },
                    { QStringLiteral("class"), step.className }, { QStringLiteral("values"), values },
                    { QStringLiteral("fields"), QJsonArray::fromStringList(step.fields) } });
            }
            sets.append(steps);
        }
        return QJsonDocument(QJsonObject { { QStringLiteral("changes"), sets } }).toJson(QJsonDocument::Indented);
    }

    // Reads back the change sets kept at an earlier end; a missing file gives none.
    std::vector<ChangeSet> load()
    {
        std::vector<ChangeSet> changes;
        QFile file(keptPath);
        if (!file.exists())
            return changes;
        QJsonParseError parseError {};
        const QJsonDocument document = file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll(), &parseError) : QJsonDocument();
        file.close();
        // A file that is not a JSON object with a changes array is moved aside under the first
        // free name, path.unreadable and then path.unreadable-2 and so on, so the next keep() does
        // not overwrite it.
        if (!document.isObject() || !document.object().value(QStringLiteral("changes")).isArray()) {
            QString aside = keptPath + QStringLiteral(".unreadable");
            for (int n = 2; QFileInfo::exists(aside); ++n)
                aside = keptPath + QStringLiteral(".unreadable-") + QString::number(n);
            QFile::rename(keptPath, aside);
            report(QStringLiteral("The kept database changes in %1 could not be read; the file was moved to %2").arg(keptPath, aside), true);
            return changes;
        }
        for (const QJsonValue& set : document.object().value(QStringLiteral("changes")).toArray()) {
            ChangeSet change;
            bool readable = true;
            for (const QJsonValue& entry : set.toArray()) {
                const QJsonObject object = entry.toObject();
                const auto schema = schemas.constFind(object.value(QStringLiteral("class")).toString());
                const QString kind = object.value(QStringLiteral("kind")).toString();
                const auto* named = std::find_if(std::begin(kKindNames), std::end(kKindNames), [&](const char* name) { return kind == QLatin1String(name); });
                // One step with an unknown class or kind drops the whole set it belongs to,
                // because a change set is written all or nothing. An empty set is also left out,
                // with the same report.
                if (schema == schemas.constEnd() || named == std::end(kKindNames)) {
                    readable = false;
                    break;
                }
                RecordChange step;
                step.kind = RecordChange::Kind(named - std::begin(kKindNames));
                step.className = schema->className;
                const QJsonObject values = object.value(QStringLiteral("values")).toObject();
                // Values are read only for the class's present properties; any other values in the
                // file are ignored.
                for (const auto& property : schema->properties) {
                    const QJsonValue value = values.value(property.name);
                    if (!value.isUndefined() && !value.isNull())
                        step.values.insert(property.name, fromJson(property, value));
                }
                for (const QJsonValue& field : object.value(QStringLiteral("fields")).toArray())
                    step.fields << field.toString();
                change << step;
            }
            if (readable && !change.isEmpty())
                changes.push_back(change);
            else
                report(QStringLiteral("A kept database change in %1 names what this program does not know; it was left out").arg(keptPath), true);
        }
        return changes;
    }

    // The file holds what waits now (or goes, when nothing does); false when it could not be written.
    bool keep()
    {
        // Copies the queue and the given counter under the lock, then writes the file without
        // holding it, so enqueue and reads do not wait on the disk.
        std::vector<ChangeSet> waiting;
        quint64 givenNow;
        {
            std::lock_guard lock(mutex);
            for (const Entry& entry : queue)
                waiting.push_back(entry.change);
            givenNow = given;
        }
        // With nothing waiting the file is removed, so the next start replays nothing.
        if (waiting.empty()) {
            if (QFile::exists(keptPath) && !QFile::remove(keptPath)) {
                report(QStringLiteral("The file of kept database changes %1 could not be removed").arg(keptPath), true);
                return false;
            }
            std::lock_guard lock(mutex);
            fileHolds = false;
            return true;
        }
        QDir().mkpath(QFileInfo(keptPath).path());
        // On failure fileHolds and givenWhenKept are left as they were, so a later busy attempt
        // still sees the changes given since the last successful save and tries again.
        if (const auto failure = writeFileAtomically(keptPath, serialise(waiting))) {
            report(QStringLiteral("%1 database changes wait, and could not be kept in %2: %3").arg(waiting.size()).arg(keptPath, failure->reason), true);
            return false;
        }
        std::lock_guard lock(mutex);
        fileHolds = true;
        givenWhenKept = givenNow;
        return true;
    }

    // Written and Refused settle the first change. Busy leaves it at the front of the queue, to be
    // tried again on the next turn of run().
    enum class Outcome { Written, Refused, Busy };

    Outcome attempt(std::unique_ptr<Database>& db, const ChangeSet& change, std::optional<StoreError>& error)
    {
        // The connection is opened only when needed: at the first attempt, and again after it was
        // dropped for a store problem.
        if (!db) {
            // A folder removed with the database in it is made again, as the database is.
            QDir().mkpath(QFileInfo(configuration.filePath).path());
            StoreError openError;
            db = Database::open(configuration, &openError);
            if (!db) {
                error = openError;
                // Any other opening failure refuses this change; the next change tries to open the
                // file again.
                return openError.code == StoreErrorCode::Busy ? Outcome::Busy : Outcome::Refused;
            }
        }
        Database& connection = *db;
        error = db->write([&](WriteTransaction& tx) { apply(connection, tx, change); });
        if (!error)
            return Outcome::Written;
        if (error->code == StoreErrorCode::Busy)
            return Outcome::Busy;
        // Opened while the files could not be written, which they can now: opened anew, and tried again.
        const bool reopen = error->code == StoreErrorCode::Reopen;
        // Reopen counts as a store problem, so the connection is dropped and the next attempt
        // opens the file anew, with the change retried as though busy. Other store problems also
        // drop the connection but refuse the change. A constraint, an invalid value or a cancel
        // keeps the connection.
        if (isStoreProblem(*error))
            db.reset();
        return reopen ? Outcome::Busy : Outcome::Refused;
    }

    // The first change was written or refused: it leaves the queue, and the main thread hears.
    void settle(const std::optional<StoreError>& error)
    {
        // The front entry leaves the queue under the lock before anything else, so reads and
        // touches() stop showing it before the owner's thread hears.
        Entry entry;
        bool wasKept;
        {
            std::lock_guard lock(mutex);
            entry = std::move(queue.front());
            queue.pop_front();
            waitingForLock = false;
            wasKept = fileHolds;
        }
        wake.notify_all();
        // While the file holds the queue, it is rewritten without the settled change, or removed
        // once the queue is empty, so the next start does not bring the change back.
        if (wasKept)
            keep();
        // Kept from an earlier end, nobody is left to tell: said in full, so that it can be redone.
        if (error && !entry.done)
            report(QStringLiteral("A database change kept from an earlier end was refused (%1): %2")
                       .arg(error->message, QString::fromUtf8(serialise({ entry.change }))),
                true);
        // `settled` and then `done` run on the hub's thread after the writer has moved on. They
        // are moved or copied into the lambda because the entry is gone by the time it runs.
        QMetaObject::invokeMethod(hub.get(), [done = std::move(entry.done), settled = settled, error, classes = classesOf(entry.change)] {
            if (settled)
                settled(classes);
            if (done)
                done(error);
        }, Qt::QueuedConnection);
    }

    // Changes kept at an earlier end come first.
    void takeKept()
    {
        const std::vector<ChangeSet> loaded = load();
        if (loaded.empty())
            return;
        std::lock_guard lock(mutex);
        for (const ChangeSet& change : loaded)
            queue.push_back(Entry { change, {} });
        // Set so that each kept change is taken out of the file as it settles.
        fileHolds = true;
        report(QStringLiteral("%1 database changes kept in %2 at the last end are written now").arg(loaded.size()).arg(keptPath), false);
    }

    void run()
    {
        std::unique_ptr<Database> db;
        // Counts busy attempts made after stopping began; when kTriesAtEnd of them are spent, the
        // loop ends with changes still waiting.
        int triesLeft = kTriesAtEnd;
        for (;;) {
            ChangeSet change;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return stopping || !queue.empty(); });
                // When stopping, the loop still runs while anything waits, so the destructor waits
                // for the queue to drain.
                if (queue.empty() || (stopping && triesLeft <= 0))
                    break;
                // Copied so the attempt runs without the lock. The entry stays queued, where
                // overlay() and touches() still see it.
                change = queue.front().change;
            }
            std::optional<StoreError> error;
            switch (attempt(db, change, error)) {
            case Outcome::Written:
                settle(std::nullopt);
                break;
            case Outcome::Refused:
                settle(error);
                break;
            // The next attempt follows at once. The wait for the lock is the busy timeout the
            // database spends in each write off the main thread.
            case Outcome::Busy: {
                bool firstTime;
                bool givenSinceKept;
                {
                    std::lock_guard lock(mutex);
                    firstTime = !waitingForLock;
                    waitingForLock = true;
                    if (stopping)
                        --triesLeft;
                    // If given has moved since the last save, a change arrived after the file was
                    // written, so the file is written again.
                    givenSinceKept = given != givenWhenKept;
                }
                wake.notify_all();
                // What waits is in the file from now on (what is given meanwhile too), so that
                // nothing is lost to an end, even by force.
                if (firstTime || givenSinceKept)
                    keep();
                if (firstTime)
                    report(QStringLiteral("Changes to the database wait (%1); meanwhile they are kept in %2").arg(error ? error->message : QString(), keptPath), false);
                break;
            }
            }
        }
        std::size_t left;
        {
            std::lock_guard lock(mutex);
            left = queue.size();
        }
        // Whatever is left is kept for the next construction to replay; the notice is given only
        // when the file was written.
        if (left > 0 && keep())
            report(QStringLiteral("%1 database changes could not be written before the end; they are kept in %2 and written at the next start")
                       .arg(left)
                       .arg(keptPath),
                true);
    }
};

WriteQueue::WriteQueue(const Configuration& configuration, const QString& keptPath, Settled settled, Report report)
    : d(std::make_shared<Shared>())
{
    d->configuration = configuration;
    // Schemas are looked up by class name when changes are saved and loaded.
    for (const auto& schema : configuration.objectSchemas)
        d->schemas.insert(schema.className, schema);
    d->keptPath = keptPath;
    d->settled = std::move(settled);
    d->report = std::move(report);
    // Made on the constructing thread, whose event loop then runs every completion.
    d->hub = std::make_unique<QObject>();
    // Read here, so that the reads from now on show them.
    d->takeKept();
    // The thread gets a plain pointer to the shared state; the destructor joins it before d is
    // released.
    d->thread = std::thread([shared = d.get()] { shared->run(); });
}

// Blocks until the writer has written or refused everything queued, or has used up its tries at
// the end and kept the rest in the file.
WriteQueue::~WriteQueue()
{
    {
        std::lock_guard lock(d->mutex);
        d->stopping = true;
    }
    d->wake.notify_all();
    if (d->thread.joinable())
        d->thread.join();
}

void WriteQueue::enqueue(ChangeSet change, Completion done)
{
    {
        std::lock_guard lock(d->mutex);
        d->queue.push_back(Shared::Entry { std::move(change), std::move(done) });
        // `given` counts every change enqueued, so a busy writer can tell whether the file is
        // behind the queue.
        ++d->given;
    }
    d->wake.notify_all();
}

// Whether any waiting change, the one being written included, has a step of the class.
bool WriteQueue::touches(const QString& className) const
{
    std::lock_guard lock(d->mutex);
    for (const auto& entry : d->queue)
        for (const RecordChange& step : entry.change)
            if (step.className == className)
                return true;
    return false;
}

// Lays the waiting changes over the rows in queue order, each one all or nothing: a change the
// database would refuse leaves the rows as the earlier changes left them. The queue is copied
// under the lock, and the laying over runs without it.
std::vector<ObjectValues> WriteQueue::overlay(const ObjectSchema& schema, std::vector<ObjectValues> rows) const
{
    std::vector<ChangeSet> waiting;
    {
        std::lock_guard lock(d->mutex);
        for (const auto& entry : d->queue)
            waiting.push_back(entry.change);
    }
    for (const ChangeSet& change : waiting)
        layOver(schema, change, rows);
    return rows;
}

// True once the last change has left the queue, which may be before its completion has run on the
// hub's thread.
bool WriteQueue::isIdle() const
{
    std::lock_guard lock(d->mutex);
    return d->queue.empty();
}

// Returns once the queue is empty or the destructor has begun stopping. It can return while
// completions are still queued for the hub's thread.
void WriteQueue::waitUntilSettled() const
{
    std::unique_lock lock(d->mutex);
    d->wake.wait(lock, [&] { return d->queue.empty() || d->stopping; });
}

} // namespace penwick::platform::store
