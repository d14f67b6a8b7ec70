#include "Services/NoteWriter.h"

#include "Services/NoteMerge.h"

#include "CoreMagicStrings.h"
#include "Extensions/Realm.h"
#include "Extensions/StringAdditions.h"
#include "LXLogger.h"
#include "Models/ShadowDocument.h"
#include "platform/AtomicFileWriter.h"
#include "platform/StandardLocations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace penwick {

using platform::store::Database;
using platform::store::ObjectSchema;
using platform::store::ObjectValues;
using platform::store::PropertyType;

namespace {

const QString kContent = QStringLiteral("content");

// Each attempt at the lock waits this long, so that the thread hears a stop soon enough.
constexpr int kBusyAttemptMs = 250;

struct Item {
    QString className;
    ObjectValues record;
    QStringList fields; // empty: the whole record
    bool mustExist = false;
    // The text the caller's text was typed over; none: written as it is.
    std::optional<QString> baseContent;
    // Typed while the stored note could not be read: `baseContent` is what was shown instead.
    bool writtenApart = false;
    std::vector<NoteWriter::Completion> completions;
};

QString keyOf(const QString& className, const QString& id)
{
    return className + QLatin1Char('\n') + id.toLower();
}

QString keyOf(const Item& item)
{
    return keyOf(item.className, record::string(item.record, QStringLiteral("id")));
}

// A later note for the same record: its values win; the fields to change add up.
void merge(Item& into, Item&& later)
{
    const bool whole = into.fields.isEmpty() || later.fields.isEmpty();
    for (const QString& field : std::as_const(later.fields))
        if (!into.fields.contains(field))
            into.fields << field;
    if (whole)
        into.fields.clear();
    into.record = std::move(later.record);
    // The earlier base stays: the later text was typed over the earlier one, not yet stored.
    if (!into.baseContent) {
        into.baseContent = std::move(later.baseContent);
        into.writtenApart = later.writtenApart;
    }
    into.mustExist = into.mustExist && later.mustExist;
    for (auto& completion : later.completions)
        into.completions.push_back(std::move(completion));
}

// A note typed over `item.baseContent`, about to be stored as `values`: when the record holds
// another text by now (another program stored one), `values` gets both changes joined. The
// joined text, when there was a join.
std::optional<QString> joinWithStored(platform::store::WriteTransaction& tx, const Item& item, ObjectValues& values)
{
    if (!item.baseContent || !(item.fields.isEmpty() || item.fields.contains(kContent)))
        return std::nullopt;
    const std::optional<ObjectValues> stored = tx.object(item.className, record::string(item.record, QStringLiteral("id")));
    if (!stored)
        return std::nullopt;
    const QString theirs = record::string(*stored, kContent);
    const QString ours = record::string(values, kContent);
    if (theirs == *item.baseContent || theirs == ours)
        return std::nullopt;
    const QString joined = item.writtenApart ? joinNoteTextsWrittenApart(*item.baseContent, ours, theirs)
                                             : mergeNoteTexts(*item.baseContent, ours, theirs);
    values.insert(kContent, joined);
    return joined;
}

// The fields that tell which document a note of the class belongs to, for classes whose notes
// are one per document; none for the others.
QStringList documentFields(const QString& className)
{
    if (className == ShadowDocument::className())
        return { QStringLiteral("path"), QStringLiteral("sourceIdentifier") };
    return {};
}

// A note whose record is not in the database, for a document that has a note there under
// another id (made while the database could not be read): `values` becomes that note, with the
// item's text joined into it over the item's base (what was shown instead), as a text written
// apart from it, and the item's time of change; its other fields stay as stored. The joined
// note's id.
std::optional<QString> joinIntoDocumentNote(platform::store::WriteTransaction& tx, const Item& item, ObjectValues& values)
{
    const QStringList fields = documentFields(item.className);
    if (fields.isEmpty() || item.mustExist || !(item.fields.isEmpty() || item.fields.contains(kContent)))
        return std::nullopt;
    if (tx.object(item.className, record::string(item.record, QStringLiteral("id"))))
        return std::nullopt;
    platform::store::Query query;
    query.className = item.className;
    for (const QString& field : fields) {
        if (!item.record.contains(field))
            return std::nullopt;
        query.conditions.append({ field, item.record.value(field) });
    }
    query.limit = 1;
    const std::vector<ObjectValues> found = tx.objects(query);
    if (found.empty())
        return std::nullopt;
    values = found.front();
    const QString theirs = record::string(values, kContent);
    values.insert(kContent, joinNoteTextsWrittenApart(item.baseContent.value_or(QString()), record::string(item.record, kContent), theirs));
    const QString updated = QStringLiteral("updatedDate");
    if (item.record.contains(updated))
        values.insert(updated, item.record.value(updated));
    return record::string(values, QStringLiteral("id"));
}

// Kept notes on disk: {"notes": [{"class", "id", "values": {property: value}, "base"}]}, dates in
// ISO 8601 with milliseconds, so that a person can read the text too; "base" (when known) is the
// text the note's text was typed over.
//
// The file lives beside the database; when that folder cannot be written (a folder the person
// may not write to, a full disk there), in the first other place that takes it. Each place is
// read at the start.
class KeptNotesFile {
public:
    KeptNotesFile(QStringList paths, const QList<ObjectSchema>& schemas)
        : m_paths(std::move(paths))
        , m_path(NoteWriter::preferredKeptNotesPath(m_paths))
    {
        for (const auto& schema : schemas)
            m_schemas.insert(schema.className, schema);
    }

