#include "Extensions/Realm.h"

#include "Extensions/FileManagerAdditions.h"

#include "CoreMagicStrings.h"
#include "CorePrefs.h"
#include "LXLogger.h"
#include "Models/RealPreviewItem.h"
#include "Models/ScratchDocument.h"
#include "Models/ScriptAssetItem.h"
#include "Models/ShadowDocument.h"
#include "Models/Snippet.h"
#include "Models/SnippetGroup.h"
#include "platform/UserDefaults.h"
#include "Services/NoteWriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <QPointer>
#include <QThread>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace penwick {

using platform::store::Configuration;
using platform::store::Database;
using platform::store::Migration;
using platform::store::ObjectSchema;
using platform::store::ObjectValues;

namespace {

// An observation asked for while the database is not open yet: it starts once the database
// opens, and is told then that every class may read differently.
struct WaitingObserver {
    QString className; // empty: every class
    QPointer<QObject> context;
    bool hasContext = false;
    Realm::ChangeHandler handler;
    platform::Observation attached;
    bool active = true;
};

struct RealmState {
    std::unique_ptr<Database> database;
    std::unique_ptr<NoteWriter> noteWriter;
    QString failure; // why set-up failed; empty when it did not run or succeeded
    QList<ObjectSchema> extraSchemas;
    // Where set-up opened (or failed to open) the database; empty once closed. While it could
    // not be opened, it is tried again from time to time, so that a folder or file the person
    // mends is used without a restart.
    QString folder;
    QElapsedTimer sinceLastTry;
    // Opening runs on a thread of its own, so that the window never waits for the file: it may
    // be held by another program, or be written to for the first time on a slow disk.
    std::thread opener;
    bool opening = false;
    std::shared_ptr<std::atomic<bool>> stopOpening;
    quint64 generation = 0; // one up at each set-up and close; a late opening of an older one is dropped
    bool heldElsewhere = false; // the last try found the file held by another program
    bool windowWaits = true; // whether reads on the main thread wait for another program's lock
    std::vector<std::shared_ptr<WaitingObserver>> waiting;
    std::recursive_mutex mutex;

    // A program may end while an opening is under way or its result is still queued: the thread
    // must end before it, or the program aborts on the way out.
    ~RealmState()
    {
        if (stopOpening)
            stopOpening->store(true);
        if (opener.joinable())
            opener.join();
    }
};

RealmState& state()
{
    static RealmState instance;
    return instance;
}

QString databasePath(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("penwick.db"));
}

bool failSetup(const QString& description)
{
    state().failure = description;
    log().error(QStringLiteral("Error setting database: ") + description);
    return false;
}

} // namespace

void RealmSetup::setup(Opening opening)
{
    const QString folder = getApplicationDirectoryPath(CoreMagicStrings::APPNAME);
    if (folder.isEmpty()) {
        close();
        failSetup(QStringLiteral("There is no folder for application data"));
        return;
    }
    setupInFolder(folder, opening);
}

namespace {

// The folder made when missing; the error when it could not be.
std::optional<StoreError> makeFolder(const QString& folder)
{
    if (QFileInfo(folder).isDir())
        return std::nullopt;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(folder.toStdString()), ec);
    if (!ec && QFileInfo(folder).isDir())
        return std::nullopt;
    return StoreError { StoreErrorCode::CannotOpen,
        QStringLiteral("The folder %1 could not be created: %2")
            .arg(folder, ec ? QString::fromStdString(ec.message()) : QStringLiteral("it is not a folder")) };
}

// The folder made when missing, then the database in it opened; the error when either failed.
std::unique_ptr<Database> openIn(const QString& folder, const Configuration& configuration, StoreError* error)
{
    if (auto problem = makeFolder(folder)) {
        *error = *problem;
        return nullptr;
    }
    return Database::open(configuration, error);
}

std::unique_ptr<Database> openIn(const QString& folder, StoreError* error)
{
    return openIn(folder, RealmSetup::configuration(databasePath(folder)), error);
}

using platform::store::onMainThread;

// Where openings hand their result to the main thread.
QObject* openingHub()
{
    static QPointer<QObject> hub;
    if (!hub && QCoreApplication::instance())
        hub = new QObject(QCoreApplication::instance());
    return hub.data();
}

// Each try at a held file waits this long, so that a close is not kept waiting.
constexpr int kOpeningAttemptMs = 250;