    // Where the notes are kept now, or are tried first.
    const QString& path() const { return m_path; }

    // The notes in every place; of two copies of one note the later one counts. A file that
    // cannot be read as kept notes is set aside (never written over) and reported.
    std::vector<Item> load() const
    {
        std::vector<Item> items;
        QHash<QString, size_t> index;
        for (const QString& path : m_paths) {
            for (Item& item : load(path)) {
                const QString key = keyOf(item);
                const auto found = index.constFind(key);
                if (found == index.constEnd()) {
                    index.insert(key, items.size());
                    items.push_back(std::move(item));
                } else if (updated(item) > updated(items[*found])) {
                    items[*found] = std::move(item);
                }
            }
        }
        return items;
    }

    // Writes the notes (removing the files when there are none); the reason when that failed.
    std::optional<QString> save(const std::vector<const Item*>& items)
    {
        if (items.empty()) {
            QStringList failures;
            for (const QString& path : std::as_const(m_paths))
                if (QFile::exists(path) && !QFile::remove(path))
                    failures << QStringLiteral("The file %1 could not be removed").arg(path);
            if (!failures.isEmpty())
                return failures.join(QStringLiteral("; "));
            return std::nullopt;
        }
        const QByteArray bytes = serialise(items);
        // The place used last first, then the others in order.
        QStringList order { m_path };
        for (const QString& path : std::as_const(m_paths))
            if (path != m_path)
                order << path;
        QStringList failures;
        for (const QString& path : std::as_const(order)) {
            QDir().mkpath(QFileInfo(path).path());
            if (const auto failure = platform::writeFileAtomically(path, bytes)) {
                failures << QStringLiteral("The file %1 could not be written: %2").arg(path, failure->reason);
                continue;
            }
            if (path != m_path)
                log().warning(QStringLiteral("Notes that could not be kept in %1 are kept in %2").arg(m_path, path));
            m_path = path;
            // Every note is in this file now: a copy elsewhere would only bring older text back.
            for (const QString& other : std::as_const(m_paths))
                if (other != path && QFile::exists(other))
                    QFile::remove(other);
            return std::nullopt;
        }
        return failures.join(QStringLiteral("; "));
    }

private:
    static QDateTime updated(const Item& item) { return item.record.value(QStringLiteral("updatedDate")).toDateTime(); }

    std::vector<Item> load(const QString& path) const
    {
        std::vector<Item> items;
        QFile file(path);
        if (!file.exists())
            return items;
        QJsonParseError parseError {};
        const QJsonDocument document = file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll(), &parseError)
                                                                       : QJsonDocument();
        file.close();
        if (!document.isObject() || !document.object().value(QStringLiteral("notes")).isArray()) {
            const QString aside = freeName(path + QStringLiteral(".unreadable"));
            QFile::rename(path, aside);
            log().error(QStringLiteral("The kept notes in %1 could not be read; the file was moved to %2").arg(path, aside));
            return items;
        }
        for (const QJsonValue& entry : document.object().value(QStringLiteral("notes")).toArray()) {
            const QJsonObject note = entry.toObject();
            const auto schema = m_schemas.constFind(note.value(QStringLiteral("class")).toString());
            if (schema == m_schemas.constEnd())
                continue;
            Item item;
            item.className = schema->className;
            const QJsonObject values = note.value(QStringLiteral("values")).toObject();
            for (const auto& property : schema->properties) {
                const QJsonValue value = values.value(property.name);
                if (value.isUndefined() || value.isNull())
                    continue;
                switch (property.type) {
                case PropertyType::String:
                    item.record.insert(property.name, value.toString());
                    break;
                case PropertyType::Date: {
                    const QDateTime date = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
                    if (date.isValid())
                        item.record.insert(property.name, date.toUTC());
                    break;
                }
                case PropertyType::Integer:
                    item.record.insert(property.name, qint64(value.toDouble()));
                    break;
                case PropertyType::Bool:
                    item.record.insert(property.name, value.toBool());
                    break;
                }
            }
            const QJsonValue base = note.value(QStringLiteral("base"));
            if (base.isString())
                item.baseContent = base.toString();
            item.writtenApart = note.value(QStringLiteral("apart")).toBool();
            if (!record::string(item.record, QStringLiteral("id")).isEmpty())
                items.push_back(std::move(item));
        }
        return items;
    }

    QByteArray serialise(const std::vector<const Item*>& items) const
    {
        QJsonArray notes;
        for (const Item* item : items) {
            QJsonObject values;
            const ObjectSchema schema = m_schemas.value(item->className);
            for (const auto& property : schema.properties) {
                const QVariant value = item->record.value(property.name);
                if (!value.isValid())
                    continue;
                switch (property.type) {
                case PropertyType::String:
                    values.insert(property.name, value.toString());
                    break;
                case PropertyType::Date:
                    values.insert(property.name, value.toDateTime().toUTC().toString(Qt::ISODateWithMs));
                    break;
                case PropertyType::Integer:
                    values.insert(property.name, double(value.toLongLong()));
                    break;
                case PropertyType::Bool:
                    values.insert(property.name, value.toBool());
                    break;
                }
            }
            QJsonObject note { { QStringLiteral("class"), item->className },
                { QStringLiteral("id"), record::string(item->record, QStringLiteral("id")) }, { QStringLiteral("values"), values } };
            // The text the note was typed over: another program's later text is joined with it.
            if (item->baseContent)
                note.insert(QStringLiteral("base"), *item->baseContent);
            // Typed while the stored note could not be read.
            if (item->writtenApart)
                note.insert(QStringLiteral("apart"), true);
            notes.append(note);
        }
        return QJsonDocument(QJsonObject { { QStringLiteral("notes"), notes } }).toJson(QJsonDocument::Indented);
    }

    static QString freeName(const QString& base)
    {
        QString name = base;
        for (int n = 2; QFileInfo::exists(name); ++n)
            name = base + QLatin1Char('-') + QString::number(n);
        return name;
    }

    QStringList m_paths;
    QString m_path;
    QHash<QString, ObjectSchema> m_schemas;
};

} // namespace

struct NoteWriter::Shared {
    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    int retryMs = 5000;
    // Waiting, in the order given; being written; kept in the file.
    QStringList order;
    QHash<QString, Item> queue;
    QHash<QString, Item> inFlight;
    QHash<QString, Item> kept;
    // Notes stored since the main thread last looked: key, title, whether joined, and whether
    // joined with a text the note's typing could not read.
    struct StoredNote {
        QString key;
        QString title;
        bool merged = false;
        bool apart = false;
    };
    std::vector<StoredNote> stored;
    // Rounds of the thread whose outcome has not reached the main thread yet.
    int undelivered = 0;
    // Where notes are kept now, or are tried first.
    QString keptPath;
    // Why the last notes to keep could be kept nowhere; empty while keeping works.
    QString keepFailure;
    // The files can be written now, but this process opened them when they could not: the
    // writer waits (its connection closed) until the program's own connection is opened anew.
    bool reopenPending = false;
    std::thread thread;
};

namespace {

class Worker {
public:
    using Shared = NoteWriter::Shared;
    using Delivery = std::vector<std::pair<NoteWriter::Completion, NoteWriter::Result>>;
    using Report = std::function<void(Delivery, std::optional<StoreError> problem, bool hasKept, bool waitingForLock, QString keepFailure)>;

    Worker(Shared& shared, QString databasePath, QStringList keptPaths, std::optional<StoreError> problem, Report report)
        : s(shared)
        , m_databasePath(std::move(databasePath))
        , m_configuration(RealmSetup::configuration(m_databasePath))
        , m_file(std::move(keptPaths), m_configuration.objectSchemas)
        , m_report(std::move(report))
        , m_problem(std::move(problem))
    {
        m_configuration.busyTimeoutMs = kBusyAttemptMs;
    }

    void run()
    {
        bool retryDue;
        {
            std::vector<Item> loaded = m_file.load();
            std::lock_guard lock(s.mutex);
            for (Item& item : loaded)
                s.kept.insert(keyOf(item), std::move(item));
            // Notes kept by an earlier run are taken in at once.
            retryDue = !s.kept.isEmpty();
        }
        for (;;) {
            {
                std::unique_lock lock(s.mutex);
                const auto ready = [&] { return s.stopping || !s.queue.isEmpty(); };
                if (!retryDue && !ready()) {
                    if (!s.kept.isEmpty() || m_busy)
                        s.wake.wait_for(lock, std::chrono::milliseconds(m_busy ? kBusyAttemptMs : s.retryMs), ready);
                    else
                        s.wake.wait(lock, ready);
                }
                retryDue = false;
                if (s.stopping)
                    break;
                ++s.undelivered;
                for (const QString& key : std::as_const(s.order))
                    s.inFlight.insert(key, s.queue.take(key));
                m_batch = s.order;
                s.order.clear();
            }
            step();
        }
        finish();
    }

private:
    // Opens the database when needed; false when it cannot take notes now.
    bool connect()
    {
        if (m_db)
            return true;
        {
            std::lock_guard lock(s.mutex);
            if (s.reopenPending)
                return false;
        }
        // A folder removed with the database in it is made again, as the database is.
        QDir().mkpath(QFileInfo(m_databasePath).path());
        StoreError error;
        m_db = Database::open(m_configuration, &error);
        if (m_db)
            return true;
        if (error.code == StoreErrorCode::Busy) {
            m_busy = true;
            return false;
        }
        setProblem(error);
        return false;
    }