void finishOpening(quint64 generation, const std::shared_ptr<std::unique_ptr<Database>>& opened, const StoreError& error, bool held);

// Opens the database in `folder` on the opener thread, trying again for as long as another
// program holds it; the result goes to the main thread.
void startOpening()
{
    RealmState& s = state();
    std::lock_guard lock(s.mutex);
    if (s.database || s.opening || s.folder.isEmpty() || !onMainThread() || !openingHub())
        return;
    if (s.opener.joinable())
        s.opener.join(); // it ended with its last result
    s.opening = true;
    s.sinceLastTry.start();
    s.stopOpening = std::make_shared<std::atomic<bool>>(false);
    const QString folder = s.folder;
    Configuration configuration = RealmSetup::configuration(databasePath(folder));
    const int busyTimeoutMs = configuration.busyTimeoutMs;
    configuration.busyTimeoutMs = kOpeningAttemptMs;
    QPointer<QObject> hub = openingHub();
    s.opener = std::thread([folder, configuration, busyTimeoutMs, stop = s.stopOpening, generation = s.generation, hub] {
        bool toldHeld = false;
        for (;;) {
            StoreError error;
            auto database = openIn(folder, configuration, &error);
            if (database)
                database->setBusyTimeoutMs(busyTimeoutMs);
            const bool held = !database && error.code == StoreErrorCode::Busy;
            if (held && !stop->load()) {
                if (!toldHeld) {
                    toldHeld = true;
                    QMetaObject::invokeMethod(hub, [generation, error] { finishOpening(generation, nullptr, error, true); },
                        Qt::QueuedConnection);
                }
                continue;
            }
            if (stop->load())
                return;
            auto opened = std::make_shared<std::unique_ptr<Database>>(std::move(database));
            QMetaObject::invokeMethod(hub, [generation, opened, error] { finishOpening(generation, opened, error, false); },
                Qt::QueuedConnection);
            return;
        }
    });
}

QString heldMessage(const QString& folder)
{
    return QStringLiteral("another program holds the database file %1; notes are read and stored once it lets go")
        .arg(QDir::toNativeSeparators(databasePath(folder)));
}

void attachWaitingObservers(Database* database)
{
    RealmState& s = state();
    std::vector<std::shared_ptr<WaitingObserver>> waiting;
    {
        std::lock_guard lock(s.mutex);
        waiting.swap(s.waiting);
    }
    QSet<QString> every;
    for (const auto& schema : database->configuration().objectSchemas)
        every.insert(schema.className);
    std::vector<std::shared_ptr<WaitingObserver>> started;
    for (const auto& observer : waiting) {
        if (!observer->active || (observer->hasContext && !observer->context))
            continue;
        QObject* context = observer->hasContext ? observer->context.data() : nullptr;
        observer->attached = observer->className.isEmpty() ? database->observe(context, observer->handler)
                                                            : database->observe(observer->className, context, observer->handler);
        started.push_back(observer);
    }
    // What was read while the database could not be: it may read differently now.
    platform::store::StoreChange change;
    change.classNames = every;
    change.external = true;
    for (const auto& observer : started) {
        if (observer->active && (!observer->hasContext || observer->context))
            observer->handler(change);
    }
}

void finishOpening(quint64 generation, const std::shared_ptr<std::unique_ptr<Database>>& opened, const StoreError& error, bool held)
{
    RealmState& s = state();
    std::unique_ptr<Database> database = opened ? std::move(*opened) : nullptr;
    Database* installed = nullptr;
    {
        std::lock_guard lock(s.mutex);
        if (generation != s.generation || s.database)
            return; // closed or set up anew meanwhile; the connection goes
        if (held) {
            s.heldElsewhere = true;
            s.failure = heldMessage(s.folder);
        } else {
            s.opening = false;
            if (s.opener.joinable())
                s.opener.join(); // it has handed over its result: it ends now
            s.heldElsewhere = false;
            if (database) {
                if (!s.failure.isEmpty())
                    log().info(QStringLiteral("The database in %1 could be opened now").arg(s.folder));
                s.failure.clear();
                s.database = std::move(database);
                installed = s.database.get();
            } else {
                s.failure = error.message;
                log().error(QStringLiteral("Error setting database: ") + error.message);
            }
        }
    }
    if (NoteWriter* writer = s.noteWriter.get())
        writer->setDatabaseHeld(held);
    if (installed)
        attachWaitingObservers(installed);
}