    void setProblem(const StoreError& error)
    {
        m_problem = error;
        if (error.code == StoreErrorCode::Reopen) {
            m_db.reset();
            std::lock_guard lock(s.mutex);
            s.reopenPending = true;
        }
    }

    void step()
    {
        Delivery delivery;
        m_busy = false;
        if (!connect()) {
            if (m_busy) {
                requeue(m_batch);
                keepWaiting();
            } else {
                keep(m_batch, delivery);
            }
            report(std::move(delivery));
            return;
        }
        takeKeptNotes();
        for (qsizetype i = 0; i < m_batch.size(); ++i) {
            Item item;
            {
                std::lock_guard lock(s.mutex);
                item = s.inFlight.value(m_batch[i]);
            }
            std::optional<QString> merged;
            QHash<QString, qint64> committed;
            QString storedId;
            const std::optional<StoreError> error = m_db ? write(item, &merged, &committed, &storedId) : m_problem;
            if (!error) {
                {
                    std::lock_guard lock(s.mutex);
                    // Joined into the document's note (storedId) or typed over what was shown
                    // instead of the stored note: written apart from it.
                    // (Under the note it went into: its next plain save ends the notice.)
                    s.stored.push_back({ storedId.isEmpty() ? m_batch[i] : keyOf(item.className, storedId),
                        record::string(item.record, QStringLiteral("title")), merged.has_value(),
                        merged.has_value() && (!storedId.isEmpty() || item.writtenApart) });
                }
                settle(m_batch[i],
                    merged ? NoteWriter::Result { NoteWriter::Outcome::Merged, std::nullopt, *merged, committed.value(item.className), storedId }
                           : NoteWriter::Result { NoteWriter::Outcome::Stored, std::nullopt, {}, committed.value(item.className), storedId },
                    delivery);
                continue;
            }
            if (error->code == StoreErrorCode::Busy) {
                m_busy = true;
                requeue(m_batch.mid(i));
                break;
            }
            if (isStoreProblem(*error)) {
                m_db.reset();
                setProblem(*error);
                keep(m_batch.mid(i), delivery);
                break;
            }
            settle(m_batch[i], { NoteWriter::Outcome::Failed, error, {} }, delivery);
        }
        if (m_db && !m_busy)
            m_problem.reset();
        // What waits for the lock is in the file too (a program ended by force meanwhile loses
        // nothing), and leaves it once stored.
        if (m_busy || m_waitingKept)
            keepWaiting();
        report(std::move(delivery));
    }

    // `merged`: set to the stored text when it had to be joined with another program's.
    // `storedId`: set to the id of the document's note the item was joined into, if another.
    std::optional<StoreError> write(const Item& item, std::optional<QString>* merged = nullptr, QHash<QString, qint64>* committed = nullptr,
        QString* storedId = nullptr)
    {
        return m_db->write([&](platform::store::WriteTransaction& tx) {
            if (merged)
                merged->reset();
            if (storedId)
                storedId->clear();
            const QString id = record::string(item.record, QStringLiteral("id"));
            ObjectValues values = item.record;
            if (const auto into = joinIntoDocumentNote(tx, item, values)) {
                if (storedId)
                    *storedId = *into;
                const QString joined = record::string(values, kContent);
                if (merged && joined != record::string(item.record, kContent))
                    *merged = joined;
                tx.put(item.className, values);
                return;
            }
            if (!item.fields.isEmpty()) {
                const std::optional<ObjectValues> stored = tx.object(item.className, id);
                if (!stored) {
                    if (item.mustExist) {
                        tx.cancel(StoreError { StoreErrorCode::Cancelled, QStringLiteral("The note no longer exists.") });
                        return;
                    }
                } else {
                    values = *stored;
                    for (const QString& field : item.fields) {
                        if (item.record.contains(field))
                            values.insert(field, item.record.value(field));
                        else
                            values.remove(field);
                    }
                }
            }
            const std::optional<QString> joined = joinWithStored(tx, item, values);
            if (merged && joined)
                *merged = joined;
            tx.put(item.className, values);
        }, committed);
    }

    // The notes kept in the file go into the database in one transaction; then the file goes.
    void takeKeptNotes()
    {
        std::vector<Item> kept;
        {
            std::lock_guard lock(s.mutex);
            for (const Item& item : std::as_const(s.kept))
                kept.push_back(item);
        }
        if (kept.empty())
            return;
        // Kept because nobody could store them; but another program may have stored the note
        // since it was typed: then both texts are joined, as for any other save.
        std::vector<bool> joined;
        std::vector<bool> apart;
        std::vector<QString> keys;
        const auto error = m_db->write([&](platform::store::WriteTransaction& tx) {
            joined.assign(kept.size(), false);
            apart.assign(kept.size(), false);
            keys.assign(kept.size(), QString());
            for (size_t i = 0; i < kept.size(); ++i) {
                ObjectValues values = kept[i].record;
                keys[i] = keyOf(kept[i]);
                if (const auto into = joinIntoDocumentNote(tx, kept[i], values)) {
                    joined[i] = record::string(values, kContent) != record::string(kept[i].record, kContent);
                    apart[i] = joined[i];
                    keys[i] = keyOf(kept[i].className, *into);
                } else {
                    joined[i] = joinWithStored(tx, kept[i], values).has_value();
                    apart[i] = joined[i] && kept[i].writtenApart;
                }
                tx.put(kept[i].className, values);
            }
        });
        if (error) {
            if (error->code == StoreErrorCode::Busy) {
                m_busy = true;
            } else {
                m_db.reset();
                setProblem(*error);
            }
            return;
        }
        std::lock_guard lock(s.mutex);
        for (size_t i = 0; i < kept.size(); ++i) {
            if (joined[i])
                s.stored.push_back({ keys[i], record::string(kept[i].record, QStringLiteral("title")), true, apart[i] });
        }
        for (const Item& item : kept) {
            const QString key = keyOf(item);
            // Still the same note: one kept again meanwhile stays.
            if (s.kept.contains(key) && s.kept.value(key).record == item.record)
                s.kept.remove(key);
        }
        if (const auto failure = saveKept())
            log().error(*failure);
        else
            log().info(QStringLiteral("Kept notes were stored in the database"));
    }

    void requeue(const QStringList& keys)
    {
        std::lock_guard lock(s.mutex);
        QStringList again;
        for (const QString& key : keys) {
            Item item = s.inFlight.take(key);
            if (s.queue.contains(key)) {
                // A newer note for the same record came meanwhile: it goes after this one.
                Item newer = s.queue.take(key);
                merge(item, std::move(newer));
                s.order.removeAll(key);
            }
            s.queue.insert(key, std::move(item));
            again << key;
        }
        s.order = again + s.order;
    }

    // The notes go to the file; each one's completions hear where.
    void keep(const QStringList& keys, Delivery& delivery)
    {
        std::vector<Item> moved;
        std::optional<QString> failure;
        {
            std::lock_guard lock(s.mutex);
            for (const QString& key : keys) {
                Item item = s.inFlight.take(key);
                Item entry;
                entry.className = item.className;
                entry.record = item.record;
                entry.baseContent = keptBase(key, item);
                s.kept.insert(key, entry);
                moved.push_back(std::move(item));
            }
            failure = saveKept();
            if (failure) {
                for (const QString& key : keys)
                    s.kept.remove(key);
            }
        }
        for (Item& item : moved) {
            NoteWriter::Result result;
            if (failure) {
                log().error(*failure);
                result = { NoteWriter::Outcome::Failed,
                    StoreError { StoreErrorCode::Io, QStringLiteral("The note could be neither stored (%1) nor kept (%2)").arg(problemText(), *failure) }, {} };
            } else {
                result = { NoteWriter::Outcome::Kept, m_problem, {} };
            }
            for (auto& completion : item.completions)
                delivery.emplace_back(std::move(completion), result);
        }
    }

    void settle(const QString& key, const NoteWriter::Result& result, Delivery& delivery)
    {
        Item item;
        {
            std::lock_guard lock(s.mutex);
            item = s.inFlight.take(key);
        }
        for (auto& completion : item.completions)
            delivery.emplace_back(std::move(completion), result);
    }

    // Under the lock. What a note kept again was typed over: the base of the one kept before it,
    // which no database has stored yet.
    std::optional<QString> keptBase(const QString& key, const Item& item) const
    {
        const auto earlier = s.kept.constFind(key);
        return earlier != s.kept.cend() ? earlier->baseContent : item.baseContent;
    }

    // The notes kept, and those waiting in the queue (newer), in the file; the next start
    // takes them in should this program never store them. Without any waiting the file holds
    // the kept notes alone again.
    void keepWaiting()
    {
        std::lock_guard lock(s.mutex);
        std::vector<Item> waiting;
        for (const QString& key : std::as_const(s.order)) {
            const Item& item = s.queue[key];
            Item entry;
            entry.className = item.className;
            entry.record = item.record;
            entry.baseContent = keptBase(key, item);
            waiting.push_back(std::move(entry));
        }
        std::vector<const Item*> items;
        for (auto it = s.kept.cbegin(); it != s.kept.cend(); ++it)
            if (!s.queue.contains(it.key()))
                items.push_back(&it.value());
        for (const Item& item : waiting)
            items.push_back(&item);
        std::sort(items.begin(), items.end(), [](const Item* a, const Item* b) { return keyOf(*a) < keyOf(*b); });
        const auto failure = m_file.save(items);
        s.keptPath = m_file.path();
        if (failure && *failure != m_waitingFailure)
            log().error(*failure);
        m_waitingFailure = failure.value_or(QString());
        m_waitingKept = !waiting.empty();
    }