void stopOpening()
{
    RealmState& s = state();
    std::thread opener;
    {
        std::lock_guard lock(s.mutex);
        ++s.generation;
        if (s.stopOpening)
            s.stopOpening->store(true);
        opener = std::move(s.opener);
        s.opening = false;
        s.heldElsewhere = false;
        for (const auto& observer : s.waiting)
            observer->active = false;
        s.waiting.clear();
    }
    // At most one short try at a held file is under way.
    if (opener.joinable())
        opener.join();
}

} // namespace

bool RealmSetup::setupInFolder(const QString& folder, Opening opening)
{
    close();
    std::lock_guard lock(state().mutex);
    state().failure.clear();
    state().folder = folder;
    state().sinceLastTry.start();
    state().windowWaits = opening == Opening::Here;
    const QString path = databasePath(folder);
    QString program = QCoreApplication::applicationName();
    if (program.isEmpty())
        program = CoreMagicStrings::APPNAME;
    if (opening == Opening::BesideTheWindow && onMainThread() && openingHub()) {
        // The folder is made here, so that a folder that cannot be made is said at once.
        if (auto problem = makeFolder(folder)) {
            state().noteWriter = std::make_unique<NoteWriter>(path, NoteWriter::keptNotesPathFor(path, program), problem);
            return failSetup(problem->message);
        }
        // The writer finds out by itself whether the file can take notes.
        state().noteWriter = std::make_unique<NoteWriter>(path, NoteWriter::keptNotesPathFor(path, program));
        startOpening();
        return false;
    }
    StoreError error;
    auto database = openIn(folder, &error);
    // Notes are written by a writer of their own, whatever became of this opening (after it, so
    // that a new file has its journal before a second connection comes): when the file cannot
    // be used, the writer keeps them beside it (or in the cache folder), and says so from the start.
    std::optional<StoreError> problem;
    if (!database && error.code != StoreErrorCode::Busy)
        problem = error;
    state().noteWriter = std::make_unique<NoteWriter>(path, NoteWriter::keptNotesPathFor(path, program), problem);
    if (!database) {
        if (error.code == StoreErrorCode::Busy && opening != Opening::Here) {
            // Held by another program: the window is not kept waiting; it opens once free.
            state().heldElsewhere = true;
            state().failure = heldMessage(folder);
            state().noteWriter->setDatabaseHeld(true);
            startOpening();
            return false;
        }
        return failSetup(error.message);
    }
    state().database = std::move(database);
    return true;
}

void RealmSetup::close()
{
    stopQueuedWrites();
    stopOpening();
    // The writer first: what it still holds goes to the database or beside it.
    state().noteWriter.reset();
    std::lock_guard lock(state().mutex);
    state().database.reset();
    state().folder.clear();
}

bool RealmSetup::retryOpening(bool now)
{
    RealmState& s = state();
    {
        std::lock_guard lock(s.mutex);
        if (s.database)
            return true;
        // Opening a file that cannot be used costs little, but is not done at every read.
        constexpr qint64 kRetryMs = 1000;
        if (s.folder.isEmpty() || s.opening || (!now && s.sinceLastTry.isValid() && s.sinceLastTry.elapsed() < kRetryMs))
            return false;
    }
    startOpening();
    return false;
}

NoteWriter* RealmSetup::noteWriter()
{
    return state().noteWriter.get();
}

bool RealmSetup::isAvailable()
{
    return Realm::database() != nullptr;
}

bool RealmSetup::isBeingOpened()
{
    RealmState& s = state();
    std::lock_guard lock(s.mutex);
    return !s.database && !s.folder.isEmpty() && (s.opening || s.heldElsewhere);
}

StoreError RealmSetup::unavailableError()
{
    std::lock_guard lock(state().mutex);
    const QString failure = state().failure;
    if (failure.isEmpty() && state().opening)
        return StoreError { StoreErrorCode::Unavailable, QStringLiteral("The database is unavailable: it is still being opened") };
    return StoreError { StoreErrorCode::Unavailable,
        failure.isEmpty() ? QStringLiteral("The database is unavailable: it has not been set up")
                          : QStringLiteral("The database is unavailable: ") + failure };
}

void RealmSetup::registerObjectSchema(const ObjectSchema& schema)
{
    auto& extra = state().extraSchemas;
    for (auto& existing : extra) {
        if (existing.className == schema.className) {
            existing = schema;
            return;
        }
    }
    extra.append(schema);
}