    // Under the lock.
    std::optional<QString> saveKept()
    {
        std::vector<const Item*> items;
        for (const Item& item : std::as_const(s.kept))
            items.push_back(&item);
        std::sort(items.begin(), items.end(), [](const Item* a, const Item* b) { return keyOf(*a) < keyOf(*b); });
        auto failure = m_file.save(items);
        s.keptPath = m_file.path();
        s.keepFailure = failure.value_or(QString());
        return failure;
    }

    QString problemText() const { return m_problem ? m_problem->message : QStringLiteral("the database cannot take it"); }

    void report(Delivery delivery)
    {
        bool hasKept;
        QString keepFailure;
        {
            std::lock_guard lock(s.mutex);
            hasKept = !s.kept.isEmpty();
            keepFailure = s.keepFailure;
        }
        m_report(std::move(delivery), m_problem, hasKept, m_busy, keepFailure);
    }

    // At the end, what is still waiting gets one more try at the database (unless it is
    // locked); what it cannot take goes to the file, so that it is there at the next start.
    void finish()
    {
        {
            std::lock_guard lock(s.mutex);
            for (const QString& key : std::as_const(s.order))
                s.inFlight.insert(key, s.queue.take(key));
            m_batch = s.order;
            s.order.clear();
        }
        if (!m_batch.isEmpty() && !m_busy && connect()) {
            for (const QString& key : std::as_const(m_batch)) {
                Item item;
                {
                    std::lock_guard lock(s.mutex);
                    item = s.inFlight.value(key);
                }
                const std::optional<StoreError> error = write(item);
                if (error && (error->code == StoreErrorCode::Busy || isStoreProblem(*error)))
                    break;
                std::lock_guard lock(s.mutex);
                s.inFlight.remove(key);
            }
        }
        stop();
    }

    void stop()
    {
        std::lock_guard lock(s.mutex);
        QStringList keys = s.inFlight.keys() + s.order;
        if (keys.isEmpty())
            return;
        for (const QString& key : std::as_const(keys)) {
            Item item = s.inFlight.contains(key) ? s.inFlight.take(key) : s.queue.take(key);
            item.completions.clear();
            item.baseContent = keptBase(key, item);
            s.kept.insert(key, std::move(item));
        }
        if (const auto failure = saveKept())
            log().error(*failure);
        else
            log().warning(QStringLiteral("Notes the database could not take yet were kept in %1").arg(m_file.path()));
    }

    Shared& s;
    QString m_databasePath;
    platform::store::Configuration m_configuration;
    KeptNotesFile m_file;
    Report m_report;
    std::unique_ptr<Database> m_db;
    std::optional<StoreError> m_problem;
    bool m_busy = false;
    bool m_waitingKept = false; // the file holds notes of the queue too
    QString m_waitingFailure;
    QStringList m_batch;
};

} // namespace

NoteWriter::NoteWriter(const QString& databasePath, const QString& keptNotesPath, std::optional<StoreError> problem, QObject* parent)
    : QObject(parent)
    , m_databasePath(databasePath)
    , m_keptNotesPath(keptNotesPath)
    , d(std::make_shared<Shared>())
    , m_problem(problem)
{
    const QStringList keptPaths = keptNotesPlaces(keptNotesPath);
    d->keptPath = preferredKeptNotesPath(keptPaths);
    m_hasKeptNotes = std::any_of(keptPaths.cbegin(), keptPaths.cend(), [](const QString& path) { return QFileInfo::exists(path); });
    QPointer<NoteWriter> self(this);
    auto report = [self](Worker::Delivery delivery, std::optional<StoreError> problem, bool hasKept, bool waitingForLock,
                      QString keepFailure) {
        if (!self)
            return;
        QMetaObject::invokeMethod(self.data(), [self, delivery = std::move(delivery), problem, hasKept, waitingForLock, keepFailure] {
            if (!self)
                return;
            if (problem && problem->code == StoreErrorCode::Reopen)
                self->reopenProgramConnection();
            self->setState(problem, hasKept, waitingForLock, keepFailure);
            self->noteStoredNotes();
            self->deliver(delivery);
            {
                std::lock_guard lock(self->d->mutex);
                --self->d->undelivered;
            }
            if (self)
                emit self->delivered();
        }, Qt::QueuedConnection);
    };
    d->thread = std::thread([shared = d, databasePath, keptPaths, problem, report] {
        Worker(*shared, databasePath, keptPaths, problem, report).run();
    });
}

void NoteWriter::reopenProgramConnection()
{
    {
        std::lock_guard lock(d->mutex);
        if (!d->reopenPending)
            return;
    }
    // The writer's connection is closed meanwhile: with the program's closed too, the next
    // ones see the files as they are now.
    if (platform::store::Database* db = Realm::database()) {
        if (const auto error = db->reopen())
            log().error(error->message);
    }
    {
        std::lock_guard lock(d->mutex);
        d->reopenPending = false;
    }
    d->wake.notify_all();
}

NoteWriter* NoteWriter::shared()
{
    return RealmSetup::noteWriter();
}

NoteWriter::~NoteWriter()
{
    {
        std::lock_guard lock(d->mutex);
        d->stopping = true;
    }
    d->wake.notify_all();
    if (d->thread.joinable())
        d->thread.join();
}

QStringList NoteWriter::keptNotesPlaces(const QString& keptNotesPath)
{
    const QString name = QFileInfo(keptNotesPath).fileName();
    QStringList places { keptNotesPath, QDir(platform::cacheDirectory(CoreMagicStrings::APPNAME)).filePath(name),
        QDir(platform::runtimeDirectory()).filePath(name) };
    places.removeDuplicates();
    return places;
}

QString NoteWriter::preferredKeptNotesPath(const QStringList& places)
{
    // The first place whose folder is there or can be made, and can be written.
    for (const QString& place : places) {
        QFileInfo folder(QFileInfo(place).path());
        while (!folder.exists() && !folder.isRoot() && folder.absolutePath() != folder.absoluteFilePath())
            folder = QFileInfo(folder.absolutePath());
        if (folder.isDir() && folder.isWritable())
            return place;
    }
    return places.value(0);
}

QString NoteWriter::keptNotesPath() const
{
    std::lock_guard lock(d->mutex);
    return d->keptPath;
}

QString NoteWriter::keptNotesPathFor(const QString& databasePath, const QString& programName)
{
    return QFileInfo(databasePath).dir().filePath(programName + QStringLiteral(" unsaved notes.json"));
}

void NoteWriter::put(const QString& className, const ObjectValues& record, Completion done, std::optional<QString> baseContent)
{
    update(className, record, {}, std::move(done), std::move(baseContent));
}

namespace {

void enqueue(NoteWriter::Shared& d, const QString& className, const ObjectValues& record, const QStringList& fields,
    bool mustExist, NoteWriter::Completion done, std::optional<QString> baseContent, bool writtenApart = false)
{
    Item item;
    item.className = className;
    item.record = record;
    item.fields = fields;
    item.writtenApart = writtenApart && baseContent.has_value();
    item.baseContent = std::move(baseContent);
    item.mustExist = mustExist;
    if (done)
        item.completions.push_back(std::move(done));
    const QString key = keyOf(item);
    {
        std::lock_guard lock(d.mutex);
        if (d.queue.contains(key)) {
            merge(d.queue[key], std::move(item));
        } else {
            d.queue.insert(key, std::move(item));
            d.order << key;
        }
    }
    d.wake.notify_all();
}

} // namespace

void NoteWriter::update(const QString& className, const ObjectValues& record, const QStringList& fields, Completion done,
    std::optional<QString> baseContent)
{
    enqueue(*d, className, record, fields, !fields.isEmpty(), std::move(done), std::move(baseContent));
}

void NoteWriter::change(const QString& className, const ObjectValues& record, const QStringList& fields, Completion done,
    std::optional<QString> baseContent, bool writtenApart)
{
    enqueue(*d, className, record, fields, false, std::move(done), std::move(baseContent), writtenApart);
}

std::vector<ObjectValues> NoteWriter::unsettledNotes(const QString& className) const
{
    std::lock_guard lock(d->mutex);
    // The newest first: what is queued replaces what is being written, which replaces what is kept.
    QHash<QString, ObjectValues> notes;
    for (const auto* items : { &d->kept, &d->inFlight, &d->queue }) {
        for (auto it = items->cbegin(); it != items->cend(); ++it) {
            if (it->className != className)
                continue;
            ObjectValues values = notes.value(it.key());
            if (it->fields.isEmpty()) {
                values = it->record;
            } else {
                if (values.isEmpty())
                    values = it->record;
                for (const QString& field : it->fields)
                    values.insert(field, it->record.value(field));
            }
            notes.insert(it.key(), values);
        }
    }
    std::vector<ObjectValues> result;
    for (auto& values : notes)
        result.push_back(std::move(values));
    return result;
}

std::optional<ObjectValues> NoteWriter::unsettledNote(const QString& className, const QString& id) const
{
    for (auto& values : unsettledNotes(className)) {
        if (record::string(values, QStringLiteral("id")).compare(id, Qt::CaseInsensitive) == 0)
            return values;
    }
    return std::nullopt;
}

void NoteWriter::setDatabaseHeld(bool held)
{
    if (m_databaseHeld == held)
        return;
    m_databaseHeld = held;
    emit stateChanged();
}