Configuration RealmSetup::configuration(const QString& filePath)
{
    Configuration config;
    config.filePath = filePath;
    config.schemaVersion = schemaVersion;
    config.objectSchemas = {
        ScratchDocument::objectSchema(),
        ShadowDocument::objectSchema(),
        Snippet::objectSchema(),
        SnippetGroup::objectSchema(),
        ScriptAssetItem::objectSchema(),
        RealPreviewItem::objectSchema(),
    };
    config.objectSchemas.append(state().extraSchemas);
    config.migration = &RealmSetup::migrate;
    config.reopened = [](const QString& message) { log().error(message); };
    // Set up for a window: the connection the window uses reads, or is told at once that the
    // database is busy, rather than wait for another program's lock.
    config.mainThreadWaits = state().windowWaits;
    return config;
}

void RealmSetup::migrate(Migration& migration, quint64 oldSchemaVersion)
{
    // Version 1 added the list order of script assets: the first stored gets 100, then down.
    if (oldSchemaVersion == 0) {
        qint64 counter = 100;
        migration.enumerateObjects(ScriptAssetItem::className(), [&](const ObjectValues*, ObjectValues* newObject) {
            if (newObject)
                newObject->insert(QStringLiteral("order"), counter);
            --counter;
        });
    }
    // Version 2 added the enabled flag; existing assets stay in use.
    if (oldSchemaVersion < 2) {
        migration.enumerateObjects(ScriptAssetItem::className(), [](const ObjectValues*, ObjectValues* newObject) {
            if (newObject)
                newObject->insert(QStringLiteral("isEnabled"), true);
        });
    }
    // Version 3 moved the selected Real Preview site from the settings into the records.
    if (oldSchemaVersion < 3) {
        const QString selected = platform::UserDefaults::standard().stringForKey(CorePrefs::REAL_PREVIEW_SELECTION);
        migration.enumerateObjects(RealPreviewItem::className(), [&](const ObjectValues*, ObjectValues* newObject) {
            if (!newObject)
                return;
            const QVariant id = newObject->value(QStringLiteral("id"));
            const bool isSelected = id.typeId() == QMetaType::QString && id.toString() == selected;
            newObject->insert(QStringLiteral("isSelected"), isSelected);
        });
    }
}

Database* Realm::database()
{
    RealmState& s = state();
    {
        std::lock_guard lock(s.mutex);
        if (s.database || s.folder.isEmpty())
            return s.database.get();
    }
    RealmSetup::retryOpening(false);
    std::lock_guard lock(s.mutex);
    return s.database.get();
}

std::optional<StoreError> Realm::write(const std::function<void(RealmTransaction&)>& body)
{
    // After what was queued before it, as the caller would expect.
    waitForQueuedWrites();
    Database* db = database();
    if (!db)
        return RealmSetup::unavailableError();
    return db->write([&](platform::store::WriteTransaction& transaction) {
        RealmTransaction realmTransaction(transaction);
        body(realmTransaction);
    });
}

platform::Observation Realm::observe(QObject* context, ChangeHandler handler)
{
    return observeClass(QString(), context, std::move(handler));
}

platform::Observation Realm::observeClass(const QString& className, QObject* context, ChangeHandler handler)
{
    Database* db = database();
    if (db)
        return className.isEmpty() ? db->observe(context, std::move(handler)) : db->observe(className, context, std::move(handler));
    RealmState& s = state();
    std::lock_guard lock(s.mutex);
    // Not open yet, but set up: the observation starts once it opens.
    if (s.folder.isEmpty() || (!s.opening && !s.heldElsewhere))
        return {};
    auto observer = std::make_shared<WaitingObserver>();
    observer->className = className;
    observer->context = context;
    observer->hasContext = context != nullptr;
    observer->handler = std::move(handler);
    s.waiting.push_back(observer);
    return platform::Observation([observer] {
        observer->active = false;
        observer->attached.reset();
        RealmState& state = penwick::state();
        std::lock_guard lock(state.mutex);
        std::erase(state.waiting, observer);
    });
}

std::optional<Configuration> RealmSetup::databaseConfiguration()
{
    std::lock_guard lock(state().mutex);
    if (state().database)
        return state().database->configuration();
    if (state().folder.isEmpty())
        return std::nullopt;
    return configuration(databasePath(state().folder));
}

} // namespace penwick