QString NoteWriter::problemDescription() const
{
    if (!m_problem && !m_hasKeptNotes) {
        if (m_waitingForLock)
            return QStringLiteral("Notes are not stored yet: another program holds the notes database “%1” locked. "
                                  "What you type stays here and is stored as soon as the database is free.")
                .arg(QDir::toNativeSeparators(m_databasePath));
        if (m_databaseHeld)
            return QStringLiteral("Notes cannot be read or stored yet: another program holds the notes database “%1”. "
                                  "What you type stays here and is stored as soon as the database is free.")
                .arg(QDir::toNativeSeparators(m_databasePath));
        return m_mergeNotice;
    }
    const QString database = QDir::toNativeSeparators(m_databasePath);
    const QString kept = QDir::toNativeSeparators(keptNotesPath());
    if (m_problem && !m_keepFailure.isEmpty()) {
        // Nowhere to put what is typed: the person must know that only the window holds it.
        return QStringLiteral("Notes cannot be stored in the notes database “%1” (%2), nor kept in a file (%3). "
                              "What you type stays only here: keep this window open until this notice goes.")
            .arg(database, m_problem->message, m_keepFailure);
    }
    if (!m_problem)
        return QStringLiteral("Notes are kept in “%1” until the notes database “%2” can take them.").arg(kept, database);
    // The reason names the file itself when it comes from opening it.
    const QString reason = m_problem->message.contains(m_databasePath)
        ? QStringLiteral("Notes cannot be stored: %1.").arg(m_problem->message)
        : QStringLiteral("The notes database “%1” cannot be used: %2.").arg(database, m_problem->message);
    return reason + QStringLiteral(" What you type in notes is kept in “%1” until the database can take it.").arg(kept);
}

QString NoteWriter::problemSummary() const
{
    if (!m_problem && !m_hasKeptNotes) {
        if (m_waitingForLock)
            return QStringLiteral("Notes are not stored yet: another program holds the notes database. What you type stays here.");
        if (m_databaseHeld)
            return QStringLiteral("Notes wait: another program holds the notes database. What you type stays here.");
        return m_mergeNotice;
    }
    if (m_problem && !m_keepFailure.isEmpty())
        return QStringLiteral("Notes cannot be stored, nor kept in a file: keep this window open until this notice goes.");
    const QString kept = QDir::toNativeSeparators(stringByAbbreviatingWithTildeInPath(keptNotesPath()));
    if (!m_problem)
        return QStringLiteral("Notes wait to be stored, kept in “%1”.").arg(kept);
    return QStringLiteral("Notes cannot be stored; they are kept in “%1”.").arg(kept);
}

bool NoteWriter::isIdle() const
{
    std::lock_guard lock(d->mutex);
    return d->queue.isEmpty() && d->inFlight.isEmpty();
}

bool NoteWriter::isSettled() const
{
    std::lock_guard lock(d->mutex);
    return d->queue.isEmpty() && d->inFlight.isEmpty() && d->undelivered == 0;
}

void NoteWriter::setRetryIntervalMs(int milliseconds)
{
    {
        std::lock_guard lock(d->mutex);
        d->retryMs = milliseconds;
    }
    d->wake.notify_all();
}

void NoteWriter::deliver(const std::vector<std::pair<Completion, Result>>& completions)
{
    for (const auto& [completion, result] : completions) {
        if (completion)
            completion(result);
    }
}

void NoteWriter::noteStoredNotes()
{
    std::vector<Shared::StoredNote> stored;
    {
        std::lock_guard lock(d->mutex);
        stored.swap(d->stored);
    }
    // The notice stays until that note is next stored without another program's text.
    for (const auto& note : stored) {
        if (note.merged && note.apart) {
            m_mergeKey = note.key;
            setMergeNotice(QStringLiteral("The note “%1” could not be read when you typed in it: what it held and what you typed "
                                          "are both kept in it, one after the other.")
                               .arg(note.title));
        } else if (note.merged) {
            m_mergeKey = note.key;
            setMergeNotice(QStringLiteral("The note “%1” was changed in another program while you typed: both texts were kept in it.")
                               .arg(note.title));
        } else if (note.key == m_mergeKey) {
            m_mergeKey.clear();
            setMergeNotice(QString());
        }
    }
}

void NoteWriter::endMergeNotice(const QString& className, const QString& id)
{
    if (m_mergeKey.isEmpty() || m_mergeKey != keyOf(className, id))
        return;
    m_mergeKey.clear();
    setMergeNotice(QString());
}

void NoteWriter::setMergeNotice(const QString& notice)
{
    if (notice == m_mergeNotice)
        return;
    m_mergeNotice = notice;
    emit stateChanged();
}

void NoteWriter::setState(std::optional<StoreError> problem, bool hasKeptNotes, bool waitingForLock, const QString& keepFailure)
{
    const bool changed = hasKeptNotes != m_hasKeptNotes || problem.has_value() != m_problem.has_value()
        || (problem && m_problem && problem->message != m_problem->message) || waitingForLock != m_waitingForLock
        || keepFailure != m_keepFailure;
    m_keepFailure = keepFailure;
    m_problem = std::move(problem);
    m_hasKeptNotes = hasKeptNotes;
    m_waitingForLock = waitingForLock;
    if (changed)
        emit stateChanged();
}

} // namespace penwick
